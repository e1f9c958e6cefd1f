// The runs of the backup at login as the person sees them: Stop, then Backup
// (at once, or once the stopped run's end is shown) shows the stopped run's
// end with what it took and the run asked for from its begin to its end;
// Change profile while that backup writes is refused with the engine's
// reason and the backup goes on to its end.

#include "MainWindow.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>

namespace {

using namespace vl::acceptance;

class RunOrder : public InTheMainWindow
{
protected:
    static constexpr int kTracks = 40;

    static QString trackName(int n) { return QStringLiteral("track %1.mp3").arg(n, 2, 10, QLatin1Char('0')); }
    static QByteArray track(int n)
    {
        QByteArray bytes(256 * 1024 + 4 * n, Qt::Uninitialized);
        QRandomGenerator(quint32(500 + n))
            .fillRange(reinterpret_cast<quint32*>(bytes.data()), qsizetype(bytes.size() / sizeof(quint32)));
        return bytes;
    }

    // Changed since the wizard's backup: the login's backup has them to copy,
    // at a pace that puts several batches on the drive one after the other
    // and still copies when the person acts.
    void changeTheTracks()
    {
        for (int n = 0; n < kTracks; ++n)
            ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/") + trackName(n), track(n)));
        vlBackupControl_SetItemDelay(250);
    }

    void expectEveryTrackOnTheDrive()
    {
        for (int n = 0; n < kTracks; ++n)
            EXPECT_FALSE(waitForEncryptedCopy(drive(), trackName(n), track(n)).isEmpty()) << trackName(n).toStdString();
    }

    // The backup at login has put a track on the drive for good (its batch
    // made durable and renamed into place), and copies on.
    bool loginBackupCopies() const
    {
        QDirIterator files(drive(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).fileName().startsWith(QLatin1String("track "))
                && !path.contains(QLatin1String("/partial")))
                return true;
        }
        return false;
    }

    // A visible label that says nothing was backed up.
    static QString nothingBackedUpSaid()
    {
        const QString nothing = engineText("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP");
        for (QWidget* window : windows())
            for (auto* label : window->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(nothing))
                    return label->objectName() + QStringLiteral(": ") + label->text();
        return {};
    }

    // Stop during the backup at login, then Backup: at once, or once the
    // panel shows the stopped run's end (Backup then opens a panel of its own).
    void stopThenBackup(bool onceItsEndIsShown)
    {
        changeTheTracks();
        inTheMainWindow([&] {
            ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr) << onScreen();
            ASSERT_TRUE(waitFor([this] { return loginBackupCopies(); })) << onScreen();
            auto* stop = waitForWidget<QPushButton>("stopButton");
            ASSERT_NE(stop, nullptr) << onScreen();
            QToolButton* backup = toolButton("actionBackup");
            ASSERT_NE(backup, nullptr) << onScreen();
            ASSERT_TRUE(click(stop));
            if (onceItsEndIsShown) {
                const QPointer<QPushButton> stopped(stop);
                ASSERT_TRUE(waitFor([stopped] { return stopped && !stopped->isVisible(); })) << onScreen();
            }
            ASSERT_TRUE(click(backup));

            // The run asked for is shown to its end...
            auto* caption = waitForWidget<QLabel>("backupFileProgressLabel");
            ASSERT_NE(caption, nullptr) << onScreen();
            EXPECT_TRUE(waitFor([caption] {
                return caption->isVisible()
                    && caption->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END");
            })) << onScreen();
            expectEveryTrackOnTheDrive();
            // ...after the stopped one's end, which says what it took.
            auto* before = waitForWidget<QLabel>("earlierRunsLabel");
            ASSERT_NE(before, nullptr) << onScreen();
            EXPECT_TRUE(before->text().contains(engineText("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED"))) << onScreen();
            EXPECT_TRUE(nothingBackedUpSaid().isEmpty()) << nothingBackedUpSaid().toStdString();
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        });
    }

    // The File menu's Change profile, chosen as a person does.
    static void chooseChangeProfile()
    {
        QWidget* main = windowNamed("MainWindowBackup");
        ASSERT_NE(main, nullptr);
        const QString text = engineText("QT_BACKUP_BCKP_LOGO_CHANGE_PROFILE_TOOLTIP");
        for (auto* menu : main->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == text) {
                    // Queued: its message runs an event loop of its own, which the test watches from outside.
                    QTimer::singleShot(0, action, &QAction::trigger);
                    return;
                }
        FAIL() << "no Change profile entry in the menus";
    }
};

TEST_F(RunOrder, StopThenBackupShowsTheStoppedRunAndTheRunAskedFor)
{
    firstBackup();
    runAgainInChild("RunOrder.DISABLED_StopThenBackupAtOnce");
}

TEST_F(RunOrder, DISABLED_StopThenBackupAtOnce) { stopThenBackup(false); }

TEST_F(RunOrder, BackupPressedOnceTheStoppedRunsEndIsShownKeepsThatEndInSight)
{
    firstBackup();
    runAgainInChild("RunOrder.DISABLED_StopThenBackupOnceItsEndIsShown");
}

TEST_F(RunOrder, DISABLED_StopThenBackupOnceItsEndIsShown) { stopThenBackup(true); }

TEST_F(RunOrder, ChangeProfileDuringTheBackupAtLoginIsRefusedAndTheBackupEnds)
{
    firstBackup();
    runAgainInChild("RunOrder.DISABLED_ChangeProfileDuringTheBackupAtLogin");
}

TEST_F(RunOrder, DISABLED_ChangeProfileDuringTheBackupAtLogin)
{
    changeTheTracks();
    inTheMainWindow([&] {
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr) << onScreen();
        ASSERT_TRUE(waitFor([this] { return loginBackupCopies(); })) << onScreen();
        chooseChangeProfile();
        // Refused, with the engine's reason: the backup writes.
        ASSERT_TRUE(messages.waitForAny()) << onScreen();
        EXPECT_TRUE(messages.texts().join(QLatin1Char('\n')).contains(QLatin1String("backup")))
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        // The backup goes on to its end, every file on the drive, in the same window.
        auto* caption = waitForWidget<QLabel>("backupFileProgressLabel");
        ASSERT_NE(caption, nullptr) << onScreen();
        EXPECT_TRUE(waitFor([caption] {
            return caption->isVisible() && caption->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END");
        })) << onScreen();
        expectEveryTrackOnTheDrive();
        EXPECT_EQ(windowNamed("LoginWindow"), nullptr) << onScreen();
        EXPECT_NE(windowNamed("MainWindowBackup"), nullptr) << onScreen();
    });
}

} // namespace
