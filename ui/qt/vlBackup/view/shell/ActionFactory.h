#pragma once

class QAction;
class QObject;
class QString;
class QWidget;

namespace vl::view {

// Makes the backup main window's menu, tool-bar and context-menu actions:
// texts and tips translated when made, a compiled-in icon, triggered() wired
// to a slot of the receiver. Each call returns a new action owned by `parent`.
class ActionFactory
{
public:
    ActionFactory() = delete;

    // `slot` is a slot signature as SLOT() gives it; a null receiver or slot
    // leaves the action unconnected, an empty icon path without an icon.
    static QAction* newAction(QWidget* parent, const QString& textKey, const QString& tipKey, const QString& iconPath,
        QObject* receiver, const char* slot);

    static QAction* actionOpenYouTube(QWidget* parent, QObject* receiver);
    static QAction* actionOpenFacebook(QWidget* parent, QObject* receiver);
    static QAction* actionOpenTwitter(QWidget* parent, QObject* receiver);
    static QAction* actionRightClickRestore(QWidget* parent, QObject* receiver);
    static QAction* actionOpenCurrentFolderOnPC(QWidget* parent, QObject* receiver);
    static QAction* actionOpenCurrentFolderOnDevice(QWidget* parent, QObject* receiver);
    static QAction* actionOpenFolderOnPC(QWidget* parent, QObject* receiver);
    static QAction* actionOpenFolderOnDevice(QWidget* parent, QObject* receiver);
    static QAction* actionOpenFileOnPC(QWidget* parent, QObject* receiver);
    static QAction* actionOpenFileOnDevice(QWidget* parent, QObject* receiver);
    static QAction* actionWatchVideo(QWidget* parent, QObject* receiver);
    static QAction* actionFAQ(QWidget* parent, QObject* receiver);
    static QAction* actionUpdate(QWidget* parent, QObject* receiver);
    static QAction* actionAbout(QWidget* parent, QObject* receiver);
    static QAction* actionRestoreMailer(QWidget* parent, QObject* receiver);
    static QAction* actionRestoreFile(QWidget* parent, QObject* receiver);
    static QAction* actionOptionsOnline(QWidget* parent, QObject* receiver);
    static QAction* actionOptionsLocal(QWidget* parent, QObject* receiver);
    static QAction* actionBackup(QWidget* parent, QObject* receiver);
    static QAction* actionQuit(QWidget* parent, QObject* receiver);
    static QAction* actionChangeProfile(QWidget* parent, QObject* receiver);
};

} // namespace vl::view
