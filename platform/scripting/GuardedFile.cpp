/*
 * Reads and writes whole files by path, names temporary files so that they can be recognised
 * later, and lets a thread's writes be called off. Reading opens first and then examines the open
 * descriptor, so the checks and the bytes concern the same file. Writing by path opens the parent
 * folder and leaves the rest to Folder, which takes its temporary names from here. WriteGate only
 * sets a per-thread pointer; Folder::renameInto asks it just before a file would be put in place.
 */
#include "GuardedFile.h"

#include "GuardedFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace vl::guarded {


Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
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
        // An error of 0 means no errno is known, so the system's text is left off.
        return error ? std::string("it cannot be read: ") + std::strerror(error) : "it cannot be read";
    case Failure::Unwritable:
        return error ? std::string("it cannot be written: ") + std::strerror(error) : "it cannot be written";
    }
    return {};
}

ReadResult read(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    return readAt(AT_FDCWD, file.string(), maxBytes);
}

ReadResult readAt(int folder, const std::string& file, std::uint64_t maxBytes)
{
    ReadResult result;
    // Non-blocking: a pipe standing at the place is refused, never waited on.
    // Without an access time: a file read the first time since it was written
    // would otherwise be changed on the disk too, and wait for the journal,
    // which beside another program's writes waits for that program's data.
    // Only the file's owner may ask that; anyone else reads it as before.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Fd fd(::openat(folder, file.c_str(), kFlags | O_NOATIME));
    // O_NOATIME is refused with EPERM to anyone but the owner or a privileged process; other
    // errors are not retried.
    if (fd.get() < 0 && errno == EPERM)
        fd = Fd(::openat(folder, file.c_str(), kFlags));
    if (fd.get() < 0) {
        result.error = errno;
        // With O_NOFOLLOW a link as the last component fails with ELOOP, which is why that error
        // is reported as NotAFile.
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
    // The buffer has the size fstat gave. Once it is full, one byte at a time is read into
    // `probe`, to tell the end from growth. With maxBytes 12, a file of 10 bytes that grows to 13
    // has bytes 11 and 12 appended, and the 13th makes it TooLarge.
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
    // A file cut shorter while it was read ends early; the unfilled rest of the buffer is dropped.
    result.bytes.resize(have);
    return result;
}

namespace {

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

} // namespace

// `temporary` is set even on failure, so only the returned descriptor tells whether a file was
// made. The folder's handle closes on return; the file's descriptor does not depend on it.
int createTemporary(const std::filesystem::path& file, std::filesystem::path& temporary, mode_t mode)
{
    const std::filesystem::path folder = folderOf(file);
    const Folder at = Folder::open(folder);
    std::string name;
    const int fd = at.isOpen() ? at.createTemporary(name, mode) : -1;
    temporary = folder / name;
    return fd;
}

namespace {

constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Six letters or digits the ten random ones of a temporary name give (FNV-1a),
// the same for every engine and every computer.
std::string temporaryCheck(const std::string& random)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : std::string("vlBackup temporary ") + random) {
        hash ^= std::uint8_t(c);
        hash *= 1099511628211ull;
    }
    std::string check(6, 'a');
    // Takes six base-36 digits, lowest first: a hash of 75 would give 75 % 36 = 3, "d", then 75 /
    // 36 = 2, "c", then four times "a". Changing the text, the alphabet or the order makes files
    // left by other engines unrecognisable.
    for (char& c : check) {
        c = kNameLetters[hash % (sizeof kNameLetters - 1)];
        hash /= sizeof kNameLetters - 1;
    }
    return check;
}

} // namespace

std::string newTemporaryName()
{
    // One generator for each thread, so no lock is needed. Names may still collide;
    // Folder::createTemporary handles that with O_EXCL.
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    std::string random(10, 'a');
    for (char& c : random)
        c = kNameLetters[generator() % (sizeof kNameLetters - 1)];
    return ".vltmp-" + random + '-' + temporaryCheck(random);
}

bool hasTemporaryName(const std::string& name)
{
    static const std::string prefix = ".vltmp-";
    return name.size() == prefix.size() + 10 && name.compare(0, prefix.size(), prefix) == 0
        && std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool hasEngineTemporaryName(const std::string& name)
{
    // The base is 7 + 10 = 17 characters and the whole name 24. The size is compared first, which
    // keeps the indexing and substr calls that follow within the name.
    const std::size_t base = std::strlen(".vltmp-") + 10;
    return name.size() == base + 1 + 6 && hasTemporaryName(name.substr(0, base)) && name[base] == '-'
        && name.compare(base + 1, 6, temporaryCheck(name.substr(base - 10, 10))) == 0;
}

// Tries a shared lock without waiting: only a conflicting exclusive lock answers EWOULDBLOCK. A
// lock obtained here goes when `fd` closes, and two callers asking at once do not take each other
// for a writer. A file that cannot be opened counts as not held.
bool isHeldByWriter(int folder, const std::string& name)
{
    Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    return fd.get() >= 0 && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool isBeingWritten(const std::filesystem::path& path)
{
    const std::string name = path.filename().native();
    if (hasEngineTemporaryName(name))
        return true;
    // An earlier engine's name tells nothing by itself: only its writer's lock does.
    return hasTemporaryName(name) && isHeldByWriter(AT_FDCWD, path.native());
}

// A path ending in "/" has an empty file name, which Folder::write refuses with EINVAL.
WriteResult write(const std::filesystem::path& file, const std::string& bytes, mode_t mode)
{
    const Folder folder = Folder::open(folderOf(file));
    if (!folder.isOpen()) {
        WriteResult result;
        result.error = errno;
        result.failure = Failure::Unwritable;
        return result;
    }
    return folder.write(file.filename().string(), bytes, mode);
}

namespace {

thread_local const std::atomic_bool* tCalledOff = nullptr;

} // namespace

// Gates nest: the newest one replaces the flag of the one before, and a null flag lifts it for a
// while. They must be destroyed in reverse order on the thread that made them, and the flag must
// outlive its gate, since only its address is kept.
WriteGate::WriteGate(const std::atomic_bool* calledOff)
    : m_before(std::exchange(tCalledOff, calledOff))
{ }

WriteGate::~WriteGate() { tCalledOff = m_before; }

const std::atomic_bool* WriteGate::flag() { return tCalledOff; }

bool WriteGate::shut() { return tCalledOff && tCalledOff->load(); }

// False also when lstat fails for another reason, such as a folder on the way that may not be
// searched.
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
