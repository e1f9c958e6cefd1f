// The controller's side of the service process: launching, liveness,
// signals and the end of the service.
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"

#include "ArkelioModel/Mac/MacDav.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/ChildProcessWatch.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/Utility/DateTime.h"
#include "ArkelioModel/Utility/Environment.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace ArkelioNative {

// Two ways to return true: with runAsService the configuration is applied and nothing is spawned;
// without it a new child must have been started. An instance that is already running gives false
// in the second case, so false does not mean that no service is there.
bool ArkelioPreferencesController::LaunchArkelio(
    bool runAsService, bool closeServiceWhenUICloses, const std::string& servicePath, bool applyFlag)
{
    PreConnectToDav(GetDavURL(), GetDavPath(), GetUsername(), GetPassword());
    configuration->verboseModeStatus = 0;
    configuration->RunAsService = runAsService;
    configuration->closeServiceWhenUICloses = closeServiceWhenUICloses;
    // Applied before either branch, so a configuration that is refused ends the call with nothing
    // launched.
    if (!ApplyConfiguration(applyFlag, runAsService))
        return false;
    if (runAsService) {
        Log("Attaching to running process");
        return true;
    }
    Log(std::string("Launching ") + BuildConfiguration::ProgramNameNonLocalized + "...");
    // Forced, because a cached "not alive" can be up to two seconds old and would let a second
    // service start.
    if (IsAlive(true)) {
        Log("Arkelio already running");
        return false;
    }
    // Element 0 is the program name, as argv expects. With logging off and a data folder of /d the
    // list becomes arkelio --noStatus --daemon --noLogging --dataFolder /d.
    std::vector<std::string> arguments = { ArkelioProgramName, "--noStatus", "--daemon" };
    if (!wantLogging)
        arguments.push_back("--noLogging");
    if (!Utility::customUserDataFolder.empty()) {
        arguments.push_back("--dataFolder");
        arguments.push_back(Utility::customUserDataFolder);
    }
    const bool launched = process->LaunchService(arguments, servicePath);
    // Only a successful spawn leaves a child for ReapChild to collect later.
    if (launched)
        WakeChildWatch();
    return launched;
}

bool ArkelioPreferencesController::LaunchArkelioAndInitPipe(bool runAsService)
{
    if (!LaunchArkelio(runAsService, false, DefaultServiceExecutable(), false))
        return false;
    // The spawn returns before the service has written its pid file, and IsAlive depends on that
    // file. Up to ten waits of 500 ms block the calling thread for about five seconds at most.
    for (int attempt = 0; attempt < 10 && !IsAlive(true); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    NotifyServiceToWriteToPipe();
    return true;
}

void ArkelioPreferencesController::ToggleServiceRunning(bool initPipe, bool runAsService)
{
    if (IsAlive(true))
        StopArkelio();
    else if (initPipe)
        LaunchArkelioAndInitPipe(runAsService);
    else
        LaunchArkelio(runAsService, false, DefaultServiceExecutable(), false);
}

void ArkelioPreferencesController::CheckNeedRestartCrashedCrawler(bool runAsService)
{
    // The exchange reads and clears the flag in one step, so one crash leads to one restart even
    // when several callers check at once.
    if (restartAfterCrash.exchange(false))
        LaunchArkelioAndInitPipe(runAsService);
}

bool ArkelioPreferencesController::StopArkelio()
{
    RaiseLocalMessage(std::string("Stopping ") + BuildConfiguration::ProgramNameNonLocalized + "...");
    // Sends SIGTERM and does not wait, so true means the signal was delivered, not that the
    // service has ended.
    return process->StopService();
}

bool ArkelioPreferencesController::NotifyServiceToWriteToPipe()
{
    Log("Sending signal to arkelio service");
    const int pid = process->GetProcessPid();
    // The pid alone is not enough: IsAlive also refuses a child already reaped and a pid file
    // owned by another user.
    if (pid == -1 || !process->IsAlive()) {
        Log("arkelio service not running");
        return false;
    }
    Log("arkelio service pid=" + std::to_string(pid));
    // SIGUSR2 ends a process that has no handler for it, so the service must have installed its
    // handler by now.
    process->SendSignalToProcess(pid, SIGUSR2);
    auto request = std::make_shared<PipeMessageSetLogMode>();
    request->word = ArkelioServiceLogModeNormal;
    return Send(request, true);
}

void ArkelioPreferencesController::SetServiceLogMode(ArkelioServiceLogMode mode)
{
    auto request = std::make_shared<PipeMessageSetLogMode>();
    request->word = mode;
    Send(request, true);
}

bool ArkelioPreferencesController::SignalOpenControlPanel() { return SignalOpenControlPanel(ArkelioMonitorPidPath()); }

bool ArkelioPreferencesController::SignalOpenControlPanel(const std::string& pidPath)
{
    // The monitor's pid file lies in a shared folder, hence GetOwnProcessPid, which checks the
    // owner of the file and of the process.
    const ArkelioProcess monitor(pidPath, ArkelioMonitorProgramName);
    const int pid = monitor.GetOwnProcessPid();
    if (pid == -1)
        return false;
    monitor.SendSignalToProcess(pid, SIGUSR1);
    return true;
}

int ArkelioPreferencesController::GetProcessPid() const { return process->GetProcessPid(); }

bool ArkelioPreferencesController::IsAlive(bool force)
{
    const long long now = Utility::DateTime::Now().Ticks();
    if (!force) {
        // Unsigned: a clock that went backwards forces a fresh check.
        const auto elapsedMs = static_cast<unsigned long long>(now - lastLivenessCheck) / 10000;
        // Ticks divided by 10000 give milliseconds: 15,000,000 ticks are 1500 ms and return the
        // cached answer, 20,000,000 are 2000 ms and go on to a fresh check.
        if (elapsedMs < 2000)
            return cachedLiveness;
    }
    // Forced checks store their time and result too, so they also serve the unforced calls that
    // follow.
    lastLivenessCheck = now;
    const bool alive = process->IsAlive();
    cachedLiveness = alive;
    return alive;
}

void ArkelioPreferencesController::OnCrawlerProcessTerminated()
{
    int status = 0;
    // False while the child still runs or when none was spawned, so a needless call changes
    // nothing.
    if (!process->ReapChild(status))
        return;
    cachedLiveness = false;
    // Zero makes the elapsed time huge, so the next unforced IsAlive checks again.
    lastLivenessCheck = 0;
    std::string text = "Crawler process terminated";
    // Death by a signal counts as a crash and asks for a restart, which
    // CheckNeedRestartCrashedCrawler carries out. An exit with any code, even a nonzero one, does
    // not.
    if (WIFSIGNALED(status)) {
        restartAfterCrash = true;
        text = "Crawler process terminated unexpectedly";
        Log(text);
        ResetPipes();
    }
    AddLogMessage(new ArkelioLogMessage(text, MessageTypeText), false);
}

void ArkelioPreferencesController::ResetPipes() { PipeMessages::ResetPipes(); }

bool ArkelioPreferencesController::ShutdownCommunicationWithService()
{
    ipcController.GetControlPipe()->ResetAndBlock();
    GetLogPipe()->ResetAndBlock();
    return true;
}

PipeMessages* ArkelioPreferencesController::GetLogPipe() { return ipcController.GetLogPipe(); }

PipeMessages* ArkelioPreferencesController::GetControlPipe() { return ipcController.GetControlPipe(); }

} // namespace ArkelioNative
