// Scenes of the run progress panel (in its run log dialog, as the main
// window shows it), the event log panel and the restore dialog. The run is
// played through a run model of its own; the restore dialog shows a drive
// of backed-up files made here for the stand-in engine.

#include "Scene.h"

#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/EventLoggerItemModel.h"
#include "model/EventLoggerModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncRule.h"
#include "model/SyncStartModel.h"
#include "view/backup/EventLogger.h"
#include "view/backup/RestoreWidget.h"
#include "view/backup/SyncLogWidget.h"
#include "view/shell/SyncLogDialog.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <iterator>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

const char* const kDocuments[] = { "Documents/Invoices/2024/march.pdf", "Documents/Invoices/2024/april.pdf",
    "Documents/Letters/landlord.odt", "Documents/Recipes/apple-pie.txt", "Pictures/Holidays/Lisbon/tram.jpg",
    "Pictures/Holidays/Lisbon/river.jpg", "Pictures/Family/birthday.jpg", "Music/Jazz/take-five.mp3",
    "Projects/garden-planner/src/main.cpp", "Projects/garden-planner/docs/plan.md", "Videos/first-steps.mp4",
    "Documents/Letters/bank.odt" };

// A run played into its own run model: the items as the engine reports them.
struct PlayedRun {
    QSharedPointer<vl::model::SyncStartModel> model = QSharedPointer<vl::model::SyncStartModel>::create();

    void item(const QString& name, int errorCode, int errorAction = 0x108, int doneAction = 0x101,
        const QString& failureCause = {}) const
    {
        vl::model::SyncedItem handled;
        handled.setName(QStringLiteral("/Users/ann/") + name);
        handled.setActionType(errorCode != 0 ? errorAction : doneAction);
        handled.setType(QStringLiteral("ITEM_FILE"));
        handled.setErrorCode(errorCode);
        handled.setFailureCause(errorCode != 0 ? failureCause : QString());
        model->addItemSynced(handled, vl::model::SSEP_FILES);
    }
};

std::unique_ptr<QWidget> runPanel(bool finished, int errorAction = 0x108)
{
    static PlayedRun run;
    auto panel = QSharedPointer<vl::view::SyncLogWidget>::create(run.model, nullptr);
    panel->transformButton();
    run.model->startSync(vl::model::SSEP_FILES);
    run.model->setMaxItem(int(std::size(kDocuments)), vl::model::SSEP_FILES);
    run.model->sendPreSyncEnd();
    const int shown = finished ? int(std::size(kDocuments)) : 7;
    for (int i = 0; i < shown; ++i) {
        // Two files that could not be read, at the end of the run.
        run.item(QLatin1String(kDocuments[i]), finished && i >= shown - 2 ? 1 : 0, errorAction);
        run.model->setNewProgession(1, vl::model::SSEP_FILES);
    }
    if (finished)
        run.model->endSync(QStringLiteral("COMPLETE"));
    // The main window's frame around the panel.
    return std::make_unique<vl::view::SyncLogDialog>(panel, nullptr);
}

// A backup the engine refused, as the main window's panel ends it: nothing
// was backed up, and the engine's reason why.
// With `deep`, the drive is mounted 700 characters deep, in names of 255.
std::unique_ptr<QWidget> refusedPanel(bool deep = false)
{
    static PlayedRun run;
    auto panel = QSharedPointer<vl::view::SyncLogWidget>::create(run.model, nullptr);
    panel->transformButton();
    run.model->startSync(vl::model::SSEP_FILES);
    QString drive = QStringLiteral("/media/ann/BACKUP KEY");
    if (deep) {
        drive = QStringLiteral("/media/ann");
        for (char letter = 'a'; drive.size() < 700; ++letter)
            drive += QLatin1Char('/') + QString(255, QLatin1Char(letter));
    }
    run.model->setRunProblem(
        QStringLiteral("Nothing was backed up. The drive holds the record of another profile named \"Home\" in "
                       "%1/VelmoraData/profiles/Home: this profile's copies are not put beside it.")
            .arg(drive));
    run.model->endSync(QStringLiteral("INTERRUPTED"));
    return std::make_unique<vl::view::SyncLogDialog>(panel, nullptr);
}

// Stop during the backup at login, then Backup at once: the panel shows the
// stopped run's end with what it took and what it left, then the run asked
// for from its begin (`ended`: to its end).
std::unique_ptr<QWidget> stoppedThenBackupPanel(bool ended)
{
    static PlayedRun run;
    auto panel = QSharedPointer<vl::view::SyncLogWidget>::create(run.model, nullptr);
    panel->transformButton();
    const int files = int(std::size(kDocuments));
    run.model->startSync(vl::model::SSEP_FILES);
    run.model->setMaxItem(files, vl::model::SSEP_FILES);
    run.model->sendPreSyncEnd();
    for (int i = 0; i < 5; ++i) {
        run.item(QLatin1String(kDocuments[i]), 0);
        run.model->setNewProgession(1, vl::model::SSEP_FILES);
    }
    run.model->endSync(QStringLiteral("INTERRUPTED"));
    run.model->startSync(vl::model::SSEP_FILES);
    run.model->setMaxItem(files - 5, vl::model::SSEP_FILES);
    run.model->sendPreSyncEnd();
    const int shown = ended ? files : 9;
    for (int i = 5; i < shown; ++i) {
        run.item(QLatin1String(kDocuments[i]), 0);
        run.model->setNewProgession(1, vl::model::SSEP_FILES);
    }
    if (ended)
        run.model->endSync(QStringLiteral("COMPLETE"));
    return std::make_unique<vl::view::SyncLogDialog>(panel, nullptr);
}

// A restore as the main window follows it, ended with files it could not
// write back (or, `nothingBack`, none it could): its red line is the longest
// text of the panel, and each failed row says why.
std::unique_ptr<QWidget> restorePanel(bool nothingBack = false)
{
    static PlayedRun run;
    auto panel = QSharedPointer<vl::view::SyncLogWidget>::create(run.model, nullptr);
    panel->initialize(vl::view::LOG_RESTORE, true);
    panel->transformButton();
    run.model->sendPreSyncEnd();
    run.model->startSync(vl::model::SSEP_FILES);
    run.model->setMaxItem(int(std::size(kDocuments)), vl::model::SSEP_FILES);
    for (int i = 0; i < int(std::size(kDocuments)); ++i) {
        // Restored files and failed ones have the same action; the failed ones name their cause.
        const bool failed = nothingBack || i == 2 || i == 9;
        run.item(QLatin1String(kDocuments[i]), failed ? 123 : 0, 0x1, 0x1,
            i == 9 ? QStringLiteral("WRITE_FAILED") : QStringLiteral("DAMAGED"));
        if (!failed)
            run.model->setNewProgession(1, vl::model::SSEP_FILES);
    }
    run.model->endSync(QStringLiteral("COMPLETE"));
    return std::make_unique<vl::view::SyncLogDialog>(panel, nullptr);
}

std::unique_ptr<QWidget> eventLog()
{
    static const auto log = QSharedPointer<vl::model::EventLoggerModel>::create();
    if (log->rowCount() == 0) {
        using Line = vl::model::EventLoggerItemModel;
        const struct {
            Line::level_t level;
            Line::type_t type;
            const char* message;
            const char* data;
        } lines[] = {
            { Line::LEVEL_INFO, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN", "" },
            { Line::LEVEL_INFO, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM",
                "/Users/ann/Documents/Letters/bank.odt" },
            { Line::LEVEL_ERROR, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED",
                "/Users/ann/Videos/first-steps.mp4" },
            { Line::LEVEL_WARNING, Line::TYPE_SYSTEM, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE", "" },
            { Line::LEVEL_INFO, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END", "" },
            { Line::LEVEL_INFO, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN", "" },
            { Line::LEVEL_ERROR, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT",
                "Nothing was backed up. There is no home folder to back up." },
            { Line::LEVEL_WARNING, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED", "" },
            { Line::LEVEL_INFO, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_BEGIN", "" },
            { Line::LEVEL_ERROR, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT",
                "Could not restore /Users/ann/Projects/garden-planner/documentation/drafts/2026/plan.md: a folder "
                "stands in its place." },
            { Line::LEVEL_WARNING, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED", "" },
            { Line::LEVEL_INFO, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN", "" },
            { Line::LEVEL_ERROR, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT",
                "Nothing was backed up. The drive holds the record of another profile named \"Home\" in "
                "/media/ann/BACKUP KEY/VelmoraData/profiles/Home: this profile's copies are not put beside it." },
            { Line::LEVEL_WARNING, Line::TYPE_LOCAL, "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED", "" },
        };
        const auto app = vl::core::AppActionController::getInstance();
        int minute = 0;
        for (const auto& line : lines) {
            auto entry = QSharedPointer<Line>::create(line.level, line.type,
                app->translate(QLatin1String(line.message)), QString::fromLatin1(line.data));
            entry->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 2 + minute++, 17)));
            log->add(entry);
        }
    }
    auto host = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new vl::view::EventLogger(log, nullptr));
    // As wide as the main window gives it on either screen: its five columns
    // and a scroll bar fit.
    host->resize(951, 320);
    return host;
}

// Backed-up copies of a few files of a user's folders, on a drive folder.
QString restoreDrive()
{
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        for (const char* relative : kDocuments) {
            const QString path = folder.filePath(QStringLiteral("drive/files/Users/ann/") + QLatin1String(relative));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(2048, 'x'));
        }
        QDir().mkpath(folder.filePath(QStringLiteral("local")));
        QDir().mkpath(folder.filePath(QStringLiteral("Restored files")));
        made = true;
    }
    return folder.path();
}

std::unique_ptr<QWidget> restoreDialog()
{
    const QString base = restoreDrive();
    // The drive's tree shows an open profile's own folder: no profile is open here.
    vlBackup_TearDown();
    vlBackupControl_SetTreeFolders(wide(base + QStringLiteral("/local")).c_str(), wide(base + QStringLiteral("/drive")).c_str());
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    auto tree = QSharedPointer<vl::model::OptionFolderTreeModelBackup>::create(
        vl::model::ETREE_SRC_DEVICE, options, true, false);
    tree->InitAllFolderDisplay();
    auto dialog = std::make_unique<vl::view::RestoreWidget>(tree, nullptr);
    dialog->expandTree(3);
    dialog->initRestorePopup();
    // A folder chosen through Browse.
    if (auto* destination = dialog->findChild<QLineEdit*>(QStringLiteral("destinationLineEdit")))
        destination->setText(base + QStringLiteral("/Restored files"));
    return dialog;
}

} // namespace

QList<Scene> logScenes()
{
    return {
        { "SyncLogWidget", "in-progress", [] { return runPanel(false); }, {}, "backup" },
        { "SyncLogWidget", "finished-with-errors", [] { return runPanel(true); }, {}, "backup" },
        // The longest action text, "destination full"; the full drive's own
        // warning, a window of its own, is left out.
        { "SyncLogWidget", "destination-full", [] { return runPanel(true, 0x109); }, {}, "backup" },
        { "SyncLogWidget", "nothing-backed-up", [] { return refusedPanel(); }, {}, "backup" },
        { "SyncLogWidget", "nothing-backed-up-deep-drive", [] { return refusedPanel(true); }, {}, "backup" },
        { "SyncLogWidget", "stopped-then-backup-running", [] { return stoppedThenBackupPanel(false); }, {}, "backup" },
        { "SyncLogWidget", "stopped-then-backup-ended", [] { return stoppedThenBackupPanel(true); }, {}, "backup" },
        { "SyncLogWidget", "restore-with-errors", [] { return restorePanel(); }, {}, "backup" },
        { "SyncLogWidget", "restore-nothing-back", [] { return restorePanel(true); }, {}, "backup" },
        { "EventLogger", "entries", [] { return eventLog(); }, {}, "backup" },
        { "RestoreWidget", "other-folder", [] { return restoreDialog(); }, {}, "backup" },
    };
}
