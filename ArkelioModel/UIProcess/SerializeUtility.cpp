/*
 * Provides the file and text steps beneath archive saving and loading. Saving writes the finished
 * text to a temporary file and renames it over the target, so a failure before the rename leaves
 * the old file intact. For loading, OpenForLoading yields a file, ReadText extracts its text, and
 * CheckArchiveText throws unless header, versions and counts are acceptable. The replaceable write
 * and rename calls are shared state under operationsMutex.
 */
#include "ArkelioModel/UIProcess/SerializeUtility.h"

#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/FileNames.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace ArkelioNative::SerializeUtility {

namespace {

std::mutex operationsMutex;
FileOperations testOperations;

// Returns a copy taken under the lock, so a save keeps the same calls throughout even if the test
// hooks change meanwhile; a null hook falls back to the system call.
FileOperations CurrentOperations()
{
    std::lock_guard<std::mutex> lock(operationsMutex);
    FileOperations operations = testOperations;
    if (!operations.write)
        operations.write = &::write;
    if (!operations.rename)
        operations.rename = &::rename;
    return operations;
}

bool WriteAll(const FileOperations& operations, int fd, const char* data, size_t count)
{
    // A write may accept fewer bytes than asked, so the loop advances by what was taken: 10 bytes
    // with 4 written leaves 6. An interrupted call is retried, while zero counts as failure and
    // prevents endless looping.
    while (count > 0) {
        const ssize_t written = operations.write(fd, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

[[noreturn]] void RefuseArchive(const char* why)
{
    throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception, why);
}

// Consumes `expected` at `position`.
bool Take(const std::string& text, std::size_t& position, const std::string& expected)
{
    // The position moves only on a match and so never passes the end of the text, which compare
    // would answer with an exception.
    if (text.compare(position, expected.size(), expected) != 0)
        return false;
    position += expected.size();
    return true;
}

// Consumes 1 to 5 decimal digits; their value goes to `value`.
bool TakeNumber(const std::string& text, std::size_t& position, unsigned long& value)
{
    std::size_t digits = 0;
    value = 0;
    // Reading stops at a sixth digit, which makes the result false: "12345" is accepted, "123456"
    // is not. The limit also keeps the value from overflowing.
    while (position < text.size() && digits < 6 && text[position] >= '0' && text[position] <= '9') {
        value = value * 10 + static_cast<unsigned long>(text[position] - '0');
        ++position;
        ++digits;
    }
    return digits > 0 && digits < 6;
}

} // namespace

void CheckArchiveText(const std::string& text, const char* rootName, unsigned int classVersion)
{
    // The writer's prolog and root element, attribute for attribute.
    std::size_t at = 0;
    unsigned long version = 0;
    if (!Take(text, at, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!DOCTYPE boost_serialization>\n"
                        "<boost_serialization signature=\"serialization::archive\" version=\"")
        || !TakeNumber(text, at, version) || !Take(text, at, "\">\n"))
        RefuseArchive("not an archive of this library");
    if (version > boost::archive::BOOST_ARCHIVE_VERSION())
        RefuseArchive("archive of a later library version");
    if (!Take(text, at, std::string("<") + rootName + " class_id=\"0\" tracking_level=\"1\" version=\"")
        || !TakeNumber(text, at, version) || !Take(text, at, "\" object_id=\"_0\">"))
        RefuseArchive("archive root not as this library writes it");
    // With classVersion 2, a root marked 1 or 2 passes and 3 is refused.
    if (version > classVersion)
        RefuseArchive("archive of a later class version");

    // Each item of a collection takes more than one byte of text.
    static const std::string countTag = "<count>";
    for (std::size_t found = text.find(countTag, at); found != std::string::npos;
         found = text.find(countTag, found + 1)) {
        std::size_t position = found + countTag.size();
        unsigned long count = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            count = count * 10 + static_cast<unsigned long>(text[position] - '0');
            // Testing after each digit stops before the number can overflow: in a 500-byte text,
            // "9999" is refused at 999. A damaged count is thus caught before a loader could
            // reserve memory for it.
            if (count > text.size())
                RefuseArchive("collection larger than its archive");
            ++position;
        }
    }
}

void SetFileOperationsForTesting(const FileOperations* operations)
{
    std::lock_guard<std::mutex> lock(operationsMutex);
    testOperations = operations ? *operations : FileOperations();
}

void WriteFileReplacing(const std::string& fileName, const std::string& text)
{
    const FileOperations operations = CurrentOperations();
    // The temporary file shares the target's folder, because rename cannot cross file systems.
    std::string temporary = fileName + ".tmpXXXXXX";
    const int fd = ::mkstemp(temporary.data()); // mode 0600
    if (fd < 0)
        throw SolvikException("Error saving configuration");
    // The extra byte is the terminating NUL, at which ReadText cuts. The fsync comes before the
    // rename so that the new name doesn't refer to data not yet flushed.
    const bool written = WriteAll(operations, fd, text.c_str(), text.size() + 1) && ::fsync(fd) == 0;
    // Closing is a separate statement so that the descriptor is released even when writing failed.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || operations.rename(temporary.c_str(), fileName.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw SolvikException("Error saving configuration");
    }
}

std::string ReadText(QuibFiles::CFileBase& file)
{
    const long long left = file.GetSizeLeft();
    std::string text;
    if (left > 0) {
        text.resize(static_cast<size_t>(left));
        const long long read = file.Read(text.data(), left);
        // A short read shrinks the text to the bytes received, and a failed one gives an empty
        // string.
        text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

std::unique_ptr<QuibFiles::CFileBase> OpenForLoading(const std::string& fileName)
{
    if (!Solvik::FileNames::CheckFileExists(fileName))
        throw Solvik::FileNotFoundException(fileName);
    auto file = std::make_unique<QuibFiles::CFile>();
    file->Open(fileName, QuibFiles::GENERIC_READ, 0);
    return file;
}

} // namespace ArkelioNative::SerializeUtility
