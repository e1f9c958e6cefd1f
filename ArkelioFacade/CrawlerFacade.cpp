/*
 * Gives a host program static calls into the process-wide preferences controller. Calls on the
 * controller object pass through Guarded, which turns a missing controller or a thrown exception
 * into a fallback value. On the way in, C strings and arrays become std::string and lists; on the
 * way out, text is cut to the host's buffer. Log lines take another path: one relay object listens
 * to the controller and hands flat records to its own list of subscribers. InitializeArkelio comes
 * first, since the guarded calls do nothing without a controller.
 */
#include "ArkelioFacade/CrawlerFacade.h"

#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/IPC/PipeMessages.h"
#include "ArkelioModel/UIProcess/CheckLogin.h"
#include "ArkelioModel/UIProcess/CrawlerMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ArkelioNative {

namespace {

// May be null; Guarded and NotifyServiceToWriteToPipe test it before they go on.
ArkelioPreferencesController* Controller() { return ArkelioPreferencesController::Instance(); }

// Runs a call for the host: without a controller, or when the call throws,
// the host gets `fallback` and the failure goes to the library's log.
template <class Result, class Call> Result Guarded(Result fallback, Call call)
{
    // Tested before the try, so a call without a controller returns the fallback with nothing
    // logged.
    if (!Controller())
        return fallback;
    try {
        // The call runs to its end before Guarded returns, so the lambdas may capture the caller's
        // parameters by reference.
        return call(*Controller());
    } catch (const SolvikException& e) {
        Solvik::Logging::Instance().log("Facade call failed: " + e.GetText(), 2);
    } catch (const std::exception& e) {
        Solvik::Logging::Instance().log(std::string("Facade call failed: ") + e.what(), 2);
    } catch (...) {
        // An exception of unknown type has no text to log, but it must still stop here and not
        // unwind into the host.
        Solvik::Logging::Instance().log("Facade call failed", 2);
    }
    return fallback;
}

// Lets calls without a result share Guarded, which needs a value to return: the lambda supplies a
// dummy 0. That 0 is dropped, so the host is not told of a failure.
template <class Call> void GuardedVoid(Call call)
{
    Guarded(0, [&](ArkelioPreferencesController& c) {
        call(c);
        return 0;
    });
}

// A std::string must not be built from a null pointer, so null becomes the empty string; the
// controller cannot tell the two apart.
std::string Text(const char* text) { return text ? text : ""; }

// Copies as much of `text` as fits, always NUL-terminated, never beyond `size` bytes.
void CopyOut(const std::string& text, char* buffer, int size)
{
    // Past this test size is at least 1, so size - 1 below cannot wrap around.
    if (!buffer || size <= 0)
        return;
    // With size 5, "abcdef" gives min(6, 4) = 4: the buffer gets abcd and the NUL at index 4. The
    // cut counts bytes, not characters.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

// A fixed area of a host record as text, stopping at its end without a NUL.
template <std::size_t N> std::string AreaText(const char (&area)[N]) { return std::string(area, strnlen(area, N)); }

// A null array or a count of zero or less gives an empty list. A null entry becomes an empty
// string instead of being left out, so positions in the list match those in the array.
std::vector<std::string> TextList(char** texts, int count)
{
    std::vector<std::string> list;
    for (int i = 0; texts && i < count; ++i)
        list.push_back(Text(texts[i]));
    return list;
}

// N is deduced from the array itself, so the size passed on follows the record's declaration when
// that changes.
template <std::size_t N> void CopyArea(const std::string& text, char (&area)[N])
{
    CopyOut(text, area, static_cast<int>(N));
}

// Holds its own copy of one cycle and answers the host from it, without going back to the
// controller. The getters that take an index check it with Valid before they touch the list of
// failures.
class BackupCycleImpl : public IBackupCycle
{
public:
    explicit BackupCycleImpl(const Model::BackupCycle& cycle)
        : cycle(cycle)
    { }

    // Relies on GetBackupCycle having made the object with new; the pointer is dead once this
    // returns.
    void Destroy() override { delete this; }
    BackupRunningStatus GetStatus() override { return cycle.Status; }
    Model::BackupStatistics1 GetStatistics() override { return cycle.StatisticsAtCompletion; }
    void GetRunningStatisticsAtCompletion(Model::BackupStatusStatistics2Static& out) override
    {
        out = cycle.RunningStatisticsAtCompletion;
    }
    int GetNumFailures() override { return static_cast<int>(cycle.ReportedFailures.size()); }
    bool GetFailedFilename(int i, char* buffer, int size) override
    {
        // Returns before CopyOut, so for a bad index the host's buffer keeps its old contents.
        if (!Valid(i))
            return false;
        CopyOut(cycle.ReportedFailures[i].filename, buffer, size);
        return true;
    }
    long long GetFileSize(int i) override { return Valid(i) ? cycle.ReportedFailures[i].fileSize : -1; }
    Utility::DateTime GetLastFailedAttempt(int i) override
    {
        return Valid(i) ? cycle.ReportedFailures[i].lastFailedAttempt : Utility::DateTime(-1);
    }
    int GetNumOfFailures(int i) override { return Valid(i) ? cycle.ReportedFailures[i].numOfFailures : -1; }
    int GetResultCode(int i) override { return Valid(i) ? cycle.ReportedFailures[i].resultCode : 0; }
    Utility::DateTime GetTimeCycleBegun() override { return cycle.timeBegun; }
    Utility::DateTime GetTimeCycleCompleted() override { return cycle.TimeCompleted; }

private:
    // The sign is tested first, so the cast sees no negative number. With three failures 0 to 2
    // pass, while -1 and 3 do not; with an empty list no index passes.
    bool Valid(int i) const { return i >= 0 && static_cast<std::size_t>(i) < cycle.ReportedFailures.size(); }

    Model::BackupCycle cycle;
};

// Relays the controller's log lines to the host's subscribers as flat records.
class SubscriberToLogMessage : public Solvik::SignalEventNotification2<ArkelioLogMessage*, bool>
{
public:
    static SubscriberToLogMessage& Instance()
    {
        // Made on first use, and C++ runs this initialisation once even if two threads arrive
        // together. As the object is not destroyed, the pointer held by the controller's event
        // stays valid.
        static SubscriberToLogMessage* instance = new SubscriberToLogMessage; // kept until the process ends
        return *instance;
    }

    void Subscribe(Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>* subscriber)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Duplicates are kept, so a subscriber added twice is notified twice per line. One added
        // from inside a Notify hears from the next line on.
        subscribers.push_back(subscriber);
    }
    void UnSubscribe(Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>* subscriber)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Removes each entry equal to the pointer, so one call undoes repeated subscriptions; a
        // pointer not in the list changes nothing.
        subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), subscriber), subscribers.end());
    }

    // Called through the controller's log event. It builds one record on the stack and passes it
    // to the subscribers in the order they were added; they share that record, so a change made by
    // one is seen by the next.
    void Notify(ArkelioLogMessage* line, bool replaces) override
    {
        if (!line)
            return;
        // The braces zero the record, so the bytes behind each text's NUL are zeros and not
        // leftovers from the stack.
        CrawlerLogMessage record{};
        CopyArea(line->text, record.text);
        CopyArea(line->status, record.status);
        record.progress = line->progress;
        record.accountState = line->accountState;
        record.messageType = line->messageType;
        // The pass holds the mutex, as the controller's events do, so an
        // unsubscribe from another thread returns only when the pass is over.
        // The mutex is recursive and the pass walks a copy, so a subscriber may
        // unsubscribe from its own Notify; an entry removed meanwhile is skipped.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        const std::vector<Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>*> current = subscribers;
        for (auto* subscriber : current) {
            if (std::find(subscribers.begin(), subscribers.end(), subscriber) != subscribers.end())
                subscriber->Notify(&record, replaces);
        }
    }

private:
    SubscriberToLogMessage()
    {
        // Comes before the event is used, because a host may subscribe to log lines before it
        // calls InitializeArkelio. In that case the initialisation is requested from here, with
        // logging on and no data folder.
        ArkelioPreferencesController::CheckInitialize(true, nullptr);
        Controller()->logMessageEvent += this;
    }

    std::recursive_mutex mutex;
    std::vector<Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>*> subscribers;
};

// Guards the monitor and the flag below, for NotifyServiceToWriteToPipe and TearDown.
std::mutex monitorMutex;
std::unique_ptr<CrawlerMonitor> crawlerMonitor;
// Goes from false to true once and is not set back, not even by TearDown.
bool receiveThreadStarted = false; // the receive loop cannot be stopped: one per process

} // namespace

// Does not use Guarded, which would give up for want of the controller that this call is meant to
// set up. An exception becomes false and is not logged.
bool CrawlerFacade::InitializeArkelio(bool logging, const char* dataFolder)
{
    try {
        return ArkelioPreferencesController::CheckInitialize(logging, dataFolder);
    } catch (...) {
        return false;
    }
}

// Reports 1.0.0; the host may pass null for a part it does not want.
void CrawlerFacade::GetVersionNumber(int* major, int* minor, int* revision)
{
    if (major)
        *major = 1;
    if (minor)
        *minor = 0;
    if (revision)
        *revision = 0;
}

int CrawlerFacade::GetBuildNumber() { return 1308; }

// Drops the monitor and nothing else: the controller and the log relay stay. Because
// receiveThreadStarted keeps its value, a later NotifyServiceToWriteToPipe makes no new monitor.
// Without a monitor this does nothing.
void CrawlerFacade::TearDown()
{
    std::lock_guard<std::mutex> lock(monitorMutex);
    crawlerMonitor.reset();
}

bool CrawlerFacade::LaunchArkelio(bool runAsService, bool closeServiceWhenUICloses, char* servicePath, bool applyFlag)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) {
        return c.LaunchArkelio(runAsService, closeServiceWhenUICloses, Text(servicePath), applyFlag);
    });
}

// Asks for the stop, then polls until the other side is gone or five checks have passed, so the
// caller can be blocked for five seconds or more.
void CrawlerFacade::StopArkelio()
{
    GuardedVoid([](ArkelioPreferencesController& c) {
        c.StopArkelio();
        // Checks before it sleeps: if the first check finds nothing alive there is no wait, and if
        // the third does, two seconds have passed.
        for (int check = 0; check < 5 && c.IsAlive(false); ++check)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        // Runs after the wait, even when the fifth check still found something alive. An exception
        // from the steps above skips it.
        PipeMessages::ResetPipes();
    });
}

// Sends the request first, then starts the receive loop if this process has none. The loop starts
// even when the request failed, as long as there is a controller; the result speaks for the
// request alone.
bool CrawlerFacade::NotifyServiceToWriteToPipe()
{
    const bool result = Guarded(false, [](ArkelioPreferencesController& c) { return c.NotifyServiceToWriteToPipe(); });
    std::lock_guard<std::mutex> lock(monitorMutex);
    // Without a controller the flag stays false, so a later call can still start the loop.
    if (!receiveThreadStarted && Controller()) {
        receiveThreadStarted = true;
        crawlerMonitor = std::make_unique<CrawlerMonitor>();
        crawlerMonitor->Monitor();
    }
    return result;
}

// False can mean that the controller said so, that there was no controller, or that the call
// threw; Guarded logs only the last of these.
bool CrawlerFacade::ShutdownCommunicationWithService()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.ShutdownCommunicationWithService(); });
}

bool CrawlerFacade::Pause()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.Pause(); });
}

bool CrawlerFacade::Resume()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.Resume(); });
}

bool CrawlerFacade::RestartBackup(bool flag)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) { return c.RestartBackup(flag); });
}

bool CrawlerFacade::RestartDiskCrawling()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.RestartDiskCrawling(); });
}

// Asks the controller for the current state and picks the opposite action. The result is the one
// Pause or Resume gave, not the new state.
bool CrawlerFacade::ToggleActive()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.IsBackupRunning() ? c.Pause() : c.Resume(); });
}

bool CrawlerFacade::IsBackupRunning()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.IsBackupRunning(); });
}

void CrawlerFacade::ForceRefreshOnlineUsage()
{
    GuardedVoid([](ArkelioPreferencesController& c) { c.ForceRefreshOnlineUsage(); });
}

void CrawlerFacade::LowerExtensionPriority(const char* extension)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.LowerExtensionPriority(Text(extension)); });
}

void CrawlerFacade::SkipAndLowerPriority(const char* path)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SkipAndLowerPriority(Text(path)); });
}

void CrawlerFacade::UploadFileNow(const char* path)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.DoUploadNow(Text(path)); });
}

bool CrawlerFacade::FindFile(const char* path, CrawlerFileInfo* info)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) { return c.FindFile(Text(path), info); });
}

void CrawlerFacade::SetCredentials(const char* user, const char* password)
{
    GuardedVoid([&](ArkelioPreferencesController& c) {
        // The temporary string lives until the end of the statement, long enough for the setter to
        // read the pointer. If this setter throws, the password is not passed on.
        c.SetUsername(Text(user).c_str());
        c.SetPassword(Text(password).c_str());
    });
}

void CrawlerFacade::SetProfileName(const char* name)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetPcName(Text(name).c_str()); });
}

void CrawlerFacade::SetBackupMode(BackupMode mode)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetBackupMode(mode); });
}

// A null array or a count of zero still makes the call, with an empty list.
void CrawlerFacade::SetBackupFolders(char** paths, int count)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetFoldersToBackup(TextList(paths, count)); });
}

void CrawlerFacade::SetBackupFoldersToExclude(char** paths, int count)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetFoldersToExclude(TextList(paths, count)); });
}

void CrawlerFacade::SetExtensionToBackupFilter(char** extensions, int count)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetExtensionToBackupFilter(TextList(extensions, count)); });
}

void CrawlerFacade::SetThrottle(int level)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetThrottle(level); });
}

void CrawlerFacade::SetSizeExcludeFilter(long long bytes)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetSizeExcludeFilter(bytes); });
}

void CrawlerFacade::SetEnableFileSystemWatch(bool on)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetEnableFileSystemWatch(on); });
}

void CrawlerFacade::SetIncludeRemoteFolders(bool include)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetIncludeRemoteFolders(include); });
}

// Turns each record into a row of four strings in the fixed order path, share, user, password. A
// null array or a count of zero passes on an empty list.
void CrawlerFacade::SetRemoteFoldersCredentials(int count, RemoteFolderCredentials* records)
{
    GuardedVoid([&](ArkelioPreferencesController& c) {
        std::vector<std::vector<std::string>> list;
        for (int i = 0; records && i < count; ++i) {
            const RemoteFolderCredentials& r = records[i];
            // AreaText stops at the end of each area: a user name that fills all 200 bytes without
            // a NUL gives 200 characters and does not run on into the password.
            list.push_back({ AreaText(r.path), AreaText(r.share), AreaText(r.user), AreaText(r.password) });
        }
        c.SetRemoteFoldersCredentials(list);
    });
}

void CrawlerFacade::SetSchedulingInfo(Model::SchedulingInfo* info)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetSchedulingInfo(info); });
}

// True means that there was a controller and nothing was thrown. With a null info the settings are
// not read and the result is still true.
bool CrawlerFacade::GetSchedulingInfo(Model::SchedulingInfo* info)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) {
        if (info)
            *info = c.GetSchedulingInfo();
        return true;
    });
}

void CrawlerFacade::SetBaseDomainName(char* domain)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetBaseDomainName(Text(domain)); });
}

void CrawlerFacade::SetSubdomains(char* apps, char* ws, char* dav)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetSubdomains(Text(apps), Text(ws), Text(dav)); });
}

void CrawlerFacade::SetUserLanguage(const char* language)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetUserLanguage(Text(language)); });
}

void CrawlerFacade::SaveConfiguration()
{
    GuardedVoid([](ArkelioPreferencesController& c) { c.SaveConfiguration(); });
}

bool CrawlerFacade::ApplyConfiguration(bool applyFlag)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) { return c.ApplyConfiguration(applyFlag, true); });
}

void CrawlerFacade::SetUI(MacCocoaUI* hook)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.SetUI(hook); });
}

void CrawlerFacade::ShowMyAccountPage()
{
    GuardedVoid([](ArkelioPreferencesController& c) { c.ShowMyAccountPage(); });
}

void CrawlerFacade::ShowSearchPage()
{
    GuardedVoid([](ArkelioPreferencesController& c) { c.ShowSearchPage(); });
}

void CrawlerFacade::ShowFileBrowser()
{
    GuardedVoid([](ArkelioPreferencesController& c) { c.ShowFileBrowser(); });
}

void CrawlerFacade::ShowInvitePage()
{
    GuardedVoid([](ArkelioPreferencesController& c) { c.ShowInvitePage(); });
}

void CrawlerFacade::ShowFyrnel(const char* path, bool flag)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.ShowFyrnel(Text(path), flag); });
}

bool CrawlerFacade::DeleteOnlineFile(const char* path)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) { return c.DeleteOnlineFile(path); });
}

bool CrawlerFacade::GetSearchPageURL(char* buffer, int size)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) {
        // Starts as false and is filled in by the controller's call; the copy is a statement of
        // its own, so the flag is read only after that call.
        bool ok = false;
        CopyOut(c.GetSearchPageURL(ok), buffer, size);
        return ok;
    });
}

bool CrawlerFacade::GetMyAccountPageURL(char* buffer, int size)
{
    return Guarded(false, [&](ArkelioPreferencesController& c) {
        bool ok = false;
        CopyOut(c.GetMyAccountPageURL(ok), buffer, size);
        return ok;
    });
}

void CrawlerFacade::GetBuyMoreSpacePageURL(char* buffer, int size)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { CopyOut(c.GetBuyMoreSpacePageURL(), buffer, size); });
}

void CrawlerFacade::GetAccountRenewURL(char* buffer, int size)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { CopyOut(c.GetAccountRenewURL(), buffer, size); });
}

void CrawlerFacade::GetLogFilename(char* buffer, int size)
{
    // Empties the buffer first, so the host reads an empty name and not old contents when there is
    // no controller or the call throws.
    CopyOut(std::string(), buffer, size);
    GuardedVoid([&](ArkelioPreferencesController& c) { CopyOut(c.GetLogFilename(), buffer, size); });
}

bool CrawlerFacade::ShowZentrova()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.ShowZentrova(); });
}

bool CrawlerFacade::CreateDavShortcut()
{
    return Guarded(false, [](ArkelioPreferencesController& c) { return c.CreateDavShortcut(); });
}

// Subscribes directly to the controller's event. Without a controller nothing is subscribed, and
// the request is not kept for later; the same holds for the account, status and running-state
// calls below.
void CrawlerFacade::SubscribeToLocalMessages(Solvik::SignalEventNotification1<char const*>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.localMessageEvent += s; });
}

void CrawlerFacade::UnSubscribeToLocalMessages(Solvik::SignalEventNotification1<char const*>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.localMessageEvent -= s; });
}

void CrawlerFacade::SubscribeToAccountProblem(Solvik::SignalEventNotification1<UserAuthError>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.accountProblemEvent += s; });
}

void CrawlerFacade::UnSubscribeToAccountProblem(Solvik::SignalEventNotification1<UserAuthError>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.accountProblemEvent -= s; });
}

void CrawlerFacade::SubscribeToStatusChanges(Solvik::SignalEventNotification1<ActiveStatusChangedEvent>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.activeStatusEvent += s; });
}

void CrawlerFacade::UnSubscribeToStatusChanges(Solvik::SignalEventNotification1<ActiveStatusChangedEvent>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.activeStatusEvent -= s; });
}

void CrawlerFacade::SubscribeToRunningStatusChanges(Solvik::SignalEventNotification1<Model::BackupRunningState>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.runningStateEvent += s; });
}

void CrawlerFacade::UnSubscribeToRunningStatusChanges(Solvik::SignalEventNotification1<Model::BackupRunningState>* s)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.runningStateEvent -= s; });
}

// Goes to the relay, since the host expects CrawlerLogMessage and not the controller's own record.
// Guarded would return early without a controller, whereas building the relay requests one.
void CrawlerFacade::SubscribeToLogMessages(Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>* s)
{
    try {
        SubscriberToLogMessage::Instance().Subscribe(s);
    } catch (...) { }
}

// If no relay exists yet, this builds one, with the same initialisation as a subscription.
void CrawlerFacade::UnSubscribeToLogMessages(Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>* s)
{
    try {
        SubscriberToLogMessage::Instance().UnSubscribe(s);
    } catch (...) { }
}

// On failure the host gets a value-initialised ProgressInfo, with nothing in it to mark the
// failure.
ProgressInfo CrawlerFacade::GetProgressInfo()
{
    return Guarded(ProgressInfo{}, [](ArkelioPreferencesController& c) { return c.GetProgressInfo(); });
}

void CrawlerFacade::GetBackupProgressStats(long long* backedUp, long long* toScan)
{
    GuardedVoid([&](ArkelioPreferencesController& c) { c.GetBackupProgressStats(backedUp, toScan); });
}

// Fetches the whole progress record for one number, so a host that needs more of it does better
// with a single GetProgressInfo.
int CrawlerFacade::GetNumBackupCycles() { return static_cast<int>(GetProgressInfo().numBackupCycles); }

IBackupCycle* CrawlerFacade::GetBackupCycle(int index)
{
    // The result type is spelled out because Guarded would otherwise deduce it from nullptr, and
    // that type cannot hold the object. The lambda names its return type too, as its two returns
    // differ in type.
    return Guarded<IBackupCycle*>(nullptr, [&](ArkelioPreferencesController& c) -> IBackupCycle* {
        Model::BackupCycle cycle;
        if (!c.GetBackupCycle(index, &cycle))
            return nullptr; // no reply is a failure, not an empty cycle
        // Copies the local cycle into an object that from here on belongs to the host.
        return new BackupCycleImpl(cycle);
    });
}

Facade::CheckLogin* CrawlerFacade::CreateCheckLogin() { return FacadeCreateCheckLogin(); }

// Needs no controller, so it does without Guarded. An exception is dropped with no log line, and
// the host is not told.
void CrawlerFacade::CheckNewVersion(
    bool mandatoryOnly, bool forced, Model::CheckNewVersionOrigin origin, Model::CheckVersionUI* ui)
{
    try {
        Model::Network::CheckNewVersion::Check(mandatoryOnly, forced, origin, ui);
    } catch (...) { }
}

} // namespace ArkelioNative
