#pragma once

#include "controller/ITrayAgentWindows.h"
#include "view/shell/VlWindow.h"

#include <memory>

namespace Ui {
class BackupManagerLoginDialog;
}

namespace vl::view {

// The tray agent's password prompt for its default profile: shows the
// profile's name and hint and hands name and typed password to the agent's
// controller, which tries them on the engine.
class BackupManagerLoginDialog : public VlWindow, public vl::controller::IBackupManagerLoginDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupManagerLoginDialog)

public:
    BackupManagerLoginDialog(const QString& name, QWidget* parent);
    ~BackupManagerLoginDialog() override;

    QObject* object() override { return this; }
    void setProfileManager(const QString& name, const QString& hint) override;
    void setBadPassword(bool visible) override;
    void show() override { VlWindow::show(); }

signals:
    void signal_login(const QString& login, const QString& password);
    void signal_cancelled();

public slots:
    void slot_clickOkButton() override;

protected:
    void reject() override;

private:
    std::unique_ptr<Ui::BackupManagerLoginDialog> m_ui;
    QString m_name;
    QString m_hint;
};

} // namespace vl::view
