/*
 * Puts a Win32-style open call and the CFileBase interface on top of C streams. Open and DoCreate
 * turn access bits into an fopen mode through CreateFile and keep the stream they get. Read, Write
 * and Seek then work at that stream's single position.
 */
#include "ArkelioModel/Framework/CFile.h"

#include "ArkelioModel/Framework/SolvikException.h"

namespace QuibFiles {

FILE* const INVALID_HANDLE_VALUE = reinterpret_cast<FILE*>(~std::uintptr_t(0));

FILE* CreateFile(const std::string& path, std::uint32_t access, std::uint32_t, void*,
                 std::uint32_t disposition, std::uint32_t, void*)
{
    const char* mode = "rb";
    // Without the write bit the disposition is ignored and the file is opened for reading only.
    // With it, "r+b" makes a missing file an error, where the "w" modes create the file or empty
    // it.
    if (access & GENERIC_WRITE) {
        const bool read = (access & GENERIC_READ) != 0;
        if (disposition == CREATE_ALWAYS)
            mode = read ? "w+b" : "wb";
        else if (disposition == OPEN_EXISTING)
            mode = "r+b";
        else
            throw SolvikException("Unsupported");
    }
    FILE* stream = std::fopen(path.c_str(), mode);
    return stream ? stream : INVALID_HANDLE_VALUE;
}

CFile::CFile(FILE* stream) : ownsStream(false), stream(stream) {}

CFile::~CFile()
{
    if (ownsStream && stream)
        std::fclose(stream);
}

void CFile::Open(const std::string& path, std::uint32_t access, std::uint32_t share)
{
    DoCreate(path, access, share, OPEN_EXISTING);
}

void CFile::DoCreate(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition)
{
    FILE* opened = CreateFile(path, access, share, nullptr, disposition, 128, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        throw SolvikException("Error opening file: " + path);
    // The old stream is closed only after the new one has opened, so a failed open leaves the
    // object as it was. A wrapped stream that is not owned stays open.
    if (ownsStream && stream)
        std::fclose(stream);
    stream = opened;
    ownsStream = true;
}

long long CFile::Write(const void* data, long long count)
{
    if (!stream || count <= 0 || count >= (1LL << 32))
        throw SolvikException("Error writing to file");
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(count), stream);
    if (static_cast<long long>(written) < count)
        throw SolvikException("Error writing to file");
    return static_cast<long long>(written);
}

long long CFile::Read(void* buffer, long long count)
{
    if (!stream || count <= 0)
        return 0;
    return static_cast<long long>(std::fread(buffer, 1, static_cast<size_t>(count), stream));
}

long long CFile::Seek(long long offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Failure is reported as 4294967295, not as a negative number.
    if (!stream || origin < 0 || origin > 2 || fseeko(stream, static_cast<off_t>(offset), whence[origin]) != 0)
        return 4294967295LL;
    return static_cast<long long>(ftello(stream));
}

CFileBase* CFile::Clone()
{
    // The clone shares this stream and its position without owning it; the caller deletes the
    // clone.
    return new CFile(stream);
}

bool CFile::Close()
{
    if (!stream)
        return false;
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    return closed;
}

} // namespace QuibFiles
