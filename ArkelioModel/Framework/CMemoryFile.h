#pragma once

#include "ArkelioModel/Framework/CFileBase.h"

namespace QuibFiles {

// A file object over a memory buffer owned by the caller. Writes grow the
// buffer with realloc, so the caller takes it back with GetBuffer() (and frees
// it with free). A size of 0x7FFFFFFF means the size is unknown.
class CMemoryFile : public CFileBase
{
public:
    static constexpr long long UnknownSize = 0x7FFFFFFF;

    CMemoryFile(char* buffer, long long size);
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    long long Write(const void* data, long long count) override;
    long long Read(void* buffer, long long count) override;
    long long Seek(long long offset, int origin) override;
    CFileBase* Clone() override;

    char* GetBuffer() const { return buffer; }
    long long GetSize() const { return size; }

private:
    char* buffer;
    long long size;
    long long position = 0;
    bool sizeUnknown;
};

} // namespace QuibFiles
