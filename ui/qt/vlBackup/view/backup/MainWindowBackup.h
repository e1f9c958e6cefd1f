#pragma once

#include "model/SyncRule.h"

#include <QMainWindow>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QTreeView;

namespace Ui {
class MainWindowBackup;
}

namespace vl::controller {
class MainControllerBackup;
}
namespace vl::core {
class BackupActionController;
}
namespace vl::model {
class BackupOptionsModel;
class BackupProfileModel;
class OptionFolderTreeModelBackup;
class RestoreModel;
} // namespace vl::model

namespace vl::view {

class AboutWidget;
class AdvancedOptionsWidgetWindow;
class AdvancedSettingsWidget;
class BackupSummaryWidget;
class EventLogger;
class OnlinePanelWidget;
class OptionsPopupLauncher;
class PleaseWaitDialog;
class RestoreWidget;
class SyncLogDialog;
class SyncLogWidget;
class TreeViewWidget;

// The backup line's main window for the logged-in profile: the summary with
// its event logs, the backed-up files, the online account, and the commands
// to back up, restore, edit the options, change the profile and get help.
// Its controller does the work; the window shows runs and dialogs.
class MainWindowBackup : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MainWindowBackup)

public:
    // noAutoBackup: the window opens right after the setup wizard, so it
    // never starts a backup by itself.
    explicit MainWindowBackup(bool noAutoBackup);
    ~MainWindowBackup() override;

    void centerScreen();
    void centerInMainScreen(QSharedPointer<QDialog> dialog);

    // Where the screen-size rule reads the desktop's height; empty: the screens.
    static void setDesktopHeightReader(std::function<int()> reader);

signals:
    void signal_changeProfile();
    void signal_windowClosed();
    void signal_languageChanged();
    void signal_hideSystemTray();

private slots:
    void slot_actionOptionsLocal();
    void slot_actionOptionsOnline();
    void slot_actionRestoreMailer();
    void slot_actionAbout();
    void slot_actionChangeProfile();
    void slot_actionUpdate();
    void slot_actionFAQ();
    void slot_actionWatchVideo();
    void slot_onlineStateChanged(bool logged);
    void slot_actionOpenTwitter();
    void slot_actionOpenFacebook();
    void slot_actionOpenYouTube();
    void slot_openSyncLogWidget(int kind);
    void slot_openRestoreWidget();
    void slot_syncLogclose(bool openApplication);
    void slot_showPopupMenu();
    void slot_logOffDone();
    void slot_reinitTree();
    void slot_hideSystemTray();
    void slot_showActiveWindow();
    void slot_hideChildrenWindows();
    void slot_localBtnClicked();
    void slot_onlineBtnClicked();
    void slot_onlineStatusDisplay();
    void slot_localize();
    void slot_doRestore(QSharedPointer<vl::model::RestoreModel> restore);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Every options popup still open ends as cancelled.
    void endOptionsPopups();
    void createMenu();
    void createToolBar();
    void buildSummaryTab();
    // Says on the summary when the profile's settings are not the person's choices.
    void showSettingsNotice();
    void buildFileViewTab();
    void setUpForHost();
    void showAdvSettingWidget(vl::model::SyncRuleLocation location);
    void openHelpLink(const QString& key);
    void selectSummarySide(bool online);
    void logOffFailed(const QString& why);
    void showOpenFailed(const QString& path);

    std::unique_ptr<Ui::MainWindowBackup> m_ui;
    QSharedPointer<vl::controller::MainControllerBackup> m_controller;
    QSharedPointer<vl::core::BackupActionController> m_actionController;
    QSharedPointer<EventLogger> m_localEventLog;
    QSharedPointer<EventLogger> m_onlineEventLog;
    QSharedPointer<AboutWidget> m_about;
    QSharedPointer<SyncLogDialog> m_syncLogDialog;
    // The run panel of that dialog.
    QPointer<SyncLogWidget> m_syncLogPanel;
    // Runs the options popup and keeps its popup and editor between edits.
    QSharedPointer<OptionsPopupLauncher> m_optionsLauncher;
    QSharedPointer<BackupSummaryWidget> m_summary;
    QSharedPointer<OnlinePanelWidget> m_onlinePanel;
    QSharedPointer<PleaseWaitDialog> m_pleaseWait;
    RestoreWidget* m_restoreWidget = nullptr;
    QSharedPointer<vl::model::OptionFolderTreeModelBackup> m_restoreTree;
    QSharedPointer<vl::model::BackupOptionsModel> m_restoreOptions;
    QTreeView* m_fileListView = nullptr;
    TreeViewWidget* m_folderTreeView = nullptr;
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QAction* m_aboutAction = nullptr;
    QAction* m_backupAction = nullptr;
    QAction* m_localOptionsAction = nullptr;
    // Null when the branding offers no online backup.
    QAction* m_onlineOptionsAction = nullptr;
    QAction* m_restoreFileAction = nullptr;
};

} // namespace vl::view
