// Plugged drives as folders: copies of the backup application reported as
// they appear and go, the drive's button, and the wizards' copy request that
// installs a program onto a drive whole or not at all.

#include "StandInEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <thread>

namespace {

using vl::test::wide;

// Gives each test an empty folder standing for the place where drives appear: a folder in it is a
// plugged drive, and removing that folder unplugs it.
class PreparedDrives : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        drives = folder.filePath(QStringLiteral("drives"));
        QDir().mkpath(drives);
        // With 0 the tests look for changes themselves through vlBackupControl_CheckDrives, so
        // each step has a fixed outcome. The test of the engine's own thread starts the watch
        // again with 10.
        vlBackupControl_WatchDrives(wide(drives).c_str(), 0);
    }

    // Makes only the bundle's folders, with no program file in them, which is enough for the drive
    // to be reported. The path returned is absolute because the tests compare it with the event's
    // installationPath as text.
    QString prepare(const QString& drive) const
    {
        const QString bundle = drives + QLatin1Char('/') + drive + QStringLiteral("/VelmoraBackup.app");
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        return QFileInfo(bundle).absoluteFilePath();
    }

    QStringList received() const
    {
        QStringList events;
        for (const auto& event : appEvents)
            events << QString::fromStdWString(event);
        return events;
    }

    QTemporaryDir folder;
    QString drives;
};

TEST_F(PreparedDrives, ScanReportsThePreparedDrivesThenTheWatchTheChanges)
{
    const QString first = prepare(QStringLiteral("ONE"));
    // A drive without the application: the check below still counts 0 changes with it there.
    QDir().mkpath(drives + QStringLiteral("/EMPTY"));
    vlAPP_ScanDevices();
    EXPECT_TRUE(received().contains(
        QStringLiteral("<event type=\"backup_installation_found\" installationPath=\"%1\"/>").arg(first)));
    // Cleared before each step, so that the exact comparisons below see the events of that step
    // alone.
    appEvents.clear();
    // The scan has already taken in ONE, so the check doesn't report it a second time.
    EXPECT_EQ(vlBackupControl_CheckDrives(), 0u);

    const QString second = prepare(QStringLiteral("TWO"));
    EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
    EXPECT_EQ(received(),
        QStringList { QStringLiteral("<event type=\"backup_installation_found\" installationPath=\"%1\"/>").arg(second) });

    appEvents.clear();
    // The whole drive goes, not just its bundle, and the event then names the drive's folder in
    // `path` rather than the bundle.
    QDir(drives + QStringLiteral("/ONE")).removeRecursively();
    EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
    EXPECT_EQ(received(),
        QStringList { QStringLiteral("<event type=\"backup_installation_device_unplugged\" path=\"%1\"/>")
                          .arg(drives + QStringLiteral("/ONE")) });
}

TEST_F(PreparedDrives, EngineWatchesOnItsOwnThread)
{
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_ENGINE_THREAD);
    vlBackupControl_WatchDrives(wide(drives).c_str(), 10);
    // Scanned while no drive is prepared, so that KEY, made next, is a change for the watcher to
    // find and not part of the scan's result.
    vlAPP_ScanDevices();
    prepare(QStringLiteral("KEY"));
    // The watcher's own thread finds the drive: its event is awaited, then its delivery.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (vlBackupControl_DeliveredAppEvents() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(vlBackupControl_DeliveredAppEvents(), 0u) << "waited for the watcher's event of the prepared drive";
    ASSERT_TRUE(vlBackupControl_WaitForAppEvents(kEventWaitMs));
    // Exactly one: neither the scan of the empty folder nor a later look at the same drive adds an
    // event.
    EXPECT_EQ(vlBackupControl_DeliveredAppEvents(), 1u);
    vlBackupControl_Reset();
}

TEST_F(PreparedDrives, ButtonIsAnApplicationEvent)
{
    vlBackupControl_PushButton();
    EXPECT_EQ(received(), QStringList { QStringLiteral("<event type=\"button_pushed\"/>") });
}

class InstallCopy : public vl::test::StandInEngineTest
{
protected:
    QTemporaryDir folder;
};

TEST_F(InstallCopy, BundleGoesIntoTheFolderAndReplacesTheOldOneWhole)
{
    const QString source = folder.filePath(QStringLiteral("app/Velmora.app"));
    write(source + QStringLiteral("/Contents/MacOS/Velmora"), "new");
    const QString drive = folder.filePath(QStringLiteral("drive"));
    write(drive + QStringLiteral("/Velmora.app/Contents/MacOS/Velmora"), "old");
    // Exists only in the old copy, so it would survive if the new bundle were merged into the old
    // one.
    write(drive + QStringLiteral("/Velmora.app/Contents/Resources/stale"), "stale");

    // The target ends with a slash and names the folder to copy into, so the bundle keeps its own
    // name there. An empty answer means success.
    EXPECT_EQ(std::wstring(vlBackup_CopyFile(wide(source).c_str(), wide(drive + QLatin1Char('/')).c_str())), L"");
    EXPECT_EQ(read(drive + QStringLiteral("/Velmora.app/Contents/MacOS/Velmora")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/Velmora.app/Contents/Resources/stale")));
    // The bundle stands alone: a working copy or the old bundle left beside it would show here.
    EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "Velmora.app" });
}

TEST_F(InstallCopy, FailedCopyLeavesTheOldCopy)
{
    const QString source = folder.filePath(QStringLiteral("app/Velmora.app"));
    write(source + QStringLiteral("/Contents/MacOS/Velmora"), "new");
    write(source + QStringLiteral("/Contents/Resources/big"), QByteArray(8192, 'x'));
    const QString drive = folder.filePath(QStringLiteral("drive"));
    write(drive + QStringLiteral("/Velmora.app/Contents/MacOS/Velmora"), "old");
    // The 8192 bytes of `big` can't fit in 4096, though the 3 bytes of the program could, so a
    // copy made file by file in place might already have overwritten "old".
    vlBackupControl_SetDriveFreeSpace(4096);

    EXPECT_NE(std::wstring(vlBackup_CopyFile(wide(source).c_str(), wide(drive + QLatin1Char('/')).c_str())), L"");
    EXPECT_EQ(read(drive + QStringLiteral("/Velmora.app/Contents/MacOS/Velmora")), QByteArray("old"));
    EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "Velmora.app" });
    // The reason is also kept as the last error, besides being returned by the call.
    EXPECT_NE(std::wstring(vlBackup_GetLastError()), L"");
}

// The target lies inside the source, where a copy would meet its own output. The call must refuse
// before it makes even the `inner` folder.
TEST_F(InstallCopy, NothingIsCopiedIntoItself)
{
    const QString source = folder.filePath(QStringLiteral("app"));
    write(source + QStringLiteral("/file"), "x");
    EXPECT_NE(std::wstring(vlBackup_CopyFile(wide(source).c_str(), wide(source + QStringLiteral("/inner/")).c_str())),
        L"");
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/inner")));
}

} // namespace
