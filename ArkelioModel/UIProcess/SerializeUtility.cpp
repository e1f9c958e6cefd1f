#include "ArkelioModel/UIProcess/SerializeUtility.h"

#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/FileNames.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace ArkelioNative::SerializeUtility {

namespace {

std::mutex operationsMutex;
FileOperations testOperations;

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

} // namespace

void SetFileOperationsForTesting(const FileOperations* operations)
{
    std::lock_guard<std::mutex> lock(operationsMutex);
    testOperations = operations ? *operations : FileOperations();
}

void WriteFileReplacing(const std::string& fileName, const std::string& text)
{
    const FileOperations operations = CurrentOperations();
    std::string temporary = fileName + ".tmpXXXXXX";
    const int fd = ::mkstemp(temporary.data()); // mode 0600
    if (fd < 0)
        throw SolvikException("Error saving configuration");
    const bool written = WriteAll(operations, fd, text.c_str(), text.size() + 1) && ::fsync(fd) == 0;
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
