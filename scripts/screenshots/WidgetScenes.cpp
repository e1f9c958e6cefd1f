// Scenes of the shared widgets and of the download and run log dialogs. The
// folder tree shows a folder tree made here through the stand-in engine, and
// the run log the items of a real backup run of the stand-in engine.

#include "Scene.h"

#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/DownloadUpdateModel.h"
#include "model/ModelLazyFactory.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncLogModel.h"
#include "model/SyncRule.h"
#include "model/SyncStartModel.h"
#include "view/shell/DownloadProgressDialog.h"
#include "view/shell/GraphicalCalendarDialog.h"
#include "view/backup/SyncLogView.h"
#include "view/shell/PreSyncAnimWidget.h"
#include "view/shell/ProgressAnimWidget.h"
#include "view/shell/SizeEstimatorWidget.h"
#include "view/shell/SyncLogDialog.h"
#include "view/shell/TreeViewWidget.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

namespace {

using vl::view::DownloadProgressDialog;

std::wstring wide(const QString& text) { return text.toStdWString(); }

QString translate(const char* key)
{
    return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
}

// A user's folders, made once: what the tree shows and the run backs up.
const QTemporaryDir& home()
{
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        const char* folders[] = { "Documents/Invoices/2023", "Documents/Invoices/2024", "Documents/Letters",
            "Documents/Recipes", "Music/Jazz", "Music/Podcasts", "Pictures/Holidays/Lisbon", "Pictures/Family",
            "Projects/garden-planner/src", "Projects/garden-planner/docs", "Videos" };
        for (const char* relative : folders)
            QDir().mkpath(folder.filePath(QString::fromLatin1(relative)));
        // A few hundred files for the run.
        for (int i = 0; i < 320; ++i) {
            QFile file(folder.filePath(
                QStringLiteral("%1/note-%2.txt").arg(QLatin1String(folders[i % 4])).arg(i, 3, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(64 + i, 'x'));
        }
        made = true;
    }
    return folder;
}

// The backup drive's folder, beside the user's folders.
QString drive()
{
    static QTemporaryDir folder;
    return folder.path();
}

QSharedPointer<vl::model::BackupOptionsModel> selection()
{
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    return options;
}

// The engine's figures of the disk holding the user's folders, listed as the
// removable install drive it would be (this machine has only a system disk).
void installOnHomeDisk()
{
    QString drives = QString::fromStdWString(vlBackup_GetLocalDrives());
    drives.replace(QLatin1String("isSystemDisk=\"true\""), QLatin1String("isSystemDisk=\"false\""));
    drives.replace(QLatin1String("driveType=\"FIXED\""), QLatin1String("driveType=\"REMOVABLE\""));
    vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", wide(drives).c_str());
    vl::core::InstallPathSingleton::setInstallPath(home().path(), false);
}

quint64 freeMegabytes() { return vl::core::InstallPathSingleton::getFreeSpace().toULongLong(); }

std::unique_ptr<QWidget> sizeEstimate(bool fits)
{
    installOnHomeDisk();
    constexpr quint64 kMB = 1048576;
    const quint64 maxBytes = fits ? 12 * kMB : (freeMegabytes() + 2048) * kMB;
    const quint64 minBytes = fits ? 5 * kMB : (freeMegabytes() + 1024) * kMB;
    auto host = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(host.get());
    auto* panel = new vl::view::SizeEstimatorWidget(nullptr);
    layout->addWidget(panel);
    panel->slot_localize();
    panel->slot_refreshEstimation(maxBytes, minBytes);
    host->resize(430, 140);
    return host;
}

std::unique_ptr<QWidget> folderTree()
{
    vlBackupControl_SetTreeFolders(wide(home().path()).c_str(), wide(drive()).c_str());
    auto tree = QSharedPointer<vl::model::OptionFolderTreeModelBackup>::create(
        vl::model::ETREE_SRC_LOCAL_HOST, selection(), true, false);
    tree->InitAllFolderDisplay();
    auto view = std::make_unique<vl::view::TreeViewWidget>(tree, nullptr);
    view->resize(320, 360);
    view->expandToDepth(3);
    // The user's choice: everything under Documents.
    const QModelIndexList documents
        = tree->match(tree->index(0, 0), Qt::DisplayRole, QStringLiteral("Documents"), 1, Qt::MatchExactly);
    if (!documents.isEmpty())
        tree->setData(documents.first(), Qt::Checked, Qt::CheckStateRole);
    return view;
}

std::unique_ptr<QWidget> calendar(const char* language)
{
    vl::core::AppActionController::getInstance()->setLanguage(QString::fromLatin1(language));
    auto popup = std::make_unique<vl::view::GraphicalCalendarDialog>(nullptr);
    popup->slot_localize();
    popup->slot_changeDate(QDate(2026, 12, 18));
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    return popup;
}

std::unique_ptr<QWidget> download(bool failed)
{
    static const auto model = QSharedPointer<vl::model::DownloadUpdateModel>::create();
    auto dialog = std::make_unique<DownloadProgressDialog>(model, nullptr);
    dialog->setProgressMessage(translate("BCKP_UPDATE_DOWNLOADING"));
    model->setNewProgression(48234496, 20447232, 42, 815, 34);
    if (failed)
        model->sendSignalDownloadError(QString());
    return dialog;
}

// A backup run of the user's folders through the engine bridge, as the main
// window starts it; the run log holds its items afterwards.
void runBackup()
{
    static bool ran = false;
    if (ran)
        return;
    ran = true;
    vlBackupControl_SetTreeFolders(wide(home().path()).c_str(), wide(drive()).c_str());
    vlBackup_CreateProfile(L"Screenshots", L"", L"");
    vlBackup_SetCurrentProfile(L"Screenshots", L"");
    const QString profile = "<profile><options><syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
        + home().path() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
    vlBackup_UpdateCurrentProfile(wide(profile).c_str());
    vlBackup_GetEvents(250);

    const auto controller = vl::core::BackupActionController::getInstance();
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    bool ended = false;
    const QMetaObject::Connection end
        = QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, [&ended] { ended = true; });
    controller->startSync(run);
    // Generous for a busy machine; a run still going after it is stopped, so
    // that its lines never reach the windows of later scenes.
    const QDeadlineTimer deadline(120000);
    while (!ended && !deadline.hasExpired()) {
        controller->slot_pollerTimer();
        QThread::msleep(20);
    }
    if (!ended) {
        controller->stopSync();
        vlBackupControl_WaitForWork(30000);
        for (int turn = 0; turn < 1000 && (vlBackupControl_PendingEvents() > 0 || controller->hasEventsToHandle());
             ++turn)
            controller->slot_pollerTimer();
    }
    QObject::disconnect(end);
}

// The run's progress panel as far as the run log goes: the please-wait
// strip and the item list.
QSharedPointer<QWidget> runPanel()
{
    auto panel = QSharedPointer<QWidget>::create();
    auto* layout = new QVBoxLayout(panel.data());
    auto* strip = new vl::view::PreSyncAnimWidget(nullptr);
    strip->slot_localize();
    layout->addWidget(strip);
    // The panel's own item table, which sizes its columns to the dialog.
    auto* items = new vl::view::SyncLogView(nullptr);
    layout->addWidget(items);
    panel->resize(746, 480);
    return panel;
}

std::unique_ptr<QWidget> runLog()
{
    runBackup();
    auto dialog = std::make_unique<vl::view::SyncLogDialog>(runPanel(), nullptr);
    return dialog;
}

} // namespace

QList<Scene> widgetScenes()
{
    return {
        { "SizeEstimatorWidget", "fits", [] { return sizeEstimate(true); } },
        { "SizeEstimatorWidget", "too-large", [] { return sizeEstimate(false); } },
        { "ProgressAnimWidget", "turning",
            [] {
                auto host = std::make_unique<QDialog>();
                host->resize(120, 120);
                auto* indicator = new vl::view::ProgressAnimWidget(host.get());
                indicator->start();
                return host;
            } },
        { "PreSyncAnimWidget", "waiting",
            [] {
                // As the run's panel holds it.
                auto host = std::make_unique<QDialog>();
                auto* layout = new QVBoxLayout(host.get());
                auto* strip = new vl::view::PreSyncAnimWidget(nullptr);
                layout->addWidget(strip);
                strip->slot_localize();
                strip->start();
                return host;
            } },
        { "TreeViewWidget", "folders", [] { return folderTree(); } },
        { "GraphicalCalendarDialog", "english", [] { return calendar("EN"); } },
        { "GraphicalCalendarDialog", "german", [] { return calendar("GE"); } },
        { "DownloadProgressDialog", "downloading", [] { return download(false); } },
        { "DownloadProgressDialog", "interrupted", [] { return download(true); } },
        { "SyncLogDialog", "run", [] { return runLog(); } },
    };
}
