/*
 * Carries messages that state their own length between processes over named pipes.
 * SetupArkelioPipe opens a pipe and fills the handler, which the other functions then use to send,
 * read, wait and close. Partial transfers are continued within a time limit. Failures show as
 * exceptions in some cases and as false or null in others, so callers must handle both.
 */
#include "ArkelioModel/IPC/PipeCommunication.h"

#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/Utility/DateTime.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArkelioNative::PipeCommunication {

namespace {

// Counted from the start of one message and tested only when the pipe would block.
constexpr long long TimeLimitMs = 10000;

long long ElapsedMs(const Utility::DateTime& start)
{
    return (Utility::DateTime::Now().Ticks() - start.Ticks()) / 10000;
}

// poll() retried on EINTR; the result of the last call.
int PollFor(int fd, short events, int milliseconds, short& revents)
{
    pollfd entry{ fd, events, 0 };
    int result;
    do {
        result = ::poll(&entry, 1, milliseconds);
    } while (result < 0 && errno == EINTR);
    revents = entry.revents;
    return result;
}

// Others must not be able to replace names in the pipes folder, unless the
// folder is sticky (then only the owner of a name can remove it).
bool FolderIsSafe(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // For "/tmp/x" this is "/tmp", for "/x" the root, and for a bare "x" the current folder.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_mode & S_ISVTX)
        return true;
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void ThrowConnectionError() { throw SolvikException("Error establishing connection with Arkelio Service"); }

} // namespace

bool SetupArkelioPipe(PipeHandlerUnix& handler, const std::string& path, const char* mode, bool nonBlocking)
{
    const bool reading = std::string(mode) == "rb";
    if (!FolderIsSafe(path))
        ThrowConnectionError();
    // The reader replaces a leftover name with its own pipe. A writer must not, or it would cut
    // itself off from a waiting reader.
    if (reading)
        ::unlink(path.c_str());
    ::mkfifo(path.c_str(), 0600);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; O_CLOEXEC keeps the
    // descriptor out of programs executed later.
    int flags = (reading ? O_RDONLY : O_WRONLY) | O_NOFOLLOW | O_CLOEXEC;
    if (nonBlocking)
        flags |= O_NONBLOCK;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A non-blocking open for writing gives ENXIO when no process has the pipe open for
        // reading; the separate type lets callers tell this case apart.
        if (errno == ENXIO)
            throw PipeExceptionNoProcessConnected();
        ThrowConnectionError();
    }
    struct stat info;
    // Tested on the open descriptor, since the name could change between a check and the open.
    // This also covers a name that existed before mkfifo: it must be a pipe and ours.
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        ThrowConnectionError();
    }
    handler.fd = fd;
    handler.path = path;
    return true;
}

bool SendPipeMessage(PipeHandlerUnix& handler, const PipeMessage* frame)
{
    const Utility::DateTime start = Utility::DateTime::Now();
    const char* bytes = reinterpret_cast<const char*>(frame);
    const std::size_t total = frame->length;
    std::size_t written = 0;
    // Partial writes and interrupted calls use up attempts too. After 2000 the result is false,
    // and part of the frame may already be in the pipe.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const ssize_t n = ::write(handler.fd, bytes + written, total - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            if (written == total)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (!IsFileDescriptorValid(handler.fd))
            throw SolvikException("Error writing to pipe: !IsFileDescriptorValid()");
        if (n < 0 && errno != EAGAIN)
            throw SolvikException("Error writing to pipe");
        if (ElapsedMs(start) > TimeLimitMs)
            throw SolvikException("Timeout while sending pipe message.");
        short revents = 0;
        // A wait that runs out is no error; the loop tries again and the limit above decides. If a
        // wait begins just before 10 seconds, the timeout comes near 14.
        if (PollFor(handler.fd, POLLOUT, 4000, revents) < 0 || (revents & POLLNVAL))
            throw SolvikException("Error waiting to write pipe data.");
    }
    return false;
}

namespace {

// Reads exactly `size` bytes into `buffer` within the time limit counted from
// `start`. False when the writer went away before the bytes came.
bool ReadFully(PipeHandlerUnix& handler, char* buffer, std::size_t size, const Utility::DateTime& start)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(handler.fd, buffer + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return false; // no writer left: the rest can never come
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            throw SolvikException("Incomplete PipeMessage received");
        if (ElapsedMs(start) > TimeLimitMs)
            throw SolvikException("Error waiting for pipe data (timeout).");
        short revents = 0;
        if (PollFor(handler.fd, POLLIN, 500, revents) < 0 || (revents & POLLNVAL))
            throw SolvikException("Error waiting to read pipe data.");
    }
    return true;
}

void Drain(PipeHandlerUnix& handler)
{
    // After a bad header the start of the next message cannot be found, so all waiting bytes are
    // dropped. On a blocking descriptor this would hold the caller until the writers have gone.
    char sink[4096];
    for (;;) {
        const ssize_t n = ::read(handler.fd, sink, sizeof sink);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
    }
}

} // namespace

std::unique_ptr<PipeMessageCharDataContainer> ReadMessageFromPipe(PipeHandlerUnix& handler)
{
    PipeMessage header;
    char* headerBytes = reinterpret_cast<char*>(&header);
    ssize_t n;
    do {
        n = ::read(handler.fd, headerBytes, sizeof header);
    } while (n < 0 && errno == EINTR);
    // No data yet, no writer and a read error all give null, so null alone does not mean that the
    // pipe has ended.
    if (n <= 0)
        return nullptr;
    // The clock starts with the first bytes, so the wait for a message to begin does not count.
    const Utility::DateTime start = Utility::DateTime::Now();
    // A header split across writes is completed rather than dropped, which
    // would leave the stream out of step.
    if (static_cast<std::size_t>(n) < sizeof header
        && !ReadFully(handler, headerBytes + n, sizeof header - static_cast<std::size_t>(n), start))
        return nullptr;
    // The length comes from the other process, so it is bounded before it sizes the allocation and
    // the read below.
    if (header.length < PipeMessageHeaderSize || header.length > PipeMessageMaxLength) {
        Drain(handler);
        return nullptr;
    }
    auto frame = std::make_unique<PipeMessageCharDataContainer>(header.length);
    std::memcpy(frame->Data(), &header, sizeof header);
    if (!ReadFully(handler, frame->Data() + sizeof header, header.length - sizeof header, start))
        return nullptr;
    return frame;
}

// One plain read without a retry: the caller gets -1 for EINTR and EAGAIN as well.
long ReadFromPipe(PipeHandlerUnix& handler, void* buffer, std::size_t size) { return ::read(handler.fd, buffer, size); }

void ClosePipe(PipeHandlerUnix& handler)
{
    if (handler.fd >= 0)
        ::close(handler.fd);
    // A second ClosePipe then does nothing, and cannot close a descriptor that has since been
    // given the same number.
    handler.fd = -1;
}

bool IsPipeValid(const PipeHandlerUnix& handler) { return handler.fd >= 0 && IsFileDescriptorValid(handler.fd); }

bool IsFileDescriptorValid(int fd) { return !(::fcntl(fd, F_GETFL) == -1 && errno == EBADF); }

int WaitReadable(const PipeHandlerUnix& handler, int milliseconds)
{
    if (handler.fd < 0)
        return 0;
    short revents = 0;
    // A timeout and a failed poll both come out as 0.
    if (PollFor(handler.fd, POLLIN, milliseconds, revents) <= 0)
        return 0;
    // Data goes before a hang-up, so bytes left by a departed writer can still be read. -1 means
    // an event without data, such as POLLHUP alone.
    if (revents & POLLIN)
        return 1;
    return -1;
}

} // namespace ArkelioNative::PipeCommunication
