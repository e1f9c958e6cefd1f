#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ArkelioNative {

extern const char* const ArkelioProgramName; // "arkelio"
extern const char* const ArkelioMonitorProgramName; // "Arkelio"
extern const char* const CtrlPipeName; // "arkelioctrlpipe"
extern const char* const LogPipeName; // "arkeliologpipe"

// The service's pid file in the user data folder; `found` is always set.
std::string ArkelioPidPath(bool, bool, bool& found);
std::string ArkelioMonitorPidPath();
// "/usr/local/bin/arkelio", or the path in ARKELIO_SERVICE_EXECUTABLE.
std::string DefaultServiceExecutable();

// The service process as the library sees it: the pid its pid file names and,
// when the library started it, the child it spawned. Only a pid that is still
// our unreaped child, or that a pid file of this user names, is signalled.
class ArkelioProcess
{
public:
    ArkelioProcess(std::string pidPath, std::string programName, bool flag = false);

    // The pid in the pid file, or -1 (no file, no number, or not a process id).
    int GetProcessPid() const;
    bool IsAlive() const;
    bool StopService() const;
    int SendSignalToProcess(int pid, int signal) const;
    // Starts `path` with `arguments` (argument 0 included) by posix_spawn.
    bool LaunchService(const std::vector<std::string>& arguments, const std::string& path);
    [[noreturn]] static std::string GetExecutablesFolder();

    // Reaps the spawned child when it has ended; its wait status in `status`.
    bool ReapChild(int& status);
    pid_t GetSpawnedPid() const { return spawnedPid; }
    // The pid in the pid file when both the file and the process belong to
    // this user, otherwise -1: a file anyone can write in a shared folder must
    // not make the host signal someone else's process.
    int GetOwnProcessPid() const;

private:
    // The pid to signal, or -1 when the pid file names nothing we may signal.
    int SignallablePid() const;

    std::string pidPath;
    std::string programName;
    std::atomic<pid_t> spawnedPid{ 0 };
    std::atomic<pid_t> reapedPid{ 0 };
};

} // namespace ArkelioNative
