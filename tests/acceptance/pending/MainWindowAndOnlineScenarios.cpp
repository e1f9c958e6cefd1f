// Main window and online scenarios, not yet in the build (see the README of this folder).

#include "Acceptance.h"

#include "core/CryptoModule.h"
#include "core/DetachedProcess.h"
#include "vlSyncControl.h"

#include <QFileDialog>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <openssl/evp.h>

namespace {

using namespace vl::acceptance;

class WindowsToCome : public Acceptance
{
protected:
    // The wizard's first backup, in this program.
    void firstBackup()
    {
        putFiles();
        ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            walkTheWizard(QStringLiteral("Secret12"));
            expectFilesOnTheDrive();
        }),
            0);
    }

    // The next start (a child program, see runAgainInChild): the profile
    // opened, the main window shows, and `inMainWindow` acts there.
    void inTheMainWindow(const std::function<void()>& inMainWindow)
    {
        ASSERT_TRUE(inChild());
        ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
            ASSERT_NE(waitForWindow("LoginWindow"), nullptr);
            ASSERT_TRUE(type("passwordField", QStringLiteral("Secret12")));
            ASSERT_TRUE(click("okButton"));
            ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr);
            inMainWindow();
        }),
            0);
    }

    // A file dialog the program opens is answered with `folder`.
    static void answerFolderDialog(const QString& folder)
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, folder] {
            for (QWidget* window : windows())
                if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
                    dialog->selectFile(folder);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                    timer->deleteLater();
                    return;
                }
        });
        timer->start(20);
    }
};

// Main window: a changed file, a backup, the item log and the event log; a
// restore to another folder compared byte for byte; the event log exported.
TEST_F(WindowsToCome, MainWindowBackupRestoreAndExport)
{
    firstBackup();
    runAgainInChild("WindowsToCome.DISABLED_InTheMainWindowBackupRestoreAndExport");
}

TEST_F(WindowsToCome, DISABLED_InTheMainWindowBackupRestoreAndExport)
{
    inTheMainWindow([&] {
        const QByteArray changed = someBytes(200 * 1024, 7);
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/song.mp3"), changed));
        ASSERT_TRUE(click("localBackupBtn"));
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr);
        EXPECT_FALSE(waitForFile(drive(), QStringLiteral("song.mp3"), changed).isEmpty());
        // The run panel ends its run and names the file in its item log.
        auto* state = waitForWidget<QLabel>("progressLabel");
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(waitFor([state] { return state->text() == engineText("BCKP_BACKUP_PANEL_BACKUP_COMPLETE"); }));
        auto* items = waitForWidget<QAbstractItemView>("syncView");
        ASSERT_NE(items, nullptr);
        EXPECT_TRUE(waitFor([items] {
            for (int row = 0; row < items->model()->rowCount(); ++row)
                if (items->model()->index(row, 0).data().toString().contains(QStringLiteral("song.mp3")))
                    return true;
            return false;
        }));
        // The event log lists the end of the run.
        auto* tabs = waitForWidget<QTabWidget>("tabWidget");
        ASSERT_NE(tabs, nullptr);
        auto* events = visibleWidget<QTableView>(QStringLiteral("eventLoggerTableView"));
        if (!events) {
            tabs->setCurrentWidget(tabs->findChild<QWidget*>(QStringLiteral("tabSummary")));
            events = waitForWidget<QTableView>("eventLoggerTableView");
        }
        ASSERT_NE(events, nullptr);
        EXPECT_TRUE(waitFor([events] { return events->model()->rowCount() > 0; }));

        // Restore the song to another folder.
        const QString elsewhere = path("restored");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        auto* files = waitForWidget<QTreeView>("fileListWidget");
        ASSERT_NE(files, nullptr);
        ASSERT_TRUE(click("restoreButton"));
        ASSERT_NE(waitForWindow("RestoreWidget"), nullptr);
        ASSERT_TRUE(click("selectRadioButton"));
        ASSERT_TRUE(type("destinationLineEdit", elsewhere));
        ASSERT_TRUE(click("okButton"));
        EXPECT_FALSE(waitForFile(elsewhere, QStringLiteral("song.mp3"), changed).isEmpty());

        // Export the event log.
        const QString exported = path("events.txt");
        answerFolderDialog(exported);
        ASSERT_TRUE(click("eventLoggerExport"));
        EXPECT_TRUE(waitFor([&] { return QFileInfo(exported).size() > 0; }));
    });
}

// Online: an account made on the simulated service, an online backup, the
// space bar that moves, and the log-out.
TEST_F(WindowsToCome, OnlineAccountBackupSpaceBarAndLogOut)
{
    firstBackup();
    runAgainInChild("WindowsToCome.DISABLED_InTheMainWindowOnlineAccount");
}

TEST_F(WindowsToCome, DISABLED_InTheMainWindowOnlineAccount)
{
    vlBackupControl_SetOnlineSupported(1);
    inTheMainWindow([&] {
        auto* tabs = waitForWidget<QTabWidget>("tabWidget");
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentWidget(tabs->findChild<QWidget*>(QStringLiteral("tabOnline")));
        ASSERT_TRUE(type("emailLineEdit", QStringLiteral("person@example.org")));
        ASSERT_TRUE(type("passwordLineEdit", QStringLiteral("0nline!Pass")));
        ASSERT_TRUE(type("confirmPasswordLineEdit", QStringLiteral("0nline!Pass")));
        ASSERT_TRUE(click("acceptEulaCheck"));
        ASSERT_TRUE(click("createPushButton"));
        ASSERT_NE(waitForWidget("OnlineLoggedWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(vlBackupControl_SetOnlineAccount(L"person@example.org", 10 * 1024 * 1024, 0), 1);

        auto* space = waitForWidget<QProgressBar>("progressBar");
        ASSERT_NE(space, nullptr);
        const int before = space->value();
        ASSERT_TRUE(click("onlineBackupBtn"));
        auto* progress = waitForWidget<QProgressBar>("onlineProgressBar");
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(waitFor([space, before] { return space->value() > before; })) << "the space bar did not move";

        ASSERT_TRUE(click("accountAccessLink"));
        ASSERT_NE(waitForWidget("OnlineFormWidget"), nullptr);
    });
}

} // namespace
