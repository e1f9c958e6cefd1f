// The backup main window: a changed file backed up from its tool bar, seen in
// the run panel's item log and in the event log; the restore dialog shows the
// backed-up folders; the event log exported.

#include "MainWindow.h"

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

TEST_F(MainWindow, BackupItemLogEventLogAndExport)
{
    firstBackup();
    runAgainInChild("MainWindow.DISABLED_InTheMainWindow");
}

TEST_F(MainWindow, DISABLED_InTheMainWindow)
{
    inTheMainWindow([&] {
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
        EXPECT_FALSE(waitForFile(drive(), QStringLiteral("song.mp3"), changed).isEmpty());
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

        // The restore dialog shows the backed-up music folder. (Ticking a
        // row there and the restore itself are not driven yet.)
        QToolButton* restore = nullptr;
        ASSERT_TRUE(waitFor([&] { return (restore = toolButton("actionRestoreFile")) != nullptr; }));
        ASSERT_TRUE(click(restore));
        QWidget* dialog = waitForWindow("vl::view::RestoreWidget");
        ASSERT_NE(dialog, nullptr);
        auto* tree = dialog->findChild<QTreeView*>();
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(waitFor([&] { return findRow(tree, QStringLiteral("Music")).isValid(); }))
            << "no Music folder in the restore tree";
        ASSERT_TRUE(click(dialog->findChild<QWidget*>(QStringLiteral("rejectButton"))));
        EXPECT_TRUE(waitFor([dialog] { return !dialog->isVisible(); }));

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
