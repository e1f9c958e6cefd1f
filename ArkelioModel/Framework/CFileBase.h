#pragma once

namespace QuibFiles {

// A file abstraction over a C stream or a memory buffer; counts, offsets and
// positions are 64-bit. Seek origins: 0 beginning, 1 current, 2 end.
class CFileBase
{
public:
    virtual long long Write(const void* data, long long count) = 0;
    virtual long long Read(void* buffer, long long count) = 0;
    virtual long long Seek(long long offset, int origin) = 0;
    virtual ~CFileBase() = default;
    virtual long long GetCurrentPosition() { return Seek(0, 1); }
    virtual CFileBase* Clone() = 0;
    virtual long long GetSizeLeft();
    virtual bool Close() { return true; }
};

} // namespace QuibFiles
