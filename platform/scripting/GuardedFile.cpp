#include "GuardedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace vl::guarded {

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(10, 'a');
    for (char& c : suffix)
        c = kLetters[generator() % (sizeof kLetters - 1)];
    return suffix;
}

} // namespace

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Fd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::string describe(Failure failure, int error)
{
    switch (failure) {
    case Failure::None:
        return {};
    case Failure::Missing:
        return "it is missing";
    case Failure::NotAFile:
        return "it is not a regular file";
    case Failure::TooLarge:
        return "it is larger than any such file can be";
    case Failure::Unreadable:
        return error ? std::string("it cannot be read: ") + std::strerror(error) : "it cannot be read";
    case Failure::Unwritable:
        return error ? std::string("it cannot be written: ") + std::strerror(error) : "it cannot be written";
    }
    return {};
}

ReadResult read(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    ReadResult result;
    // Non-blocking: a pipe standing at the place is refused, never waited on.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.error = errno;
        result.failure = errno == ENOENT ? Failure::Missing
            : errno == ELOOP             ? Failure::NotAFile
                                         : Failure::Unreadable;
        return result;
    }
    struct stat info {
    };
    if (::fstat(fd.get(), &info) != 0) {
        result.error = errno;
        result.failure = Failure::Unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.failure = Failure::NotAFile;
        return result;
    }
    if (std::uint64_t(info.st_size) > maxBytes) {
        result.failure = Failure::TooLarge;
        return result;
    }
    // The file may grow while read: never take more than the bound.
    result.bytes.resize(std::size_t(info.st_size));
    std::size_t have = 0;
    char probe = 0;
    for (;;) {
        char* into = have < result.bytes.size() ? result.bytes.data() + have : &probe;
        const std::size_t room = have < result.bytes.size() ? result.bytes.size() - have : 1;
        const ssize_t got = ::read(fd.get(), into, room);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            result.failure = Failure::Unreadable;
            result.bytes.clear();
            return result;
        }
        if (got == 0)
            break;
        if (into == &probe) {
            if (result.bytes.size() >= maxBytes) {
                result.failure = Failure::TooLarge;
                result.bytes.clear();
                return result;
            }
            result.bytes.push_back(probe);
        }
        have += std::size_t(got);
    }
    result.bytes.resize(have);
    return result;
}

int createTemporary(const std::filesystem::path& file, std::filesystem::path& temporary, mode_t mode)
{
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = folder / (".vltmp-" + randomSuffix());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // The lock tells whoever walks the folder (this engine's backup, another
        // engine's) that this is no person's file; a disk without locks has none.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool hasTemporaryName(const std::string& name)
{
    static const std::string prefix = ".vltmp-";
    return name.size() == prefix.size() + 10 && name.compare(0, prefix.size(), prefix) == 0
        && std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool isBeingWritten(const std::filesystem::path& path)
{
    if (!hasTemporaryName(path.filename().native()))
        return false;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return false;
    return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

WriteResult write(const std::filesystem::path& file, const std::string& bytes, mode_t mode)
{
    WriteResult result;
    struct stat info {
    };
    if (::lstat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        result.failure = Failure::NotAFile;
        return result;
    }
    std::filesystem::path temporary;
    Fd fd(createTemporary(file, temporary, mode));
    const auto fail = [&](int error) {
        result.error = error;
        result.failure = Failure::Unwritable;
        ::unlink(temporary.c_str());
        return result;
    };
    if (fd.get() < 0) {
        result.error = errno;
        result.failure = Failure::Unwritable;
        return result;
    }
    // The mode asked for, whatever the umask said.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0)
        return fail(errno);
    if (::close(fd.release()) != 0)
        return fail(errno);
    // rename() replaces a link at the target itself, never what it points to.
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return fail(errno);
    return result;
}

bool isPresent(const std::filesystem::path& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

bool isRegularFile(const std::filesystem::path& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace vl::guarded
