/*
 * Runs the backup main window's actions against the engine and turns its answers into messages or
 * signals. The constructor wires the folder tree and the file list so that a selection in either
 * ends up in lastSelectedItem, which the open and restore actions then read. start() comes
 * afterwards, once, and may show the visitor warning, the campaign and a first automatic run. Runs
 * and restores are only started here; their errors come back through slot_manageResult. Modal
 * dialogs run a nested event loop, so code that goes on using the controller after one must check
 * that it still exists.
 */
#include "controller/MainControllerBackup.h"

#include "controller/IMarketingCampaign.h"
#include "controller/IMessageDialog.h"
#include "controller/IWindowFactory.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/FileListModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/RestoreModel.h"
#include "model/TreeItem.h"
#include "platform/macos/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace vl::controller {

// The window log of the application controller; the campaign window is shown here.
Q_DECLARE_LOGGING_CATEGORY(lcWindows)

using vl::core::VlApplication;
using vl::model::ModelLazyFactory;

namespace {

// Makes a new parentless dialog with a lone OK button for each call. Callers add the title and
// text, then call exec(), which blocks until it is answered. setInfo is given a text key here,
// while setInfoText is given finished text.
QSharedPointer<IMessageDialog> messageDialog()
{
    auto dialog = IWindowFactory::getInstance()->createMessageDialog(nullptr);
    dialog->setOKCancelButton(IMessageDialog::OK_BUTTON);
    return dialog;
}

QString translate(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

} // namespace

MainControllerBackup::MainControllerBackup(QSharedPointer<vl::model::BackupProfileModel> backupProfile)
    : profile(std::move(backupProfile))
{
    marketingCampaign = IWindowFactory::getInstance()->createMarketingCampaign();
    actionController = vl::core::BackupActionController::getInstance();
    fileListModel = QSharedPointer<vl::model::FileListModel>::create(vl::model::ETREE_SRC_DEVICE, nullptr);

    using vl::core::BackupActionController;
    connect(actionController.data(), &BackupActionController::signal_liveBackupItemSynced, fileListModel.data(),
        &vl::model::FileListModel::slot_addSyncedItem);
    // Brings the engine's request results to slot_manageResult, which reacts to errors only.
    connect(actionController.data(), &vl::core::IActionController::signal_requestProcessed, this,
        &MainControllerBackup::slot_manageResult);
    // Runs after the engine poll that reported the drive has finished.
    connect(actionController.data(), &BackupActionController::signal_devicePlugged, this,
        &MainControllerBackup::slot_devicePlugged, Qt::QueuedConnection);

    // Fixed here for the controller's later checks: when the current host id is "A" and the
    // profile's is "B", visitPc is true, and neither start() nor a plugged drive begins a backup.
    visitPc = ModelLazyFactory::getHostInfoModel()->getCurrentHostId() != profile->getHostId();
    deviceTreeModel = QSharedPointer<vl::model::OptionFolderTreeModelBackup>::create(
        vl::model::ETREE_SRC_DEVICE, profile->getOptionModel(), false, false);

    // The selection is replaced before the list is refilled for the new folder.
    using vl::model::FileListModel;
    using vl::model::OptionFolderTreeModelBackup;
    // Qt calls the slots of a signal in the order they were connected, so this connection has to
    // stay ahead of the one to slot_getFileList.
    connect(deviceTreeModel.data(), &OptionFolderTreeModelBackup::signal_itemSelected, this,
        &MainControllerBackup::slot_saveLastSelectedItem);
    connect(deviceTreeModel.data(), &OptionFolderTreeModelBackup::signal_itemSelected, fileListModel.data(),
        &FileListModel::slot_getFileList);
    // The file list writes to the same lastSelectedItem as the tree, so the latest selection in
    // either view is the one the actions use.
    connect(fileListModel.data(), &FileListModel::signal_fileSelected, this,
        &MainControllerBackup::slot_saveLastSelectedItem);
    connect(fileListModel.data(), &FileListModel::signal_openFileOnDevice, this,
        &MainControllerBackup::slot_actionOpenFileOnDevice);
}

// Releases the members in the reverse of their declaration order, the action controller last.
// lastSelectedItem is a borrowed pointer and is not deleted.
MainControllerBackup::~MainControllerBackup()
{
    marketingCampaign.reset();
    deviceTreeModel.reset();
    profile.reset();
    fileListModel.reset();
    actionController.reset();
}

QSharedPointer<vl::model::FileListModel> MainControllerBackup::getFileListModel() { return fileListModel; }

// Relies on the host model's isHost(), whereas visitPc comes from a direct comparison with the
// current host id; keep the two tests apart when changing either.
bool MainControllerBackup::isOwnComputer() const
{
    return ModelLazyFactory::getHostInfoModel()->isHost(profile->getHostId());
}

void MainControllerBackup::start(bool afterSetup)
{
    if (visitPc) {
        auto dialog = messageDialog();
        dialog->setTypeTitleMessage(IMessageDialog::WARNING_MESSAGE);
        dialog->setInfo(QStringLiteral("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN_VISIT"));
        // The message runs the event loop: the window may be closed meanwhile.
        const QPointer<MainControllerBackup> self(this);
        dialog->exec();
        if (!self)
            return;
    }

    const QString campaign = vl::core::AppActionController::getInstance()->getMarketingCampainResponse();
    if (!campaign.isEmpty() && marketingCampaign) {
        marketingCampaign->load(campaign);
        // The id is read after load(), which is given the campaign text. An empty id cannot be
        // looked up among the excluded campaigns, so it passes that test; an excluded id stops the
        // condition before loadWebMarketing() is called.
        const QString id = marketingCampaign->getCampaignId();
        // A page that cannot be shown (no web engine here) leaves no empty window.
        if ((id.isEmpty() || !profile->getOptionModel()->isCampaignMarketingExcluded(id))
            && marketingCampaign->loadWebMarketing()) {
            marketingCampaign->setVisible(true);
            if (const auto* window = dynamic_cast<const QObject*>(marketingCampaign.data()))
                qCInfo(lcWindows, "window shown: %s", window->metaObject()->className());
        }
    }

    // The forced flag only stands in for the live and auto-start options. With forced true, a
    // matching host, afterSetup false and visitPc false the backup starts; change afterSetup to
    // true and it does not, forced or not.
    const bool forced = VlApplication::commandLine.getLoginPolicy().forceBackup;
    const auto options = profile->getOptionModel();
    QString hostId;
    // The logged-in profile's host id takes precedence; the profile given to the constructor
    // serves when nobody is logged in.
    if (const auto logged = ModelLazyFactory::getLoginProfileModel()->getProfile())
        hostId = logged->getHostId();
    else
        hostId = profile->getHostId();
    const bool asked = forced || options->isLiveBackup() || options->isAutoStartBackup();
    const bool host = ModelLazyFactory::getHostInfoModel()->isHost(hostId);
    // Said either way: a run panel that never comes is told apart from one that went.
    qCInfo(lcWindows, "automatic backup at the start: %s (asked %d, live %d, this computer's %d, after setup %d)",
        asked && host && !afterSetup && !visitPc ? "started" : "not started", int(asked), int(options->isLiveBackup()),
        int(host), int(afterSetup));
    if (asked && host && !afterSetup && !visitPc)
        slot_actionSync();
}

void MainControllerBackup::slot_actionSync()
{
    // Live mode needs both the option and this computer's own profile; if either is missing, the
    // same request becomes an ordinary run.
    const bool live = profile->getOptionModel()->isLiveBackup() && isOwnComputer();
    const auto run = ModelLazyFactory::getSyncStartModel();
    if (live)
        actionController->startLiveSync(run);
    else
        actionController->startSync(run);
    // Emitted after the start call for live and ordinary runs alike, without waiting for the run
    // to finish.
    emit signal_openSyncLogWidget(0);
}

void MainControllerBackup::slot_actionRestoreFile() { emit signal_openRestoreWidget(); }

void MainControllerBackup::slot_actionQuit() { VlApplication::quit(false); }

void MainControllerBackup::slot_stopAction()
{
    // One Stop covers a backup run and a restore.
    actionController->stopSync();
    actionController->stopRestore();
}

// Stores the bare pointer without taking ownership; null is accepted and means that nothing is
// selected.
void MainControllerBackup::slot_saveLastSelectedItem(vl::model::TreeItem* pSelectedItem)
{
    lastSelectedItem = pSelectedItem;
}

QString MainControllerBackup::getSelectedFileName() const
{
    return lastSelectedItem ? lastSelectedItem->getName() : QString();
}

bool MainControllerBackup::isSelectedFileIsAFile() const { return lastSelectedItem && lastSelectedItem->isFile(); }

void MainControllerBackup::reInitTree()
{
    // Dropped before the tree is rebuilt, so that no action can reach an item of the old tree
    // through this pointer.
    lastSelectedItem = nullptr;
    deviceTreeModel->InitAllFolderDisplay();
    // The file list starts again from the root's first child, so the tree has to be refilled
    // before this line.
    fileListModel->init(dynamic_cast<vl::model::TreeItem*>(deviceTreeModel->getRootItem()->child(0)));
}

// Works in three steps: the engine turns the selected id into a local path, special cases end in a
// message, and whatever remains is opened on a pool thread. The caller learns nothing directly; a
// failed opening is reported later by signal_openFailed.
void MainControllerBackup::openSelected(bool folder, unsigned long source, bool current)
{
    // Nothing selected (after construction or a rebuild): nothing to open.
    if (!lastSelectedItem)
        return;
    const bool onDevice = source == vl::model::ETREE_SRC_DEVICE;
    // Device items of an encrypted profile are not opened, and no message is shown; the computer
    // side is unaffected.
    if (onDevice && profile->isEncrypted())
        return;
    const QByteArray path = actionController->localPath(lastSelectedItem->getId(), folder, source, current);
    if (path.isEmpty()) {
        auto dialog = messageDialog();
        dialog->setTypeTitleMessage(IMessageDialog::ERROR_MESSAGE);
        dialog->setInfo(QStringLiteral("QT_BACKUP_BCKP_G_TARGET_NOT_FOUND"));
        dialog->exec();
        return;
    }
    // A device file with an empty parent id gets the revisions message instead of being opened.
    // The same item with folder true passes on to the opener. The path check comes first, so a
    // missing target is reported as missing and not as a revision matter.
    if (onDevice && !folder && lastSelectedItem->getIdParent().isEmpty()) {
        auto dialog = messageDialog();
        dialog->setTitle(translate(QStringLiteral("PRODUCTNAME")));
        dialog->setInfo(QStringLiteral("QT_BACKUP_BCKP_LH_REVISIONS"));
        dialog->exec();
        return;
    }
    // By its bytes: a name that is not UTF-8 has no file URL Qt could carry.
    // Off the window's thread: without a desktop, the opener may wait for
    // the application it started. Its answer comes back on this thread, and
    // not at all once the controller is gone.
    auto opened = std::make_shared<QPromise<bool>>();
    // As a child of the controller and with the controller as the slot's context, the watcher is
    // deleted and its callback disconnected when the controller goes.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // The count is tested first because result() may not be called on a future without one. A
        // promise destroyed before it finished leaves a count of 0, which is treated as a failed
        // opening.
        if (watcher->future().resultCount() == 0 || !watcher->result())
            emit signal_openFailed(QFile::decodeName(path));
    });
    // Set after the connection, so that the finished notice cannot be missed.
    watcher->setFuture(opened->future());
    opened->start();
    // The task owns a share of the promise and its own copy of the path, and captures no
    // controller, so it can outlive the window. vlmac::openFile runs on the pool thread and must
    // not be handed anything that belongs to the user interface.
    QThreadPool::globalInstance()->start([opened, file = path.toStdString()] {
        opened->addResult(vlmac::openFile(file));
        opened->finish();
    });
}

// This slot and the five after it differ only in the arguments: file or folder, computer or
// device, and the current flag that is passed on to localPath.
void MainControllerBackup::slot_actionOpenFileOnPC() { openSelected(false, vl::model::ETREE_SRC_HOST, false); }

void MainControllerBackup::slot_actionOpenFolderOnPC() { openSelected(true, vl::model::ETREE_SRC_HOST, false); }

void MainControllerBackup::slot_actionOpenCurrentFolderOnPC() { openSelected(true, vl::model::ETREE_SRC_HOST, true); }

// Also reached from the file list, whose signal_openFileOnDevice is connected to this slot.
void MainControllerBackup::slot_actionOpenFileOnDevice() { openSelected(false, vl::model::ETREE_SRC_DEVICE, false); }

void MainControllerBackup::slot_actionOpenFolderOnDevice() { openSelected(true, vl::model::ETREE_SRC_DEVICE, false); }

void MainControllerBackup::slot_actionOpenCurrentFolderOnDevice()
{
    openSelected(true, vl::model::ETREE_SRC_DEVICE, true);
}

void MainControllerBackup::slot_actionRightClickRestore()
{
    auto dialog = messageDialog();
    dialog->setTitle(translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE")));
    if (!lastSelectedItem || lastSelectedItem->getId().isEmpty())
        return;
    // Copied before the chooser opens, because the selection may change or its item vanish while
    // the chooser's event loop runs.
    const QString id = lastSelectedItem->getId();
    const QPointer<MainControllerBackup> self(this);
    // The chooser may outlast the controller, so self is tested before any member is used again.
    // Cancelling gives an empty string and ends the action without a message.
    const QString chosen = IWindowFactory::getInstance()->getExistingDirectory(QApplication::activeWindow());
    if (!self || chosen.isEmpty())
        return;
    auto restore = QSharedPointer<vl::model::RestoreModel>::create();
    // Empty when the folder has gone in the meantime: the restore is then refused.
    restore->setPath(QDir(chosen).canonicalPath());
    actionController->addItemToRestoreOnFile(id, restore);
    // A false return means that no restore began, so the log panel is opened only on the path
    // below this block. The restore model carries the reason back: an empty refusal() leads to the
    // destination error text.
    if (!actionController->startRestoreOnFile(ModelLazyFactory::getSyncStartModel(), restore)) {
        // The engine's reason when it gave one; else the folder is what failed.
        if (!restore->refusal().isEmpty())
            dialog->setInfoText(vl::core::AppActionController::getInstance()->translateOr(
                                    QStringLiteral("QT_BACKUP_BCKP_RESTORE_PANEL_NOTHING_RESTORED"),
                                    QStringLiteral("Nothing was restored."))
                + QLatin1Char('\n') + restore->refusal());
        else
            dialog->setInfo(QStringLiteral("QT_BACKUP_BCKP_RESTORE_DESTINATION_ERROR"));
        dialog->exec();
        return;
    }
    emit signal_openSyncLogWidget(1);
}

// Successful results are dropped at once, and errors of types other than the two handled below are
// ignored here.
void MainControllerBackup::slot_manageResult(vl::core::lastRequestType_t type, vl::core::RequestResult result)
{
    if (!result.isError())
        return;
    // An event queue error ends the application, but only after the user has closed the message,
    // since exec() blocks.
    if (type == vl::core::REQUEST_EVENT_QUEUE_ERROR) {
        auto dialog = messageDialog();
        dialog->setTypeTitleMessage(IMessageDialog::ERROR_MESSAGE);
        dialog->setInfo(QStringLiteral("QT_BACKUP_BCKP_G_CONTACT_SUPPORT"));
        dialog->exec();
        VlApplication::quit(false);
    } else if (type == vl::core::REQUEST_RESTORE) {
        auto dialog = messageDialog();
        dialog->setTitle(translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE")));
        if (result.getMessage() == QLatin1String("NONE_COPIED")) {
            // "Some files could not be restored" would tell of files that came back.
            dialog->setInfoText(vl::core::AppActionController::getInstance()->translateOr(
                QStringLiteral("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_NOTHING_RESTORED"),
                QStringLiteral("The restore is over, but none of the files could be restored.")));
        } else {
            dialog->setInfo(QStringLiteral("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE_WITH_ERROR"));
        }
        dialog->exec();
    }
}

// The flag is true for removal: slot_devicePlugged(false) starts a backup,
// slot_devicePlugged(true) does nothing. A visited profile never starts one this way.
void MainControllerBackup::slot_devicePlugged(bool isUnplugged)
{
    if (!isUnplugged && !visitPc)
        slot_actionSync();
}

} // namespace vl::controller
