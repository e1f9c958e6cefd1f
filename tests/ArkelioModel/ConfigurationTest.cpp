/*
 * Checks how the two configuration objects survive a trip through their XML archive files,
 * prop.rvcfg and runtimeConf.rvcfg, in the folder that a TempUserDataFolder provides. Objects are
 * filled, written with Serialize and read into fresh ones, or archives of older class versions and
 * damaged ones are put in place by hand and then loaded. Further tests cover failing file
 * operations, the defaults, and the merge of command line values into a configuration. Those
 * command line values and the replaceable file operations are process-wide, so the
 * ConfigurationArchive fixture resets them after each of its tests.
 */
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/RuntimeConfiguration.h"
#include "ArkelioModel/UIProcess/SerializeUtility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using ArkelioNative::Configuration;

namespace {

// Source of the round trip and of the undamaged text that the damage test cuts in half. A field
// added here is compared only if ExpectSameArchivedFields names it too, and its value should
// differ from the default, or a field missing from the archive would go unnoticed.
Configuration Filled()
{
    Configuration c;
    c.HttpTimeoutMs = 1234;
    c.BackupRemovableDevices = false;
    c.MainFormLocation = {10, 20};
    c.MainFormSize = {300, 400};
    c.InstalledDevices = {"dev1", "dev2"};
    c.HotkeyLetter = "Z";
    c.dateOfLastAccountStatusPrompt = ArkelioNative::Utility::DateTime(130000000000000000LL);
    c.ExtensionsLowered = {{"mp3", 2}, {"avi", 5}};
    c.BackupStatistics1.numFilesFailed = 7;
    c.ExcludeFolders = {"/tmp/x"};
    // The ampersand and angle brackets are XML markup, so the second folder comes back intact only
    // if the archive escapes its strings.
    c.FoldersToBackup = {"/a", "/b & <c>"};
    // 127 characters is one less than the 128 encrypted bytes that even an empty password takes,
    // so this tries the upper end of that block. The empty ProxyPassword below tries the lower
    // end.
    c.PassWord = std::string(127, 'p');
    c.PC = "pc-name";
    c.UserName = "user@example.com";
    c.serverPrefix = "dev-";
    c.ProxyUsername = "proxy";
    c.ProxyPassword = "";
    c.ThrottleManualNew = 42;
    c.currentSingleFolder = "/single";
    c.verboseModeStatus = 3;
    c.ExtensionsToBackupOnlyNoDotLowercase = {"doc"};
    c.RunAsService = true;
    c.baseServerDomain = "example.org";
    c.backupMode = ArkelioNative::BackupModeCustom;
    c.localeName = "fr-FR";
    c.enable2FileSystemWatch = false;
    c.appsSubdomain = "a";
    c.caCertPathNew = "/certs/ca.pem";
    // Above the 32-bit range: cut to 32 bits on the way, 5000000000 would come back as 705032704.
    c.FileLimitNew2 = 5000000000LL;
    c.remoteFoldersCredentials = {{"//srv/share", "/mnt", "u", "p"}};
    c.usedOnlineSpace = 11;
    c.totalOnlineSpace = 22;
    c.schedulingInfo.scheduleMode = ArkelioNative::Model::ScheduleModeDaily;
    c.schedulingInfo.hoursToRunBackup = 6;
    return c;
}

// The checks are non-fatal, so one run reports each field that differs. The statistics and the
// scheduling info are compared with their own operator== inside EXPECT_TRUE, so a failure there
// says that they differ but not in which member.
void ExpectSameArchivedFields(const Configuration& a, const Configuration& b)
{
    EXPECT_EQ(a.HttpTimeoutMs, b.HttpTimeoutMs);
    EXPECT_EQ(a.BackupRemovableDevices, b.BackupRemovableDevices);
    EXPECT_EQ(a.MainFormLocation, b.MainFormLocation);
    EXPECT_EQ(a.MainFormSize, b.MainFormSize);
    EXPECT_EQ(a.InstalledDevices, b.InstalledDevices);
    EXPECT_EQ(a.HotkeyLetter, b.HotkeyLetter);
    EXPECT_EQ(a.dateOfLastAccountStatusPrompt, b.dateOfLastAccountStatusPrompt);
    EXPECT_EQ(a.ExtensionsLowered, b.ExtensionsLowered);
    EXPECT_TRUE(a.BackupStatistics1 == b.BackupStatistics1);
    EXPECT_EQ(a.ExcludeFolders, b.ExcludeFolders);
    EXPECT_EQ(a.FoldersToBackup, b.FoldersToBackup);
    EXPECT_EQ(a.PassWord, b.PassWord);
    EXPECT_EQ(a.PC, b.PC);
    EXPECT_EQ(a.UserName, b.UserName);
    EXPECT_EQ(a.serverPrefix, b.serverPrefix);
    EXPECT_EQ(a.ProxyUsername, b.ProxyUsername);
    EXPECT_EQ(a.ProxyPassword, b.ProxyPassword);
    EXPECT_EQ(a.ThrottleManualNew, b.ThrottleManualNew);
    EXPECT_EQ(a.currentSingleFolder, b.currentSingleFolder);
    EXPECT_EQ(a.verboseModeStatus, b.verboseModeStatus);
    EXPECT_EQ(a.ExtensionsToBackupOnlyNoDotLowercase, b.ExtensionsToBackupOnlyNoDotLowercase);
    EXPECT_EQ(a.RunAsService, b.RunAsService);
    EXPECT_EQ(a.baseServerDomain, b.baseServerDomain);
    EXPECT_EQ(a.backupMode, b.backupMode);
    EXPECT_EQ(a.localeName, b.localeName);
    EXPECT_EQ(a.enable2FileSystemWatch, b.enable2FileSystemWatch);
    EXPECT_EQ(a.appsSubdomain, b.appsSubdomain);
    EXPECT_EQ(a.caCertPathNew, b.caCertPathNew);
    EXPECT_EQ(a.FileLimitNew2, b.FileLimitNew2);
    EXPECT_EQ(a.remoteFoldersCredentials, b.remoteFoldersCredentials);
    EXPECT_EQ(a.usedOnlineSpace, b.usedOnlineSpace);
    EXPECT_EQ(a.totalOnlineSpace, b.totalOnlineSpace);
    EXPECT_TRUE(a.schedulingInfo == b.schedulingInfo);
}

// A configuration archive of class version 10, written by hand: passwords as
// plain strings and nothing after "enableFileSystemWatch".
const char* const kVersion10Archive = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="18">
<Configuration class_id="0" tracking_level="1" version="10" object_id="_0">
	<dummy class_id="1" tracking_level="0" version="0"><timeRaw>0</timeRaw></dummy>
	<dummy><timeRaw>0</timeRaw></dummy>
	<HttpTimeoutMs>5000</HttpTimeoutMs>
	<FileLimitNew>0</FileLimitNew>
	<CultureID>0</CultureID>
	<BackupRemovableDevices>1</BackupRemovableDevices>
	<MainFormLocation class_id="2" tracking_level="0" version="0"><first>1</first><second>2</second></MainFormLocation>
	<MainFormSize><first>3</first><second>4</second></MainFormSize>
	<InstalledDevices class_id="3" tracking_level="0" version="0"><count>0</count><item_version>0</item_version></InstalledDevices>
	<MainWindowMaximized>0</MainWindowMaximized>
	<HotkeyLetter>Q</HotkeyLetter>
	<HotkeyDoubleModifier>0</HotkeyDoubleModifier>
	<dateOfLastAccountStatusPrompt><timeRaw>0</timeRaw></dateOfLastAccountStatusPrompt>
	<ShowingTipsPane>1</ShowingTipsPane>
	<ExtensionsLowered class_id="4" tracking_level="0" version="0"><count>0</count><item_version>0</item_version></ExtensionsLowered>
	<BackupStatistics1 class_id="5" tracking_level="0" version="0">
		<dateBackupSessionStart><timeRaw>0</timeRaw></dateBackupSessionStart>
		<dateCrawlingLastFinished><timeRaw>0</timeRaw></dateCrawlingLastFinished>
		<dateCrawlingLastStarted><timeRaw>0</timeRaw></dateCrawlingLastStarted>
		<dateBackupStopped><timeRaw>0</timeRaw></dateBackupStopped>
		<numSegmentsPhysicallySent>0</numSegmentsPhysicallySent>
		<numSegmentsAlreadyHaveit>0</numSegmentsAlreadyHaveit>
		<numFilesAlreadyHaveit>0</numFilesAlreadyHaveit>
		<numFilesActuallyTransferred>0</numFilesActuallyTransferred>
		<numFilesFailed>0</numFilesFailed>
		<numFilesSuccess>0</numFilesSuccess>
		<numSegmentsFailed>0</numSegmentsFailed>
		<numFilesTransferredAtBeginningOfSession>0</numFilesTransferredAtBeginningOfSession>
	</BackupStatistics1>
	<ExcludeFolders><count>0</count><item_version>0</item_version></ExcludeFolders>
	<FoldersToBackup><count>1</count><item_version>0</item_version><item>/old</item></FoldersToBackup>
	<PassWord>plain-secret</PassWord>
	<PC>oldpc</PC>
	<UserName>olduser</UserName>
	<serverPrefix></serverPrefix>
	<ExcludeRemoteFolders>1</ExcludeRemoteFolders>
	<foldersChangedFromCommandline>0</foldersChangedFromCommandline>
	<ProxyUsername></ProxyUsername>
	<ProxyPassword>proxy-secret</ProxyPassword>
	<ThrottleManual>50</ThrottleManual>
	<singleBackupFolder>0</singleBackupFolder>
	<currentSingleFolder></currentSingleFolder>
	<ThrottleManualNew>50</ThrottleManualNew>
	<verboseModeStatus>1</verboseModeStatus>
	<caCertPath></caCertPath>
	<ExtensionsToBackupOnlyNoDotLowercase><count>0</count><item_version>0</item_version></ExtensionsToBackupOnlyNoDotLowercase>
	<closeServiceWhenUICloses>0</closeServiceWhenUICloses>
	<RunAsService>0</RunAsService>
	<baseServerDomain>old.example.net</baseServerDomain>
	<backupMode>3</backupMode>
	<localeName>de-DE</localeName>
	<enableFileSystemWatch>0</enableFileSystemWatch>
</Configuration>
</boost_serialization>
)";

// Each test gets a fixture object of its own and with it a new folder. The folder is a member, so
// it still exists while TearDown runs.
class ConfigurationArchive : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The failing operations are local variables of the test that installs them. They must not
        // stay in use once that test has ended, even when it stopped early.
        ArkelioNative::SerializeUtility::SetFileOperationsForTesting(nullptr);
        // Prefix and schedule are cleared by hand because GetDefaultsAndCommandlineArgs leaves
        // them set. A value left here would be merged into the configurations of later tests.
        ArkelioNative::commandlineServerPrefix.clear();
        ArkelioNative::commandlineScheduleInfo.clear();
        Configuration scratch;
        // With true, the call takes over the remaining command line values, such as user name,
        // password and backup folders, and clears them. The object that receives them is thrown
        // away.
        scratch.GetDefaultsAndCommandlineArgs(true);
    }
    TempUserDataFolder folder;
};

} // namespace

// The loaded object starts from the defaults, so a field that is not archived keeps its default
// and fails the comparison wherever Filled chose another value.
TEST_F(ConfigurationArchive, SaveAndLoadReturnEveryArchivedField)
{
    const Configuration saved = Filled();
    saved.Serialize();
    Configuration loaded;
    loaded.DeSerialize();
    ExpectSameArchivedFields(saved, loaded);
}

TEST_F(ConfigurationArchive, FileHasMode0600AndEndsWithOneNul)
{
    Configuration().Serialize();
    struct stat info;
    ASSERT_EQ(::stat(folder.File("prop.rvcfg").c_str(), &info), 0);
    // The mask drops the file type bits that stat returns along with the permissions. What remains
    // must give the owner read and write and nobody else anything, since the file holds account
    // data.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = ReadWholeFile(folder.File("prop.rvcfg"));
    // Guards back() below, which must not be called on an empty string.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.back(), '\0');
    // The first NUL found is also the last byte, so there is exactly one and none inside the XML
    // text.
    EXPECT_EQ(text.find('\0'), text.size() - 1);
    EXPECT_NE(text.find("</boost_serialization>"), std::string::npos);
    EXPECT_NE(text.find("version=\"19\""), std::string::npos);
}

TEST_F(ConfigurationArchive, PasswordsAreNotStoredInTheClear)
{
    Configuration c;
    c.PassWord = "VerySecretPassword";
    c.Serialize();
    EXPECT_EQ(ReadWholeFile(folder.File("prop.rvcfg")).find("VerySecretPassword"), std::string::npos);
    // Saving must leave the object itself usable: the encryption may not replace the password in
    // memory.
    EXPECT_EQ(c.PassWord, "VerySecretPassword");
}

// An empty password is encrypted to a full block like any other, so the stored length does not
// show that there is none.
TEST_F(ConfigurationArchive, EmptyPasswordIs128EncryptedBytesAndReadsBackEmpty)
{
    Configuration c;
    c.PassWord.clear();
    c.Serialize();
    const std::string text = ReadWholeFile(folder.File("prop.rvcfg"));
    // The tag is searched without its closing bracket because the element may carry attributes.
    // The count is then searched from there on, past the lists that come earlier in the file.
    const size_t start = text.find("<PassWord");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(text.find("<count>128</count>", start), std::string::npos);
    Configuration loaded;
    // Preset to something else, so that the empty result below can only come from the file.
    loaded.PassWord = "x";
    loaded.DeSerialize();
    EXPECT_EQ(loaded.PassWord, "");
}

// The archive keeps the older ThrottleManual element beside the newer one. Only ThrottleManualNew
// is set here, so the 17 in the older element must have been copied from it.
TEST_F(ConfigurationArchive, ThrottleManualMirrorsThrottleManualNew)
{
    Configuration c;
    c.ThrottleManualNew = 17;
    c.Serialize();
    EXPECT_NE(ReadWholeFile(folder.File("prop.rvcfg")).find("<ThrottleManual>17</ThrottleManual>"), std::string::npos);
}

// Fields the old archive holds are taken from it, including the two passwords stored as plain
// strings, and those added after version 10 get their defaults.
TEST_F(ConfigurationArchive, Version10ArchiveLoadsWithTheDefaultsOfLaterFields)
{
    WriteWholeFile(folder.File("prop.rvcfg"), kVersion10Archive);
    Configuration c;
    c.DeSerialize();
    const Configuration defaults;
    EXPECT_EQ(c.PassWord, "plain-secret");
    EXPECT_EQ(c.ProxyPassword, "proxy-secret");
    EXPECT_EQ(c.HttpTimeoutMs, 5000);
    EXPECT_EQ(c.FoldersToBackup, std::vector<std::string>{"/old"});
    EXPECT_EQ(c.baseServerDomain, "old.example.net");
    EXPECT_EQ(c.localeName, "de-DE");
    EXPECT_EQ(c.backupMode, ArkelioNative::BackupModeCustom);
    // The archive's enableFileSystemWatch of 0 must not be carried over to this newer field, which
    // keeps the default of a fresh object.
    EXPECT_EQ(c.enable2FileSystemWatch, defaults.enable2FileSystemWatch);
    EXPECT_EQ(c.appsSubdomain, "apps");
    EXPECT_EQ(c.davSubdomain, "dav");
    // The old FileLimitNew of 0 does not reach the newer field: its default stays, 200 * 1024 *
    // 1024 = 209715200.
    EXPECT_EQ(c.FileLimitNew2, 209715200);
    EXPECT_TRUE(c.remoteFoldersCredentials.empty());
    EXPECT_EQ(c.schedulingInfo.startHour, 2);
    EXPECT_EQ(c.schedulingInfo.hoursToRunBackup, -1);
}

TEST_F(ConfigurationArchive, DamagedArchivesThrowTheLibrarysExceptionAndKeepValues)
{
    Filled().Serialize();
    const std::string good = ReadWholeFile(folder.File("prop.rvcfg"));
    // In order: an empty file, no XML at all, an archive cut in half, letters where a number
    // belongs, a count of 99 with one item, and a version 10 body labelled 19, which lacks what
    // that version expects. Each length passed to replace equals that of the text searched for,
    // for example 19 for "<HttpTimeoutMs>5000". If an edit of the archive removes such a text,
    // find returns npos and replace throws, so the test fails instead of trying an undamaged
    // archive.
    const std::string damaged[] = {
        "",
        "garbage",
        good.substr(0, good.size() / 2),
        std::string(kVersion10Archive).replace(std::string(kVersion10Archive).find("<HttpTimeoutMs>5000"), 19,
                                               "<HttpTimeoutMs>abc"),
        std::string(kVersion10Archive).replace(std::string(kVersion10Archive).find("<count>1</count>"), 16,
                                               "<count>99</count>"),
        std::string(kVersion10Archive).replace(std::string(kVersion10Archive).find("version=\"10\""), 12,
                                               "version=\"19\""),
        // Roots the writer never produces: Boost would believe them.
        std::string(kVersion10Archive).replace(std::string(kVersion10Archive).find("class_id=\"0\""), 12,
                                               "class_id=\"-1\""),
        std::string(kVersion10Archive).replace(std::string(kVersion10Archive).find("class_id=\"0\""), 12,
                                               "class_id=\"3\""),
        std::string(kVersion10Archive).replace(std::string(kVersion10Archive).find("version=\"10\""), 12,
                                               "version=\"20\""),
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text.substr(0, 40));
        WriteWholeFile(folder.File("prop.rvcfg"), text);
        Configuration c;
        // A marker for values held before the load. The archives with a changed root still contain
        // a readable "olduser", so a loader that filled the object before rejecting the file would
        // be caught here.
        c.UserName = "kept";
        try {
            c.DeSerialize();
            ADD_FAILURE() << "no exception";
        } catch (const SolvikException& e) {
            // Every kind of damage gives the same message, whatever went wrong inside the XML
            // library.
            EXPECT_EQ(e.GetText(), "Error loading configuration");
        }
        EXPECT_EQ(c.UserName, "kept");
    }
}

// A missing file has an exception type of its own, so a caller can tell it from a damaged one.
TEST_F(ConfigurationArchive, MissingFileThrowsFileNotFound)
{
    Configuration c;
    EXPECT_THROW(c.DeSerialize(), Solvik::FileNotFoundException);
}

// Saving replaces the old file in one step or not at all. The good file is written and read first,
// while the real file operations are still in place.
TEST_F(ConfigurationArchive, FailedWriteOrRenameKeepsTheOldFile)
{
    Configuration old;
    old.UserName = "old";
    old.Serialize();
    const std::string before = ReadWholeFile(folder.File("prop.rvcfg"));

    ArkelioNative::SerializeUtility::FileOperations failingWrite;
    // Behaves like the system call on a full disk: it returns -1 with errno set and writes
    // nothing.
    failingWrite.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    ArkelioNative::SerializeUtility::FileOperations failingRename;
    // Here the writing itself is not replaced, so the new content is already on disk under another
    // name when the rename fails. This is the case in which a file could be left over.
    failingRename.rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    for (const auto* operations : {&failingWrite, &failingRename}) {
        ArkelioNative::SerializeUtility::SetFileOperationsForTesting(operations);
        Configuration changed;
        changed.UserName = "new";
        try {
            changed.Serialize();
            ADD_FAILURE() << "no exception";
        } catch (const SolvikException& e) {
            EXPECT_EQ(e.GetText(), "Error saving configuration");
        }
        EXPECT_EQ(ReadWholeFile(folder.File("prop.rvcfg")), before);
        // No temporary file is left behind.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path))
            ++entries;
        // The one entry is the old prop.rvcfg.
        EXPECT_EQ(entries, 1u);
    }
}

// The word "nullreset" as prefix stands for an empty one, which an empty command line value could
// not express because it means that none was given. The second load shows that the first did not
// use the value up.
TEST_F(ConfigurationArchive, CommandLineServerPrefixNullresetEmptiesOnEveryLoad)
{
    Configuration c;
    c.serverPrefix = "stored-";
    c.Serialize();
    ArkelioNative::commandlineServerPrefix = "nullreset";
    Configuration loaded;
    loaded.DeSerialize();
    EXPECT_EQ(loaded.serverPrefix, "");
    loaded.DeSerialize();
    EXPECT_EQ(loaded.serverPrefix, "");
}

TEST_F(ConfigurationArchive, CommandLineMergeTable)
{
    // Expected mode, hours and minutes after merging the schedule text, where -1 means not set.
    // The letter picks the mode and the number goes to minutes for h and to hours for d: "h15"
    // gives mode 1 and 15 minutes, "d4" mode 2 and 4 hours. In "h1x" the mode is still taken but
    // the number is dropped as a whole, not read as 1. An unknown letter leaves mode 0.
    struct Case { const char* name; std::string schedule; int mode; int hours; int minutes; };
    const Case cases[] = {
        {"h15", "h15", 1, -1, 15},
        {"d alone", "d", 2, -1, -1},
        {"d4", "d4", 2, 4, -1},
        {"w", "w", 3, -1, -1},
        {"m", "m", 3, -1, -1},
        {"x changes nothing", "x5", 0, -1, -1},
        {"h with garbage", "h1x", 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArkelioNative::commandlineScheduleInfo = c.schedule;
        // A new object for each row, so no row sees the schedule of the one before.
        Configuration conf;
        conf.GetDefaultsAndCommandlineArgs(false);
        EXPECT_EQ(conf.schedulingInfo.scheduleMode, c.mode);
        EXPECT_EQ(conf.schedulingInfo.hoursToRunBackup, c.hours);
        EXPECT_EQ(conf.schedulingInfo.minutesToRunBackup, c.minutes);
    }
    // The merge does not clear the schedule, so the last row's "h1x" would otherwise go into the
    // configuration below as well.
    ArkelioNative::commandlineScheduleInfo.clear();

    ArkelioNative::commandlineUsername = "cli-user";
    ArkelioNative::commandlinePassword = "cli-pass";
    ArkelioNative::commandlineServerPrefix = "cli-";
    ArkelioNative::commandlineBackupFolders = {"/only"};
    ArkelioNative::commandLineLibCurlCaCertificatePath = "/ca.pem";
    ArkelioNative::commandlineDumpRequests = true;
    Configuration conf;
    conf.GetDefaultsAndCommandlineArgs(true);
    EXPECT_EQ(conf.UserName, "cli-user");
    EXPECT_EQ(conf.PassWord, "cli-pass");
    EXPECT_EQ(conf.serverPrefix, "cli-");
    // The command line folder replaces the default folders and is not added to them.
    EXPECT_EQ(conf.FoldersToBackup, std::vector<std::string>{"/only"});
    EXPECT_TRUE(conf.foldersChangedFromCommandline);
    EXPECT_EQ(conf.caCertPathNew, "/ca.pem");
    // The certificate path is put both into the configuration and into the process-wide variable.
    EXPECT_EQ(ArkelioNative::LibCurlCaCertificatePath, "/ca.pem");
    EXPECT_TRUE(conf.dumpRequests);
    // Cleared, except the server prefix and schedule.
    EXPECT_TRUE(ArkelioNative::commandlineUsername.empty());
    EXPECT_TRUE(ArkelioNative::commandlinePassword.empty());
    EXPECT_TRUE(ArkelioNative::commandlineBackupFolders.empty());
    EXPECT_FALSE(ArkelioNative::commandlineDumpRequests);
    // Kept on purpose: a prefix from the command line has to apply again at each later load.
    EXPECT_EQ(ArkelioNative::commandlineServerPrefix, "cli-");
}

TEST_F(ConfigurationArchive, DefaultsFollowTheTable)
{
    Configuration c;
    EXPECT_EQ(c.HttpTimeoutMs, 900000);
    EXPECT_EQ(c.backupMode, ArkelioNative::BackupModeHomeFolders);
    // Fatal, because the next lines read elements 1 and 10. Element 0 is the base folder on which
    // both are built.
    ASSERT_EQ(c.FoldersToBackup.size(), 11u);
    EXPECT_EQ(c.FoldersToBackup[1], c.FoldersToBackup[0] + "/Documents");
    EXPECT_EQ(c.FoldersToBackup[10], c.FoldersToBackup[0] + "/Library/Calendars");
    EXPECT_EQ(c.localeName, "en-US");
    EXPECT_FALSE(c.PC.empty());
    c.SetBackupMode(ArkelioNative::BackupModeWholeDisk);
    EXPECT_EQ(c.FoldersToBackup, std::vector<std::string>{"/"});
    // Switching to custom mode keeps the current list, here the "/" of whole disk mode, as the
    // starting point.
    c.SetBackupMode(ArkelioNative::BackupModeCustom);
    EXPECT_EQ(c.FoldersToBackup, std::vector<std::string>{"/"});
    EXPECT_EQ(c.GetUrlDataAuth(), "u=&p=&lang=en-US");
}

// Version 1 had no StatusRunning element. The 5 set before the load shows that the field is reset
// to 0 and does not keep what the object held.
TEST(RuntimeConfigurationArchive, Version1FileLoadsWithStatusRunningZero)
{
    TempUserDataFolder folder;
    WriteWholeFile(folder.File("runtimeConf.rvcfg"), R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="18">
<RuntimeConfiguration class_id="0" tracking_level="1" version="1" object_id="_0">
	<FoldersToBackup class_id="1" tracking_level="0" version="0"><count>1</count><item_version>0</item_version><item>/x</item></FoldersToBackup>
	<UserName>u1</UserName>
</RuntimeConfiguration>
</boost_serialization>
)");
    ArkelioNative::RuntimeConfiguration r;
    r.StatusRunning = 5;
    r.DeSerialize();
    EXPECT_EQ(r.StatusRunning, 0);
    EXPECT_EQ(r.UserName, "u1");
    EXPECT_EQ(r.FoldersToBackup, std::vector<std::string>{"/x"});
}

// StatusRunning is saved as 2 because 0 is also what a load without that element gives, and would
// prove nothing.
TEST(RuntimeConfigurationArchive, RoundTrip)
{
    TempUserDataFolder folder;
    ArkelioNative::RuntimeConfiguration r;
    r.FoldersToBackup = {"/a"};
    r.UserName = "me";
    r.StatusRunning = 2;
    r.Serialize();
    ArkelioNative::RuntimeConfiguration loaded;
    loaded.DeSerialize();
    EXPECT_EQ(loaded.FoldersToBackup, r.FoldersToBackup);
    EXPECT_EQ(loaded.UserName, "me");
    EXPECT_EQ(loaded.StatusRunning, 2);
}
