#pragma once

#include "controller/ITrayAgentWindows.h"

#include <QDialog>
#include <QSystemTrayIcon>

class QLabel;
class QLineEdit;

namespace vl::view {

// The tray agent's password prompt, first form: the profile, its hint, the
// password field and a wrong-password line.
class BackupManagerLoginDialog : public QDialog, public vl::controller::IBackupManagerLoginDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupManagerLoginDialog)

public:
    explicit BackupManagerLoginDialog(QWidget* parent = nullptr);

    QObject* object() override { return this; }
    void setProfileManager(const QString& name, const QString& hint) override;
    void setBadPassword(bool bad) override;
    void show() override { QDialog::show(); }

signals:
    void signal_login(const QString& login, const QString& password);
    void signal_cancelled();

public slots:
    void slot_clickOkButton();

protected:
    void reject() override;

private:
    QString m_name;
    QLabel* m_text = nullptr;
    QLabel* m_badPassword = nullptr;
    QLineEdit* m_password = nullptr;
};

// The agent's icon in the system tray.
class TrayAgentIcon : public vl::controller::ITrayAgentIcon
{
public:
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    void setContextMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void show() override { m_icon.show(); }
    bool supportsMessages() const override { return QSystemTrayIcon::supportsMessages(); }
    void showMessage(
        const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int milliseconds) override
    {
        m_icon.showMessage(title, text, icon, milliseconds);
    }

private:
    QSystemTrayIcon m_icon;
};

// The tray agent's windows of this build.
class TrayAgentWindows : public vl::controller::ITrayAgentWindows
{
public:
    QSharedPointer<QWidget> createAboutWidget(const QString& version) override;
    QSharedPointer<vl::controller::ITrayAgentIcon> createTrayIcon() override;
    QSharedPointer<vl::controller::IBackupManagerLoginDialog> createLoginDialog(const QString& name) override;
};

} // namespace vl::view
