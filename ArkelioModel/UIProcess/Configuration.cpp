/*
 * Holds the user's settings: loads and saves them as a versioned XML archive, lays command-line
 * values over them and guards shared fields with one process-wide mutex. A load applies the
 * command line, reads the file, then applies the command line again, so that it wins over stored
 * values. Saving and loading list the same elements in the same order, with each later addition
 * behind a version test. Passwords pass through a cipher block from version 11 on. The certificate
 * path in use is a separate global with its own mutex, refreshed from the configuration.
 */
#include "ArkelioModel/UIProcess/Configuration.h"

#include "ArkelioModel/Framework/BlowFish.h"
#include "ArkelioModel/Framework/Path.h"
#include "ArkelioModel/UIProcess/SerializeUtility.h"
#include "ArkelioModel/Utility/Environment.h"
#include "vlSettings.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <cstring>
#include <sys/stat.h>

namespace ArkelioNative {

// Values given on the command line wait in these globals until a configuration takes them over; an
// empty text or list means that the option was not given.
std::string commandlineUsername;
std::string commandlinePassword;
std::string commandlineServerPrefix;
// One letter for the mode, followed by a number for the hourly and daily modes, such as "h30".
std::string commandlineScheduleInfo;
std::vector<std::string> commandlineBackupFolders;
std::string commandLineLibCurlCaCertificatePath;
// -1 means not given, so that 0 remains a value the user can choose.
int commandLineDumpStatus = -1;
bool commandlineDumpRequests = false;
bool commandlineDumpResponses = false;
const char* const SystemCaCertificatePath = "/etc/ssl/certs/ca-certificates.crt";
// The path in use for the whole process; the functions below read and replace it under
// caPathMutex.
std::string LibCurlCaCertificatePath = SystemCaCertificatePath;
int dumpStatus = 0;

int GetUserDefaultLCID()
{
    return 0;
}

// Order counts: the same folders listed in another order compare as different.
bool CompareStringArray(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return a == b;
}

namespace {
std::mutex caPathMutex;
} // namespace

void UseLibCurlCaCertificatePath(const std::string& path)
{
    // Accepts the word "default" or an absolute path. An empty or relative one, such as
    // "certs/ca.pem", falls back to the system's certificate file.
    const bool usable = path == "default" || (!path.empty() && path[0] == '/');
    std::lock_guard<std::mutex> lock(caPathMutex);
    LibCurlCaCertificatePath = usable ? path : SystemCaCertificatePath;
}

// Returns a copy made under the lock, so the caller's text stays intact when another thread
// replaces the path.
std::string CurrentLibCurlCaCertificatePath()
{
    std::lock_guard<std::mutex> lock(caPathMutex);
    return LibCurlCaCertificatePath;
}

namespace {

using boost::serialization::make_nvp;

// Encrypts the password as one 128-byte block (the password, a NUL, zeros) in
// ECB mode under the library's key; a password of 128 bytes or more is cut to
// 127 so that the block always holds its NUL.
std::vector<char> EncryptPassword(const std::string& password)
{
    std::vector<char> block(Configuration::PasswordBlockSize, '\0');
    // Leaves room for the NUL: a password of 200 bytes is cut to 127, while one of 3 bytes is
    // followed by 125 zeros.
    const size_t length = password.size() < block.size() - 1 ? password.size() : block.size() - 1;
    std::memcpy(block.data(), password.data(), length);
    CBlowFish cipher(reinterpret_cast<const unsigned char*>(vl::settings::kArkelioPasswordKey),
                     sizeof vl::settings::kArkelioPasswordKey - 1);
    // Works in place and needs no padding, since 128 is a multiple of Blowfish's 8-byte block.
    cipher.Encrypt(reinterpret_cast<unsigned char*>(block.data()), block.size(), CBlowFish::ECB);
    return block;
}

// Takes the block by value because decryption overwrites it. Key, key length and mode must match
// EncryptPassword, or stored passwords can no longer be read.
std::string DecryptPassword(std::vector<char> block)
{
    CBlowFish cipher(reinterpret_cast<const unsigned char*>(vl::settings::kArkelioPasswordKey),
                     sizeof vl::settings::kArkelioPasswordKey - 1);
    cipher.Decrypt(reinterpret_cast<unsigned char*>(block.data()), block.size(), CBlowFish::ECB);
    // The length search is bounded by the block, so a block that decrypts to bytes without a NUL
    // is not read past its end.
    return std::string(block.data(), strnlen(block.data(), block.size()));
}

template <class Archive>
void SavePassword(Archive& ar, const char* name, const std::string& password, unsigned int version)
{
    // Below version 11 the element is a string, from 11 on a vector of characters. LoadPassword
    // must make the same split, or the archive is read with the wrong type.
    if (version < 11) {
        ar << make_nvp(name, password);
        return;
    }
    const std::vector<char> block = EncryptPassword(password);
    ar << make_nvp(name, block);
}

template <class Archive>
void LoadPassword(Archive& ar, const char* name, std::string& password, unsigned int version)
{
    if (version < 11) {
        ar >> make_nvp(name, password);
        return;
    }
    std::vector<char> block;
    ar >> make_nvp(name, block);
    // Checked before decryption, so the cipher gets exactly one full password block. A different
    // size fails the load and leaves the password as it was.
    if (block.size() != Configuration::PasswordBlockSize)
        throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception,
                                                "password block of the wrong size");
    password = DecryptPassword(std::move(block));
}

} // namespace

// Sets the defaults that a load later overwrites; fields absent from an older file keep the values
// they had before the load.
Configuration::Configuration()
    : PC(Utility::Environment::GetComputerName()),
      baseServerDomain(vl::settings::kArkelioBaseDomain),
      localeName(Utility::Environment::GetLangParameterFromLcid())
{
    // Keeps the name from being empty when the system reports none.
    if (PC.empty())
        PC = "UNKNOWN_PC";
    // Also fills FoldersToBackup with the home folder and its usual subfolders.
    SetBackupMode(BackupModeHomeFolders);
}

// Writes the fields in a fixed order that load follows step by step. An element may not be moved,
// renamed or dropped, or existing files stop loading; a new one goes at the end behind a higher
// version number.
template <class Archive>
void Configuration::save(Archive& ar, unsigned int version) const
{
    // These elements no longer carry a setting, but they keep their places in the layout because
    // load still reads them.
    const Utility::DateTime dummy;
    const int zero = 0;
    ar << make_nvp("dummy", dummy) << make_nvp("dummy", dummy) << make_nvp("HttpTimeoutMs", HttpTimeoutMs)
       << make_nvp("FileLimitNew", zero) << make_nvp("CultureID", zero);
    ar << make_nvp("BackupRemovableDevices", BackupRemovableDevices) << make_nvp("MainFormLocation", MainFormLocation)
       << make_nvp("MainFormSize", MainFormSize) << make_nvp("InstalledDevices", InstalledDevices)
       << make_nvp("MainWindowMaximized", MainWindowMaximized) << make_nvp("HotkeyLetter", HotkeyLetter)
       << make_nvp("HotkeyDoubleModifier", HotkeyDoubleModifier)
       << make_nvp("dateOfLastAccountStatusPrompt", dateOfLastAccountStatusPrompt)
       << make_nvp("ShowingTipsPane", ShowingTipsPane) << make_nvp("ExtensionsLowered", ExtensionsLowered)
       << make_nvp("BackupStatistics1", BackupStatistics1) << make_nvp("ExcludeFolders", ExcludeFolders)
       << make_nvp("FoldersToBackup", FoldersToBackup);
    SavePassword(ar, "PassWord", PassWord, version);
    ar << make_nvp("PC", PC) << make_nvp("UserName", UserName) << make_nvp("serverPrefix", serverPrefix)
       << make_nvp("ExcludeRemoteFolders", ExcludeRemoteFolders)
       << make_nvp("foldersChangedFromCommandline", foldersChangedFromCommandline)
       << make_nvp("ProxyUsername", ProxyUsername);
    SavePassword(ar, "ProxyPassword", ProxyPassword, version);
    // The older element gets a copy of ThrottleManualNew; load discards it and takes the value
    // from the newer element.
    const int throttleManual = ThrottleManualNew;
    ar << make_nvp("ThrottleManual", throttleManual) << make_nvp("singleBackupFolder", singleBackupFolder)
       << make_nvp("currentSingleFolder", currentSingleFolder);
    if (version >= 2)
        ar << make_nvp("ThrottleManualNew", ThrottleManualNew);
    if (version >= 3) {
        // Written empty to hold its place; the path that counts is caCertPathNew, stored from
        // version 14 on.
        const std::string caCertPath;
        ar << make_nvp("verboseModeStatus", verboseModeStatus) << make_nvp("caCertPath", caCertPath);
    }
    if (version >= 4)
        ar << make_nvp("ExtensionsToBackupOnlyNoDotLowercase", ExtensionsToBackupOnlyNoDotLowercase);
    if (version >= 5)
        ar << make_nvp("closeServiceWhenUICloses", closeServiceWhenUICloses);
    if (version >= 6)
        ar << make_nvp("RunAsService", RunAsService);
    if (version >= 7)
        ar << make_nvp("baseServerDomain", baseServerDomain);
    if (version >= 8)
        ar << make_nvp("backupMode", backupMode);
    if (version >= 9)
        ar << make_nvp("localeName", localeName);
    if (version >= 10) {
        // Written as false to hold its place; the setting in use is enable2FileSystemWatch, stored
        // from version 12 on.
        const bool enableFileSystemWatch = false;
        ar << make_nvp("enableFileSystemWatch", enableFileSystemWatch);
    }
    // Version 11 has no block of its own because it changed only how the passwords are written.
    if (version >= 12)
        ar << make_nvp("enable2FileSystemWatch", enable2FileSystemWatch);
    if (version >= 13)
        ar << make_nvp("appsSubdomain", appsSubdomain) << make_nvp("wsSubdomain", wsSubdomain)
           << make_nvp("davSubdomain", davSubdomain);
    if (version >= 14)
        ar << make_nvp("caCertPathNew", caCertPathNew);
    if (version >= 15)
        ar << make_nvp("DownloadedPrefetchList", DownloadedPrefetchList);
    // Carries the file limit, while the earlier FileLimitNew element is written as zero.
    if (version >= 16)
        ar << make_nvp("FileLimitNew2", FileLimitNew2);
    if (version >= 17)
        ar << make_nvp("remoteFoldersCredentials", remoteFoldersCredentials);
    if (version >= 18)
        ar << make_nvp("usedOnlineSpace", usedOnlineSpace) << make_nvp("totalOnlineSpace", totalOnlineSpace);
    if (version >= 19)
        ar << make_nvp("schedulingInfo", schedulingInfo);
}

// Reads what save wrote, using the version found in the file. Each test lets an older file end
// early: one of version 8 supplies everything up to backupMode, while localeName and the later
// fields keep their present values.
template <class Archive>
void Configuration::load(Archive& ar, unsigned int version)
{
    Utility::DateTime dummy;
    // Takes the values of elements that are read just to move past them: FileLimitNew, CultureID
    // and ThrottleManual.
    int ignored = 0;
    ar >> make_nvp("dummy", dummy) >> make_nvp("dummy", dummy) >> make_nvp("HttpTimeoutMs", HttpTimeoutMs)
        >> make_nvp("FileLimitNew", ignored) >> make_nvp("CultureID", ignored);
    ar >> make_nvp("BackupRemovableDevices", BackupRemovableDevices) >> make_nvp("MainFormLocation", MainFormLocation)
        >> make_nvp("MainFormSize", MainFormSize) >> make_nvp("InstalledDevices", InstalledDevices)
        >> make_nvp("MainWindowMaximized", MainWindowMaximized) >> make_nvp("HotkeyLetter", HotkeyLetter)
        >> make_nvp("HotkeyDoubleModifier", HotkeyDoubleModifier)
        >> make_nvp("dateOfLastAccountStatusPrompt", dateOfLastAccountStatusPrompt)
        >> make_nvp("ShowingTipsPane", ShowingTipsPane) >> make_nvp("ExtensionsLowered", ExtensionsLowered)
        >> make_nvp("BackupStatistics1", BackupStatistics1) >> make_nvp("ExcludeFolders", ExcludeFolders)
        >> make_nvp("FoldersToBackup", FoldersToBackup);
    LoadPassword(ar, "PassWord", PassWord, version);
    ar >> make_nvp("PC", PC) >> make_nvp("UserName", UserName) >> make_nvp("serverPrefix", serverPrefix)
        >> make_nvp("ExcludeRemoteFolders", ExcludeRemoteFolders)
        >> make_nvp("foldersChangedFromCommandline", foldersChangedFromCommandline)
        >> make_nvp("ProxyUsername", ProxyUsername);
    LoadPassword(ar, "ProxyPassword", ProxyPassword, version);
    ar >> make_nvp("ThrottleManual", ignored) >> make_nvp("singleBackupFolder", singleBackupFolder)
        >> make_nvp("currentSingleFolder", currentSingleFolder);
    // A file of a version below 2 has no such element, so ThrottleManualNew keeps its value; the
    // older number is not carried over.
    if (version >= 2)
        ar >> make_nvp("ThrottleManualNew", ThrottleManualNew);
    if (version >= 3) {
        // Read into a local and dropped, so it cannot replace caCertPathNew.
        std::string caCertPath;
        ar >> make_nvp("verboseModeStatus", verboseModeStatus) >> make_nvp("caCertPath", caCertPath);
    }
    if (version >= 4)
        ar >> make_nvp("ExtensionsToBackupOnlyNoDotLowercase", ExtensionsToBackupOnlyNoDotLowercase);
    if (version >= 5)
        ar >> make_nvp("closeServiceWhenUICloses", closeServiceWhenUICloses);
    if (version >= 6)
        ar >> make_nvp("RunAsService", RunAsService);
    if (version >= 7)
        ar >> make_nvp("baseServerDomain", baseServerDomain);
    if (version >= 8)
        ar >> make_nvp("backupMode", backupMode);
    if (version >= 9)
        ar >> make_nvp("localeName", localeName);
    if (version >= 10) {
        // Read and dropped; enable2FileSystemWatch is not derived from it.
        bool enableFileSystemWatch = false;
        ar >> make_nvp("enableFileSystemWatch", enableFileSystemWatch);
    }
    if (version >= 12)
        ar >> make_nvp("enable2FileSystemWatch", enable2FileSystemWatch);
    if (version >= 13)
        ar >> make_nvp("appsSubdomain", appsSubdomain) >> make_nvp("wsSubdomain", wsSubdomain)
            >> make_nvp("davSubdomain", davSubdomain);
    if (version >= 14)
        ar >> make_nvp("caCertPathNew", caCertPathNew);
    if (version >= 15)
        ar >> make_nvp("DownloadedPrefetchList", DownloadedPrefetchList);
    if (version >= 16)
        ar >> make_nvp("FileLimitNew2", FileLimitNew2);
    if (version >= 17)
        ar >> make_nvp("remoteFoldersCredentials", remoteFoldersCredentials);
    if (version >= 18)
        ar >> make_nvp("usedOnlineSpace", usedOnlineSpace) >> make_nvp("totalOnlineSpace", totalOnlineSpace);
    if (version >= 19)
        ar >> make_nvp("schedulingInfo", schedulingInfo);
}

// The template bodies live in this source file, so the archive types in use must be instantiated
// here. Another archive type needs its own pair of lines, or linking fails.
template void Configuration::save<boost::archive::xml_oarchive>(boost::archive::xml_oarchive&, unsigned int) const;
template void Configuration::load<boost::archive::xml_iarchive>(boost::archive::xml_iarchive&, unsigned int);

std::string Configuration::GetFilename() const
{
    return GetUserDataFolder() + Solvik::Path::DirectorySeparator() + "prop.rvcfg";
}

std::string Configuration::GetUserDataFolder()
{
    return Utility::Environment::GetUserDataFolder();
}

// One mutex serves all Configuration objects, and as a function-local static it is created safely
// on first use. It is recursive because DeSerialize holds it while calling
// GetDefaultsAndCommandlineArgs, which locks it again; a plain mutex would deadlock there.
std::recursive_mutex& Configuration::FieldsMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Generates a getter and a setter that hold the lock. The getter returns a copy, so a caller never
// keeps a reference to text that another thread may be changing.
#define ARKELIO_LOCKED_FIELD(Type, Name, Field)                                                                        \
    Type Configuration::Get##Name() const                                                                              \
    {                                                                                                                  \
        std::lock_guard<std::recursive_mutex> lock(FieldsMutex());                                                     \
        return Field;                                                                                                  \
    }                                                                                                                  \
    void Configuration::Set##Name(const Type& value)                                                                   \
    {                                                                                                                  \
        std::lock_guard<std::recursive_mutex> lock(FieldsMutex());                                                     \
        Field = value;                                                                                                 \
    }
ARKELIO_LOCKED_FIELD(std::string, UserName, UserName)
ARKELIO_LOCKED_FIELD(std::string, PassWord, PassWord)
ARKELIO_LOCKED_FIELD(std::string, PC, PC)
#undef ARKELIO_LOCKED_FIELD

long long Configuration::GetUsedOnlineSpace() const
{
    // The login check writes this figure from its own thread, so reads take the lock as well.
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    return usedOnlineSpace;
}
void Configuration::SetUsedOnlineSpace(long long value)
{
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    usedOnlineSpace = value;
}
long long Configuration::GetTotalOnlineSpace() const
{
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    return totalOnlineSpace;
}
void Configuration::SetTotalOnlineSpace(long long value)
{
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    totalOnlineSpace = value;
}

void Configuration::Serialize() const
{
    // Held for the whole save, so a locked setter on another thread cannot change a field halfway
    // through. The file mode is then set to 0600, which leaves reading and writing to the owner.
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    SerializeUtility::Serialize(*this, "Configuration");
    ::chmod(GetFilename().c_str(), 0600);
}

void Configuration::DeSerialize(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    // The first pass keeps the pending values, because reading the file may overwrite the fields
    // they went into. It also means that they are already in place should the read throw.
    GetDefaultsAndCommandlineArgs(false);
    SerializeUtility::DeSerialize(*this, "Configuration", fileName);
    // The second pass lays the command line over the loaded values and then clears most of the
    // pending ones.
    GetDefaultsAndCommandlineArgs(true);
}

namespace {
// The rest of `text` after its first character as a decimal integer.
bool ReadNumber(const std::string& text, int& value)
{
    // A letter alone, such as "h", has no number, so the caller's value stays as it is.
    if (text.size() < 2)
        return false;
    try {
        size_t used = 0;
        const int number = std::stoi(text.substr(1), &used, 10);
        // Trailing characters are refused: for "h30" stoi uses 2 characters of the 2 after the
        // letter, for "h30x" 2 of 3. Text without digits or a number out of range makes stoi
        // throw, which also ends as false.
        if (used != text.size() - 1)
            return false;
        value = number;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
} // namespace

// Lays each value given on the command line over the field it belongs to and leaves the others
// alone. With clear set, the values taken over are then forgotten, so that a later load does not
// bring them back over newer settings.
void Configuration::GetDefaultsAndCommandlineArgs(bool clear)
{
    std::lock_guard<std::recursive_mutex> lock(FieldsMutex());
    if (!commandlineUsername.empty())
        UserName = commandlineUsername;
    if (!commandlinePassword.empty())
        PassWord = commandlinePassword;
    // An empty text already means "not given", so this word is the way to ask for an empty prefix.
    if (commandlineServerPrefix == "nullreset")
        serverPrefix.clear();
    else if (!commandlineServerPrefix.empty())
        serverPrefix = commandlineServerPrefix;

    if (!commandlineScheduleInfo.empty()) {
        // The first letter picks the mode and an unknown one changes nothing. "h30" gives hourly
        // with minutes 30 and "d7" daily with hours 7. If the number cannot be read, the mode
        // still changes and the earlier number stays.
        switch (commandlineScheduleInfo[0]) {
        case 'h':
            schedulingInfo.scheduleMode = Model::ScheduleModeHourly;
            ReadNumber(commandlineScheduleInfo, schedulingInfo.minutesToRunBackup);
            break;
        case 'd':
            schedulingInfo.scheduleMode = Model::ScheduleModeDaily;
            ReadNumber(commandlineScheduleInfo, schedulingInfo.hoursToRunBackup);
            break;
        case 'w':
        case 'm': schedulingInfo.scheduleMode = Model::ScheduleModeWeekly; break;
        default: break;
        }
    }

    // The flag is raised only for a real difference, so starting again with the same folders in
    // the same order does not count as a change.
    if (!commandlineBackupFolders.empty() && !CompareStringArray(commandlineBackupFolders, FoldersToBackup)) {
        foldersChangedFromCommandline = true;
        FoldersToBackup = commandlineBackupFolders;
    }

    if (!commandLineLibCurlCaCertificatePath.empty())
        caCertPathNew = commandLineLibCurlCaCertificatePath;
    // Called even when no path was given, because this is what puts a path just loaded from the
    // file into use.
    UseLibCurlCaCertificatePath(caCertPathNew);

    // The status is replaced when given, while the two switches below can only turn dumping on.
    if (commandLineDumpStatus != -1)
        dumpStatus = commandLineDumpStatus;
    if (commandlineDumpRequests)
        dumpRequests = true;
    if (commandlineDumpResponses)
        dumpResponses = true;

    // The server prefix and the schedule are not cleared, so they are applied again at each later
    // load.
    if (clear) {
        commandlineBackupFolders.clear();
        commandlineUsername.clear();
        commandlinePassword.clear();
        commandLineLibCurlCaCertificatePath.clear();
        commandLineDumpStatus = -1;
        commandlineDumpRequests = false;
        commandlineDumpResponses = false;
    }
}

// Replaces the folder list for the whole-disk and home modes. With another mode the present list
// stays and just the mode is recorded.
void Configuration::SetBackupMode(BackupMode mode)
{
    if (mode == BackupModeWholeDisk) {
        FoldersToBackup = {"/"};
    } else if (mode == BackupModeHomeFolders) {
        const std::string home = Utility::Environment::GetHomeFolder();
        FoldersToBackup = {home};
        // The names are added without checking that the folders exist, so code that walks the list
        // must cope with missing ones. The home folder itself comes first.
        for (const char* folder : {"/Documents", "/Desktop", "/Downloads", "/Music", "/Movies", "/Pictures",
                                   "/Public", "/Sites", "/Library/Mail", "/Library/Calendars"})
            FoldersToBackup.push_back(home + folder);
    }
    backupMode = mode;
}

std::string Configuration::GetLangParameter() const
{
    return "lang=" + localeName;
}

std::string Configuration::GetUrlDataAuth() const
{
    // The name and password come through the getters, which take the lock; a locale "en" makes the
    // text end in "&lang=en".
    return "u=" + GetUserName() + "&p=" + GetPassWord() + "&" + GetLangParameter();
}

void Configuration::FixLibcurlCaCert() const
{
    // The path in use is shared by the process, so another Configuration object may have replaced
    // it; this puts this object's choice back.
    UseLibCurlCaCertificatePath(caCertPathNew);
}

Configuration* GetStaticConf()
{
    // Built at the first call and kept until the program ends; callers share this one object and
    // must not delete it.
    static Configuration configuration;
    return &configuration;
}

} // namespace ArkelioNative
