/*
 * Builds ready-to-use actions for menus, tool bars and context menus. The named methods differ
 * only in the text key, tip key, icon and slot they hand to newAction, which does all the work.
 * Nothing is cached: two calls give two independent actions, so enabling or disabling one leaves
 * the other as it was. The slots are named as strings, so the receiver's class has to declare them
 * under exactly these names.
 */
#include "view/shell/ActionFactory.h"

#include "engine/AppActionController.h"

#include <QAction>
#include <QIcon>
#include <QWidget>

namespace vl::view {

// Creates and wires one action. The parent deletes the action with itself; the receiver is only
// connected, and Qt drops the connection when either end is destroyed. The texts are looked up
// once, so an existing action keeps its wording after a language change.
QAction* ActionFactory::newAction(QWidget* parent, const QString& textKey, const QString& tipKey, const QString& iconPath,
    QObject* receiver, const char* slot)
{
    const auto engine = vl::core::AppActionController::getInstance();
    auto* action = new QAction(engine->translate(textKey), parent);
    const QString tip = engine->translate(tipKey);
    // One translated tip serves two places: the status bar of a main window while the action is
    // pointed at, and the tooltip of a tool-bar button.
    action->setStatusTip(tip);
    action->setToolTip(tip);
    if (!iconPath.isEmpty())
        action->setIcon(QIcon(iconPath));
    // A string-based connection is checked only at run time: if the receiver has no such slot, Qt
    // logs a warning and the action does nothing when chosen. The string must come from SLOT(),
    // which puts a marker character before the signature, so a bare name would not connect.
    if (receiver && slot)
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    // Quit and About stay in the menus the window puts them in.
    action->setMenuRole(QAction::NoRole);
    return action;
}

// Text and tip use the same key, so the tip repeats the label. The Facebook and Twitter actions
// are built the same way.
QAction* ActionFactory::actionOpenYouTube(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_MENU_YOUTUBE"), QStringLiteral("QT_MENU_YOUTUBE"),
        QStringLiteral(":res/images/combo-box-youtube.png"), receiver, SLOT(slot_actionOpenYouTube()));
}

QAction* ActionFactory::actionOpenFacebook(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_MENU_FACEBOOK"), QStringLiteral("QT_MENU_FACEBOOK"),
        QStringLiteral(":res/images/combo-box-fb.png"), receiver, SLOT(slot_actionOpenFacebook()));
}

QAction* ActionFactory::actionOpenTwitter(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_MENU_TWITTER"), QStringLiteral("QT_MENU_TWITTER"),
        QStringLiteral(":res/images/combo-box-twitter.png"), receiver, SLOT(slot_actionOpenTwitter()));
}

// Carries the same label as actionRestoreFile but calls another slot, and has no icon and no tip
// wording of its own. The two are not interchangeable.
QAction* ActionFactory::actionRightClickRestore(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE"), QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE"),
        QString(), receiver, SLOT(slot_actionRightClickRestore()));
}

// Has the same wording as actionOpenFolderOnPC; only the slot tells them apart. Swapping the two
// would look right on screen and still run the other handler.
QAction* ActionFactory::actionOpenCurrentFolderOnPC(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_PC"), QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_PC"),
        QString(), receiver, SLOT(slot_actionOpenCurrentFolderOnPC()));
}

// Pairs with actionOpenFolderOnDevice in the same way: identical text, different slot.
QAction* ActionFactory::actionOpenCurrentFolderOnDevice(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_DEVICE"), QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_DEVICE"),
        QString(), receiver, SLOT(slot_actionOpenCurrentFolderOnDevice()));
}

// Calls slot_actionOpenFolderOnPC, not the handler of the current-folder action that shares its
// label.
QAction* ActionFactory::actionOpenFolderOnPC(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_PC"), QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_PC"),
        QString(), receiver, SLOT(slot_actionOpenFolderOnPC()));
}

QAction* ActionFactory::actionOpenFolderOnDevice(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_DEVICE"), QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_DEVICE"),
        QString(), receiver, SLOT(slot_actionOpenFolderOnDevice()));
}

// The file actions have text keys of their own, so unlike the folder ones they can be told apart
// by label.
QAction* ActionFactory::actionOpenFileOnPC(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_PC"), QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_PC"),
        QString(), receiver, SLOT(slot_actionOpenFileOnPC()));
}

QAction* ActionFactory::actionOpenFileOnDevice(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_DEVICE"), QStringLiteral("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_DEVICE"),
        QString(), receiver, SLOT(slot_actionOpenFileOnDevice()));
}

QAction* ActionFactory::actionWatchVideo(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_MENU_VIDEO"), QStringLiteral("QT_MENU_VIDEO"),
        QStringLiteral(":/res/images/Backup/combo-box-video.png"), receiver, SLOT(slot_actionWatchVideo()));
}

QAction* ActionFactory::actionFAQ(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_SYNC_MENU_FAQ"), QStringLiteral("QT_SYNC_MENU_FAQ"),
        QStringLiteral(":/res/images/Backup/combo-box-faq.png"), receiver, SLOT(slot_actionFAQ()));
}

QAction* ActionFactory::actionUpdate(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_UPDATE_BTN"), QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_UPDATE_BTN"),
        QStringLiteral(":/res/images/Backup/combo-box-upload.png"), receiver, SLOT(slot_actionUpdate()));
}

// The tip has its own key here, so label and tip can be worded differently.
QAction* ActionFactory::actionAbout(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_ABOUT_BTN"), QStringLiteral("QT_BACKUP_BCKP_LH_ABOUT_BTN"),
        QStringLiteral(":/res/images/Backup/combo-box-about.png"), receiver, SLOT(slot_actionAbout()));
}

// The tip repeats the label here, while actionRestoreFile below has separate tip wording.
QAction* ActionFactory::actionRestoreMailer(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BCKP_RESTORE_MAILER_BUTTON"), QStringLiteral("QT_BCKP_RESTORE_MAILER_BUTTON"),
        QStringLiteral(":/res/images/button_outlook.png"), receiver, SLOT(slot_actionRestoreMailer()));
}

QAction* ActionFactory::actionRestoreFile(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE"), QStringLiteral("QT_BACKUP_BCKP_LH_RESTORE_FILE"),
        QStringLiteral(":/res/images/Backup/main-restore-btn.png"), receiver, SLOT(slot_actionRestoreFile()));
}

// The online and the local options action each have their own label, tip, icon and slot, so a
// receiver offering both needs both handlers.
QAction* ActionFactory::actionOptionsOnline(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_ONLINE_ONLINE_SETTINGS_BUTTON"), QStringLiteral("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_OPTION_BTN"),
        QStringLiteral(":/res/images/Backup/combo-box-online.png"), receiver, SLOT(slot_actionOptionsOnline()));
}

QAction* ActionFactory::actionOptionsLocal(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_ONLINE_DRIVE_SETTINGS_BUTTON"), QStringLiteral("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_OPTION_BTN"),
        QStringLiteral(":/res/images/Backup/combo-box-drive.png"), receiver, SLOT(slot_actionOptionsLocal()));
}

// The slot does not follow the pattern of the others: the receiver must declare slot_actionSync,
// not slot_actionBackup.
QAction* ActionFactory::actionBackup(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN"), QStringLiteral("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN"),
        QStringLiteral(":/res/images/Backup/main-backup-btn.png"), receiver, SLOT(slot_actionSync()));
}

// On macOS Qt would by default recognise an entry like this by its text and move it to the
// application menu; the role set in newAction prevents that.
QAction* ActionFactory::actionQuit(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_G_EXIT"), QStringLiteral("QT_BACKUP_BCKP_G_EXIT"),
        QStringLiteral(":/res/images/Backup/combo-box-exit.png"), receiver, SLOT(slot_actionQuit()));
}

QAction* ActionFactory::actionChangeProfile(QWidget* parent, QObject* receiver)
{
    return newAction(parent, QStringLiteral("QT_BACKUP_BCKP_LOGO_CHANGE_PROFILE_TOOLTIP"), QStringLiteral("QT_BACKUP_BCKP_LH_LOGO_CHANGE_PROFILE"),
        QStringLiteral(":/res/images/Backup/combo-box-profile.png"), receiver, SLOT(slot_actionChangeProfile()));
}

} // namespace vl::view
