// The run progress panel: its end texts by run kind, status, failed items
// and product line; the trip to the tray after five items; one full-drive
// warning and stop per run, also when the host releases the panel while the
// warning waits; the phases from preparation to end; the bars and counter.

#include "LogsFixture.h"
#include "TrayIconShown.h"

#include "model/SyncStartModel.h"
#include "view/backup/SyncLogView.h"
#include "view/backup/SyncLogWidget.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <optional>

namespace {

using vl::model::SSEP_syncType_t;
using vl::model::SyncedItem;
using vl::model::SyncStartModel;
using vl::view::SyncLogWidget;

// The fixture holds one run model and one panel built on it. Tests play the engine by calling the
// model's notices, then read the outcome from the panel's child widgets, looked up by object name.
// A test that loops over cases keeps the same model from case to case unless it assigns a new one
// to run before makePanel.
class SyncLogWidgetTest : public vl::test::LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        run = QSharedPointer<SyncStartModel>::create();
    }
    void TearDown() override
    {
        // The panel is destroyed first, so its destructor still runs while everything the base
        // fixture set up is in place.
        panel.reset();
        LogsTest::TearDown();
    }

    // May be called again within a test. The new panel is constructed before the assignment
    // deletes the old one, so for a moment both are attached to the same model. The returned
    // reference, like any widget pointer taken from the panel, is good only until the next call or
    // reset.
    SyncLogWidget& makePanel()
    {
        panel = std::make_unique<SyncLogWidget>(run, nullptr);
        panel->resize(746, 480);
        // Children report isVisible() as false until their window is shown, and many checks here
        // rely on isVisible().
        panel->show();
        return *panel;
    }

    // Builds an item that differs from the others only in name and error code. Zero stands for an
    // item that went through; a code other than zero makes the panel treat it as failed.
    static SyncedItem item(const QString& name, int errorCode = 0)
    {
        SyncedItem handled;
        handled.setName(name);
        handled.setActionType(0x101);
        handled.setType(QStringLiteral("ITEM_FILE"));
        handled.setErrorCode(errorCode);
        return handled;
    }
    // Delivers one item to the model as the engine would. The counter is raised before use, so the
    // names run file-1, file-2 and so on, and two items of one test never share a name.
    void addItem(int errorCode = 0)
    {
        run->addItemSynced(item(QStringLiteral("/home/ann/file-%1.txt").arg(++added), errorCode), vl::model::SSEP_FILES);
    }

    // Gives the label's text, or "<hidden>" both when the label is hidden and when it does not
    // exist. A check against "<hidden>" therefore does not tell the two apart; use findChild where
    // that matters. isVisibleTo() takes account of hidden parents up to the panel but not of
    // whether the panel itself is on screen.
    QString shown(const char* name) const
    {
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        // Read as a person reads it: without the marks where a long path may break.
        return label && label->isVisibleTo(panel.get()) ? QString(label->text()).remove(QChar(0x200B)) : QStringLiteral("<hidden>");
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(*panel, name); }
    QLabel* fileCaption() const { return panel->findChild<QLabel*>(QStringLiteral("backupFileProgressLabel")); }

    QSharedPointer<SyncStartModel> run;
    // Owns the panel. A test that gives the panel to a parent widget or to deleteLater() must
    // release() it here, or it would be deleted a second time.
    std::unique_ptr<SyncLogWidget> panel;
    // Not reset between the cases of a test: after a case with two items, the next one begins at
    // file-3.
    int added = 0;
};

// Each case plays a whole run of two items, the second failing on demand, and then reads the error
// line, the caption, the open button and the two button strips.
TEST_F(SyncLogWidgetTest, EndOfRunTexts)
{
    struct Case {
        const char* name;
        bool syncLine;
        bool restore;
        const char* status;
        bool failedItem;
        const char* error; // null: no error line
        const char* caption; // backup line: the caption above the file bar; sync line: the progress caption
        const char* open;
    };
    // The same status can mean different things by product line. An empty status is a normal end
    // on the sync line but an error for a restore, and lower-case "complete" is an unknown status
    // because the comparison is exact. An interrupted sync keeps the "over" caption and differs
    // only in its open button.
    const Case cases[] = {
        { "backup complete", false, false, "COMPLETE", false, nullptr, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END",
            "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" },
        { "backup complete with a failed item", false, false, "COMPLETE", true,
            "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_COMPLETE_WITH_ERROR", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END",
            "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" },
        { "restore complete", false, true, "COMPLETE", false, nullptr, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END",
            "QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE" },
        { "restore complete with a failed item", false, true, "COMPLETE", true,
            "QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE_WITH_ERROR", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END",
            "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" },
        // Stopped after one file went and one failed: the caption says both.
        { "backup interrupted", false, false, "INTERRUPTED", true, nullptr,
            "QT_BACKUP_BCKP_BACKUP_PANEL_STOPPED_FIGURES", "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED" },
        { "restore interrupted", false, true, "INTERRUPTED", false, nullptr, "BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED",
            "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED" },
        { "backup with an unknown status", false, false, "FAILED", false, "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED",
            "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED", "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" },
        { "backup status compared exactly", false, false, "complete", false, "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED",
            "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED", "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" },
        { "restore without a status", false, true, "", true, "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED",
            "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED", "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" },
        { "sync over", true, false, "", false, nullptr, "QT_SYNC_SYNC_OVER", "QT_SYNC_MENU_FILE_OPEN" },
        { "sync with nothing to do", true, false, "notSync", false, nullptr, "QT_SYNC_NOT_SYNC_OVER",
            "QT_SYNC_MENU_FILE_OPEN" },
        { "sync interrupted", true, false, "INTERRUPTED", false, nullptr, "QT_SYNC_SYNC_OVER",
            "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED" },
        { "sync complete with a failed item", true, false, "COMPLETE", true,
            "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_COMPLETE_WITH_ERROR", "QT_SYNC_SYNC_OVER", "QT_SYNC_MENU_FILE_OPEN" },
        { "sync with an unknown status", true, false, "FAILED", false, "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED",
            "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED", "QT_SYNC_MENU_FILE_OPEN" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line must be set before the panel is made, since it decides which widgets the panel
        // has: the text row with the progress caption exists on the sync line and not on the
        // backup line.
        runBranding->line = c.syncLine ? vl::branding::IBranding::PRODUCT_LINE_SYNC
                                       : vl::branding::IBranding::PRODUCT_LINE_BACKUP;
        makePanel();
        if (c.restore)
            panel->initialize(vl::view::LOG_RESTORE, true);
        // A restore gets the end of its preparation before the start notice, a backup after the
        // start notice and the maximum. The panel has to reach its end texts from either order, so
        // keep both when changing this sequence.
        if (c.restore)
            run->sendPreSyncEnd();
        run->startSync(vl::model::SSEP_FILES);
        run->setMaxItem(2, vl::model::SSEP_FILES);
        if (!c.restore)
            run->sendPreSyncEnd();
        addItem();
        // Two items with one failure leave one taken and one failed, which is where the two
        // figures of the interrupted backup come from.
        addItem(c.failedItem ? 1 : 0);
        run->endSync(QString::fromLatin1(c.status));

        EXPECT_EQ(shown("ErrorLabel"), c.error ? text(c.error) : QStringLiteral("<hidden>"));
        // The sync line has its caption in the text row, the backup line above the file bar. Only
        // the figures text has places to fill: with one file copied and one failed, both become 1.
        if (c.syncLine)
            EXPECT_EQ(shown("progressLabel"), text(c.caption));
        else if (QLatin1String(c.caption) == QLatin1String("QT_BACKUP_BCKP_BACKUP_PANEL_STOPPED_FIGURES"))
            EXPECT_EQ(shown("backupFileProgressLabel"), text(c.caption).arg(1).arg(1));
        else
            EXPECT_EQ(shown("backupFileProgressLabel"), text(c.caption));
        // A run that missed files does not say so twice.
        if (c.failedItem && !c.syncLine && QLatin1String(c.status) == QLatin1String("COMPLETE"))
            EXPECT_NE(shown("backupFileProgressLabel"), shown("ErrorLabel"));
        EXPECT_EQ(button("openButton")->text(), text(c.open));
        EXPECT_TRUE(child<QWidget>(*panel, "onFinishButtonWidget")->isVisible());
        EXPECT_FALSE(child<QWidget>(*panel, "inRunButtonWidget")->isVisible());
        // The log outlives the panels of this loop, so a flag left set by a case with a failed
        // item would still be there for the cases after it.
        EXPECT_FALSE(log->isError()); // read, then forgotten
    }
}

// The line that says files were missed, and the figures of a stopped
// backup, are read whole, also when the window around the panel is narrower
// than the panel would like, as on a small screen.
TEST_F(SyncLogWidgetTest, EndLinesAreWholeAtEveryPanelWidth)
{
    struct Case {
        const char* name;
        bool restore;
        const char* status;
        const char* label;
    };
    const Case cases[] = {
        { "failed files of a backup", false, "COMPLETE", "ErrorLabel" },
        { "failed files of a restore", true, "COMPLETE", "ErrorLabel" },
        { "figures of a stopped backup", false, "INTERRUPTED", "backupFileProgressLabel" },
    };
    for (const int width : { 746, 560, 460 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 wide, %2").arg(width).arg(QLatin1String(c.name)).toStdString());
            // Declared before the scope guard, so it is destroyed after it: the guard first makes
            // the unique_ptr let go, then the window deletes the panel as its child. Without the
            // release the unique_ptr would keep a dangling pointer and the next makePanel() would
            // delete it again. The guard also runs when the ASSERT below leaves the test early.
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(&makePanel());
            // The window owns the panel from here on.
            const auto released = qScopeGuard([this] { panel.release(); });
            window.setFixedSize(width, 480);
            window.show();
            if (c.restore) {
                panel->initialize(vl::view::LOG_RESTORE, true);
                run->sendPreSyncEnd();
            }
            run->startSync(vl::model::SSEP_FILES);
            run->setMaxItem(2000, vl::model::SSEP_FILES);
            if (!c.restore)
                run->sendPreSyncEnd();
            addItem();
            // The nonzero code makes this the failed item, so the completed runs have an error
            // line to show and the stopped one has a failure to count.
            addItem(123);
            run->endSync(QString::fromLatin1(c.status));

            const QLabel* line = child<QLabel>(*panel, c.label);
            ASSERT_TRUE(line->isVisibleTo(&window));
            // Tells whether the label has room for its full text. A wrapped label can be cut off
            // only in height, so the height its present width calls for is compared with the
            // height it has; an unwrapped one is judged by width.
            const auto whole = [line] {
                return line->wordWrap() ? line->heightForWidth(line->width()) <= line->height()
                                        : line->sizeHint().width() <= line->width();
            };
            // The label's rectangle in window coordinates, worked out afresh at each call because
            // the geometry still changes while the layout settles. Inside this loop the name hides
            // the fixture's shown().
            const auto shown = [line, &window] { return QRect(line->mapTo(&window, QPoint(0, 0)), line->size()); };
            // The layout settles level by level, from the event loop.
            EXPECT_TRUE(waitUntil([&] { return whole() && window.rect().contains(shown()); }))
                << line->width() << " x " << line->height() << " at " << shown().x() << ", " << shown().y() << ": "
                << line->text().toStdString();
        }
    }
}

// A run that never reached its end (its panel was closed on the way) leaves
// the log's error flag set; the next run starts without it.
TEST_F(SyncLogWidgetTest, FailedItemOfAnUnfinishedRunDoesNotColourTheNext)
{
    // The next run can begin in two ways, and both must drop the old flag: through a new panel on
    // the same model, or through a second start notice in the panel that is already there.
    for (const bool throughNewPanel : { true, false }) {
        SCOPED_TRACE(throughNewPanel ? "next panel" : "next start in the same panel");
        makePanel();
        run->startSync(vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        addItem(1);
        // Makes sure the flag really is set before the next run begins; otherwise the checks at
        // the end would pass without proving anything.
        ASSERT_TRUE(log->isError());
        if (throughNewPanel)
            makePanel();
        run->startSync(vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        addItem();
        run->endSync(QStringLiteral("COMPLETE"));
        EXPECT_EQ(shown("ErrorLabel"), QStringLiteral("<hidden>"));
        EXPECT_EQ(shown("backupFileProgressLabel"), text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"));
    }
}

TEST_F(SyncLogWidgetTest, TrayRequestComesOnceAfterFiveItemsOnlyWhenTheBrandingMinimises)
{
    // The two lists run in parallel and must have the same length, because one index reads both.
    // The expected figures are running totals, not requests per poll: batches of 3, 9 and 4 give
    // 0, 1, 1, since the fifth item falls in the second batch and the third adds no request.
    struct Case {
        const char* name;
        bool minimise;
        bool trayIcon;
        QList<int> batches; // items per engine poll
        QList<int> requestsAfterEach;
    };
    const Case cases[] = {
        { "one by one", true, true, { 1, 1, 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 1, 1, 1 } },
        { "a poll passing five", true, true, { 3, 9, 4 }, { 0, 1, 1 } },
        { "all in one poll", true, true, { 40 }, { 1 } },
        { "branding that does not minimise", false, true, { 1, 1, 1, 1, 1, 1, 30 }, { 0, 0, 0, 0, 0, 0, 0 } },
        // Nothing would bring the window back.
        { "no icon in the tray", true, false, { 1, 1, 1, 1, 1, 1, 30 }, { 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runBranding->minimise = c.minimise;
        // Optional, so that the icon exists only in the cases that want one. It is set up before
        // the panel and goes at the end of each pass, so the case without an icon does not inherit
        // the previous one.
        std::optional<vl::test::TrayIconShown> trayIcon;
        if (c.trayIcon)
            trayIcon.emplace();
        makePanel();
        QSignalSpy tray(panel.get(), &SyncLogWidget::signal_systemTray);
        run->startSync(vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        for (int i = 0; i < c.batches.size(); ++i) {
            // Items added between hold and release reach the panel together, like the result of a
            // single poll. The panel thus has to notice that the count went past five, not that it
            // equalled five: 40 items at once still give one request.
            run->holdItems();
            for (int n = 0; n < c.batches.at(i); ++n)
                addItem();
            run->releaseItems();
            EXPECT_EQ(tray.count(), c.requestsAfterEach.at(i)) << "after poll " << i;
        }
        // A later run in the same panel does not ask again.
        run->startSync(vl::model::SSEP_FILES);
        for (int n = 0; n < 6; ++n)
            addItem();
        // Six more items would pass the threshold again if the second start notice re-armed the
        // request, so a total of 1 here shows that it belongs to the panel and not to the run.
        EXPECT_EQ(tray.count(), c.minimise && c.trayIcon ? 1 : 0);
    }
}

TEST_F(SyncLogWidgetTest, AutomaticMainScreenAtEveryEndAndTheHostMayReleaseThePanel)
{
    runBranding->mainScreen = true;
    // The last status is one the panel does not know; the main application has to be asked for
    // after that end too.
    for (const char* status : { "COMPLETE", "INTERRUPTED", "whatever" }) {
        SCOPED_TRACE(status);
        makePanel();
        run->startSync(vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        addItem(1);
        // Becomes null when the panel is deleted, which shows afterwards that the handler ran and
        // that the panel really went.
        const QPointer<SyncLogWidget> watch(panel.get());
        QList<bool> closes;
        // The handler deletes the panel from inside the panel's own signal, while endSync() is
        // still on the call stack. The panel must therefore have finished its work, button strip
        // and log flag included, before it emits, and must not touch its members afterwards. The
        // reset comes last here for the same reason.
        QObject::connect(panel.get(), &SyncLogWidget::signal_syncLogclose, panel.get(), [&](bool open) {
            closes << open;
            EXPECT_EQ(child<QPushButton>(*panel, "openButton")->isVisible(), true);
            panel.reset(); // the host goes on to the main application
        });
        run->endSync(QString::fromLatin1(status));
        EXPECT_EQ(closes, QList<bool>({ true }));
        EXPECT_TRUE(watch.isNull());
        EXPECT_FALSE(log->isError());
    }
}

TEST_F(SyncLogWidgetTest, FullDriveWarnsAndStopsOncePerRun)
{
    // The two kinds stop by different routes: a backup asks the host through signal_stopAction, a
    // restore calls the engine's vlBackup_StopRestore itself. Each case expects one stop on its
    // own route and none on the other.
    struct Case {
        const char* name;
        bool restore;
        const char* message;
        int stopRequests;
        size_t engineStops;
    };
    const Case cases[] = {
        { "backup", false, "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_WITH_ERROR_DISK_FULL", 1, 0 },
        { "restore", true, "BCKP_BACKUP_PANEL_STATUS_ERROR_DISK_FULL", 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call counts come from this journal, so it is emptied to keep the stops of one case
        // out of the next.
        vlBackupControl_ClearJournal();
        makePanel();
        if (c.restore)
            panel->initialize(vl::view::LOG_RESTORE, true);
        QSignalSpy stops(panel.get(), &SyncLogWidget::signal_stopAction);
        // More full-drive items arrive while the warning is open, as the poller goes on.
        vl::test::MessageWatcher watcher([this](vl::view::MessageDialog&) {
            // These arrive while the addItem() that raised the warning is still waiting for its
            // answer. A second warning for the same run would show as another entry in the
            // watcher's texts.
            addItem(28);
            addItem(5);
        });
        run->startSync(vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        addItem(28);
        // The second pair comes in one poll after the warning was answered, when the run is still
        // not over. It must stay silent as well.
        run->holdItems();
        addItem(28);
        addItem(5);
        run->releaseItems();
        EXPECT_EQ(watcher.texts, QStringList({ text(c.message) }));
        EXPECT_EQ(stops.count(), c.stopRequests);
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StopRestore"), c.engineStops);
        // One item raised the warning, two came while it was open and two after it: 1 + 2 + 2 = 5.
        // Silenced items are still logged. The same figure holds for the second case, so rows of
        // the first do not carry over.
        EXPECT_EQ(log->rowCount(), 5);

        // The next run in the same panel warns again.
        run->startSync(vl::model::SSEP_FILES);
        addItem(28);
        // The watcher and the spy count across both runs, so one more warning makes two texts and
        // doubles the stop requests: 2 for the backup, still 0 for the restore.
        EXPECT_EQ(watcher.texts.size(), 2);
        EXPECT_EQ(stops.count(), 2 * c.stopRequests);
    }
}

TEST_F(SyncLogWidgetTest, HostMayReleaseThePanelWhileTheFullDriveWarningWaits)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<SyncLogWidget>&)> release;
    };
    // Hosts may drop a panel at once or through deleteLater(). The first destroys it right under
    // the waiting warning, the second only when the event loop gets to it.
    const Case cases[] = {
        { "deleted", [](std::unique_ptr<SyncLogWidget>& owned) { owned.reset(); } },
        { "deleted later", [](std::unique_ptr<SyncLogWidget>& owned) { owned.release()->deleteLater(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePanel();
        const QPointer<SyncLogWidget> watch(panel.get());
        vl::test::MessageWatcher watcher([&](vl::view::MessageDialog& message) {
            // The window around the panel is closed while the warning is up.
            const QPointer<vl::view::MessageDialog> shown(&message);
            c.release(panel);
            // The wait processes events, which deleteLater() needs to take effect. It ends as soon
            // as the pointer is null; the 120000 ms are only the upper limit.
            EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); }, 120000))
                << "waited for the panel to go while the warning is up";
            // The dialog may have gone together with the panel, so it is answered only if its
            // guarded pointer is still set.
            if (shown)
                shown->done(1);
        });
        run->startSync(vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        // The call returns only after the warning is over, and by then the panel that was handling
        // the item no longer exists. Code in the panel that follows the warning has to check for
        // that before it uses any member.
        addItem(28);
        EXPECT_EQ(watcher.texts.size(), 1);
        EXPECT_TRUE(waitUntil([&] { return watch.isNull(); }));
        // The run goes on without the panel: its next full-drive item reaches
        // the log, and a warning would have waited for its answer right there.
        const int rows = log->rowCount();
        addItem(28);
        EXPECT_EQ(log->rowCount(), rows + 1);
        // The model must also be able to announce the end with no panel listening, and this must
        // not bring up another warning.
        run->endSync(QStringLiteral("COMPLETE"));
        EXPECT_EQ(watcher.texts.size(), 1);
    }
}

TEST_F(SyncLogWidgetTest, PhasesFromPreparationToEnd)
{
    const vl::test::TrayIconShown trayIcon;
    makePanel();
    // False for a missing widget as well as for a hidden one. Where the difference counts, the
    // test asks findChild() directly: a null result means the widget is not in the panel at all.
    const auto visible = [this](const char* name) {
        auto* widget = panel->findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisible();
    };
    auto* items = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
    ASSERT_NE(items, nullptr);
    // Preparation: please wait, nothing else; the backup line has no text row.
    EXPECT_TRUE(visible("preSyncWidget"));
    EXPECT_FALSE(visible("progressWidget"));
    EXPECT_FALSE(items->isVisible());
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("progessTextWidget")), nullptr);
    EXPECT_TRUE(visible("inRunButtonWidget"));
    EXPECT_FALSE(visible("onFinishButtonWidget"));
    EXPECT_EQ(button("trayButton")->text(), text("QT_SYNC_IHM_SYSTEM_TRAY"));
    EXPECT_EQ(button("stopButton")->text(), text("QT_SYNC_IHM_DIALOG_STOP"));

    // The bars exist from the start notice but show with the run.
    run->startSync(vl::model::SSEP_FILES);
    EXPECT_TRUE(visible("preSyncWidget"));
    EXPECT_FALSE(visible("progressWidget"));
    // The maximum arrives while the bars are still out of sight and has to be kept: it is checked
    // as 3 only after the run shows.
    run->setMaxItem(3, vl::model::SSEP_FILES);
    run->sendPreSyncEnd();
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("preSyncWidget")), nullptr);
    EXPECT_TRUE(visible("progressWidget"));
    EXPECT_TRUE(items->isVisible());
    EXPECT_EQ(shown("backupFileProgressLabel"), text("QT_BACKUP_BCKP_BACKUP_IN_PROGRESS"));
    auto* bar = child<QProgressBar>(*child<QWidget>(*panel, "frameLayout"), "");
    ASSERT_NE(bar, nullptr);
    run->setNewProgession(2, vl::model::SSEP_FILES);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 2);

    // Stop, tray and close are requests to the host.
    QSignalSpy stop(panel.get(), &SyncLogWidget::signal_stopAction);
    QSignalSpy tray(panel.get(), &SyncLogWidget::signal_systemTray);
    QSignalSpy close(panel.get(), &SyncLogWidget::signal_syncLogclose);
    QTest::mouseClick(button("stopButton"), Qt::LeftButton);
    // No item has been delivered yet, so the automatic request after five items cannot be mixed up
    // with this click, and the count of 1 is the button's alone.
    QTest::mouseClick(button("trayButton"), Qt::LeftButton);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_EQ(tray.count(), 1);

    run->endSync(QStringLiteral("COMPLETE"));
    EXPECT_FALSE(visible("inRunButtonWidget"));
    EXPECT_TRUE(visible("onFinishButtonWidget"));
    QTest::mouseClick(button("closeSetupButton"), Qt::LeftButton);
    QTest::mouseClick(button("openButton"), Qt::LeftButton);
    // Must stop the test on failure, because the next lines read both entries. The argument is
    // false for a plain close and true when the host is to go on to the main application.
    ASSERT_EQ(close.count(), 2);
    EXPECT_FALSE(close.at(0).at(0).toBool());
    EXPECT_TRUE(close.at(1).at(0).toBool());
    // The open button waits for the next item.
    EXPECT_FALSE(button("openButton")->isEnabled());
    addItem();
    EXPECT_TRUE(button("openButton")->isEnabled());
}

// The second backup of the panel finds nothing new: "finished" with a full
// bar, not one at 0 % or busy.
TEST_F(SyncLogWidgetTest, SecondRunWithNothingToCopyEndsWithAFullBar)
{
    // One panel and one model serve all the cases, so the order of the table matters: the run with
    // nothing to copy starts with the full bar of the run before it.
    makePanel();
    struct Case {
        const char* name;
        int items;
        int done;
        const char* status;
        int percent;
    };
    // A completed run ends full whatever was copied: 1 of 4 still gives 100. Only an interruption
    // leaves the bar where it was, at 0 when nothing had been counted.
    const Case cases[] = {
        { "first run", 3, 3, "COMPLETE", 100 },
        { "second run, nothing to copy", 0, 0, "COMPLETE", 100 },
        { "a run that copied less than counted", 4, 1, "COMPLETE", 100 },
        { "interrupted with nothing counted", 0, 0, "INTERRUPTED", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run->startSync(vl::model::SSEP_FILES);
        run->setMaxItem(c.items, vl::model::SSEP_FILES);
        run->sendPreSyncEnd();
        if (c.done > 0)
            run->setNewProgession(c.done, vl::model::SSEP_FILES);
        run->endSync(QString::fromLatin1(c.status));
        auto* bar = child<QProgressBar>(*child<QWidget>(*panel, "frameLayout"), "");
        ASSERT_NE(bar, nullptr);
        // QProgressBar shows a busy animation when its minimum and maximum are both 0, which is
        // what passing on a count of 0 items would give.
        EXPECT_GT(bar->maximum(), 0) << "a busy bar";
        // Measured as a share of the bar's own range, so the test does not prescribe which range
        // the panel picks for an empty run: 3 in 0 to 3 and 1 in 0 to 1 both come out as 100.
        EXPECT_EQ(100 * (bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), c.percent);
    }
}

// A run that ends before it began (the engine refused it, or it was stopped
// while it was prepared) leaves no please-wait behind: the panel says that
// nothing was done and why, in the engine's words when it gave them.
TEST_F(SyncLogWidgetTest, RunEndedBeforeItBeganSaysNothingWasDoneAndWhy)
{
    const QString nothing = text("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP");
    const QString why = QStringLiteral("The drive holds the record of another profile named \"Home\" in "
                                       "/media/ann/KEY/VelmoraData: this profile's copies are not put beside it.");
    struct Case {
        const char* name;
        bool restore;
        QString problem; // the engine's word on the run
        const char* status;
        QString shown;
    };
    // The heading is shown once, with the reason on the line below it. If the engine's reason
    // already begins with the heading, as in the first case, that part is not repeated. Without a
    // reason the general interruption text takes its place, and a restore has a heading of its
    // own.
    const Case cases[] = {
        { "refused with the engine's reason", false, nothing + QLatin1Char(' ') + why, "INTERRUPTED",
            nothing + QLatin1Char('\n') + why },
        { "a reason that does not repeat the heading", false, why, "INTERRUPTED", nothing + QLatin1Char('\n') + why },
        { "interrupted without a reason", false, {}, "INTERRUPTED",
            nothing + QLatin1Char('\n') + text("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED") },
        { "a restore", true, {}, "INTERRUPTED",
            text("QT_BACKUP_BCKP_RESTORE_PANEL_NOTHING_RESTORED") + QLatin1Char('\n')
                + text("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so that a reason set in one does not turn up in the cases
        // that expect none.
        run = QSharedPointer<SyncStartModel>::create();
        makePanel();
        if (c.restore)
            panel->initialize(vl::view::LOG_RESTORE, true);
        run->startSync(vl::model::SSEP_FILES);
        // The reason has to be in the model before the end notice, when the panel puts its outcome
        // text together. No sendPreSyncEnd() is sent in between: to the panel this run is still
        // being prepared, although its start notice has come.
        run->setRunProblem(c.problem);
        run->endSync(QString::fromLatin1(c.status));
        EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("preSyncWidget")), nullptr);
        EXPECT_FALSE(child<QWidget>(*panel, "progressWidget")->isVisible());
        EXPECT_TRUE(child<QWidget>(*panel, "onFinishButtonWidget")->isVisible());
        EXPECT_EQ(shown("runOutcomeLabel"), c.shown);
    }

    // A run under way says nothing of the kind.
    run = QSharedPointer<SyncStartModel>::create();
    makePanel();
    run->startSync(vl::model::SSEP_FILES);
    run->setMaxItem(1, vl::model::SSEP_FILES);
    // This is the step that makes the difference. No item is handled here either, but once the
    // preparation has ended an interruption is shown with the bars and not as a run that did
    // nothing.
    run->sendPreSyncEnd();
    run->endSync(QStringLiteral("INTERRUPTED"));
    EXPECT_EQ(shown("runOutcomeLabel"), QStringLiteral("<hidden>"));
    EXPECT_TRUE(child<QWidget>(*panel, "progressWidget")->isVisible());
}

// A synchronisation that missed files ends with the count of files it took,
// not of those it tried, beside the line that says some could not be taken.
TEST_F(SyncLogWidgetTest, SyncEndCountsTheFilesTaken)
{
    useSyncLine();
    struct Case {
        const char* name;
        int failed;
        const char* counter;
    };
    // At the end the failed items are taken off those handled: 4 handled with 1 failed gives 3/4.
    // The total after the stroke stays as counted.
    const Case cases[] = { { "all taken", 0, "4/4" }, { "one failed", 1, "3/4" }, { "all failed", 4, "0/4" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run = QSharedPointer<SyncStartModel>::create();
        makePanel();
        run->startSync(vl::model::SSEP_FILES);
        run->setMaxItem(4, vl::model::SSEP_FILES);
        for (int i = 0; i < 4; ++i) {
            // The first items fail and the rest go through, so with one failure only the item at
            // index 0 has an error code.
            addItem(i < c.failed ? 456 : 0);
            // Each notice passes 1, yet the counter reads 4/4 after the fourth item, so it does
            // not simply repeat the value of the last notice.
            run->setNewProgession(1, vl::model::SSEP_FILES);
        }
        EXPECT_EQ(shown("filesNumberLabel"), QStringLiteral("4/4")) << "during the run: files handled";
        run->endSync(QString());
        EXPECT_EQ(shown("filesNumberLabel"), QLatin1String(c.counter));
        EXPECT_EQ(shown("ErrorLabel") != QStringLiteral("<hidden>"), c.failed > 0);
    }
}

// The engine never began the run (a start it refused): Stop ends the panel,
// which would otherwise wait for an end that never comes. A run under way
// ends with the engine's own end.
TEST_F(SyncLogWidgetTest, StopBeforeTheEngineBeganEndsThePanel)
{
    // In the first pass not even the start notice has come, so the panel must end itself on Stop.
    // In the second it only passes the request on and keeps its in-run buttons until the model
    // reports the end. The host is asked to stop in both.
    for (const bool begun : { false, true }) {
        SCOPED_TRACE(begun ? "begun" : "not begun");
        run = QSharedPointer<SyncStartModel>::create();
        makePanel();
        if (begun)
            run->startSync(vl::model::SSEP_FILES);
        QSignalSpy stop(panel.get(), &SyncLogWidget::signal_stopAction);
        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        EXPECT_EQ(stop.count(), 1);
        EXPECT_EQ(child<QWidget>(*panel, "onFinishButtonWidget")->isVisible(), !begun);
        if (!begun)
            EXPECT_EQ(button("openButton")->text(), text("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED"));
        panel.reset();
    }
}

TEST_F(SyncLogWidgetTest, BarsByPartAndTheSyncLineCounter)
{
    useSyncLine();
    // The parts are added up as bits: 4 stands for files, 5 adds mail with 1, 6 adds favourites
    // with 2, and 7 is all three.
    struct Case {
        const char* name;
        int parts;
        QStringList captions; // left to right
    };
    const Case cases[] = {
        { "all three", 7, { "QT_ITEM_MAIL", "QT_ITEM_BOOKMARK", "QT_ITEM_FILE" } },
        { "favourites and files", 6, { "QT_ITEM_BOOKMARK", "QT_ITEM_FILE" } },
        { "mail and files", 5, { "QT_ITEM_MAIL", "QT_ITEM_FILE" } },
        { "files", 4, { "QT_ITEM_FILE" } },
        { "nothing", 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePanel();
        run->startSync(c.parts);
        auto* frame = child<QWidget>(*panel, "frameLayout");
        auto* grid = qobject_cast<QGridLayout*>(frame->layout());
        // With no parts the frame gets no grid at all, so the loop goes on to the next case before
        // anything reads from it.
        ASSERT_EQ(grid != nullptr, c.parts != 0);
        EXPECT_TRUE(child<QWidget>(*panel, "progessTextWidget")->isVisibleTo(panel.get()));
        if (!grid)
            continue;
        // Columns close up when a part is left out: for 5 the files bar stands in column 1, not in
        // column 2 as it does for 7. Row 0 holds the captions and row 1 the bars.
        ASSERT_EQ(grid->columnCount(), c.captions.size());
        for (int column = 0; column < c.captions.size(); ++column) {
            auto* caption = qobject_cast<QLabel*>(grid->itemAtPosition(0, column)->widget());
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->text(), text(c.captions.at(column).toLatin1().constData()));
            EXPECT_NE(qobject_cast<QProgressBar*>(grid->itemAtPosition(1, column)->widget()), nullptr);
        }
    }

    // The counter pairs the latest value with the latest maximum, whatever their parts.
    makePanel();
    // 5 is mail plus files, so mail is in column 0 and files in column 1. Favourites has no bar,
    // which the last check of this test depends on.
    run->startSync(5);
    auto* counter = child<QLabel>(*panel, "filesNumberLabel");
    EXPECT_TRUE(counter->text().isEmpty());
    const auto* grid = qobject_cast<QGridLayout*>(child<QWidget>(*panel, "frameLayout")->layout());
    auto* files = qobject_cast<QProgressBar*>(grid->itemAtPosition(1, 1)->widget());
    auto* mail = qobject_cast<QProgressBar*>(grid->itemAtPosition(1, 0)->widget());
    run->setMaxItem(40, vl::model::SSEP_FILES);
    EXPECT_EQ(counter->text(), "0/40");
    run->setNewProgession(12, vl::model::SSEP_FILES);
    EXPECT_EQ(counter->text(), "12/40");
    // A new maximum of any part sets the counter back to 0 and replaces its total, while the files
    // bar keeps its own 40. The files progress of 3 that follows thus reads 3/10 in the counter
    // and stands at 3 of 40 in the bar.
    run->setMaxItem(10, vl::model::SSEP_MAILER);
    EXPECT_EQ(counter->text(), "0/10");
    run->setNewProgession(3, vl::model::SSEP_FILES);
    EXPECT_EQ(counter->text(), "3/10");
    EXPECT_EQ(files->maximum(), 40);
    EXPECT_EQ(files->value(), 3);
    EXPECT_EQ(mail->maximum(), 10);
    // A part without a bar changes no bar.
    run->setMaxItem(99, vl::model::SSEP_FAVORITES);
    EXPECT_EQ(counter->text(), "0/99");
    EXPECT_EQ(files->maximum(), 40);
}

TEST_F(SyncLogWidgetTest, LanguageChangeAndTheMainWindowsButtons)
{
    makePanel();
    panel->transformButton();
    EXPECT_FALSE(button("openButton")->isVisibleTo(panel.get()));
    EXPECT_EQ(button("closeSetupButton")->text(), text("QT_SYNC_IHM_DIALOG_OK"));
    // Belongs to the strip shown before the run, so the pointer may be used only until the run
    // shows further down.
    auto* wait = child<QLabel>(*panel, "waitLabel");
    setText("QT_SYNC_IHM_PLEASE_WAIT_GENERAL", QStringLiteral("Bitte warten"));
    setText("QT_SYNC_IHM_DIALOG_CLOSE", QStringLiteral("Schliessen"));
    // Changed texts reach the panel only through this slot. It also gives the close button its
    // usual "close" text again in place of the OK set by transformButton().
    panel->slot_localize();
    EXPECT_EQ(button("closeSetupButton")->text(), "Schliessen");
    EXPECT_EQ(wait->text(), "Bitte warten");

    // Restore kind survives its start notice; the pre-run strip is gone once the run shows.
    panel->initialize(vl::view::LOG_RESTORE, true);
    run->sendPreSyncEnd();
    run->startSync(vl::model::SSEP_FILES);
    EXPECT_EQ(shown("backupFileProgressLabel"), text("QT_BACKUP_BCKP_RESTORE_PANEL_STATUS_RESTORING"));
    // The wait label no longer exists at this point, so the slot has to manage without it and must
    // not bring it back.
    panel->slot_localize();
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("waitLabel")), nullptr);

    // On the sync line a language change after the end brings the progress caption back.
    useSyncLine();
    makePanel();
    run->startSync(vl::model::SSEP_FILES);
    run->endSync(QString());
    EXPECT_EQ(shown("progressLabel"), text("QT_SYNC_SYNC_OVER"));
    panel->slot_localize();
    EXPECT_EQ(shown("progressLabel"), text("QT_BACKUP_BCKP_BACKUP_PANEL_PROGRESS"));
    EXPECT_EQ(button("openButton")->text(), text("QT_SYNC_MENU_FILE_OPEN"));
}

TEST_F(SyncLogWidgetTest, EngineTextsAreShownAsPlainText)
{
    // The translation carries a link and bold tags, which a QLabel left on its default automatic
    // format would take for rich text and render.
    setText("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_COMPLETE_WITH_ERROR",
        QStringLiteral("<a href=\"file:///etc/passwd\">Finished</a> <b>with errors</b>"));
    makePanel();
    run->startSync(vl::model::SSEP_FILES);
    run->sendPreSyncEnd();
    addItem(1);
    run->endSync(QStringLiteral("COMPLETE"));
    for (const char* name : { "ErrorLabel", "backupFileProgressLabel" }) {
        SCOPED_TRACE(name);
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        // The format is checked on the label itself and not through its text, because text()
        // returns the same string with the tags whether or not they are rendered.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
    }
}

} // namespace
