// The tray agent (the program installed as "...Manager.app"): a prepared
// drive folder appears and the copy of the program on it is launched; the
// drive goes away and the agent waits for the next one. Program starts are
// recorded instead of done.

#include "Acceptance.h"

#include "core/DetachedProcess.h"

namespace {

using namespace vl::acceptance;

struct Launch {
    QString program;
    QStringList arguments;
};

class TrayAgent : public Acceptance
{
protected:
    void SetUp() override
    {
        Acceptance::SetUp();
        vl::core::DetachedProcess::setStarter([this](const QString& program, const QStringList& arguments,
                                                  const QString&) {
            launches.append({ program, arguments });
            return true;
        });
    }
    void TearDown() override
    {
        vl::core::DetachedProcess::setStarter({});
        Acceptance::TearDown();
    }

    // A drive holding a copy of the program, as the installer leaves it.
    static bool prepareDrive(const QString& drive)
    {
        const QString program = drive + QStringLiteral("/VelmoraBackup.app/Contents/MacOS/VelmoraBackup");
        return writeFile(program, "#!/bin/sh\n")
            && QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    }

    QList<Launch> launches;
};

TEST_F(TrayAgent, PreparedDriveAppearsItsCopyIsLaunchedAndTheAgentWaitsAgainWhenItGoes)
{
    const QString drives = path("drives");
    ASSERT_TRUE(QDir().mkpath(drives));
    // The engine looks at the drives when told to: a drive that goes and comes
    // back between two looks would never have gone.
    vlBackupControl_WatchDrives(drives.toStdWString().c_str(), 0);
    const QString key = drives + QStringLiteral("/KEY");
    bundle = QStringLiteral("VelmoraBackupManager.app");
    const int code = runProgram({}, [&] {
        ASSERT_TRUE(prepareDrive(key));
        EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
        ASSERT_TRUE(waitFor([&] { return !launches.isEmpty(); })) << "the copy on the drive was not launched\n"
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_EQ(QFileInfo(launches.first().program).canonicalFilePath(),
            QFileInfo(key + QStringLiteral("/VelmoraBackup.app/Contents/MacOS/VelmoraBackup")).canonicalFilePath());

        // The drive goes; the agent stays and takes the next one.
        ASSERT_TRUE(QDir(key).removeRecursively());
        EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
        EXPECT_FALSE(vl::core::VlApplication::isQuitRequested());
        ASSERT_TRUE(prepareDrive(key));
        EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
        EXPECT_TRUE(waitFor([&] { return launches.size() >= 2; })) << "the drive plugged in again was not handled";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
