// A real backup of the stand-in engine, driven through the engine bridge as
// the main window drives it, shown in the run progress panel and its item
// table: one row per file with the picture of its result, the full drive
// reported once, the tray reached once.

#include "LogsFixture.h"
#include "TrayIconShown.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "model/EventLoggerModel.h"
#include "model/RestoreModel.h"
#include "model/SyncStartModel.h"
#include "view/backup/EventLogger.h"
#include "view/backup/EventLoggerTableView.h"
#include "view/backup/SyncLogView.h"
#include "view/backup/SyncLogWidget.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

using vl::view::SyncLogWidget;

// Holds the engine's thread the `nth` time it reaches the copy point
// `point`, until let go (at the latest when the gate goes).
class CopyPointGate
{
public:
    CopyPointGate(const char* point, int nth)
        : m_point(point)
        , m_nth(nth)
    {
        vlBackupControl_SetCopyPointHook(&CopyPointGate::reach, this);
    }
    ~CopyPointGate()
    {
        letGo();
        vlBackupControl_WaitForWork(60000);
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    }
    Q_DISABLE_COPY(CopyPointGate)

    [[nodiscard]] bool reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void letGo()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    static void reach(const char* point, void* user)
    {
        auto& gate = *static_cast<CopyPointGate*>(user);
        if (std::strcmp(point, gate.m_point) != 0)
            return;
        std::unique_lock lock(gate.m_mutex);
        if (++gate.m_times != gate.m_nth)
            return;
        gate.m_reached = true;
        gate.m_changed.notify_all();
        gate.m_changed.wait(lock, [&gate] { return gate.m_open; });
    }

    const char* m_point;
    int m_nth;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_times = 0;
    bool m_reached = false;
    bool m_open = false;
};

class SyncLogRunTest : public vl::test::LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        home = folder.filePath(QStringLiteral("home"));
        drive = folder.filePath(QStringLiteral("drive"));
        QDir().mkpath(home);
        QDir().mkpath(drive);
        vlBackupControl_SetTreeFolders(wide(home).c_str(), wide(drive).c_str());
        vl::core::ActionControllerLazyFactory::release();
        controller = vl::core::BackupActionController::getInstance();
        ASSERT_TRUE(controller);
        run = vl::model::ModelLazyFactory::getSyncStartModel();
    }
    void TearDown() override
    {
        panel.reset();
        controller.reset();
        vl::core::ActionControllerLazyFactory::release();
        LogsTest::TearDown();
    }

    void writeFiles(int count, int size)
    {
        for (int i = 0; i < count; ++i) {
            QFile file(home + QStringLiteral("/doc-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'a' + char(i % 26)));
        }
    }

    void openProfile()
    {
        ASSERT_STREQ(vlBackup_CreateProfile(L"Run", L"", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Run", L"");
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Run\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" doLiveSync=\"false\" doSyncInStart=\"false\" "
                                           "nbRevisionToKeep=\"0\"/><syncRules><syncRule type=\"FILE\" "
                                           "location=\"LOCAL\"><targets><target>%1</target></targets><filters/>"
                                           "</syncRule></syncRules></options></profile>")
                                .arg(home.toHtmlEscaped());
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
        vlBackup_GetEvents(250);
    }

    // Starts the backup as the main window does (run asked for, then the
    // panel made) and polls the engine until the run has ended.
    bool backUp()
    {
        controller->startSync(run);
        panel = std::make_unique<SyncLogWidget>(run, nullptr);
        panel->transformButton();
        panel->resize(746, 480);
        panel->show();
        QObject::connect(panel.get(), &SyncLogWidget::signal_systemTray, panel.get(), [this] { ++trayRequests; });
        QObject::connect(panel.get(), &SyncLogWidget::signal_stopAction, panel.get(), [this] { ++stopRequests; });
        bool ended = false;
        QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, panel.get(), [&ended] { ended = true; });
        return waitUntil(
            [&] {
                controller->slot_pollerTimer();
                return ended;
            },
            120000);
    }

    // Starts a restore as the main window does (the engine asked, then a
    // restore panel made), does `shown` with the panel, and polls the engine
    // until the restore has ended.
    bool restore(QSharedPointer<vl::model::RestoreModel> request = QSharedPointer<vl::model::RestoreModel>::create(),
        const std::function<void()>& shown = {})
    {
        if (!controller->restoreFromIdList(run, request))
            return false;
        panel = std::make_unique<SyncLogWidget>(run, nullptr);
        panel->initialize(vl::view::LOG_RESTORE, true);
        panel->transformButton();
        panel->resize(746, 480);
        panel->show();
        if (shown)
            shown();
        bool ended = false;
        QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, panel.get(), [&ended] { ended = true; });
        return waitUntil(
            [&] {
                controller->slot_pollerTimer();
                return ended;
            },
            120000);
    }

    static QImage picture(const char* path) { return QPixmap(QLatin1String(path)).scaled(20, 20).toImage(); }

    // The table's rows as "name|picture" with ok or error.
    QStringList rows() const
    {
        auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
        QStringList out;
        if (!view)
            return out;
        const QImage ok = picture(":/res/images/backup-valid.png");
        const QImage error = picture(":/res/images/error.png");
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QImage shown = view->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
            const QString name = view->model()->index(row, 2).data().toString().section(QLatin1Char('/'), -1);
            out << name + (shown == ok ? QStringLiteral("|ok") : shown == error ? QStringLiteral("|error") : "|?");
        }
        return out;
    }
    // A cell of the item table.
    QString cell(int row, int column) const
    {
        auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
        return view ? view->model()->index(row, column).data().toString() : QString();
    }
    QString shown(const char* name) const
    {
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        // Read as a person reads it: without the marks where a long path may break.
        return label && label->isVisibleTo(panel.get()) ? QString(label->text()).remove(QChar(0x200B)) : QStringLiteral("<hidden>");
    }

    QTemporaryDir folder;
    QString home;
    QString drive;
    QSharedPointer<vl::core::BackupActionController> controller;
    QSharedPointer<vl::model::SyncStartModel> run;
    std::unique_ptr<SyncLogWidget> panel;
    int trayRequests = 0;
    int stopRequests = 0;
};

TEST_F(SyncLogRunTest, BackupShowsEveryFileAndGoesToTheTrayOnce)
{
    runBranding->minimise = true;
    const vl::test::TrayIconShown trayIcon;
    writeFiles(12, 300);
    openProfile();
    vl::test::MessageWatcher watcher;
    ASSERT_TRUE(backUp()) << "waited for the backup run's end";

    QStringList expected;
    for (int i = 11; i >= 0; --i)
        expected << QStringLiteral("doc-%1.txt|ok").arg(i, 2, 10, QLatin1Char('0'));
    QStringList got = rows();
    std::sort(got.begin(), got.end(), std::greater<QString>());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(trayRequests, 1);
    EXPECT_TRUE(watcher.texts.isEmpty());
    EXPECT_EQ(shown("ErrorLabel"), QStringLiteral("<hidden>"));
    EXPECT_EQ(shown("backupFileProgressLabel"), text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"));
    EXPECT_EQ(QDir(drive + QStringLiteral("/profiles/Run")).exists(), true);
}

// A backup the engine refuses (here a home that lies in the drive folder,
// which a backup keeps out) tells why and ends before it began: the panel
// leaves its please-wait for the engine's reason, and the event log's end
// row says the backup stopped, not that it finished.
TEST_F(SyncLogRunTest, RefusedBackupSaysNothingWasBackedUpAndWhy)
{
    home = drive + QStringLiteral("/home");
    QDir().mkpath(home);
    vlBackupControl_SetTreeFolders(wide(home).c_str(), wide(drive).c_str());
    writeFiles(2, 300);
    openProfile();
    const auto events = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    events->clear();
    ASSERT_TRUE(backUp()) << "waited for the backup run's end";

    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("preSyncWidget")), nullptr);
    const QString outcome = shown("runOutcomeLabel");
    EXPECT_TRUE(outcome.startsWith(text("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP") + QLatin1Char('\n')))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(home)) << "the engine's reason: " << outcome.toStdString();
    EXPECT_EQ(outcome.count(text("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP")), 1) << outcome.toStdString();
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("onFinishButtonWidget"))->isVisible());
    EXPECT_TRUE(panel->findChild<QPushButton*>(QStringLiteral("closeSetupButton"))->isVisible());
    EXPECT_TRUE(rows().isEmpty());

    ASSERT_GE(events->rowCount(), 2);
    // Newest first: the end, then the engine's reason.
    EXPECT_EQ(events->getAt(0)->message(), text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED"));
    EXPECT_NE(events->getAt(0)->message(), text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"));
    EXPECT_TRUE(events->getAt(1)->data().startsWith(QStringLiteral("Nothing was backed up.")))
        << events->getAt(1)->data().toStdString();
    events->clear();
}

// A long first backup is seen to move while its copies are made durable:
// each copy written is said as being backed up, so the bar and the list move
// before the engine has put a batch on the drive; no row says backed up, nor
// shows the tick, before the engine says so; at the end each file has one row.
TEST_F(SyncLogRunTest, LongBackupMovesBeforeItsFirstBatchIsOnTheDrive)
{
    constexpr int kFiles = 300;
    writeFiles(kFiles, 10);
    openProfile();
    vlBackupControl_SetCopyBatch(100);
    // The engine stops at its first batch, written but not yet durable, until let go.
    const auto cleanUp = qScopeGuard([] { vlBackupControl_SetCopyBatch(0); });
    CopyPointGate gate("batch-written", 1);
    const auto reached = [&gate] { return gate.reached(); };
    const auto letGo = [&gate] { gate.letGo(); };

    controller->startSync(run);
    panel = std::make_unique<SyncLogWidget>(run, nullptr);
    panel->resize(746, 480);
    panel->show();
    bool ended = false;
    QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, panel.get(), [&ended] { ended = true; });
    auto* bar = panel->findChild<QProgressBar*>();
    const auto said = [&](const char* key) {
        const QString wanted = text(key);
        auto* view = panel->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
        int count = 0;
        for (int row = 0; view && row < view->model()->rowCount(); ++row)
            count += cell(row, 0) == wanted ? 1 : 0;
        return count;
    };

    // Held at the first batch: what was written before the hold has been said.
    ASSERT_TRUE(waitUntil(
        [&] {
            controller->slot_pollerTimer();
            bar = panel->findChild<QProgressBar*>();
            return reached() && vlBackupControl_PendingEvents() == 0 && !controller->hasEventsToHandle() && bar
                && bar->value() > 0;
        },
        60000))
        << "the bar stood at " << (bar ? bar->value() : -1) << " while the engine held its first batch";
    EXPECT_EQ(bar->maximum(), kFiles);
    EXPECT_FALSE(ended);
    const QStringList underWay = rows();
    ASSERT_FALSE(underWay.isEmpty()) << "the list moves too";
    EXPECT_EQ(said("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKINGUP"), int(underWay.size()));
    EXPECT_EQ(said("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP"), 0);
    EXPECT_EQ(underWay.filter(QStringLiteral("|ok")).size(), 0) << underWay.join(' ').toStdString();
    EXPECT_EQ(bar->value(), int(underWay.size()));

    letGo();
    ASSERT_TRUE(waitUntil(
        [&] {
            controller->slot_pollerTimer();
            return ended;
        },
        60000));
    const QStringList done = rows();
    EXPECT_EQ(done.size(), kFiles);
    EXPECT_EQ(done.filter(QStringLiteral("|ok")).size(), kFiles);
    EXPECT_EQ(said("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP"), kFiles);
    EXPECT_EQ(bar->value(), kFiles);
}

// A Stop that finds files on their way to the drive: when the run's end is
// shown no row still reads as being backed up; each file the stop caught
// says it was not backed up because the run was stopped, and the figures
// above count it among those left.
TEST_F(SyncLogRunTest, StoppedRunEndsEveryRowItLeftUnderWay)
{
    constexpr int kFiles = 30;
    writeFiles(kFiles, 4000);
    openProfile();
    // Batches of three; the engine waits before its eighth copy until the
    // person's Stop is on its way: that copy starts after the stop, and is cut short.
    vlBackupControl_SetCopyBatch(3);
    const auto cleanUp = qScopeGuard([] { vlBackupControl_SetCopyBatch(0); });
    CopyPointGate gate("copy-asked", 8);
    controller->startSync(run);
    panel = std::make_unique<SyncLogWidget>(run, nullptr);
    panel->transformButton();
    panel->resize(746, 480);
    panel->show();
    // As the main window passes the panel's Stop on.
    QObject::connect(panel.get(), &SyncLogWidget::signal_stopAction, controller.data(),
        &vl::core::BackupActionController::stopSync);
    bool ended = false;
    QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, panel.get(), [&ended] { ended = true; });
    ASSERT_TRUE(waitUntil(
        [&] {
            controller->slot_pollerTimer();
            return gate.reached();
        },
        60000));
    QTest::mouseClick(child<QPushButton>(*panel, "stopButton"), Qt::LeftButton);
    gate.letGo();
    ASSERT_TRUE(waitUntil(
        [&] {
            controller->slot_pollerTimer();
            return ended;
        },
        60000));

    const QString backingUp = text("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKINGUP");
    const QString notCopied = text("QT_BACKUP_BCKP_BACKUP_ITEM_NOT_COPIED");
    const QString stopped = text("QT_BACKUP_BCKP_BACKUP_CAUSE_RUN_STOPPED") + QStringLiteral(": ");
    int caught = 0;
    const QStringList shownRows = rows();
    for (int row = 0; row < int(shownRows.size()); ++row) {
        EXPECT_NE(cell(row, 0), backingUp) << shownRows.join(' ').toStdString();
        if (cell(row, 0) == text("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP"))
            continue;
        ++caught;
        EXPECT_EQ(cell(row, 0), notCopied) << row;
        EXPECT_TRUE(cell(row, 2).startsWith(stopped)) << cell(row, 2).toStdString();
        EXPECT_TRUE(shownRows[row].endsWith(QStringLiteral("|error"))) << shownRows[row].toStdString();
    }
    EXPECT_GT(caught, 0) << "the stop caught no file on its way: " << shownRows.join(' ').toStdString();
    const vl::model::SyncStartModel::Tally tally = run->tally();
    EXPECT_EQ(tally.done, int(shownRows.size()) - caught);
    ASSERT_GT(tally.done, 0) << shownRows.join(' ').toStdString();
    EXPECT_EQ(shown("backupFileProgressLabel"),
        text("QT_BACKUP_BCKP_BACKUP_PANEL_STOPPED_FIGURES").arg(tally.done).arg(kFiles - tally.done));
}

// The drive goes while a batch of copies waits to be made durable: the run
// ends there. Its bar shows the part it took, as its figures say, not the
// files it dealt with; the files lost with the drive say they failed, and
// none still reads as being backed up.
TEST_F(SyncLogRunTest, RunTheDriveEndedShowsOnItsBarThePartItTook)
{
    constexpr int kFiles = 60;
    writeFiles(kFiles, 100);
    openProfile();
    vlBackupControl_SetCopyBatch(10);
    // The drive is moved away at the second batch, written and not yet durable.
    struct Pull {
        QString drive;
        QString away;
        int batches = 0;
    } pull{ drive, folder.filePath(QStringLiteral("drive-away")) };
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void* user) {
            auto& held = *static_cast<Pull*>(user);
            if (std::strcmp(point, "batch-written") == 0 && ++held.batches == 2)
                QDir().rename(held.drive, held.away);
        },
        &pull);
    const auto cleanUp = qScopeGuard([] {
        vlBackupControl_WaitForWork(60000);
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        vlBackupControl_SetCopyBatch(0);
    });
    ASSERT_TRUE(backUp()) << "waited for the backup run's end";
    ASSERT_TRUE(QFileInfo::exists(pull.away)) << "the drive was never pulled";

    const vl::model::SyncStartModel::Tally tally = run->tally();
    ASSERT_GT(tally.done, 0);
    ASSERT_LT(tally.done, kFiles);
    const QString caption = shown("backupFileProgressLabel");
    EXPECT_EQ(caption, text("QT_BACKUP_BCKP_BACKUP_PANEL_STOPPED_FIGURES").arg(tally.done).arg(kFiles - tally.done));
    auto* bar = panel->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->maximum(), kFiles);
    EXPECT_EQ(bar->value(), tally.done) << caption.toStdString();

    const QString backingUp = text("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKINGUP");
    const QStringList shownRows = rows();
    for (int row = 0; row < int(shownRows.size()); ++row) {
        EXPECT_NE(cell(row, 0), backingUp) << shownRows.join(' ').toStdString();
        if (cell(row, 0) != text("QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP")) {
            EXPECT_TRUE(shownRows[row].endsWith(QStringLiteral("|error"))) << shownRows[row].toStdString();
        }
    }
}

TEST_F(SyncLogRunTest, FullDriveShowsFailedFilesAndWarnsOnce)
{
    writeFiles(10, 1000);
    openProfile();
    // Room for three files.
    vlBackupControl_SetDriveFreeSpace(3500);
    vl::test::MessageWatcher watcher;
    ASSERT_TRUE(backUp()) << "waited for the backup run's end";

    const QStringList all = rows();
    EXPECT_EQ(all.size(), 10);
    EXPECT_EQ(all.filter(QStringLiteral("|ok")).size(), 3);
    EXPECT_EQ(all.filter(QStringLiteral("|error")).size(), 7);
    EXPECT_EQ(watcher.texts, QStringList({ text("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_WITH_ERROR_DISK_FULL") }));
    EXPECT_EQ(stopRequests, 1);
    EXPECT_EQ(shown("ErrorLabel"), text("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_COMPLETE_WITH_ERROR"));
    EXPECT_FALSE(log->isError());
}

// Four files restored, the first of which could not be written: only a
// destination out of room (or an engine that names no cause, which means
// that) warns of a full disk and stops the restore; any other cause is that
// file's failure alone.
TEST_F(SyncLogRunTest, RestoreWarnsOfAFullDiskOnlyWhenItRanOutOfRoom)
{
    struct Case {
        const char* name;
        const char* cause; // the failed copy's cause element
        bool diskFull;
        const char* reason; // the key of what the row says
    };
    const Case cases[] = {
        { "a damaged copy", "<cause>DAMAGED</cause>", false, "QT_BACKUP_BCKP_RESTORE_CAUSE_DAMAGED" },
        { "an encrypted copy the profile has no password for", "<cause>ENCRYPTED</cause>", false,
            "QT_BACKUP_BCKP_RESTORE_CAUSE_ENCRYPTED" },
        { "a folder in the file's place", "<cause>NOT_A_FILE</cause>", false,
            "QT_BACKUP_BCKP_RESTORE_CAUSE_NOT_A_FILE" },
        { "a file that could not be written", "<cause>WRITE_FAILED</cause>", false,
            "QT_BACKUP_BCKP_RESTORE_CAUSE_WRITE_FAILED" },
        { "no room left", "<cause>DISK_FULL</cause>", true, "QT_BACKUP_BCKP_RESTORE_CAUSE_DISK_FULL" },
        { "an engine that names no cause", "", true, "QT_BACKUP_BCKP_RESTORE_CAUSE_DISK_FULL" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        vlBackupControl_ClearJournal();
        vlBackupControl_QueueAnswer("vlBackup_StartRestoreFromIdList", L"<result><status>SUCCESS</status></result>");
        QString events = QStringLiteral("<event type=\"copy_begin\"/><event type=\"copy_info\"><count>4</count></event>"
                                        "<event type=\"fs_event\"><uri>%1/a.txt</uri><status>NOT_COPIED</status>%2</event>")
                             .arg(home, QLatin1String(c.cause));
        for (const char* name : { "b.txt", "c.txt", "d.txt" })
            events += QStringLiteral("<event type=\"fs_event\"><uri>%1/%2</uri><status>COPIED</status></event>")
                          .arg(home, QLatin1String(name));
        events += QStringLiteral("<event type=\"copy_end\"><status>COMPLETE</status></event>");
        vlBackupControl_QueueEvent(wide(events).c_str());
        vl::test::MessageWatcher watcher;
        ASSERT_TRUE(restore()) << "waited for the restore's end";

        EXPECT_EQ(rows(), QStringList({ "d.txt|ok", "c.txt|ok", "b.txt|ok", "a.txt|error" }));
        // The failed file reads as not restored, with its reason; the others as copied.
        EXPECT_EQ(cell(3, 0), text("QT_BACKUP_BCKP_RESTORE_ITEM_NOT_RESTORED"));
        EXPECT_EQ(cell(3, 2), text(c.reason) + QStringLiteral(": ") + home + QStringLiteral("/a.txt"));
        EXPECT_EQ(cell(0, 0), text("QT_SYNC_DIALOG_LOG_COPY"));
        EXPECT_EQ(watcher.texts,
            c.diskFull ? QStringList{ text("BCKP_BACKUP_PANEL_STATUS_ERROR_DISK_FULL") } : QStringList());
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StopRestore"), c.diskFull ? 1u : 0u);
        EXPECT_EQ(shown("ErrorLabel"), text("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE_WITH_ERROR"));
        panel.reset();
    }
}

// A restore that brings nothing back (a folder stands in the place of every
// file): each row reads as not restored, with its reason, never "Copied", and
// the end does not speak of "some" files; with one file back, it does.
TEST_F(SyncLogRunTest, FailedRestoreRowsSayWhyAndTheEndCountsWhatCameBack)
{
    writeFiles(3, 300);
    openProfile();
    ASSERT_TRUE(backUp()) << "waited for the backup run's end";
    struct Case {
        const char* name;
        int blocked; // files with a folder in their place
        const char* end;
    };
    const Case cases[] = {
        { "none came back", 3, "QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_NOTHING_RESTORED" },
        { "one came back", 2, "QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE_WITH_ERROR" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            const QString file = home + QStringLiteral("/doc-%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            QDir(file).removeRecursively();
            QFile::remove(file);
            if (i < c.blocked)
                ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/in-the-way")));
        }
        auto request = QSharedPointer<vl::model::RestoreModel>::create();
        request->setTargets(QStringLiteral("<targets><target>device:%1</target></targets>").arg(home.toHtmlEscaped()));
        vl::test::MessageWatcher watcher;
        ASSERT_TRUE(restore(request)) << "waited for the restore's end";

        const QStringList all = rows();
        ASSERT_EQ(all.size(), 3) << all.join(' ').toStdString();
        EXPECT_EQ(all.filter(QStringLiteral("|error")).size(), c.blocked);
        int notRestored = 0;
        for (int row = 0; row < all.size(); ++row) {
            if (!all[row].endsWith(QStringLiteral("|error")))
                continue;
            ++notRestored;
            EXPECT_NE(cell(row, 0), text("QT_SYNC_DIALOG_LOG_COPY"));
            EXPECT_EQ(cell(row, 0), text("QT_BACKUP_BCKP_RESTORE_ITEM_NOT_RESTORED"));
            EXPECT_TRUE(
                cell(row, 2).startsWith(text("QT_BACKUP_BCKP_RESTORE_CAUSE_WRITE_FAILED") + QStringLiteral(": ")))
                << cell(row, 2).toStdString();
        }
        EXPECT_EQ(notRestored, c.blocked);
        EXPECT_EQ(shown("ErrorLabel"), text(c.end));
        panel.reset();
    }
}

// The event log's end row of a restore says how the restore ended, as the
// person reads it in the event log panel: finished, stopped by the person, or
// ended by the engine without finishing.
TEST_F(SyncLogRunTest, EventLogEndRowSaysHowTheRestoreEnded)
{
    writeFiles(3, 300);
    openProfile();
    ASSERT_TRUE(backUp()) << "waited for the backup run's end";
    const auto events = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    vl::view::EventLogger eventLog(events, nullptr);
    eventLog.resize(931, 235);
    eventLog.show();
    const auto* table = child<vl::view::EventLoggerTableView>(eventLog, "eventLoggerTableView");
    ASSERT_NE(table, nullptr);

    enum How { Whole, StoppedByThePerson, EndedByTheEngine };
    struct Case {
        const char* name;
        How how;
        const char* level; // the key of the row's level
        const char* message;
    };
    const Case cases[] = {
        { "finished", Whole, "QT_BACKUP_BCKP_EVENTLOGGER_INFO_LEVEL", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END" },
        { "stopped", StoppedByThePerson, "QT_BACKUP_BCKP_EVENTLOGGER_WARNING_LEVEL",
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED" },
        { "ended without finishing", EndedByTheEngine, "QT_BACKUP_BCKP_EVENTLOGGER_LEVEL",
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_FAILED" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events->clear();
        auto request = QSharedPointer<vl::model::RestoreModel>::create();
        request->setTargets(QStringLiteral("<targets><target>device:%1</target></targets>").arg(home.toHtmlEscaped()));
        std::function<void()> shown;
        if (c.how == StoppedByThePerson) {
            // The engine holds after the first file until it is stopped: the
            // person's Stop reaches it as the main window passes it on.
            vlBackupControl_HoldAfterItems(1);
            shown = [this] {
                QObject::connect(panel.get(), &SyncLogWidget::signal_stopAction, controller.data(),
                    &vl::core::BackupActionController::stopRestore);
                QTest::mouseClick(child<QPushButton>(*panel, "stopButton"), Qt::LeftButton);
            };
        } else if (c.how == EndedByTheEngine) {
            vlBackupControl_QueueAnswer(
                "vlBackup_StartRestoreFromIdList", L"<result><status>SUCCESS</status></result>");
            vlBackupControl_QueueEvent(L"<event type=\"copy_begin\"/><event type=\"copy_end\">"
                                       L"<status>ABORTED</status></event>");
        }
        ASSERT_TRUE(restore(request, shown)) << "waited for the restore's end";
        vlBackupControl_HoldAfterItems(0);

        ASSERT_GE(table->model()->rowCount(), 2);
        // Newest first: the end row on top.
        EXPECT_EQ(table->model()->index(0, 1).data().toString(), text(c.message));
        EXPECT_EQ(table->model()->index(0, 0).data().toString(), text(c.level));
        if (c.how != Whole)
            EXPECT_NE(
                table->model()->index(0, 1).data().toString(), text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END"));
        panel.reset();
    }
    events->clear();
}

} // namespace
