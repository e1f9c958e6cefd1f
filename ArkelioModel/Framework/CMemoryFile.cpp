/*
 * Serves reads, writes and seeks from one heap buffer. Seek moves the position without checking
 * it; Read and Write check it before they touch the buffer. Write may move the buffer, so a
 * pointer taken earlier from GetBuffer goes stale.
 */
#include "ArkelioModel/Framework/CMemoryFile.h"

#include "ArkelioModel/Framework/SolvikException.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace QuibFiles {

CMemoryFile::CMemoryFile(char* buffer, long long size)
    : buffer(buffer), size(size == UnknownSize ? 0 : size), sizeUnknown(size == UnknownSize)
{
}

long long CMemoryFile::Read(void* out, long long count)
{
    if (position < 0 || position >= size || count <= 0)
        return 0;
    // A read is cut at the end: size 10, position 8 and count 5 give 2 bytes.
    if (count > size - position)
        count = size - position;
    std::memcpy(out, buffer + position, static_cast<size_t>(count));
    position += count;
    return count;
}

long long CMemoryFile::Write(const void* data, long long count)
{
    if (count <= 0)
        return 0;
    if (position < 0 || position > size)
        throw SolvikException("Error writing to file");
    // Grow by count, as the stored size says; the data lands at the position.
    const long long newSize = size + count;
    const long long needed = position + count > newSize ? position + count : newSize;
    // realloc needs a buffer that came from malloc or is null. Its result is held apart so that
    // the old buffer is not lost on failure.
    char* grown = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(needed)));
    if (!grown)
        throw std::bad_alloc();
    buffer = grown;
    size = newSize;
    std::memcpy(buffer + position, data, static_cast<size_t>(count));
    position += count;
    return count;
}

long long CMemoryFile::Seek(long long offset, int origin)
{
    switch (origin) {
    case 0: position = offset; break;
    case 1: position += offset; break;
    case 2:
        // The offset counts back from the end: size 100 and offset 10 give 90.
        if (!sizeUnknown)
            position = size - offset;
        break;
    default: break;
    }
    return position;
}

CFileBase* CMemoryFile::Clone()
{
    throw SolvikException("Not implemented");
}

} // namespace QuibFiles
