#include "platform/macos/ProcessControl.h"

#include "platform/macos/ServiceHandler.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vlmac {

namespace {

namespace fs = std::filesystem;

ServiceHandler<int(const std::string&)> quitCopiesHandler;

// As QUrl::toPercentEncoding does, so lock files keep their names.
std::string percentEncoded(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : name) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The start time of a process (clock ticks since boot), empty when it is gone.
std::string startTimeOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold spaces and brackets: the fields start after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22)
            return field;
    }
    return {};
}

// The program file of a process; a program replaced on disk keeps its name.
std::string programOf(pid_t pid)
{
    std::error_code error;
    std::string program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    const std::string deleted = " (deleted)";
    if (program.size() > deleted.size()
        && program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
        program.resize(program.size() - deleted.size());
    return error ? std::string() : program;
}

struct HolderRecord {
    pid_t pid = 0;
    std::string startTime;
    std::string program;
};

std::string recordOf(pid_t pid) { return std::to_string(pid) + '\n' + startTimeOf(pid) + '\n' + programOf(pid) + '\n'; }

HolderRecord readRecord(int descriptor)
{
    char bytes[4096];
    const ssize_t size = ::pread(descriptor, bytes, sizeof bytes, 0);
    HolderRecord record;
    if (size <= 0)
        return record;
    std::istringstream lines(std::string(bytes, static_cast<size_t>(size)));
    std::string pid;
    if (!std::getline(lines, pid) || !std::getline(lines, record.startTime) || !std::getline(lines, record.program))
        return {};
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
        return {};
    record.pid = static_cast<pid_t>(std::stol(pid));
    return record;
}

// Whether `pid` holds the write lock on the file `file` (its device and
// inode) through one of its own descriptors: the system lists a lock under
// the descriptor whose open file took it.
bool holdsLockOn(pid_t pid, const struct stat& file)
{
    const std::string process = "/proc/" + std::to_string(pid);
    DIR* descriptors = ::opendir((process + "/fd").c_str());
    if (!descriptors)
        return false;
    bool holds = false;
    while (!holds) {
        const dirent* entry = ::readdir(descriptors);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        struct stat status {
        };
        if (::stat((process + "/fd/" + entry->d_name).c_str(), &status) != 0 || status.st_dev != file.st_dev
            || status.st_ino != file.st_ino)
            continue;
        std::ifstream info(process + "/fdinfo/" + entry->d_name);
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("lock:", 0) == 0 && line.find(" FLOCK ") != std::string::npos
                && line.find(" WRITE ") != std::string::npos) {
                holds = true;
                break;
            }
        }
    }
    ::closedir(descriptors);
    return holds;
}

bool ownedByThisUser(int descriptor)
{
    struct stat status {
    };
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid();
}

bool runsAsThisUser(pid_t pid)
{
    struct stat status {
    };
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &status) == 0 && status.st_uid == ::getuid();
}

int openProcess(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// The proven holder of `lockFile`, 0 when none: the process its record names,
// still the same process (start time and program), running as this user and
// holding the file's lock itself. `process` receives a pidfd of it where the
// system has them (-1 otherwise), so that a signal cannot reach another
// process that took the pid over.
pid_t provenHolder(const std::string& lockFile, int& process)
{
    process = -1;
    const int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return 0;
    struct stat file {
    };
    const bool ours = ::fstat(descriptor, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::getuid();
    const HolderRecord record = ours ? readRecord(descriptor) : HolderRecord();
    ::close(descriptor);
    if (record.pid <= 0 || record.startTime.empty())
        return 0;
    process = openProcess(record.pid);
    const bool gone = process < 0 && errno == ESRCH;
    // Pinned first, then compared: a pid reused after the comparison can no longer be the one signalled.
    if (!gone && runsAsThisUser(record.pid) && startTimeOf(record.pid) == record.startTime
        && programOf(record.pid) == record.program && holdsLockOn(record.pid, file))
        return record.pid;
    if (process >= 0) {
        ::close(process);
        process = -1;
    }
    return 0;
}

bool signalProcess(pid_t pid, int process)
{
#ifdef SYS_pidfd_send_signal
    if (process >= 0)
        return ::syscall(SYS_pidfd_send_signal, process, SIGTERM, nullptr, 0) == 0;
#else
    (void)process;
#endif
    return ::kill(pid, SIGTERM) == 0;
}

int pipeEnds[2] = { -1, -1 };

extern "C" void onQuitSignal(int)
{
    const char byte = 1;
    // Nothing to do when the pipe is full: a request is already waiting.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

} // namespace

std::vector<std::string> singleCopyLockFiles(const std::string& name)
{
    if (name.empty())
        return {};
    const std::string file = "/" + percentEncoded(name) + ".lock";
    std::vector<std::string> files;
    std::string data = absoluteVariable("XDG_DATA_HOME");
    if (data.empty()) {
        const std::string home = absoluteVariable("HOME");
        if (!home.empty())
            data = home + "/.local/share";
    }
    if (!data.empty())
        files.push_back(data + file);
    std::error_code error;
    const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && fs::is_directory(runtime, error))
        files.push_back(runtime + file);
    return files;
}

SingleCopyLock takeSingleCopyLock(const std::string& name)
{
    SingleCopyLock lock;
    const auto files = singleCopyLockFiles(name);
    for (const std::string& file : files) {
        std::error_code ignored;
        fs::create_directories(fs::path(file).parent_path(), ignored);
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            lock.error += file + ": " + std::strerror(errno) + "; ";
            continue;
        }
        if (!ownedByThisUser(descriptor)) {
            lock.error += file + ": not a file of this user; ";
            ::close(descriptor);
            continue;
        }
        // A lock of the open file itself: closing another descriptor of the
        // same file (a backup reading it) does not release it, as it would a
        // POSIX record lock.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            const std::string record = recordOf(::getpid());
            if (::ftruncate(descriptor, 0) != 0
                || ::pwrite(descriptor, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()))
                lock.error += file + ": the holder could not be recorded; ";
            lock.descriptor = descriptor;
            return lock;
        }
        const int reason = errno;
        ::close(descriptor);
        if (reason == EWOULDBLOCK) {
            lock.busy = true;
            return lock;
        }
        lock.error += file + ": " + std::strerror(reason) + "; ";
    }
    if (files.empty())
        lock.error = "no runtime or data folder to keep the lock in";
    return lock;
}

void releaseSingleCopyLock(int descriptor)
{
    if (descriptor < 0)
        return;
    // A holder that is gone names nobody, even before the next copy writes its own record.
    [[maybe_unused]] const int emptied = ::ftruncate(descriptor, 0);
    ::close(descriptor);
}

pid_t singleCopyLockHolder(const std::string& lockFile)
{
    int process = -1;
    const pid_t holder = provenHolder(lockFile, process);
    if (process >= 0)
        ::close(process);
    return holder;
}

int quitRunningCopies(const std::string& name)
{
    if (auto replacement = quitCopiesHandler.get())
        return replacement(name);
    int asked = 0;
    for (const std::string& file : singleCopyLockFiles(name)) {
        int process = -1;
        const pid_t holder = provenHolder(file, process);
        if (holder > 0 && holder != ::getpid() && signalProcess(holder, process))
            ++asked;
        if (process >= 0)
            ::close(process);
    }
    return asked;
}

void setQuitRunningCopiesHandler(QuitRunningCopiesHandler handler) { quitCopiesHandler.set(std::move(handler)); }

int quitRequestDescriptor()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipeEnds[0] = pipeEnds[1] = -1;
            return;
        }
        struct sigaction action {
        };
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    });
    return pipeEnds[0];
}

} // namespace vlmac
