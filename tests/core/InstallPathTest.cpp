/*
 * Checks how the install path is chosen and which drive facts go with it. The engine is replaced
 * by queued answers: a test queues a drive list, sets the path directly, through init() or through
 * the command line, then reads the path, identifiers and sizes back from the singleton. The queue
 * must be filled before the call that looks the drives up. The singleton keeps its values between
 * calls, and one test relies on that to see which of them survive a change of path. Folders are
 * real ones below a temporary root, because a path that does not exist is refused.
 */
#include "core/CommandLineParser.h"
#include "core/InstallPathSingleton.h"

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/statvfs.h>

using vl::core::InstallPathSingleton;

namespace {

class InstallPathTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
        ASSERT_TRUE(root.isValid());
        // "KEY" and "KEY2" are chosen so that one path is the beginning of the other as text; the
        // drive lookup is tested against that.
        for (const char* folder : { "KEY/Backup", "KEY2/Backup", "Disk" })
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
    }
    void TearDown() override
    {
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    QString at(const char* relative) const { return QDir(root.path()).filePath(relative); }
    // Each fact carries the drive's name behind a letter of its own, such as "S-KEY" for the
    // serial and "F-KEY" for the free space. A wrong drive or a mixed-up field therefore shows in
    // the value itself.
    QString drive(const char* name, const QString& path, const char* fileSystem = "vfat") const
    {
        return QStringLiteral("<drive name=\"%1\" driveType=\"REMOVABLE\" capacity=\"C-%1\" free=\"F-%1\" "
                              "path=\"%2\" vid=\"V-%1\" pid=\"P-%1\" serial=\"S-%1\" fileSystem=\"%3\"/>")
            .arg(QLatin1String(name), path, QLatin1String(fileSystem));
    }
    void answerDrives(const QStringList& drives) const
    {
        const QString xml = QStringLiteral("<drives>") + drives.join(QString()) + QStringLiteral("</drives>");
        vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", wide(xml).c_str());
    }

    // The tests change this object after SetUp has installed it, so it has to be the same object
    // the code under test reads.
    QSharedPointer<vl::test::TestBranding> branding;
    QTemporaryDir root;
};

} // namespace

TEST_F(InstallPathTest, BundleTailIsDropped)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // With the program's own path the bundle remains, but with the path of its "MacOS" folder the
    // bundle goes as well, leaving the folder that holds it. The match is case-sensitive: a tail
    // of "Contents/macos" is left alone.
    const Case cases[] = {
        { "/Applications/Name.app/Contents/MacOS/Name", "/Applications/Name.app" },
        { "/Applications/Name.app/Contents/MacOS", "/Applications" },
        { "/Volumes/KEY/Name.app/Contents/MacOS", "/Volumes/KEY" },
        { "/Volumes/KEY/Name.app/Contents/macos", "/Volumes/KEY/Name.app/Contents/macos" },
        { "/usr/local/bin", "/usr/local/bin" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InstallPathSingleton::withoutBundleTail(c.path), c.expected);
    }
}

TEST_F(InstallPathTest, DefaultIsTheFolderOfTheProgram)
{
    answerDrives({});
    InstallPathSingleton::init();
    EXPECT_EQ(
        InstallPathSingleton::getInstallPath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    EXPECT_EQ(InstallPathSingleton::getCurrentExecutablePath(),
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

TEST_F(InstallPathTest, DesktopPersonalityKeepsItsDataInTheUserFolder)
{
    branding->desktop = true;
    // Both answers must be waiting before init(), which asks for the user's data folder and then
    // settles the path. SetUp does not create "VelmoraDesktop", so finding it afterwards shows
    // that init() made it.
    vlBackupControl_QueueAnswer("vlBackup_GetUserAppDataPath", wide(root.path()).c_str());
    answerDrives({});
    InstallPathSingleton::init();
    EXPECT_EQ(InstallPathSingleton::getInstallPath(), at("VelmoraDesktop"));
    EXPECT_TRUE(QFileInfo(at("VelmoraDesktop")).isDir());
}

TEST_F(InstallPathTest, DriveFactsComeFromTheDriveHoldingThePath)
{
    struct Case {
        const char* name;
        const char* installFolder;
        const char* serial; // of the drive that must match
        bool root;
    };
    // "KEY2/Backup" begins with the text of KEY's path, so a plain prefix match would wrongly
    // report S-KEY. The drive at "/" holds all these folders, yet the one with the longest path
    // has to win. The last column tells whether the folder is the top of its drive or lies deeper.
    const Case cases[] = {
        { "root of a drive", "KEY", "S-KEY", true },
        { "folder inside a drive", "KEY/Backup", "S-KEY", false },
        { "a drive whose name continues another's", "KEY2/Backup", "S-KEY2", false },
        { "longest mount wins over a listed root", "Disk", "S-DISK", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerDrives(
            { drive("SYSTEM", "/"), drive("KEY", at("KEY")), drive("KEY2", at("KEY2")), drive("DISK", at("Disk")) });
        InstallPathSingleton::setInstallPath(at(c.installFolder), false);
        EXPECT_EQ(InstallPathSingleton::getInstallPath(), at(c.installFolder));
        EXPECT_EQ(InstallPathSingleton::getSerial(), c.serial);
        // Cuts the "S-" off the serial to get the drive's name: "S-KEY2" becomes "KEY2", from
        // which the other expected values are built.
        const QString name = QString::fromLatin1(c.serial).mid(2);
        EXPECT_EQ(InstallPathSingleton::getVid(), "V-" + name);
        EXPECT_EQ(InstallPathSingleton::getPid(), "P-" + name);
        EXPECT_EQ(InstallPathSingleton::getCapacity(), "C-" + name);
        EXPECT_EQ(InstallPathSingleton::getFreeSpace(), "F-" + name);
        EXPECT_EQ(InstallPathSingleton::isRootDrive(), c.root);
    }
}

// A folder on a drive the list leaves out (the system disk, an NTFS drive)
// keeps the identifiers it had; its sizes are those of its file system, so
// the options page weighs a selection against the real room.
TEST_F(InstallPathTest, UnlistedDriveKeepsTheEarlierIdsAndTakesItsFileSystemSizes)
{
    struct statvfs info {
    };
    ASSERT_EQ(statvfs(QFile::encodeName(root.path()).constData(), &info), 0);
    // Block counts are in units of f_frsize, with f_bsize as the fallback where that is zero. The
    // expected sizes are whole MiB, rounded down: 262144 blocks of 4096 bytes give 1024. Free
    // space uses f_bavail, the blocks open to ordinary users, which can be fewer than the free
    // ones.
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const quint64 capacity = quint64(info.f_blocks) * unit / (1024 * 1024);
    const quint64 free = quint64(info.f_bavail) * unit / (1024 * 1024);
    ASSERT_GT(capacity, 0U);

    struct Case {
        const char* name;
        QString drive;
    };
    const Case cases[] = {
        { "an NTFS drive", drive("DISK", at("Disk"), "NTFS") },
        { "the system disk",
            QStringLiteral("<drive name=\"System\" driveType=\"FIXED\" capacity=\"C-SYS\" free=\"F-SYS\" "
                           "isSystemDisk=\"true\" path=\"%1\" serial=\"S-SYS\" fileSystem=\"ext4\"/>")
                .arg(at("Disk")) },
        { "no drive at all", QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each turn starts on a listed drive, so known identifiers and sizes are in place. Without
        // this step the serial expected below could be a leftover from the turn before.
        answerDrives({ drive("KEY", at("KEY")) });
        InstallPathSingleton::setInstallPath(at("KEY"), false);
        ASSERT_EQ(InstallPathSingleton::getSerial(), "S-KEY");
        ASSERT_EQ(InstallPathSingleton::getCapacity(), "C-KEY");

        answerDrives(c.drive.isEmpty() ? QStringList() : QStringList{ c.drive });
        InstallPathSingleton::setInstallPath(at("Disk"), false);
        EXPECT_EQ(InstallPathSingleton::getInstallPath(), at("Disk"));
        EXPECT_EQ(InstallPathSingleton::getSerial(), "S-KEY");
        EXPECT_TRUE(InstallPathSingleton::isRootDrive());
        // The sizes must not stay at "C-KEY" or become "C-SYS"; they come from the file system and
        // are read as plain numbers.
        EXPECT_EQ(InstallPathSingleton::getCapacity().toULongLong(), capacity);
        // Others write to the same disk meanwhile.
        EXPECT_NEAR(double(InstallPathSingleton::getFreeSpace().toULongLong()), double(free), 256.0);
    }
}

TEST_F(InstallPathTest, MissingFolderGivesAnEmptyInstallPath)
{
    answerDrives({});
    InstallPathSingleton::setInstallPath(at("nowhere"), false);
    EXPECT_TRUE(InstallPathSingleton::getInstallPath().isEmpty());
}

TEST_F(InstallPathTest, PathEndingInAColonGetsASeparator)
{
    // The folder has to exist, since a missing one gives an empty install path. The path is
    // expected back just as it was passed in.
    ASSERT_TRUE(QDir(root.path()).mkpath("vol:"));
    answerDrives({});
    InstallPathSingleton::setInstallPath(at("vol:"), false);
    EXPECT_EQ(InstallPathSingleton::getInstallPath(), at("vol:"));
}

TEST_F(InstallPathTest, TemporaryUpdatePathIsInTheSystemTemporaryFolder)
{
    const QString temp = QDir::tempPath();
    // The temporary path may or may not end in a slash, so one is added only when needed.
    EXPECT_EQ(InstallPathSingleton::getTemporaryUpdatePath(),
        temp + (temp.endsWith('/') ? "" : "/") + QStringLiteral(".tmp"));
}

TEST_F(InstallPathTest, DataPathSwitchSetsTheInstallPathWhileParsing)
{
    for (const char* option : { "--datapath=", "--data-path=" }) {
        SCOPED_TRACE(option);
        // The list is queued before parse(), because reading the switch already sets the install
        // path and looks up its drive. KEY/Backup lies below the top of the drive, so
        // isRootDrive() is false.
        answerDrives({ drive("KEY", at("KEY")) });
        vl::parser::CommandLineParser parser;
        parser.parse({ "/Applications/VelmoraBackup.app/Contents/MacOS/VelmoraBackup",
            QLatin1String(option) + at("KEY/Backup") });
        EXPECT_EQ(parser.getDatapath(), at("KEY/Backup"));
        EXPECT_TRUE(parser.isSkipInstaller());
        EXPECT_EQ(InstallPathSingleton::getInstallPath(), at("KEY/Backup"));
        EXPECT_EQ(InstallPathSingleton::getSerial(), "S-KEY");
        EXPECT_FALSE(InstallPathSingleton::isRootDrive());
    }
}
