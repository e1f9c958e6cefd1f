// Scenes of the backup main window: each tab, for a profile of this computer
// whose copies lie on a drive folder of the stand-in engine.

#include "Scene.h"

#include "controller/IWindowFactory.h"
#include "controller/OnlineBackupController.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/EventLoggerItemModel.h"
#include "model/EventLoggerModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"
#include "view/backup/MainWindowBackup.h"
#include "view/shell/AppWindowFactory.h"
#include "vlBackupControl.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <list>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

// The user's folders and the drive that holds their copies, made once.
struct Places {
    QTemporaryDir home;
    QTemporaryDir drive;
};

const Places& places()
{
    static Places made;
    static bool filled = false;
    if (!filled) {
        const char* files[] = { "Documents/Invoices/2024-03.pdf", "Documents/Invoices/2024-04.pdf",
            "Documents/Letters/landlord.odt", "Documents/report.txt", "Pictures/Holidays/lisbon-01.jpg",
            "Pictures/Holidays/lisbon-02.jpg", "Music/Jazz/take-five.mp3" };
        for (const char* relative : files) {
            for (const QString& root : { made.home.path(),
                     made.drive.path() + QStringLiteral("/profiles/Office/files") + made.home.path() }) {
                const QString path = root + QLatin1Char('/') + QString::fromLatin1(relative);
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(QByteArray(2048, 'x'));
            }
        }
        filled = true;
    }
    return made;
}

// A few lines in the drive's event log, as the engine's events leave them.
// Runs of earlier scenes left lines naming their temporary folders, whose
// length depends on the machine: the window shows these lines alone.
void fillEventLog()
{
    const auto log = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    log->clear();
    using Line = vl::model::EventLoggerItemModel;
    const struct {
        Line::level_t level;
        const char* message;
        const char* data;
    } lines[] = {
        { Line::LEVEL_INFO, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN", "" },
        { Line::LEVEL_INFO, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM", "/Users/ann/Documents/report.txt" },
        { Line::LEVEL_ERROR, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED", "/Users/ann/Music/take-five.mp3" },
        { Line::LEVEL_INFO, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END", "" },
        { Line::LEVEL_INFO, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_BEGIN", "" },
        { Line::LEVEL_ERROR, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT",
            "Could not restore /Users/ann/Documents/Letters/2024/From the bank/Statements/march.pdf: a folder "
            "stands in its place, and the restore goes on with the other files." },
        { Line::LEVEL_WARNING, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED", "" },
    };
    const auto app = vl::core::AppActionController::getInstance();
    int minute = 0;
    for (const auto& line : lines) {
        auto entry = QSharedPointer<Line>::create(line.level, Line::TYPE_LOCAL,
            app->translate(QLatin1String(line.message)), QString::fromLatin1(line.data));
        entry->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(18, 30 + minute++, 4)));
        log->add(entry);
    }
}

// The main window of the profile "Office", logged into its online account or
// not, after a last run that was killed before its end or not.
std::unique_ptr<QWidget> mainWindow(
    int tab, bool onlineAccount, bool lastRunInterrupted = false, bool settingsLost = false)
{
    if (!vl::controller::IWindowFactory::getInstance())
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
    vl::view::MainWindowBackup::setDesktopHeightReader({});
    vlBackupControl_SetTreeFolders(wide(places().home.path()).c_str(), wide(places().drive.path()).c_str());
    vlBackup_CreateProfile(L"Office", L"", L"");
    vlBackup_SetCurrentProfile(L"Office", L"");

    vl::controller::OnlineBackupController::release();
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setProfileName(QStringLiteral("Office"));
    profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
    if (onlineAccount) {
        profile->setOnlineLogin(QStringLiteral("anna.berg@example.com"));
        profile->setOnlinePwd(QStringLiteral("session"));
        profile->setUsedOnlineSpace(QString::number(512LL << 20));
        profile->setTotalOnlineSpace(QString::number(10LL << 30));
    }
    profile->setLastBackupDate(QStringLiteral("20261213T183000"));
    profile->setLastRunInterrupted(lastRunInterrupted);
    profile->setNumberOfFile(QStringLiteral("1284"));
    profile->setSize(QString::number(734LL << 20));
    profile->getOptionModel()->addSyncRule(
        QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    // The person's own settings, unless the engine had to make them anew.
    profile->getOptionModel()->setSetupDone(!settingsLost);
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    fillEventLog();

    auto window = std::make_unique<vl::view::MainWindowBackup>(true);
    window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    if (onlineAccount) {
        // The online tab's backup control in the middle of an online backup.
        const auto engine = vl::core::BackupActionController::getInstance();
        emit engine->signal_processOnlineBackup(QStringLiteral("<event type=\"online_backup_begin\"/>"));
        emit engine->signal_processOnlineBackup(
            QStringLiteral("<event type=\"online_backup_info\"><bytesCompleted>300</bytesCompleted>"
                           "<bytesToTransfer>700</bytesToTransfer><usedOnlineSpace>%1</usedOnlineSpace>"
                           "<totalOnlineSpace>%2</totalOnlineSpace></event>")
                .arg(512LL << 20)
                .arg(10LL << 30));
    }
    return window;
}

// A user's folder of sixty documents, made once, for the runs.
const QTemporaryDir& runFolder()
{
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        const char* kinds[] = { "Invoices", "Letters", "Photos", "Recipes" };
        for (int i = 0; i < 60; ++i) {
            const QString path = folder.filePath(
                QStringLiteral("%1/document-%2.txt").arg(QLatin1String(kinds[i % 4])).arg(i, 2, 10, QLatin1Char('0')));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(1500, 'x'));
        }
        made = true;
    }
    return folder;
}

// The profile's stored selection: the run's folder.
void storeSelection()
{
    const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Office\"/></profileinfo><options>"
                                       "<engine isSetupDone=\"true\" doLiveSync=\"false\" doSyncInStart=\"false\" "
                                       "nbRevisionToKeep=\"0\"/><syncRules><syncRule type=\"FILE\" location=\"LOCAL\">"
                                       "<targets><target>%1</target></targets><filters/></syncRule></syncRules>"
                                       "</options></profile>")
                            .arg(runFolder().path().toHtmlEscaped());
    vlBackup_UpdateCurrentProfile(wide(xml).c_str());
    vlBackup_GetEvents(250);
}

// A backup started from the tool bar and polled until `done` holds; modal
// boxes the run raises (the full drive) are answered as a person would.
// Whether the last backup run a scene started reached the state it pictures.
bool& runReached()
{
    static bool reached = false;
    return reached;
}

std::unique_ptr<QWidget> backupRun(const std::function<bool(QWidget&)>& done, long long driveRoom)
{
    auto window = mainWindow(0, false);
    // A drive of its own for each run: every file is copied anew.
    static std::list<QTemporaryDir> drives;
    drives.emplace_back();
    // The profile's folder stands on it, as on a drive the profile was saved to:
    // without it the drive counts as away and the run takes nothing.
    QDir(drives.back().path()).mkpath(QStringLiteral("profiles/Office"));
    vlBackupControl_SetTreeFolders(wide(runFolder().path()).c_str(), wide(drives.back().path()).c_str());
    storeSelection();
    vlBackupControl_SetDriveFreeSpace(driveRoom);
    vlBackupControl_SetItemDelay(driveRoom < 0 ? 25 : 0);
    window->show();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->done(0);
    });
    answer.start(20);
    window->findChild<QAction*>(QStringLiteral("actionBackup"))->trigger();
    QWidget* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("vl::view::SyncLogDialog") && top->isVisible())
            dialog = top;
    const auto engine = vl::core::BackupActionController::getInstance();
    const QDeadlineTimer deadline(30000);
    while (dialog && !done(*dialog) && !deadline.hasExpired()) {
        engine->slot_pollerTimer();
        QTest::qWait(20);
    }
    // A refused run is not the run the scene shows.
    const auto* refused = dialog ? dialog->findChild<QWidget*>(QStringLiteral("runOutcomeLabel")) : nullptr;
    runReached() = dialog && done(*dialog) && !(refused && refused->isVisibleTo(dialog));
    answer.stop();
    // The item table repaints a few times a second only.
    QTest::qWait(250);
    auto picture = dialog ? dialogOver(*window, *dialog) : std::unique_ptr<QWidget>(std::move(window));
    engine->stopSync();
    vlBackupControl_WaitForWork(10000);
    do
        engine->slot_pollerTimer();
    while (engine->hasEventsToHandle());
    vlBackupControl_SetDriveFreeSpace(-1);
    vlBackupControl_SetItemDelay(0);
    return picture;
}

// The restore dialog as Restore opens it, a folder of the user's chosen as destination.
std::unique_ptr<QWidget> restoreDialog()
{
    auto window = mainWindow(1, false);
    window->show();
    window->findChild<QAction*>(QStringLiteral("actionRestoreFile"))->trigger();
    QWidget* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("vl::view::RestoreWidget") && top->isVisible())
            dialog = top;
    if (!dialog)
        return window;
    if (auto* destination = dialog->findChild<QLineEdit*>(QStringLiteral("destinationLineEdit")))
        destination->setText(places().home.path() + QStringLiteral("/Documents"));
    QTest::qWait(50);
    return dialogOver(*window, *dialog);
}

int itemRows(QWidget& dialog)
{
    for (const QTableView* table : dialog.findChildren<QTableView*>())
        return table->model() ? table->model()->rowCount() : 0;
    return 0;
}

bool ended(QWidget& dialog)
{
    for (const QWidget* finish : dialog.findChildren<QWidget*>(QStringLiteral("onFinishButtonWidget")))
        if (finish->isVisibleTo(&dialog))
            return true;
    return false;
}

} // namespace

std::unique_ptr<QWidget> dialogOver(QWidget& window, QWidget& dialog)
{
    QPixmap shot = window.grab();
    {
        // A dialog placed off its window, as offscreen ones may be, stands in its middle.
        QPoint at = dialog.pos() - window.pos();
        if (!QRect(QPoint(), shot.size()).contains(QRect(at, dialog.size())))
            at = QPoint((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2);
        QPainter painter(&shot);
        painter.drawPixmap(at, dialog.grab());
    }
    auto picture = std::make_unique<QLabel>();
    picture->setObjectName(QStringLiteral("dialogOverWindow"));
    picture->setPixmap(shot);
    picture->resize(shot.size());
    return picture;
}

QList<Scene> mainWindowScenes()
{
    return {
        { "MainWindowBackup", "summary", [] { return mainWindow(0, true); }, {}, "backup" },
        { "MainWindowBackup", "summary-last-run-interrupted", [] { return mainWindow(0, false, true); }, {}, "backup" },
        { "MainWindowBackup", "summary-settings-lost", [] { return mainWindow(0, false, false, true); }, {}, "backup" },
        { "MainWindowBackup", "files", [] { return mainWindow(1, false); }, {}, "backup" },
        { "MainWindowBackup", "online-new-account", [] { return mainWindow(2, false); }, {}, "backup" },
        { "MainWindowBackup", "online-logged-in", [] { return mainWindow(2, true); }, {}, "backup" },
        { "MainWindowBackup", "run-in-progress",
            [] { return backupRun([](QWidget& dialog) { return itemRows(dialog) >= 12; }, -1); },
            [](QWidget*) { return runReached(); }, "backup", true },
        // Room on the drive for a few of the files: the others fail.
        { "MainWindowBackup", "run-with-errors", [] { return backupRun(ended, 9000); },
            [](QWidget*) { return runReached(); }, "backup", true },
        { "MainWindowBackup", "restore", [] { return restoreDialog(); }, {}, "backup", true },
    };
}
