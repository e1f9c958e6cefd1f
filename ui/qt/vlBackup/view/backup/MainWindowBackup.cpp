/*
 * Builds the backup program's main window and routes requests between its widgets, the controller
 * and the engine. Menu, tool bar and tree actions go to the controller or to slots here; their
 * outcome comes back as signals that open the run dialog, the restore window or a message. The run
 * dialog, the wait dialog and the options launcher are members shared by several slots, so a new
 * run first ends the popups and hides the dialog before it. Leaving a profile takes two steps: a
 * request to the engine, then its signal when the profile is closed.
 */
#include "view/backup/MainWindowBackup.h"

#include "ui_MainWindowBackup.h"

#include "controller/MainControllerBackup.h"
#include "controller/OnlineBackupController.h"
#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/FileListModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/RestoreModel.h"
#include "model/TreeItem.h"
#include "view/backup/AdvancedOptionsWidgetWindow.h"
#include "view/backup/BackupSummaryWidget.h"
#include "view/backup/EventLogger.h"
#include "view/backup/OptionsPopupLauncher.h"
#include "view/backup/RestoreWidget.h"
#include "view/backup/SyncLogWidget.h"
#include "view/online/OnlinePanelWidget.h"
#include "view/shell/AboutWidget.h"
#include "view/shell/ActionFactory.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/SyncLogDialog.h"
#include "view/shell/SysTray.h"
#include "view/shell/TreeViewWidget.h"
#include "view/shell/ViewText.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextStream>
#include <QToolBar>
#include <QTreeView>

namespace vl::controller {
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
}

namespace vl::view {

namespace {

// Returns a reference to one function shared by the whole process, so that
// setDesktopHeightReader() replaces the very object desktopHeight() calls. An empty function means
// the real screen is read.
std::function<int()>& desktopHeightReader()
{
    static std::function<int()> reader;
    return reader;
}

// The whole desktop across all screens, as the screen-size rule reads it.
int desktopHeight()
{
    if (desktopHeightReader())
        return desktopHeightReader()();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the height is 0, which the constructor's test against 767 counts as a short
    // desktop.
    return screen ? screen->virtualGeometry().height() : 0;
}

QString htmlTip(const char* key) { return richToolTip(key); }

void errorMessage(QWidget* parent, const char* titleKey, const char* messageKey)
{
    MessageDialog message(parent);
    message.setOKCancelButton(VlWindow::OK_BUTTON);
    if (titleKey)
        message.setTitle(translate(titleKey));
    else
        message.setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
    message.setInfo(QString::fromLatin1(messageKey));
    message.exec();
}

// A message of the program's own words (the engine's reason in them).
void errorText(QWidget* parent, const char* titleKey, const QString& text)
{
    MessageDialog message(parent);
    message.setOKCancelButton(VlWindow::OK_BUTTON);
    message.setTitle(translate(titleKey));
    message.setInfoText(text);
    message.exec();
}

} // namespace

// The constructor reads the height once, so a reader set after the window is made changes nothing
// in it.
void MainWindowBackup::setDesktopHeightReader(std::function<int()> reader) { desktopHeightReader() = std::move(reader); }

MainWindowBackup::MainWindowBackup(bool noAutoBackup)
    : QMainWindow(nullptr)
    , m_ui(std::make_unique<Ui::MainWindowBackup>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("MainWindowBackup"));
    setWindowTitle(translate("PRODUCTNAME"));
    // The profile's name is the user's text, never markup.
    m_ui->backupSummaryTitle->setTextFormat(Qt::PlainText);

    // The height spans the whole virtual desktop: two screens of 600 pixels one above the other
    // give 1200 and keep the form's size, while a single one of 600 gets 955 by 550. The resize
    // comes before centerScreen(), which computes from the window's current size.
    if (desktopHeight() <= 767)
        resize(955, 550);
    centerScreen();

    // The selected profile must be a backup profile by now: the cast gives null for another kind,
    // and the steps below use m_profile without a test. It also has to come first, because the
    // controller, the launcher, the summary and the online panel are all built on it.
    m_profile = qSharedPointerDynamicCast<vl::model::BackupProfileModel>(
        vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile());
    m_controller = QSharedPointer<vl::controller::MainControllerBackup>::create(m_profile);
    m_actionController = vl::core::BackupActionController::getInstance();

    using vl::controller::MainControllerBackup;
    using vl::core::BackupActionController;
    connect(m_controller.data(), &MainControllerBackup::signal_openSyncLogWidget, this,
        &MainWindowBackup::slot_openSyncLogWidget);
    connect(m_actionController.data(), &BackupActionController::signal_reinitTree, this,
        &MainWindowBackup::slot_reinitTree);
    connect(m_actionController.data(), &BackupActionController::signal_loggedOff, this,
        &MainWindowBackup::slot_logOffDone);
    connect(m_controller.data(), &MainControllerBackup::signal_openRestoreWidget, this,
        &MainWindowBackup::slot_openRestoreWidget);
    connect(m_controller.data(), &MainControllerBackup::signal_openFailed, this, &MainWindowBackup::showOpenFailed);

    // The restore tree has options of its own, apart from the profile's, so ticking files to
    // restore does not alter what the profile backs up.
    m_restoreOptions = QSharedPointer<vl::model::BackupOptionsModel>::create();
    m_restoreTree = QSharedPointer<vl::model::OptionFolderTreeModelBackup>::create(
        vl::model::ETREE_SRC_DEVICE, m_restoreOptions, true, false);
    m_restoreWidget = new RestoreWidget(m_restoreTree, this);
    connect(m_restoreWidget, &RestoreWidget::signal_restore, this, &MainWindowBackup::slot_doRestore);

    // Both need m_controller as the receiver of some of their actions, and setUpForHost() later
    // changes the actions they create.
    createMenu();
    createToolBar();
    m_optionsLauncher
        = QSharedPointer<OptionsPopupLauncher>::create(m_profile, m_actionController, m_controller, this);

    connect(vl::controller::OnlineBackupController::getInstance().data(),
        &vl::controller::OnlineBackupController::signal_switchOnlineState, this,
        &MainWindowBackup::slot_onlineStateChanged);

    buildSummaryTab();
    buildFileViewTab();

    m_onlinePanel = QSharedPointer<OnlinePanelWidget>(new OnlinePanelWidget(m_profile, MAIN_WINDOW, this));
    m_ui->tabOnlineLayout->addWidget(m_onlinePanel.data());
    m_onlinePanel->slot_localize();

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    m_ui->tabWidget->setCurrentIndex(branding ? branding->getMainWindowDefaultTab() : 0);

    m_about = QSharedPointer<AboutWidget>(
        new AboutWidget(vl::core::VlApplication::getVersionNumber(), parentWidget() != nullptr, nullptr));
    // The about box keeps its slot private.
    connect(this, SIGNAL(signal_languageChanged()), m_about.data(), SLOT(slot_localize()));

    m_profile->getOptionModel()->updateOptions();
    emit signal_languageChanged();

    setUpForHost();

    slot_localBtnClicked();
    // signal_switchOnlineState tells of changes, so the state that already holds is applied by
    // hand once. This needs m_summary, made in buildSummaryTab().
    slot_onlineStateChanged(m_profile->isOnlineLogged());
    slot_localize();

    // Application-modal (as made): nothing can be clicked while the profile is logged off.
    m_pleaseWait = QSharedPointer<PleaseWaitDialog>(new PleaseWaitDialog(nullptr));
    m_pleaseWait->hide();

    // Started last: the controller's signals open the run dialog or the restore window, and their
    // slots use the launcher, the trees and the restore widget built above.
    m_controller->start(noAutoBackup);
}

// Several of these widgets have both a shared pointer and a Qt parent. Releasing them here, before
// the QWidget base destructor deletes the children that are left, lets each one take itself out of
// its parent and be deleted once. The controllers go last, after the views connected to them.
MainWindowBackup::~MainWindowBackup()
{
    m_profile.reset();
    m_restoreOptions.reset();
    m_restoreTree.reset();
    m_pleaseWait.reset();
    m_onlinePanel.reset();
    m_summary.reset();
    m_optionsLauncher.reset();
    m_syncLogDialog.reset();
    m_about.reset();
    m_onlineEventLog.reset();
    m_localEventLog.reset();
    m_actionController.reset();
    m_controller.reset();
}

void MainWindowBackup::buildSummaryTab()
{
    m_summary = QSharedPointer<BackupSummaryWidget>(new BackupSummaryWidget(m_profile, false, nullptr));
    m_summary->setOnlineInfoVisible(true);
    m_ui->verticalLayout_8->insertWidget(0, m_summary.data());

    m_localEventLog = QSharedPointer<EventLogger>(
        new EventLogger(vl::model::ModelLazyFactory::getLocalEventLoggerModel(), nullptr));
    m_onlineEventLog = QSharedPointer<EventLogger>(
        new EventLogger(vl::model::ModelLazyFactory::getOnlineEventLoggerModel(), nullptr));
    m_ui->verticalLayout_4->addWidget(m_localEventLog.data());
    m_ui->verticalLayout_4->addWidget(m_onlineEventLog.data());
    // Both logs sit in the same layout and one shows at a time; slot_localBtnClicked() and
    // slot_onlineBtnClicked() swap them.
    m_onlineEventLog->hide();

    connect(m_ui->localBackupBtn, &QPushButton::clicked, this, &MainWindowBackup::slot_localBtnClicked);
    connect(m_ui->onlineBackupBtn, &QPushButton::clicked, this, &MainWindowBackup::slot_onlineBtnClicked);
    connect(m_ui->localBackupImg, &QPushButton::clicked, this, &MainWindowBackup::slot_localBtnClicked);
    connect(m_ui->onlineBackupImg, &QPushButton::clicked, this, &MainWindowBackup::slot_onlineBtnClicked);
    connect(m_summary.data(), &BackupSummaryWidget::signal_onlineStatusClicked, this,
        &MainWindowBackup::slot_onlineStatusDisplay);
    connect(m_actionController.data(), &vl::core::BackupActionController::signal_selectedProfileChanged,
        m_summary.data(), &BackupSummaryWidget::slot_selectedProfileChanged);
    connect(m_actionController.data(), &vl::core::BackupActionController::signal_selectedProfileChanged, this,
        &MainWindowBackup::showSettingsNotice);
    showSettingsNotice();
}

void MainWindowBackup::showSettingsNotice()
{
    // Settings that were never made, or that the engine could not read and
    // made anew: what the person chose is gone until chosen again.
    const auto options = m_profile ? m_profile->getOptionModel() : nullptr;
    // Without a profile or options the notice stays hidden. The test runs again when the selected
    // profile changes, after an options popup and on slot_localize(), since setup may be completed
    // in between.
    m_ui->settingsLostNotice->setVisible(options && !options->isSetupDone());
    m_ui->settingsLostNotice->setText(translate("QT_BACKUP_BCKP_MAIN_INTERFACE_SETTINGS_LOST",
        "The settings of this profile could not be read, or were never finished: the folders and the way you "
        "chose to back them up are gone, and the profile now has new settings. Choose them again in the Settings "
        "menu. The copies already on the drive are kept."));
}

void MainWindowBackup::buildFileViewTab()
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    m_folderTreeView = new TreeViewWidget(m_controller->getDeviceTreeModel(), this);
    m_fileListView = new QTreeView(this);
    m_fileListView->setObjectName(QStringLiteral("fileListWidget"));
    m_fileListView->header()->setObjectName(QStringLiteral("fileListWidgetHeader"));
    const auto files = m_controller->getFileListModel();
    m_fileListView->setModel(files.data());

    using vl::model::FileListModel;
    // The model records the pressed item before the window offers its menu.
    connect(m_fileListView, &QTreeView::pressed, files.data(), &FileListModel::slot_fileSelected);
    connect(m_fileListView, &QTreeView::expanded, files.data(), &FileListModel::slot_expanded);
    connect(m_fileListView, &QTreeView::doubleClicked, files.data(), &FileListModel::slot_doubleClicked);
    // Qt calls the slots of a signal in the order they were connected, so this line has to stay
    // below the model's: the menu asks the controller what kind of item is selected.
    connect(m_fileListView, &QTreeView::pressed, this, &MainWindowBackup::slot_showPopupMenu);

    // A date needs more than 160 pixels in larger fonts: the names give up
    // what the date needs, so no date is cut and the three columns still fit.
    m_fileListView->ensurePolished();
    const int textMargin = 2 * (m_fileListView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int dateWidth = m_fileListView->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 - 00:00:00 pm"));
    // The wanted width less the default 160, kept between 0 and 150. With a date of 170 pixels and
    // a focus margin of 2, textMargin is 6 and widening is 170 + 6 + 8 - 160 = 24: names get 366,
    // dates 184, and the three columns still add up to 650. The upper limit leaves the names at
    // least 240.
    const int widening = std::clamp(dateWidth + textMargin + 8 - 160, 0, 150);
    m_fileListView->setColumnWidth(0, 390 - widening);
    m_fileListView->setColumnWidth(1, 160 + widening);
    m_fileListView->setColumnWidth(2, 100);

    m_profile->getOptionModel()->selectSyncRuleLocation(vl::model::LOCAL);
    const auto tree = m_controller->getDeviceTreeModel();
    tree->InitAllFolderDisplay();
    // The list starts at the first child of the root, which is why the tree is filled before it is
    // asked. The cast passes null on when that child is not a TreeItem.
    files->init(dynamic_cast<vl::model::TreeItem*>(tree->getRootItem()->child(0)));
    m_folderTreeView->expandToDepth(3);

    splitter->addWidget(m_folderTreeView);
    splitter->addWidget(m_fileListView);
    m_ui->tabFileViewLayout->addWidget(splitter);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->show();
}

// visitPc decides between full use and a reduced one, in which the settings entries and the backup
// button are off and restoring stays available. The actions must exist already, so this runs after
// createMenu() and createToolBar().
void MainWindowBackup::setUpForHost()
{
    if (!m_controller->visitPc) {
        m_backupAction->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN"));
        m_restoreFileAction->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_RESTORE_FILE"));
        return;
    }
    m_localOptionsAction->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_OPTION_BTN_VISIT"));
    if (m_onlineOptionsAction)
        m_onlineOptionsAction->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_OPTION_BTN_VISIT"));
    m_localOptionsAction->setEnabled(false);
    if (m_onlineOptionsAction)
        m_onlineOptionsAction->setEnabled(false);
    m_backupAction->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN_VISIT"));
    m_restoreFileAction->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_RESTORE_FILE"));
    // The button is disabled, not the action. A tool button takes over its action's enabled state
    // whenever the action changes, so the tool tip has to be set before this, or it would switch
    // the button on again.
    if (QWidget* button = m_ui->toolBar->widgetForAction(m_backupAction)) {
        button->setObjectName(QStringLiteral("BackupDisableVisit"));
        button->setEnabled(false);
    }
    // Index 2 is the last tab, so removing it leaves the numbers of the other two as the rest of
    // the class uses them.
    if (!m_profile->isOnlineLogged())
        m_ui->tabWidget->removeTab(2);
}

void MainWindowBackup::createMenu()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);

    m_ui->menuFile->setTitle(translate("QT_MENU_FILES"));
    m_ui->menuFile->addAction(ActionFactory::actionChangeProfile(this, this));
    m_ui->menuFile->addAction(ActionFactory::actionQuit(this, m_controller.data()));

    m_ui->menuSettings->setTitle(translate("QT_MENU_SETTINGS"));
    m_localOptionsAction = ActionFactory::actionOptionsLocal(this, this);
    m_ui->menuSettings->addAction(m_localOptionsAction);
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // m_onlineOptionsAction is made in this branch alone, which is why the other methods test it
    // before use.
    if (branding && branding->isOnlineSupported()) {
        m_onlineOptionsAction = ActionFactory::actionOptionsOnline(this, this);
        m_ui->menuSettings->addAction(m_onlineOptionsAction);
    }

    m_ui->menuAbout->setTitle(translate("QT_SYNC_MENU_HELP"));
    m_aboutAction = ActionFactory::actionAbout(this, this);
    m_ui->menuAbout->addAction(m_aboutAction);
    m_ui->menuAbout->addAction(ActionFactory::actionUpdate(this, this));
    m_ui->menuAbout->addAction(separator);
    m_ui->menuAbout->addAction(ActionFactory::actionFAQ(this, this));
    if (branding && branding->showVideo())
        m_ui->menuAbout->addAction(ActionFactory::actionWatchVideo(this, this));
}

void MainWindowBackup::createToolBar()
{
    m_backupAction = ActionFactory::actionBackup(this, m_controller.data());
    m_backupAction->setObjectName(QStringLiteral("actionBackup"));
    m_ui->toolBar->addAction(m_backupAction);
    m_restoreFileAction = ActionFactory::actionRestoreFile(this, m_controller.data());
    m_restoreFileAction->setObjectName(QStringLiteral("actionRestoreFile"));
    m_ui->toolBar->addAction(m_restoreFileAction);
}

void MainWindowBackup::slot_localize()
{
    m_ui->tabWidget->setTabText(0, translate("QT_BCKP_MAIN_INTERFACE_SUMMARY"));
    m_ui->tabWidget->setTabText(1, translate("QT_BCKP_MAIN_INTERFACE_VIEW_FILES"));
    // If setUpForHost() removed this tab, QTabWidget ignores the index that is out of range.
    m_ui->tabWidget->setTabText(2, translate("QT_BCKP_MAIN_INTERFACE_ONLINE_BACKUP"));
    m_ui->backupSummaryTitle->setText(translate("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_SUMMARY") + QLatin1Char(' ')
        + m_profile->getProfileName());
    m_ui->localBackupBtn->setText(translate("QT_BCKP_MENU_LOCAL_BAKCUP"));
    m_ui->onlineBackupBtn->setText(translate("QT_BCKP_MENU_ONLINE_BAKCUP"));
    m_ui->localBackupBtn->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_LOCAL_FILTER"));
    m_ui->localBackupImg->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_LOCAL_FILTER"));
    m_ui->onlineBackupBtn->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_FILTER"));
    m_ui->onlineBackupImg->setToolTip(htmlTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_FILTER"));
    showSettingsNotice();
}

void MainWindowBackup::centerScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // For an available area of 1024 by 560 and a window of 955 by 550, integer halves give 512 -
    // 477 = 35 and 280 - 275 = 5.
    move(available.width() / 2 - width() / 2, available.height() / 2 - height() / 2);
}

void MainWindowBackup::centerInMainScreen(QSharedPointer<QDialog> dialog)
{
    if (!dialog)
        return;
    // normalGeometry() is the window's unmaximized rectangle, so a dialog over a maximized window
    // is centred on where the window would be when restored. With left 100, width 955 and a dialog
    // 400 wide, x is 100 + 477 - 200 = 377.
    const QRect frame = normalGeometry();
    dialog->move(frame.left() + frame.width() / 2 - dialog->width() / 2,
        frame.top() + frame.height() / 2 - dialog->height() / 2);
}

void MainWindowBackup::closeEvent(QCloseEvent* event)
{
    emit signal_windowClosed();
    event->accept();
}

// --- Runs, progress and restore ---

void MainWindowBackup::slot_openSyncLogWidget(int kind)
{
    // A run ends an options popup that is still open, as if cancelled.
    endOptionsPopups();

    // Both are released from inside their own signals: deleted once back in the event loop.
    const QSharedPointer<SyncLogWidget> panel(
        new SyncLogWidget(vl::model::ModelLazyFactory::getSyncStartModel(), nullptr), &QObject::deleteLater);
    // Panel and dialog each have a close and a stop signal, and both pairs lead to the same slots,
    // so a run is closed or stopped alike from either.
    connect(panel.data(), &SyncLogWidget::signal_syncLogclose, this, &MainWindowBackup::slot_syncLogclose);
    connect(panel.data(), &SyncLogWidget::signal_stopAction, m_controller.data(),
        &vl::controller::MainControllerBackup::slot_stopAction);
    connect(this, &MainWindowBackup::signal_languageChanged, panel.data(), &SyncLogWidget::slot_localize);
    if (kind == LOG_RESTORE)
        panel->initialize(LOG_RESTORE, true);
    panel->transformButton();

    // The dialog of an earlier run goes at once, though its deletion waits for
    // the event loop. How that backup ended, still on screen, stays in sight
    // above the next backup's run (a Backup pressed just after its end was read).
    if (m_syncLogDialog) {
        // Has to run before m_syncLogPanel is pointed at the new panel below. A restore does not
        // take over the earlier ending.
        if (kind != LOG_RESTORE && m_syncLogPanel)
            panel->followEarlierRun(m_syncLogPanel->backupEndShown());
        m_syncLogDialog->hide();
    }
    m_syncLogPanel = panel.data();
    m_syncLogDialog = QSharedPointer<SyncLogDialog>(new SyncLogDialog(panel, this), &QObject::deleteLater);
    connect(m_syncLogDialog.data(), &SyncLogDialog::signal_syncLogclose, this, &MainWindowBackup::slot_syncLogclose);
    connect(m_syncLogDialog.data(), &SyncLogDialog::signal_stopAction, m_controller.data(),
        &vl::controller::MainControllerBackup::slot_stopAction);
    connect(panel.data(), &SyncLogWidget::signal_systemTray, this, &MainWindowBackup::slot_hideSystemTray);

    // A window of its own over this one, which stays usable during the run
    // (a sub-window flag would embed it in this window).
    m_syncLogDialog->setWindowModality(Qt::NonModal);
    centerInMainScreen(m_syncLogDialog);
    m_syncLogDialog->show();
    qCInfo(vl::controller::lcWindows, "window shown: %s", m_syncLogDialog->metaObject()->className());
}

// Reached from the panel or the dialog. A second signal for the same run finds no dialog left and
// just reads the tree again, which is wanted after a run because the files on the device may have
// changed.
void MainWindowBackup::slot_syncLogclose(bool)
{
    if (m_syncLogDialog) {
        m_syncLogDialog->hide();
        qCInfo(vl::controller::lcWindows, "window closed: %s", m_syncLogDialog->metaObject()->className());
        // The dialog may be inside the click or close that got here.
        m_syncLogDialog.reset();
        m_syncLogPanel.clear();
    }
    slot_reinitTree();
}

void MainWindowBackup::showOpenFailed(const QString& path)
{
    // The window may go while the message waits in its own event loop.
    const QPointer<MessageDialog> message = new MessageDialog(this);
    message->setOKCancelButton(VlWindow::OK_BUTTON);
    message->setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
    message->setInfoText(translate("QT_BACKUP_BCKP_OPEN_FAILED",
        "\"%1\" could not be opened: this computer has no program that opens it, or that program could not be "
        "started.")
                             .arg(path));
    message->exec();
    // If the window went during exec(), it deleted the message as its child and the pointer is now
    // null. No member is used after exec() for the same reason.
    if (message)
        message->deleteLater();
}

void MainWindowBackup::slot_reinitTree()
{
    m_controller->reInitTree();
    m_folderTreeView->expandToDepth(3);
    m_folderTreeView->repaint();
}

void MainWindowBackup::slot_openRestoreWidget()
{
    // Each restore starts from nothing ticked: earlier choices must not be restored again unseen.
    m_restoreOptions->setTargets(QDomNodeList());
    // The tree works on m_restoreOptions, so the targets are cleared before it is filled again;
    // the other order could fill it from the old choices.
    m_restoreTree->InitAllFolderDisplay();
    m_restoreWidget->expandTree(3);
    m_restoreWidget->initRestorePopup();
    // Not modal: the window stays usable while the user picks what to restore.
    m_restoreWidget->setWindowModality(Qt::NonModal);
    m_restoreWidget->show();
}

// restore brings the choices made in the restore window; the ticked targets are added from
// m_restoreOptions. When the engine refuses, the method returns with the restore window still open
// and its ticks kept, so that the person can correct and try again. When it accepts, the run
// dialog opens first and the restore window is hidden after.
void MainWindowBackup::slot_doRestore(QSharedPointer<vl::model::RestoreModel> restore)
{
    if (!restore)
        return;
    restore->setTargets(m_restoreOptions->getTargetsText());

    if (!m_actionController->restoreFromIdList(vl::model::ModelLazyFactory::getSyncStartModel(), restore)) {
        // The engine's reason when it gave one: "choose another folder" would send the person the wrong way.
        if (!restore->refusal().isEmpty())
            errorText(nullptr, "QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE",
                translate("QT_BACKUP_BCKP_RESTORE_PANEL_NOTHING_RESTORED", "Nothing was restored.") + QLatin1Char('\n')
                    + restore->refusal());
        else
            errorMessage(
                nullptr, "QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE", "QT_BACKUP_BCKP_RESTORE_DESTINATION_ERROR");
        return;
    }
    slot_openSyncLogWidget(1);
    m_restoreWidget->hide();
}

void MainWindowBackup::slot_showPopupMenu()
{
    // pressed is sent for each mouse button, so the button state is what singles out a right
    // click.
    if (!(QApplication::mouseButtons() & Qt::RightButton))
        return;
    const bool file = m_controller->isSelectedFileIsAFile();
    // A file's category is never the folder kind, whatever its extension.
    const bool folder = !file;

    QList<QAction*> entries;
    QObject* receiver = m_controller.data();
    // Three groups are built in order: open on the device, left out for an encrypted profile; open
    // on the computer, left out when visitPc is set; and restore, which is always there. For a
    // file in a plain profile with visitPc off that gives two entries, a line, two entries, a line
    // and restore.
    if (!m_profile->isEncrypted()) {
        if (folder)
            entries << ActionFactory::actionOpenCurrentFolderOnDevice(m_fileListView, receiver);
        else
            entries << ActionFactory::actionOpenFileOnDevice(m_fileListView, receiver)
                    << ActionFactory::actionOpenFolderOnDevice(m_fileListView, receiver);
    }
    const auto separator = [this] {
        auto* line = new QAction(m_fileListView);
        line->setSeparator(true);
        return line;
    };
    if (!m_controller->visitPc) {
        if (!entries.isEmpty())
            entries << separator();
        if (folder)
            entries << ActionFactory::actionOpenCurrentFolderOnPC(m_fileListView, receiver);
        else
            entries << ActionFactory::actionOpenFileOnPC(m_fileListView, receiver)
                    << ActionFactory::actionOpenFolderOnPC(m_fileListView, receiver);
    }
    entries << separator() << ActionFactory::actionRightClickRestore(m_fileListView, receiver);

    const QPointer<MainWindowBackup> self(this);
    QMenu::exec(entries, QCursor::pos());
    // The entries are needed only while the menu is up; a window gone meanwhile took them along.
    if (!self)
        return;
    for (QAction* entry : entries)
        entry->deleteLater();
}

void MainWindowBackup::slot_actionRestoreMailer() { }

// --- Options ---

void MainWindowBackup::slot_actionOptionsLocal() { showAdvSettingWidget(vl::model::LOCAL); }

void MainWindowBackup::slot_actionOptionsOnline() { showAdvSettingWidget(vl::model::ONLINE); }

// The popup runs to its end inside the launcher's call. Its result is not needed here, since the
// launcher has acted on it, but the notice is tested again because the person may have completed
// the settings.
void MainWindowBackup::showAdvSettingWidget(vl::model::SyncRuleLocation location)
{
    // The launcher centres the popup over this window and acts on its end.
    const QPointer<MainWindowBackup> self(this);
    (void)m_optionsLauncher->showAdvSettingWidget(location);
    if (self)
        showSettingsNotice();
}

// --- Update, help links, profile change, tray and online state ---

void MainWindowBackup::slot_actionUpdate()
{
    const QString folder = vl::core::InstallPathSingleton::getInstallPath() + QDir::separator() + QStringLiteral(".tmp");
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    vl::core::AppActionController::getInstance()->checkForUpdate(
        branding ? QString::number(branding->getProductID()) : QString(), vl::core::VlApplication::getVersionNumber(),
        vl::core::InstallPathSingleton::getVid(), vl::core::InstallPathSingleton::getPid(),
        vl::core::InstallPathSingleton::getSerial(), 0, 0, QString(), folder, QStringLiteral("MANUALUPDATE"));
}

// key names the page and the engine's language picks its version. Without branding, or with an
// address that is not http or https, such as an empty one, nothing opens and no message appears.
void MainWindowBackup::openHelpLink(const QString& key)
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return;
    const QUrl address
        = branding->getRedirectWebPage(key, vl::core::AppActionController::getInstance()->getLanguage());
    // Only web pages leave the program, whatever the branding's address says.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    (void)QDesktopServices::openUrl(address);
}

void MainWindowBackup::slot_actionFAQ() { openHelpLink(QStringLiteral("faq")); }

void MainWindowBackup::slot_actionWatchVideo() { openHelpLink(QStringLiteral("demolink")); }

void MainWindowBackup::slot_actionOpenYouTube() { openHelpLink(QStringLiteral("youtubelink")); }

void MainWindowBackup::slot_actionOpenFacebook() { openHelpLink(QStringLiteral("facebooklink")); }

void MainWindowBackup::slot_actionOpenTwitter() { openHelpLink(QStringLiteral("twitterlink")); }

void MainWindowBackup::slot_actionAbout()
{
    centerInMainScreen(m_about);
    m_about->exec();
}

// A true answer from logOffCurrentProfile() means that the request is taken, not that the profile
// is closed. The window then waits behind m_pleaseWait until signal_loggedOff calls
// slot_logOffDone(), which hides it and emits signal_changeProfile. On a refusal the wait is not
// shown and the profile stays in use.
void MainWindowBackup::slot_actionChangeProfile()
{
    // Saved first: the engine stores nothing once the log-off has begun.
    m_actionController->saveOptions(m_profile, false);
    // A stopped run still ends: the engine closes the profile after it.
    const bool afterRun = m_actionController->isRunUnended();
    // Asked before anything is stopped: a refusal leaves everything going, online backup too.
    if (!m_actionController->logOffCurrentProfile()) {
        logOffFailed(m_actionController->lastLogOffRefusal());
        return;
    }
    m_actionController->stopOnlineBackup();
    // Taken: the end comes from the engine, however long the run before takes.
    m_pleaseWait->setWaitText(afterRun ? translate("QT_BACKUP_BCKP_LOGOFF_AFTER_RUN",
                                  "Please wait: the profile is closed once the backup you stopped has ended.")
                                       : QString());
    m_pleaseWait->setParentGeometry(this);
    m_pleaseWait->showPleaseWait(false);
}

void MainWindowBackup::logOffFailed(const QString& why)
{
    m_pleaseWait->hide();
    // The engine's reason says what to do (a run to stop first); without one, the general words.
    if (why.isEmpty())
        errorMessage(this, nullptr, "QT_BACKUP_BCKP_LOGOFF_REFUSED");
    else
        errorText(this, "QT_BACKUP_BCKP_LOGO_CHANGE_PROFILE_TOOLTIP", why);
}

void MainWindowBackup::slot_logOffDone()
{
    m_pleaseWait->hide();
    // Emitted last, so that no member is used after the listeners have changed the profile.
    emit signal_changeProfile();
}

void MainWindowBackup::slot_hideSystemTray()
{
    // Nothing in the tray would bring the window back.
    if (!SysTray::isIconShown())
        return;
    // The dialog is a window of its own and is hidden, not released: slot_showActiveWindow()
    // brings it back.
    if (m_syncLogDialog)
        m_syncLogDialog->hide();
    hide();
    qCInfo(vl::controller::lcWindows, "windows hidden to the tray");
    emit signal_hideSystemTray();
}

void MainWindowBackup::slot_showActiveWindow()
{
    if (m_syncLogDialog)
        m_syncLogDialog->show();
}

// Hides the run dialog without releasing it, unlike slot_syncLogclose(), so the run's display can
// be shown again.
void MainWindowBackup::slot_hideChildrenWindows()
{
    if (m_syncLogDialog) {
        m_syncLogDialog->hide();
        qCInfo(vl::controller::lcWindows, "window hidden with its main window: %s",
            m_syncLogDialog->metaObject()->className());
    }
    // A popup still in its exec() ends with the rejected result.
    endOptionsPopups();
}

// The launcher ends the popup it opened itself; the search then finds popups below this window at
// whatever depth. done(0) ends an exec() as rejected, and the visibility test passes over popups
// that are not on screen.
void MainWindowBackup::endOptionsPopups()
{
    m_optionsLauncher->slot_runStarted();
    // The online account box opens its own popup, a child of this window.
    for (auto* popup : findChildren<AdvancedOptionsWidgetWindow*>())
        if (popup->isVisible())
            popup->done(0);
}

// Image and text button of a side are kept in step. setChecked() emits toggled, not clicked, so
// this does not call the click slots again.
void MainWindowBackup::selectSummarySide(bool online)
{
    m_ui->localBackupImg->setChecked(!online);
    m_ui->onlineBackupImg->setChecked(online);
    m_ui->localBackupBtn->setChecked(!online);
    m_ui->onlineBackupBtn->setChecked(online);
}

void MainWindowBackup::slot_localBtnClicked()
{
    selectSummarySide(false);
    if (m_onlineEventLog)
        m_onlineEventLog->hide();
    if (m_localEventLog)
        m_localEventLog->show();
}

void MainWindowBackup::slot_onlineBtnClicked()
{
    // Without an online login the click leads to the online tab. The summary goes back to the
    // local side, because a clicked checkable button has already switched itself, and the log on
    // view stays as it was.
    if (!m_profile->isOnlineLogged()) {
        m_ui->tabWidget->setCurrentIndex(2);
        selectSummarySide(false);
        return;
    }
    selectSummarySide(true);
    if (m_localEventLog)
        m_localEventLog->hide();
    if (m_onlineEventLog)
        m_onlineEventLog->show();
}

void MainWindowBackup::slot_onlineStateChanged(bool logged)
{
    // With visitPc set, the settings entry stays off as setUpForHost() left it, whatever the
    // login. onlineBackupBtn is not disabled: without a login its click opens the online tab.
    if (!m_controller->visitPc) {
        m_ui->onlineBackupImg->setEnabled(logged);
        if (m_onlineOptionsAction)
            m_onlineOptionsAction->setEnabled(logged);
    }
    m_summary->onlineStatusChanged(logged);
}

void MainWindowBackup::slot_onlineStatusDisplay() { m_ui->tabWidget->setCurrentIndex(2); }

} // namespace vl::view
