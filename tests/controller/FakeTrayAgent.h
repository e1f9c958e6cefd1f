/*
 * Lets a test stand in for the user of the tray agent. Once installed, FakeTrayAgentWindows is the
 * instance asked for windows, and it keeps the icon and prompt it hands out, so the test and the
 * agent share the same objects. Calls from the agent end up in public fields; the test's answers
 * go back as the prompt's signals.
 */
#pragma once

// Test doubles of the tray agent's windows: what the agent shows in its tray
// and its password prompt, recorded.

#include "controller/ITrayAgentWindows.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace vl::test {

struct Balloon {
    QString title;
    QString text;
    // No message kind has this value, so it marks a balloon that was never filled in.
    int icon = -1;
    int milliseconds = 0;
};

class FakeTrayIcon : public vl::controller::ITrayAgentIcon
{
public:
    void setIcon(const QIcon& newIcon) override
    {
        icon = newIcon;
        ++iconChanges;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    // Only the pointer is kept; the menu stays its maker's to delete.
    void setContextMenu(QMenu* newMenu) override { menu = newMenu; }
    void show() override
    {
        visible = true;
        // Noted at the moment of showing, since an icon set later would hide that the tray first
        // appeared without a picture.
        pictureWhenShown = !icon.isNull();
    }
    bool supportsMessages() const override { return messages; }
    void showMessage(
        const QString& title, const QString& text, QSystemTrayIcon::MessageIcon kind, int milliseconds) override
    {
        balloons.append({ title, text, int(kind), milliseconds });
    }

    QIcon icon;
    int iconChanges = 0;
    QString toolTip;
    QMenu* menu = nullptr;
    bool visible = false;
    bool pictureWhenShown = false;
    // Set to false to play a desktop whose tray shows no messages.
    bool messages = true;
    QList<Balloon> balloons;
};

// The prompt: the test answers it as a user would, through login() and cancel().
class FakeLoginDialog : public QObject, public vl::controller::IBackupManagerLoginDialog
{
    Q_OBJECT

public:
    // The signals are declared in this class, so this is the object to connect to.
    QObject* object() override { return this; }
    void setProfileManager(const QString& newName, const QString& newHint) override
    {
        name = newName;
        hint = newHint;
    }
    void setBadPassword(bool bad) override { badPassword = bad; }
    void show() override { ++timesShown; }

    // Sends the name the agent set earlier; the test chooses only the password.
    void login(const QString& password) { emit signal_login(name, password); }
    void cancel() { emit signal_cancelled(); }

    QString name;
    QString hint;
    bool badPassword = false;
    int timesShown = 0;

signals:
    void signal_login(const QString& login, const QString& password);
    void signal_cancelled();
};

class FakeTrayAgentWindows : public vl::controller::ITrayAgentWindows
{
public:
    QSharedPointer<QWidget> createAboutWidget(const QString& version) override;
    QSharedPointer<vl::controller::ITrayAgentIcon> createTrayIcon() override;
    QSharedPointer<vl::controller::IBackupManagerLoginDialog> createLoginDialog(const QString& name) override;

    QString aboutVersion;
    QSharedPointer<FakeTrayIcon> tray;
    QSharedPointer<FakeLoginDialog> prompt;
    int promptsMade = 0;
};

// Installs fresh tray agent doubles and returns them.
QSharedPointer<FakeTrayAgentWindows> installFakeTrayAgentWindows();

} // namespace vl::test
