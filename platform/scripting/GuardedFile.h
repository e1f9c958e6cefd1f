#pragma once

// The one way the stand-in engines read and write the files they keep, on a
// drive or in their data folder. A drive is written by other computers,
// copy tools and failing disks: a file is taken only when it is a regular
// file of a bounded size reached without a link, and a file is written to a
// temporary file beside it and renamed into place, so a link standing at the
// target is replaced, never written through.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace vl::guarded {

// Owns one open file descriptor and closes it.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    { }
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept
        : m_fd(other.release())
    { }
    Fd& operator=(Fd&& other) noexcept;
    [[nodiscard]] int get() const { return m_fd; }
    // Hands the descriptor over; this no longer closes it.
    int release();

private:
    int m_fd;
};

enum class Failure {
    None,
    Missing,     // nothing at that place
    NotAFile,    // a link, folder, pipe, device or socket stands there
    TooLarge,    // larger than any file of its kind the engine writes
    Unreadable,  // it could not be read (permissions, an I/O error)
    Unwritable,  // it could not be written (permissions, a full or read-only disk)
};

// Why, in English, for the event log ("it is not a regular file").
std::string describe(Failure failure, int error = 0);

struct ReadResult {
    std::string bytes;
    Failure failure = Failure::None;
    int error = 0; // errno behind Unreadable and Unwritable
    [[nodiscard]] bool ok() const { return failure == Failure::None; }
    [[nodiscard]] std::string reason() const { return describe(failure, error); }
};

// The whole file, when it is a regular file of at most maxBytes reached
// without following a link in its last component. Never blocks on a pipe.
[[nodiscard]] ReadResult read(const std::filesystem::path& file, std::uint64_t maxBytes);
// The same, for `file` in the open folder `folder` (AT_FDCWD: as read()).
[[nodiscard]] ReadResult readAt(int folder, const std::string& file, std::uint64_t maxBytes);

struct WriteResult {
    Failure failure = Failure::None;
    int error = 0;
    [[nodiscard]] bool ok() const { return failure == Failure::None; }
    [[nodiscard]] std::string reason() const { return describe(failure, error); }
};

// Writes the bytes to a temporary file in the same folder (a short name of
// its own, so a target name of any length fits), flushes it and renames it
// over the target, then flushes the folder. A folder standing at the target
// is refused; a link or other file there is replaced, never followed.
[[nodiscard]] WriteResult write(const std::filesystem::path& file, const std::string& bytes, mode_t mode = 0644);

// A fresh temporary file beside `file`, opened for writing (O_EXCL, no link
// followed), for writers that stream; its path in `temporary`. -1 on failure
// with errno set. Its name tells it is an engine's (hasEngineTemporaryName),
// whether or not the disk keeps locks; where it does, the file is also held
// under an exclusive lock for as long as the descriptor (or a duplicate of
// it) stays open.
int createTemporary(const std::filesystem::path& file, std::filesystem::path& temporary, mode_t mode = 0644);

// A fresh name of the form hasEngineTemporaryName takes.
[[nodiscard]] std::string newTemporaryName();
// Whether `name` has the form of an earlier engine's temporary names
// (".vltmp-" and ten letters or digits). A person may name a file so as well.
[[nodiscard]] bool hasTemporaryName(const std::string& name);
// Whether `name` is one createTemporary makes: ".vltmp-", ten letters or
// digits, "-" and six more that the first ten give. No person's file is
// named so by chance.
[[nodiscard]] bool hasEngineTemporaryName(const std::string& name);
// Whether `path` is an engine's temporary file, being written or left by a
// writer cut short: a name createTemporary makes, or an earlier engine's
// name held under its writer's lock. A person's file of an earlier engine's
// name, not held, is not.
[[nodiscard]] bool isBeingWritten(const std::filesystem::path& path);
// Whether the file `name` of the open folder `folder` is held under its
// writer's lock right now. False where the disk keeps no locks.
[[nodiscard]] bool isHeldByWriter(int folder, const std::string& name);

// The writes of a thread can be called off (a job cut off at teardown, its
// engine gone): once the flag it lives with is set, no file the thread wrote
// is renamed into its place. A thread handed part of the work carries the
// flag of the thread that handed it on.
class WriteGate
{
public:
    explicit WriteGate(const std::atomic_bool* calledOff);
    ~WriteGate();
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;
    // This thread's flag (null: none), to hand on.
    [[nodiscard]] static const std::atomic_bool* flag();
    // This thread's writes were called off: nothing more is put in place.
    [[nodiscard]] static bool shut();

private:
    const std::atomic_bool* m_before;
};

// True when something stands at the path (a dangling link counts).
[[nodiscard]] bool isPresent(const std::filesystem::path& path);
// True when the path is a regular file reached without following a link.
[[nodiscard]] bool isRegularFile(const std::filesystem::path& path);

} // namespace vl::guarded
