// The backup main window: a changed file backed up from its tool bar, seen in
// the run panel's item log and in the event log; the restore dialog shows the
// backed-up folders, and the changed file ticked there is restored into
// another folder byte for byte; the event log exported.

#include "MainWindow.h"

#include <QDirIterator>
#include <QTableView>

namespace {

using namespace vl::acceptance;

using MainWindow = InTheMainWindow;

bool holdsRowWith(const QAbstractItemView* view, const QString& text)
{
    const auto* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->index(row, column).data().toString().contains(text))
                return true;
    return false;
}

// The wizard's Continue opens the main window, where the first Backup runs
// and ends like any other.
TEST_F(MainWindow, WizardContinuesToTheMainWindowWhoseFirstBackupEnds)
{
    putFiles();
    ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(kPassword);
        expectFilesOnTheDrive();
        auto* proceed = waitForWidget<QPushButton>("openButton");
        ASSERT_NE(proceed, nullptr) << onScreen();
        ASSERT_TRUE(waitFor([proceed] { return proceed->text() == engineText("BCKP_BACKUP_PANEL_BACKUP_COMPLETE"); }))
            << onScreen();
        ASSERT_TRUE(click(proceed));
        ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr) << onScreen();

        const QByteArray changed = someBytes(100 * 1024, 11);
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/song.mp3"), changed));
        QToolButton* backup = nullptr;
        ASSERT_TRUE(waitFor([&] { return (backup = toolButton("actionBackup")) != nullptr; }));
        ASSERT_TRUE(click(backup));
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr);
        EXPECT_FALSE(waitForEncryptedCopy(drive(), QStringLiteral("song.mp3"), changed).isEmpty()) << onScreen();
        auto* caption = waitForWidget<QLabel>("backupFileProgressLabel");
        ASSERT_NE(caption, nullptr) << onScreen() << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_TRUE(waitFor([caption] { return caption->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"); }))
            << onScreen();
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("ErrorLabel")))) << onScreen();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    }),
        0);
}

// The custom mode's folder tree: the videos folder unticked on the options
// page stays out of the profile's rules, of the first backup and of the next.
TEST_F(MainWindow, WizardKeepsTheFoldersTickedInTheCustomMode)
{
    putFiles();
    ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        QWidget* wizard = waitForWindow("vl::view::BackupSetupWindow");
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(click("checkContrat"));
        ASSERT_TRUE(click("nextButton"));
        ASSERT_TRUE(type("profileNameValue", QStringLiteral("Home")));
        ASSERT_TRUE(click("customRadio"));
        ASSERT_TRUE(click("nextButton"));
        QWidget* options = waitForWidget("AdvancedSettingsWidget");
        ASSERT_NE(options, nullptr) << onScreen();
        QTreeView* tree = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* view : options->findChildren<QTreeView*>())
                if (view->isVisible())
                    tree = view;
            return tree != nullptr;
        })) << onScreen();
        QModelIndex videos;
        ASSERT_TRUE(waitFor([&] { return (videos = findRow(tree, QStringLiteral("Videos"))).isValid(); })) << onScreen();
        const auto state = [&] { return findRow(tree, QStringLiteral("Videos")).data(Qt::CheckStateRole).toInt(); };
        if (state() != Qt::Unchecked)
            clickCheckBox(tree, videos);
        ASSERT_TRUE(waitFor([&] { return state() == Qt::Unchecked; })) << onScreen();
        ASSERT_TRUE(click("nextButton"));
        ASSERT_NE(waitForWidget("OnlinePanelWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(click("nextButton"));
        EXPECT_FALSE(waitForFile(drive(), QStringLiteral("song.mp3"), song).isEmpty());
        vlBackupControl_WaitForWork(5000);
        EXPECT_TRUE(findFile(drive(), QStringLiteral("holiday clip.avi")).isEmpty());
    }),
        0);
    // The choice is the profile's: its rules name the videos folder.
    const QByteArray profile = contents(findFile(engineFolder(), QStringLiteral("profile.xml")));
    EXPECT_TRUE(profile.contains("Videos")) << profile.toStdString();
}

TEST_F(MainWindow, BackupItemLogEventLogAndExport)
{
    firstBackup();
    runAgainInChild("MainWindow.DISABLED_InTheMainWindow");
}

TEST_F(MainWindow, DISABLED_InTheMainWindow)
{
    inTheMainWindow([&] {
        // The profile keeps its live backup (the wizard's default): the
        // login starts it and shows its run panel; the person waits for its
        // first pass and closes the panel before changing anything.
        ASSERT_TRUE(waitForWidget("SyncLogWidget") != nullptr) << onScreen();
        auto* firstPass = waitForWidget<QLabel>("backupFileProgressLabel");
        ASSERT_NE(firstPass, nullptr) << onScreen();
        ASSERT_TRUE(waitFor([firstPass] {
            return firstPass->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END");
        })) << onScreen();
        ASSERT_TRUE(click("closeSetupButton"));
        ASSERT_TRUE(waitFor([] { return visibleWidget(QStringLiteral("SyncLogWidget")) == nullptr; })) << onScreen();

        // The summary's event log already tells of the wizard's backup.
        ASSERT_TRUE(clickTab("tabSummary"));
        auto* events = waitForWidget<QTableView>("eventLoggerTableView");
        ASSERT_NE(events, nullptr);
        const int eventsBefore = events->model()->rowCount();

        const QByteArray changed = someBytes(200 * 1024, 7);
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/song.mp3"), changed));
        QToolButton* backup = nullptr;
        ASSERT_TRUE(waitFor([&] { return (backup = toolButton("actionBackup")) != nullptr; }));
        ASSERT_TRUE(click(backup));

        // The run panel ends its run and names the file in its item log.
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr);
        EXPECT_FALSE(waitForEncryptedCopy(drive(), QStringLiteral("song.mp3"), changed).isEmpty());
        auto* caption = waitForWidget<QLabel>("backupFileProgressLabel");
        ASSERT_NE(caption, nullptr) << onScreen();
        EXPECT_TRUE(waitFor([caption] { return caption->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"); }))
            << onScreen();
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("ErrorLabel"))));
        auto* items = waitForWidget<QAbstractItemView>("syncView");
        ASSERT_NE(items, nullptr) << onScreen();
        EXPECT_TRUE(waitFor([items] { return holdsRowWith(items, QStringLiteral("song.mp3")); }));
        auto* done = waitForWidget<QPushButton>("closeSetupButton");
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(click(done));
        EXPECT_TRUE(waitFor([] { return visibleWidget(QStringLiteral("SyncLogWidget")) == nullptr; }));

        // The event log has a line more: the end of this run.
        EXPECT_TRUE(waitFor([events, eventsBefore] { return events->model()->rowCount() > eventsBefore; }))
            << eventsBefore;

        // The restore dialog shows the backed-up music folder; the changed
        // file alone is ticked by hand and restored into another folder.
        QToolButton* restore = nullptr;
        ASSERT_TRUE(waitFor([&] { return (restore = toolButton("actionRestoreFile")) != nullptr; }));
        ASSERT_TRUE(click(restore));
        QWidget* dialog = waitForWindow("vl::view::RestoreWidget");
        ASSERT_NE(dialog, nullptr);
        auto* tree = dialog->findChild<QTreeView*>();
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(waitFor([&] { return findRow(tree, QStringLiteral("Music")).isValid(); }))
            << "no Music folder in the restore tree";
        const auto state = [](const QModelIndex& index) { return index.data(Qt::CheckStateRole).toInt(); };
        for (int row = 0; row < tree->model()->rowCount(); ++row) {
            const QModelIndex top = tree->model()->index(row, 0);
            for (int tries = 0; tries < 3 && state(top) != Qt::Unchecked; ++tries)
                clickCheckBox(tree, top);
            EXPECT_EQ(state(top), Qt::Unchecked) << top.data().toString().toStdString();
        }
        QModelIndex song;
        ASSERT_TRUE(waitFor([&] { return (song = findRow(tree, QStringLiteral("song.mp3"))).isValid(); }))
            << "waited for song.mp3 in the restore tree";
        clickCheckBox(tree, song);
        EXPECT_TRUE(waitFor([&] { return state(findRow(tree, QStringLiteral("song.mp3"))) == Qt::Checked; }));
        const QString restored = path("restored");
        ASSERT_TRUE(QDir().mkpath(restored));
        vl::view::FileDialogs::setExistingDirectory([restored](QWidget*) { return restored; });
        ASSERT_TRUE(click(dialog->findChild<QWidget*>(QStringLiteral("browseButton"))));
        ASSERT_TRUE(click(dialog->findChild<QWidget*>(QStringLiteral("okButton"))));
        EXPECT_TRUE(waitFor([dialog] { return !dialog->isVisible(); })) << onScreen();
        const QString back = waitForFile(restored, QStringLiteral("song.mp3"), changed);
        EXPECT_FALSE(back.isEmpty()) << onScreen();
        QDirIterator all(restored, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (all.hasNext())
            files << QFileInfo(all.next()).fileName();
        EXPECT_EQ(files, QStringList({ QStringLiteral("song.mp3") }));
        // Every file came back: the run panel says so, with no error.
        auto* restoreCaption = waitForWidget<QLabel>("backupFileProgressLabel");
        ASSERT_NE(restoreCaption, nullptr) << onScreen();
        EXPECT_TRUE(waitFor([restoreCaption] {
            return restoreCaption->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END");
        })) << onScreen();
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("ErrorLabel")))) << onScreen();
        if (auto* closeRun = waitForWidget<QPushButton>("closeSetupButton")) {
            EXPECT_TRUE(waitFor([closeRun] { return closeRun->isVisible() && closeRun->isEnabled(); }));
            EXPECT_TRUE(click(closeRun)) << onScreen();
            EXPECT_TRUE(waitFor([] { return visibleWidget(QStringLiteral("SyncLogWidget")) == nullptr; }));
        }

        // Export the event log with the file chooser.
        const QString exported = path("events.txt");
        vl::view::FileDialogs::setSaveFileName(
            [exported](QWidget*, const QString&, const QString&, const QString&) { return exported; });
        ASSERT_TRUE(clickTab("tabSummary"));
        ASSERT_TRUE(click("eventLoggerExport"));
        EXPECT_TRUE(waitFor([&] { return QFileInfo(exported).size() > 0; }));
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    });
}

} // namespace
