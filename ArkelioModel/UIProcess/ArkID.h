#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <cstddef>
#include <string>

namespace QuibFiles {
class CFileBase;
}

namespace ArkelioNative::Model {

// The fingerprint of a file's contents: the SHA-1 text of the file, or, for
// files of 2,000,000 bytes or more, of its last 2,000,000 bytes and its size.
class ARKELIO_API ArkID
{
public:
    static constexpr long long FastThreshold = 2000000;

    explicit ArkID(const std::string& path);

    std::string GetArkID() const;
    static std::string GetArkIDFromFile(QuibFiles::CFileBase& file, long long fileSize, long long startPosition,
                                        long long length);
    static std::string GetArkIDFast(QuibFiles::CFileBase& file, long long fileSize);
    static std::string HashFromBuffer(const unsigned char* bytes, std::size_t count);

private:
    std::string path;
    long long length = -1;
    long long startPosition = 0;
};

} // namespace ArkelioNative::Model
