#pragma once

#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/MacEvent.h"
#include "ArkelioModel/Framework/SignalEvent.h"
#include "ArkelioModel/IPC/PipeMessages.h"
#include "ArkelioModel/UIProcess/Application.h"
#include "ArkelioModel/UIProcess/ArkelioLogMessage.h"
#include "ArkelioModel/UIProcess/ArkelioProcess.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/UIProcess/IPCController.h"
#include "ArkelioModel/UIProcess/PreferencesPaneStatus.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ArkelioNative {

class Configuration;

namespace Model {
// Values chosen by the service.
enum BackupRunningState : int { BackupRunningStateUnknown = 0 };
} // namespace Model

// What one handled frame changed, for a polling user interface.
struct BackupUpdateState {
    std::uint32_t logChanged;
    std::uint32_t progressChanged;
    ProgressInfo progress;
};

// How often a user interface polls the controller, in seconds.
extern double ArkelioPreferencesUIRefreshTime;

// The library's one view of the online-backup service: configuration edits,
// requests on the control pipe and their replies, and the state, log lines and
// events made from what arrives on the log pipe.
class ArkelioPreferencesController : public PipeServerCallback
{
public:
    ArkelioPreferencesController();
    ~ArkelioPreferencesController() override;
    ArkelioPreferencesController(const ArkelioPreferencesController&) = delete;
    ArkelioPreferencesController& operator=(const ArkelioPreferencesController&) = delete;

    static ArkelioPreferencesController* Instance();
    static bool CheckInitialize(bool wantLogging, const char* dataFolder);
    static void Initialize();
    static void SetInstance(ArkelioPreferencesController* controller);

    void SetConfiguration(Configuration* configuration);
    Configuration* GetConfiguration() const { return configuration; }
    void SetUI(MacCocoaUI* hook) { ui = hook; }
    PreferencesPaneStatus* GetArkelioStatus() { return &status; }

    // Requests to the service.
    bool Pause();
    bool Resume();
    bool RestartBackup(bool flag);
    bool RestartDiskCrawling();
    void ForceRefreshOnlineUsage();
    ProgressInfo GetProgressInfo();
    bool GetServiceLocalFolder(std::string& folder);
    bool FindFile(const std::string& path, CrawlerFileInfo* info);
    bool GetBackupCycle(int index, Model::BackupCycle* cycle);
    void LowerExtensionPriority(const std::string& extension);
    void SkipAndLowerPriority(const std::string& path);
    void DoUploadNow(const std::string& path);
    bool IsBackupRunning();
    void ToggleActive();
    bool SendPipeMessageAndWaitForResponse(const std::shared_ptr<PipeMessage>& request, SharedPipeFrame& reply);
    bool ReceivedReplyForMessage(int id, SharedPipeFrame& reply);
    std::string GetLogFilename();

    // Receiving.
    void MessageReceived(PipeMessage* message) override;
    void OnError(char*, bool) override { }
    bool ParseMessage(PipeMessage* message, BackupUpdateState& state);
    bool ParseCompositeMessage(PipeMessage* composite, BackupUpdateState& state);
    bool ParseQueueMessage(BackupUpdateState& state);
    bool PollStateUpdate(BackupUpdateState& state);
    [[noreturn]] void ReceivePipeMessages();

    // Log lines, newest first.
    void AddLogMessage(ArkelioLogMessage* line, bool replaces);
    LogMessagesContainer GetLog();
    std::string GetLastLogLine();
    Solvik::Logger& GetTextLog();

    // Configuration.
    void SetUsername(const char* name);
    std::string GetUsername() const;
    void SetPassword(const char* password);
    std::string GetPassword() const;
    void SetPcName(const char* name);
    void SetBackupMode(BackupMode mode);
    BackupMode GetBackupMode() const;
    void SetFoldersToBackup(const std::vector<std::string>& folders);
    std::vector<std::string> GetFoldersToBackup() const;
    void SetSingleBackupFolder(const std::string& folder);
    std::string GetSingleBackupFolder() const;
    void SetFoldersToExclude(const std::vector<std::string>& folders);
    void FixExcludeFolders();
    void SetExtensionToBackupFilter(const std::vector<std::string>& extensions);
    void SetIncludeRemoteFolders(bool include);
    bool GetIncludeRemoteFolders() const;
    void SetRemoteFoldersCredentials(const std::vector<std::vector<std::string>>& credentials);
    void SetThrottle(int throttle);
    int GetThrottleMode() const;
    void SetSizeExcludeFilter(long long limit);
    void SetEnableFileSystemWatch(bool enable);
    void SetSchedulingInfo(const Model::SchedulingInfo* info);
    Model::SchedulingInfo GetSchedulingInfo() const;
    void SetBaseDomainName(const std::string& domain);
    void SetSubdomains(const std::string& apps, const std::string& ws, const std::string& dav);
    void SetUserLanguage(const std::string& language);
    void FixLibcurlCaCert();
    void SaveConfiguration();
    bool ApplyConfiguration(bool applyFlag, bool notify);

    // Service state.
    void GetBackupProgressStats(long long* backedUp, long long* toScan);
    std::string GetBackupProgressStatMessage(bool twoLines);
    static std::string GetBuildInfoText();
    bool IsAccountProblem() const;
    int GetAccountState() const { return accountState; }
    int GetRunningState() const { return runningState; }

    // The service process.
    bool LaunchArkelio(
        bool runAsService, bool closeServiceWhenUICloses, const std::string& servicePath, bool applyFlag);
    bool LaunchArkelioAndInitPipe(bool runAsService);
    void ToggleServiceRunning(bool initPipe, bool runAsService);
    void CheckNeedRestartCrashedCrawler(bool runAsService);
    bool StopArkelio();
    bool NotifyServiceToWriteToPipe();
    void SetServiceLogMode(ArkelioServiceLogMode mode);
    bool SignalOpenControlPanel();
    // With the monitor's pid file at `pidPath`.
    bool SignalOpenControlPanel(const std::string& pidPath);
    int GetProcessPid() const;
    bool IsAlive(bool force);
    void OnCrawlerProcessTerminated();
    static void ResetPipes();
    bool ShutdownCommunicationWithService();
    PipeMessages* GetLogPipe();
    PipeMessages* GetControlPipe();
    bool GetRestartAfterCrash() const { return restartAfterCrash; }
    ArkelioProcess& GetProcess() { return *process; }

    // Web pages, account addresses and file sharing.
    void LaunchURLInPopup(const char* page, const char* params, bool viaToken);
    std::string LaunchURLViaToken(const char* page, const char* params, bool& ok);
    std::string GetUrlViaProxy(const char* page, const char* params, bool& ok);
    std::string LaunchURLViaProxy(const char* page, const char* params);
    std::string GetMyAccountPageURL(bool& ok);
    std::string GetSearchPageURL(bool& ok);
    std::string GetAccountRenewURL();
    std::string GetBuyMoreSpacePageURL();
    void ShowMyAccountPage();
    void ShowSearchPage();
    void ShowFileBrowser();
    void ShowInvitePage();
    void ShowFyrnel(const std::string& path, bool fyrnelPage);
    bool DeleteOnlineFile(const char* path);
    // Whether a page named by the service (message 108) is one the library knows.
    static bool IsKnownPage(const char* page);

    // The online drive.
    std::string GetDavURL();
    std::string GetDavPath();
    bool CreateDavShortcut();
    bool ShowZentrova();

    Solvik::SignalEvent1<Model::BackupRunningState> runningStateEvent;
    Solvik::SignalEvent1<ActiveStatusChangedEvent> activeStatusEvent;
    Solvik::SignalEvent1<UserAuthError> accountProblemEvent;
    Solvik::SignalEvent2<ArkelioLogMessage*, bool> logMessageEvent;
    Solvik::SignalEvent1<const char*> localMessageEvent;

private:
    void Log(const std::string& text);
    void RaiseLocalMessage(const std::string& text);
    // Sends a request at once on the control pipe.
    bool Send(const std::shared_ptr<PipeMessage>& request, bool createConnection);
    // Sends a request with a reply and checks that the reply has `replyType`.
    bool Ask(const std::shared_ptr<PipeMessage>& request, std::uint32_t replyType, SharedPipeFrame& reply);
    void ReadServerPrefix();
    void KeepUnreadableConfiguration();
    void HandleStatusLine(const PipeMessage* frame, BackupUpdateState& state);
    void HandleLineProgress(const PipeMessage* frame, BackupUpdateState& state);
    void StoreReply(const PipeMessage* frame, std::uint32_t length);
    static void ChildEnded();

    std::atomic<bool> restartAfterCrash{ false };
    std::atomic<bool> receiving{ false }; // a receive thread runs on this controller
    std::mutex progressMutex;
    ProgressInfo progress{};
    LogMessagesContainer logLines;
    std::recursive_mutex logMutex;
    std::unique_ptr<ArkelioProcess> process;
    std::unique_ptr<Solvik::Logger> monitorLog;
    std::mutex monitorLogMutex;
    std::atomic<int> accountState{ 2 };
    std::atomic<int> runningState{ -1 };
    PreferencesPaneStatusConcrete status;
    std::atomic<MacCocoaUI*> ui{ nullptr }; // set by the host, read by the receive thread
    Configuration* configuration = nullptr;
    Model::Application* application = nullptr;
    std::atomic<long long> lastLivenessCheck{ 0 };
    std::atomic<bool> cachedLiveness{ false };
    IPCController ipcController;

    // The reply hand-off between the receiving thread and one waiting caller.
    std::mutex askMutex; // one request with a reply at a time
    std::mutex replyMutex;
    int sendMessageSequenceId = 0;
    int waitingForMessageResponse = -1;
    int messageSequenceIdResponseReceived = -1;
    SharedPipeFrame messageResponseReceived;
    Solvik::Sync::MacEvent<false> responseReceivedEvent;

    // Inner frames of composite messages still to be handled.
    std::mutex queueMutex;
    PipeMessageQueue messageQueue;
};

} // namespace ArkelioNative
