// Faults a person meets on the backup line: the drive full or removed during
// a backup, and a damaged profile file in the engine's data folder. Each time
// the program says so or ends cleanly, stays usable on the next start, and
// what was already backed up stays on the drive. (A wrong password three
// times is part of the first start's second start.)

#include "MainWindow.h"

#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"

namespace {

using namespace vl::acceptance;

class Faults : public InTheMainWindow
{
protected:
    // Many files for the wizard's first backup, and the drive pulled when
    // some are on it: moved away (what the run holds open goes along) or
    // gone with all it held. The message that it was unplugged is left open
    // as a person reads it: the run panel under it ends the run there, says
    // it stopped before the end, never that the backup finished, and lists
    // nothing of each file left. Let go, the program ends.
    void pullTheDriveHalfWay(bool gone)
    {
        putFiles();
        constexpr int kTracks = 400;
        for (int n = 0; n < kTracks; ++n)
            ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/many/track %1.mp3").arg(n, 3, 10, QLatin1Char('0')),
                someBytes(512, quint32(1000 + n))));
        vlBackupControl_SetItemDelay(10);
        const QString copies = drive() + QStringLiteral("/profiles/Home/files");
        const auto someCopied = [&] {
            QDirIterator it(copies, QDir::Files, QDirIterator::Subdirectories);
            return it.hasNext();
        };
        bool read = false;
        const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            walkTheWizard(kPassword);
            ASSERT_TRUE(waitFor(someCopied)) << onScreen();
            messages.readNextWith([&] {
                read = true;
                auto* caption = waitForWidget<QLabel>("backupFileProgressLabel");
                ASSERT_NE(caption, nullptr) << onScreen();
                const QString running = engineText("QT_BACKUP_BCKP_BACKUP_IN_PROGRESS");
                EXPECT_TRUE(waitFor([caption, running] { return caption->text() != running; })) << onScreen();
                // The stopped run's end, with what it took before it stopped.
                EXPECT_TRUE(caption->text().startsWith(engineText("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED"))) << onScreen();
                EXPECT_NE(caption->text(), engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"));
                // Only the files under way when the drive went have a row
                // (failed, theirs being lost with it); those it never reached have none.
                const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
                int listed = 0;
                for (int row = 0; row < log->rowCount(); ++row)
                    listed += log->getAt(row)->getDiplayName().contains(QStringLiteral("track ")) ? 1 : 0;
                EXPECT_LT(listed, kTracks) << "a row said for each file left";
            });
            // Gone at once: what the run still writes lands in the folder that goes.
            ASSERT_TRUE(QDir().rename(drive(), path("drive-away")));
            if (gone)
                QDir(path("drive-away")).removeRecursively();
            EXPECT_TRUE(messages.waitForText(engineText("QT_MANAGER_DRIVE_UNPLUGGED_BALOON")))
                << "nothing told the person: " << messages.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
        });
        EXPECT_TRUE(read) << "no message came to be read";
        EXPECT_EQ(code, 0);
        vlBackupControl_SetItemDelay(0);
        vlBackupControl_WaitForWork(kWait);
    }

    // The login window of a next start opens the profile with its password.
    void openTheProfile()
    {
        ASSERT_NE(waitForWindow("LoginWindow"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(type("passwordField", kPassword));
        ASSERT_TRUE(click("okButton"));
        ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
    }
};

// The drive takes the small file and refuses the large one: the person is
// told the drive is full, the wizard stays, the copy that fitted is whole,
// the one that did not is not there half-written.
TEST_F(Faults, DriveFullKeepsWhatFitsAndTheProgramGoesOn)
{
    putFiles();
    vlBackupControl_SetDriveFreeSpace(100 * 1024);
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(kPassword);
        EXPECT_FALSE(waitForEncryptedCopy(drive(), QStringLiteral("holiday clip.avi"), clip).isEmpty());
        EXPECT_TRUE(messages.waitForText(engineText("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_WITH_ERROR_DISK_FULL")))
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        // The large file never fits the room left.
        EXPECT_TRUE(findFile(drive(), QStringLiteral("song.mp3")).isEmpty()) << "a file that did not fit is on the drive";
        EXPECT_NE(windowNamed("vl::view::BackupSetupWindow"), nullptr);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(isEncryptedCopyOf(contents(findFile(drive(), QStringLiteral("holiday clip.avi"))), clip));
}

// The drive goes away in the middle of the first backup: the program, which
// runs from it, says so and ends by itself; the files copied before stay on
// it, and the next start with the drive back opens the login window.
TEST_F(Faults, DriveRemovedDuringABackupEndsTheProgramAndKeepsTheCopies)
{
    putFiles();
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/track %1.mp3").arg(n, 2, 10, QLatin1Char('0')),
            someBytes(1024, quint32(100 + n))));
    vlBackupControl_SetItemDelay(150);
    const QString away = path("drive-away");
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(kPassword);
        ASSERT_FALSE(
            waitForEncryptedCopy(drive(), QStringLiteral("track 00.mp3"), someBytes(1024, 100)).isEmpty());
        // Unplugged: the folder leaves its place.
        ASSERT_TRUE(QDir().rename(drive(), away));
        vlBackupControl_CheckDrive();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }))
            << "the program did not notice its drive going";
        EXPECT_TRUE(messages.texts().contains(engineText("QT_MANAGER_DRIVE_UNPLUGGED_BALOON")))
            << "nothing told the person: " << messages.texts().join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(code, 0);
    vlBackupControl_SetItemDelay(0);
    vlBackupControl_WaitForWork(kWait);
    // Plugged in again: what was copied is there, whole.
    ASSERT_TRUE(QDir().rename(away, drive()));
    EXPECT_FALSE(findFile(drive(), QStringLiteral("track 00.mp3")).isEmpty());
    EXPECT_TRUE(
        isEncryptedCopyOf(contents(findFile(drive(), QStringLiteral("track 00.mp3"))), someBytes(1024, 100)));

    runAgainInChild("Faults.DISABLED_NextStartOpensTheProfile");
}

TEST_F(Faults, DriveMovedAwayHalfWayEndsTheRunThereAndThePanelSaysSo) { pullTheDriveHalfWay(false); }

TEST_F(Faults, DriveGoneHalfWayEndsTheRunThereAndThePanelSaysSo) { pullTheDriveHalfWay(true); }

// A damaged profile file in the engine's data folder.
TEST_F(Faults, DamagedProfileFileStillOpensTheProfileAndKeepsTheBackup)
{
    putFiles();
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(kPassword);
        expectFilesOnTheDrive();
    });
    EXPECT_EQ(code, 0);
    const QString profileFile = findFile(engineFolder(), QStringLiteral("profile.xml"));
    ASSERT_FALSE(profileFile.isEmpty());
    const QByteArray damaged = QByteArrayLiteral("<profile><profileinfo><login name=\"Ho\x01\xff\xfe");
    ASSERT_TRUE(writeFile(profileFile, damaged));

    runAgainInChild("Faults.DISABLED_DamagedProfileIsReportedAndBacksUp");
    EXPECT_TRUE(isEncryptedCopyOf(contents(findFile(drive(), QStringLiteral("song.mp3"))), song));
    EXPECT_TRUE(isEncryptedCopyOf(contents(findFile(drive(), QStringLiteral("holiday clip.avi"))), clip));
    // Nothing of the damaged file was lost: it is kept, byte for byte.
    const QString kept = profileFile + QStringLiteral(".damaged");
    EXPECT_EQ(contents(QFileInfo::exists(kept) ? kept : profileFile), damaged);
}

// The next start after the damage: the profile opens, the event log says
// its settings file was damaged, and a backup runs on this computer (the
// profile is not taken for one made on another computer).
TEST_F(Faults, DISABLED_DamagedProfileIsReportedAndBacksUp)
{
    ASSERT_TRUE(inChild());
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        openTheProfile();
        auto* events = waitForWidget<QAbstractItemView>("eventLoggerTableView");
        ASSERT_NE(events, nullptr);
        const auto told = [events] {
            const auto* model = events->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    if (model->index(row, column).data().toString().contains(QLatin1String("damaged")))
                        return true;
            return false;
        };
        EXPECT_TRUE(waitFor(told));

        const QByteArray changed = someBytes(50 * 1024, 21);
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/new song.mp3"), changed));
        ASSERT_TRUE(click(toolButton("actionBackup")));
        EXPECT_FALSE(waitForEncryptedCopy(drive(), QStringLiteral("new song.mp3"), changed).isEmpty())
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(messages.texts().contains(engineText("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN_VISIT")));
    });
    EXPECT_EQ(code, 0);
}

// The drive carried to a new computer, its profile's only settings file
// damaged: the profile opens with new settings, the summary still counts
// what the drive holds, and says the person's choices are to be made again.
TEST_F(Faults, DamagedSettingsOnANewComputerAreSaidAndTheFiguresCountTheDrive)
{
    putFiles();
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(kPassword);
        expectFilesOnTheDrive();
    });
    EXPECT_EQ(code, 0);
    vlBackupControl_WaitForWork(kWait);
    const QString settings = drive() + QStringLiteral("/profiles/Home/profile.xml");
    ASSERT_TRUE(QFileInfo::exists(settings));
    ASSERT_TRUE(writeFile(settings, "<profile><profileinfo><login name=\"Ho"));
    // A new computer: the engine's data folder holds nothing yet.
    ASSERT_TRUE(QDir(engineFolder()).removeRecursively());
    prepareEngine();

    runAgainInChild("Faults.DISABLED_DamagedSettingsAreSaidOnTheSummary");
}

TEST_F(Faults, DISABLED_DamagedSettingsAreSaidOnTheSummary)
{
    ASSERT_TRUE(inChild());
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        openTheProfile();
        auto* notice = waitForWidget<QLabel>("settingsLostNotice");
        ASSERT_NE(notice, nullptr) << "the summary does not say the settings are lost";
        EXPECT_EQ(notice->text(), engineText("QT_BACKUP_BCKP_MAIN_INTERFACE_SETTINGS_LOST"));
        auto* files = waitForWidget<QLabel>("numberOfFilesValue");
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(waitFor([files] { return files->text() == QLatin1String("2"); })) << files->text().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The next start after a fault, in a program of its own on the same folders:
// the login window opens the profile with its password.
TEST_F(Faults, DISABLED_NextStartOpensTheProfile)
{
    ASSERT_TRUE(inChild());
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] { openTheProfile(); });
    EXPECT_EQ(code, 0);
}

} // namespace
