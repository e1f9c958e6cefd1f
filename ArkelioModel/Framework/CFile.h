#pragma once

#include "ArkelioModel/Framework/CFileBase.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace QuibFiles {

// Access bits and dispositions of the Win32 CreateFile call that the library keeps.
constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
constexpr std::uint32_t CREATE_ALWAYS = 2;
constexpr std::uint32_t OPEN_EXISTING = 3;

// The all-ones stream that CreateFile returns when it cannot open the file.
extern FILE* const INVALID_HANDLE_VALUE;

// Maps the access and disposition arguments to an fopen mode and opens the file.
FILE* CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, void* security,
                 std::uint32_t disposition, std::uint32_t flags, void* templateFile);

// A file object over a C stream.
class CFile : public CFileBase
{
public:
    CFile() = default;                  // owns its stream, starts closed
    explicit CFile(FILE* stream);       // wraps a stream it does not own
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    void Open(const std::string& path, std::uint32_t access, std::uint32_t share);
    void DoCreate(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition);

    long long Write(const void* data, long long count) override;
    long long Read(void* buffer, long long count) override;
    long long Seek(long long offset, int origin) override;
    CFileBase* Clone() override;
    bool Close() override;

private:
    bool ownsStream = true;
    FILE* stream = nullptr;
};

} // namespace QuibFiles
