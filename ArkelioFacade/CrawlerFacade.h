/*
 * Declares the calls open to a host program and the plain records that cross the boundary with
 * them. The functions of CrawlerFacade are static, so the host makes no object of it. A backup
 * cycle is handed over behind an abstract class instead: the host sees only virtual calls, and the
 * library keeps the real type to itself. The host initialises first, then subscribes and
 * configures, and saves or applies the configuration when it is complete.
 */
#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioFacade/CheckLoginInterface.h"
#include "ArkelioModel/Framework/SignalEvent.h"
#include "ArkelioModel/IPC/PipeMessage.h"
#include "ArkelioModel/UIProcess/ArkelioLogMessage.h"
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/UIProcess/CheckNewVersion.h"

#include <cstdint>
#include <vector>

namespace ArkelioNative {

// One log line as the host receives it; valid only during the notification.
struct CrawlerLogMessage {
    // Takes up to 1039 bytes and the NUL; a longer line is cut.
    char text[1040];
    char status[100];
    float progress;
    // Fixed-width types keep the field at 4 bytes on every platform, which the size check below
    // counts on.
    std::int32_t accountState;
    std::int32_t messageType;
};
// 1040 + 100 + 4 + 4 + 4 = 1152. The float starts at 1140, a multiple of 4, so there is no
// padding. A host reads the record by this layout, so a change of size has to stop the build.
static_assert(sizeof(CrawlerLogMessage) == 1152);

// One backup cycle handed to the host, which releases it with Destroy.
class ARKELIO_API IBackupCycle
{
public:
    virtual ~IBackupCycle() = default;
    // Frees the object inside the library that allocated it, so the host needs no matching delete
    // of its own.
    virtual void Destroy() = 0;
    virtual BackupRunningStatus GetStatus() = 0;
    virtual Model::BackupStatistics1 GetStatistics() = 0;
    virtual void GetRunningStatisticsAtCompletion(Model::BackupStatusStatistics2Static& out) = 0;
    // Sets the bounds for the indexed calls below: i runs from 0 to this value minus 1.
    virtual int GetNumFailures() = 0;
    // False for an index out of range; true even when the name was cut to fit.
    virtual bool GetFailedFilename(int i, char* buffer, int size) = 0;
    // Gives -1 for an index out of range, as GetNumOfFailures does; GetLastFailedAttempt gives
    // DateTime(-1).
    virtual long long GetFileSize(int i) = 0;
    virtual Utility::DateTime GetLastFailedAttempt(int i) = 0;
    // Reads a count stored in entry i, whereas GetNumFailures gives the number of entries.
    virtual int GetNumOfFailures(int i) = 0;
    // Gives 0 for an index out of range, so check the index against GetNumFailures and not the
    // result.
    virtual int GetResultCode(int i) = 0;
    virtual Utility::DateTime GetTimeCycleBegun() = 0;
    virtual Utility::DateTime GetTimeCycleCompleted() = 0;
};

// The interface a host program calls. Text copied out is cut to the buffer
// (size - 1 bytes and a NUL); no exception crosses it.
class ARKELIO_API CrawlerFacade
{
public:
    // Made of char arrays alone, so there is no padding: 1040 + 1040 + 200 + 200 = 2480 bytes, the
    // step from one record to the next in the host's array. An area may be full, without a NUL.
    struct RemoteFolderCredentials {
        char path[1040];
        char share[1040];
        char user[200];
        char password[200];
    };

    // Initialisation, version and tear-down.
    static bool InitializeArkelio(bool wantLogging, const char* dataFolder);
    static void GetVersionNumber(int* major, int* minor, int* revision);
    static int GetBuildNumber();
    // Ends the monitor in this process; StopArkelio is the call that asks for the stop.
    static void TearDown();

    // Service control.
    static bool LaunchArkelio(bool runAsService, bool closeServiceWhenUICloses, char* servicePath, bool applyFlag);
    static void StopArkelio();
    static bool NotifyServiceToWriteToPipe();
    static bool ShutdownCommunicationWithService();
    static bool Pause();
    static bool Resume();
    static bool RestartBackup(bool flag);
    static bool RestartDiskCrawling();
    static bool ToggleActive();
    static bool IsBackupRunning();
    static void ForceRefreshOnlineUsage();
    static void LowerExtensionPriority(const char* extension);
    static void SkipAndLowerPriority(const char* path);
    static void UploadFileNow(const char* path);
    static bool FindFile(const char* path, CrawlerFileInfo* info);

    // Configuration, in memory until saved or applied.
    static void SetCredentials(const char* user, const char* password);
    static void SetProfileName(const char* name);
    static void SetBackupMode(BackupMode mode);
    static void SetBackupFolders(char** paths, int count);
    static void SetBackupFoldersToExclude(char** paths, int count);
    static void SetExtensionToBackupFilter(char** extensions, int count);
    static void SetThrottle(int level);
    static void SetSizeExcludeFilter(long long bytes);
    static void SetEnableFileSystemWatch(bool on);
    static void SetIncludeRemoteFolders(bool include);
    // The count comes first here, while the folder and extension lists take it last.
    static void SetRemoteFoldersCredentials(int count, RemoteFolderCredentials* records);
    static void SetSchedulingInfo(Model::SchedulingInfo* info);
    static bool GetSchedulingInfo(Model::SchedulingInfo* info);
    static void SetBaseDomainName(char* domain);
    static void SetSubdomains(char* apps, char* ws, char* dav);
    static void SetUserLanguage(const char* language);
    static void SaveConfiguration();
    static bool ApplyConfiguration(bool applyFlag);

    // Web pages, account addresses and the online drive. The pages open in the
    // host's user-interface hook, installed here (not owned; null removes it).
    static void SetUI(MacCocoaUI* hook);
    static void ShowMyAccountPage();
    static void ShowSearchPage();
    static void ShowFileBrowser();
    static void ShowInvitePage();
    static void ShowFyrnel(const char* path, bool flag);
    static bool DeleteOnlineFile(const char* path);
    // Look at the result before the buffer: text may have been copied even when this is false.
    static bool GetSearchPageURL(char* buffer, int size);
    static bool GetMyAccountPageURL(char* buffer, int size);
    static void GetBuyMoreSpacePageURL(char* buffer, int size);
    static void GetAccountRenewURL(char* buffer, int size);
    static void GetLogFilename(char* buffer, int size);
    static bool ShowZentrova();
    static bool CreateDavShortcut();

    // Subscriptions.
    static void SubscribeToLocalMessages(Solvik::SignalEventNotification1<char const*>* subscriber);
    static void UnSubscribeToLocalMessages(Solvik::SignalEventNotification1<char const*>* subscriber);
    static void SubscribeToAccountProblem(Solvik::SignalEventNotification1<UserAuthError>* subscriber);
    static void UnSubscribeToAccountProblem(Solvik::SignalEventNotification1<UserAuthError>* subscriber);
    static void SubscribeToStatusChanges(Solvik::SignalEventNotification1<ActiveStatusChangedEvent>* subscriber);
    static void UnSubscribeToStatusChanges(Solvik::SignalEventNotification1<ActiveStatusChangedEvent>* subscriber);
    static void SubscribeToRunningStatusChanges(
        Solvik::SignalEventNotification1<Model::BackupRunningState>* subscriber);
    static void UnSubscribeToRunningStatusChanges(
        Solvik::SignalEventNotification1<Model::BackupRunningState>* subscriber);
    // The bool reaches the subscriber just as the controller's event gave it.
    static void SubscribeToLogMessages(Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>* subscriber);
    static void UnSubscribeToLogMessages(Solvik::SignalEventNotification2<CrawlerLogMessage*, bool>* subscriber);

    // Backup cycles and progress.
    static ProgressInfo GetProgressInfo();
    static void GetBackupProgressStats(long long* backedUp, long long* toScan);
    static int GetNumBackupCycles();
    // Null when the service gave no cycle (no reply, or a reply that cannot be read).
    static IBackupCycle* GetBackupCycle(int index);

    // Login check and version check.
    static Facade::CheckLogin* CreateCheckLogin();
    static void CheckNewVersion(
        bool mandatoryOnly, bool forced, Model::CheckNewVersionOrigin origin, Model::CheckVersionUI* ui);
};

} // namespace ArkelioNative
