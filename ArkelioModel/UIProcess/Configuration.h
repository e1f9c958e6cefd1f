#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/UIProcess/LoadTracked.h"
#include "ArkelioModel/Utility/DateTime.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ArkelioNative {

// Command-line overrides, merged on every load (GetDefaultsAndCommandlineArgs).
ARKELIO_API extern std::string commandlineUsername;
ARKELIO_API extern std::string commandlinePassword;
ARKELIO_API extern std::string commandlineServerPrefix;
ARKELIO_API extern std::string commandlineScheduleInfo;
ARKELIO_API extern std::vector<std::string> commandlineBackupFolders;
ARKELIO_API extern std::string commandLineLibCurlCaCertificatePath;
ARKELIO_API extern int commandLineDumpStatus; // -1 when not given
ARKELIO_API extern bool commandlineDumpRequests;
ARKELIO_API extern bool commandlineDumpResponses;
// The CA bundle path of the HTTP transport, and the dump status. It starts as
// the system store; "default" leaves libcurl's own setting.
ARKELIO_API extern const char* const SystemCaCertificatePath;
ARKELIO_API extern std::string LibCurlCaCertificatePath;
// Sets the CA path under its lock. Only "default" or an absolute path is taken:
// a relative one would name a file in whatever folder the host runs in, so the
// system store is used instead.
ARKELIO_API void UseLibCurlCaCertificatePath(const std::string& path);
ARKELIO_API std::string CurrentLibCurlCaCertificatePath();
ARKELIO_API extern int dumpStatus;

ARKELIO_API int GetUserDefaultLCID();
ARKELIO_API bool CompareStringArray(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The settings of the online-backup client, archived as "prop.rvcfg" (class
// version 19) in the user data folder; the two passwords are stored encrypted.
class ARKELIO_API Configuration : public LoadTracked<Configuration>
{
public:
    static constexpr int PasswordBlockSize = 128;

    Configuration();

    std::string GetFilename() const;
    static std::string GetUserDataFolder();
    // Saves (temporary file, rename) with mode 0600.
    void Serialize() const;
    void DeSerialize(const std::string& fileName = std::string());
    void GetDefaultsAndCommandlineArgs(bool clear);
    void SetBackupMode(BackupMode mode);
    long long GetFileLimit() const { return FileLimitNew2; }
    std::string GetLangParameter() const;
    std::string GetUrlDataAuth() const;
    void FixLibcurlCaCert() const;
    std::string GetDavNetworkLetter() const { return std::string(); }

    // The fields that host setters write while worker threads read them
    // (login checks, page requests, the drive connection) go through these,
    // under FieldsMutex; so do saving and loading.
    static std::recursive_mutex& FieldsMutex();
    std::string GetUserName() const;
    void SetUserName(const std::string& value);
    std::string GetPassWord() const;
    void SetPassWord(const std::string& value);
    std::string GetPC() const;
    void SetPC(const std::string& value);
    long long GetUsedOnlineSpace() const;
    void SetUsedOnlineSpace(long long value);
    long long GetTotalOnlineSpace() const;
    void SetTotalOnlineSpace(long long value);
    void SetDavNetworkLetter(const std::string&) {}

    // Archived fields, in archive order.
    int HttpTimeoutMs = 900000;
    bool BackupRemovableDevices = true;
    std::pair<int, int> MainFormLocation{0, 0};
    std::pair<int, int> MainFormSize{0, 0};
    std::vector<std::string> InstalledDevices;
    bool MainWindowMaximized = false;
    std::string HotkeyLetter = "Q";
    bool HotkeyDoubleModifier = false;
    Utility::DateTime dateOfLastAccountStatusPrompt;
    bool ShowingTipsPane = true;
    std::map<std::string, int> ExtensionsLowered;
    Model::BackupStatistics1 BackupStatistics1;
    std::vector<std::string> ExcludeFolders;
    std::vector<std::string> FoldersToBackup;
    std::string PassWord;
    std::string PC;
    std::string UserName;
    std::string serverPrefix;
    bool ExcludeRemoteFolders = true;
    bool foldersChangedFromCommandline = false;
    std::string ProxyUsername;
    std::string ProxyPassword;
    int ThrottleManualNew = 99;
    bool singleBackupFolder = false;
    std::string currentSingleFolder;
    int verboseModeStatus = 0;
    std::vector<std::string> ExtensionsToBackupOnlyNoDotLowercase;
    bool closeServiceWhenUICloses = false;
    bool RunAsService = false;
    std::string baseServerDomain;
    BackupMode backupMode = BackupModeHomeFolders;
    std::string localeName;
    bool enable2FileSystemWatch = true;
    std::string appsSubdomain = "apps";
    std::string wsSubdomain = "ws";
    std::string davSubdomain = "dav";
    std::string caCertPathNew;
    bool DownloadedPrefetchList = false;
    long long FileLimitNew2 = 209715200;
    std::vector<std::vector<std::string>> remoteFoldersCredentials;
    long long usedOnlineSpace = 0;
    long long totalOnlineSpace = 0;
    Model::SchedulingInfo schedulingInfo;

    // Not archived; set from the command line.
    bool dumpRequests = false;
    bool dumpResponses = false;

    template <class Archive>
    void save(Archive& archive, unsigned int version) const;
    template <class Archive>
    void load(Archive& archive, unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

ARKELIO_API Configuration* GetStaticConf();

} // namespace ArkelioNative

BOOST_CLASS_VERSION(ArkelioNative::Configuration, 19)
