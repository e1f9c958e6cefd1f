/*
 * Finds the service through its pid file and starts, probes, stops and reaps it. The file is read
 * again for each question, while two atomic pids remember the child: LaunchService records it as
 * spawned and ReapChild turns it into the reaped one. IsAlive and StopService go through
 * SignallablePid, which weighs both against the file. SendSignalToProcess only refuses pids that
 * are not positive, so its callers must choose the pid with care.
 */
#include "ArkelioModel/UIProcess/ArkelioProcess.h"

#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/Utility/Environment.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ArkelioNative {

const char* const ArkelioProgramName = "arkelio";
const char* const ArkelioMonitorProgramName = "Arkelio";
const char* const CtrlPipeName = "arkelioctrlpipe";
const char* const LogPipeName = "arkeliologpipe";

std::string ArkelioPidPath(bool, bool, bool& found)
{
    found = true;
    return Utility::Environment::GetUserDataFolder() + "/arkelio.pid";
}

std::string ArkelioMonitorPidPath() { return "/var/tmp/arkeliomonitor.pid"; }

std::string DefaultServiceExecutable()
{
    const char* path = std::getenv("ARKELIO_SERVICE_EXECUTABLE");
    // An empty variable counts as unset.
    return path && *path ? path : "/usr/local/bin/arkelio";
}

ArkelioProcess::ArkelioProcess(std::string pidPath, std::string programName, bool)
    : pidPath(std::move(pidPath))
    , programName(std::move(programName))
{ }

int ArkelioProcess::GetProcessPid() const
{
    FILE* file = std::fopen(pidPath.c_str(), "r");
    if (!file)
        return -1;
    int pid = -1;
    if (std::fscanf(file, "%d", &pid) != 1)
        pid = -1;
    std::fclose(file);
    // 0 and negative numbers would signal whole process groups.
    return pid > 0 ? pid : -1;
}

int ArkelioProcess::SignallablePid() const
{
    const int pid = GetProcessPid();
    // Once reaped, a pid can be given to an unrelated process while the old pid file still names
    // it.
    if (pid <= 0 || pid == reapedPid)
        return -1;
    // Our own unreaped child keeps its pid, so the owner of the file does not matter.
    if (pid == spawnedPid)
        return pid;
    struct stat info;
    if (::stat(pidPath.c_str(), &info) != 0 || info.st_uid != ::geteuid())
        return -1;
    return pid;
}

int ArkelioProcess::GetOwnProcessPid() const
{
    struct stat info;
    if (::stat(pidPath.c_str(), &info) != 0 || info.st_uid != ::geteuid())
        return -1;
    const int pid = GetProcessPid();
    if (pid <= 0)
        return -1;
    // The owner of the /proc entry is the owner of the process. No entry means no such process, so
    // a stale file gives -1.
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0 || info.st_uid != ::geteuid())
        return -1;
    return pid;
}

bool ArkelioProcess::IsAlive() const
{
    const int pid = SignallablePid();
    // Signal 0 delivers nothing and only tests whether the process exists and may be signalled.
    return pid > 0 && ::kill(pid, 0) == 0;
}

bool ArkelioProcess::StopService() const
{
    const int pid = SignallablePid();
    return pid > 0 && ::kill(pid, SIGTERM) == 0;
}

int ArkelioProcess::SendSignalToProcess(int pid, int signal) const
{
    if (pid <= 0)
        return -1;
    return ::kill(pid, signal);
}

bool ArkelioProcess::LaunchService(const std::vector<std::string>& arguments, const std::string& path)
{
    std::vector<char*> vector;
    for (const std::string& argument : arguments)
        vector.push_back(const_cast<char*>(argument.c_str()));
    // The argument array must end in a null pointer. The other pointers borrow from `arguments`,
    // which outlives the call.
    vector.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than setting errno.
    const int error = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, vector.data(), environ);
    if (error != 0) {
        OutputToConsole("Error launching Crawler process\n");
        return false;
    }
    spawnedPid = pid;
    // The new child may get the pid of an earlier one, which SignallablePid would otherwise
    // refuse.
    reapedPid = 0;
    return true;
}

std::string ArkelioProcess::GetExecutablesFolder() { throw Solvik::NotImplementedException("GetExecutablesFolder"); }

bool ArkelioProcess::ReapChild(int& status)
{
    const pid_t pid = spawnedPid;
    if (pid <= 0)
        return false;
    pid_t result;
    do {
        // WNOHANG returns 0 at once while the child still runs, which ends in false below.
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != pid)
        return false;
    // Set before spawnedPid is cleared, so no other thread finds the pid in neither field.
    reapedPid = pid;
    spawnedPid = 0;
    return true;
}

} // namespace ArkelioNative
