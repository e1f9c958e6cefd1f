#pragma once

#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::core {
class BackupActionController;
}

namespace vl::model {
class BackupProfileModel;
class FileListModel;
class OptionFolderTreeModelBackup;
class TreeItem;
} // namespace vl::model

namespace vl::controller {

class IMarketingCampaign;

// The controller behind the backup main window: backup runs, restore, the
// View Files tab's open and restore actions, the start-up warning for a
// profile of another computer, the marketing campaign and the automatic
// backup. The main window makes one for the logged-in profile and calls
// start() at the end of its construction.
class MainControllerBackup : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MainControllerBackup)

public:
    explicit MainControllerBackup(QSharedPointer<vl::model::BackupProfileModel> profile);
    ~MainControllerBackup() override;

    // Once, from the main window; `afterSetup` when the setup wizard has just ended.
    void start(bool afterSetup);
    [[nodiscard]] QSharedPointer<vl::model::OptionFolderTreeModelBackup> getDeviceTreeModel() const
    {
        return deviceTreeModel;
    }
    // The selected item's name; empty when nothing is selected.
    [[nodiscard]] QString getSelectedFileName() const;
    [[nodiscard]] bool isSelectedFileIsAFile() const;
    // Rebuilds View Files from the engine; the selection is forgotten.
    void reInitTree();

    // The profile belongs to another computer: no computer-side actions.
    bool visitPc = false;

signals:
    // 0: a backup run, 1: a restore.
    void signal_openSyncLogWidget(int kind);
    void signal_openRestoreWidget();
    // The file or folder at `path` could not be opened on this computer:
    // no program opens it, or the one that does could not be started.
    void signal_openFailed(const QString& path);

public slots:
    QSharedPointer<vl::model::FileListModel> getFileListModel();
    void slot_actionQuit();
    void slot_actionSync();
    void slot_actionRestoreFile();
    void slot_stopAction();
    void slot_saveLastSelectedItem(vl::model::TreeItem* pSelectedItem);
    void slot_actionOpenFileOnDevice();
    void slot_actionOpenFileOnPC();
    void slot_actionOpenFolderOnDevice();
    void slot_actionOpenFolderOnPC();
    void slot_actionOpenCurrentFolderOnDevice();
    void slot_actionOpenCurrentFolderOnPC();
    void slot_actionRightClickRestore();
    void slot_manageResult(vl::core::lastRequestType_t type, vl::core::RequestResult result);
    void slot_devicePlugged(bool isUnplugged);

private:
    // Resolves the selected item to a local file or folder and opens it.
    void openSelected(bool folder, unsigned long source, bool current);
    [[nodiscard]] bool isOwnComputer() const;

    QSharedPointer<vl::core::BackupActionController> actionController;
    QSharedPointer<vl::model::FileListModel> fileListModel;
    vl::model::TreeItem* lastSelectedItem = nullptr;
    QSharedPointer<vl::model::BackupProfileModel> profile;
    QSharedPointer<vl::model::OptionFolderTreeModelBackup> deviceTreeModel;
    QSharedPointer<IMarketingCampaign> marketingCampaign;
};

} // namespace vl::controller
