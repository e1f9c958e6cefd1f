#pragma once

#include <QSharedPointer>
#include <QSystemTrayIcon>

class QIcon;
class QMenu;
class QObject;
class QString;
class QWidget;

namespace vl::controller {

// The tray agent's password prompt. Its notices, reached through object():
// signal_login(QString login, QString password) when the user confirms,
// signal_cancelled() when the user gives up.
class IBackupManagerLoginDialog
{
public:
    virtual ~IBackupManagerLoginDialog() = default;

    [[nodiscard]] virtual QObject* object() = 0;
    // Keeps name and hint for the prompt's text and clears the password field.
    virtual void setProfileManager(const QString& name, const QString& hint) = 0;
    virtual void setBadPassword(bool bad) = 0;
    virtual void show() = 0;
};

// The tray agent's icon in the system tray.
class ITrayAgentIcon
{
public:
    virtual ~ITrayAgentIcon() = default;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // False where the system tray cannot show balloons.
    [[nodiscard]] virtual bool supportsMessages() const = 0;
    virtual void showMessage(
        const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
        = 0;
};

// The windows of the tray agent. The views implement it and the program
// installs that implementation before start-up; tests install doubles.
class ITrayAgentWindows
{
public:
    virtual ~ITrayAgentWindows() = default;

    // The About window (OK only, no update button), hidden.
    virtual QSharedPointer<QWidget> createAboutWidget(const QString& version) = 0;
    virtual QSharedPointer<ITrayAgentIcon> createTrayIcon() = 0;
    virtual QSharedPointer<IBackupManagerLoginDialog> createLoginDialog(const QString& name) = 0;

    // The windows the agent uses; null until one is installed.
    [[nodiscard]] static QSharedPointer<ITrayAgentWindows> getInstance();
    static void setInstance(QSharedPointer<ITrayAgentWindows> windows);

private:
    static QSharedPointer<ITrayAgentWindows> instance_;
};

} // namespace vl::controller
