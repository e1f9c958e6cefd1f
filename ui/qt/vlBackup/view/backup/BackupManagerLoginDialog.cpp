#include "view/backup/BackupManagerLoginDialog.h"

#include "engine/AppActionController.h"
#include "view/shell/ViewText.h"

#include "ui_BackupManagerLoginDialog.h"

namespace vl::view {

BackupManagerLoginDialog::BackupManagerLoginDialog(const QString&, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::BackupManagerLoginDialog>())
{
    // The agent's controller connects signal_login itself when it makes the prompt.
    setOKCancelButton(OK_CANCEL_BUTTON);
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_BACKUP_BCKP_G_CANCEL"));
    auto content = QSharedPointer<QWidget>::create();
    m_ui->setupUi(content.data());
    setWidget(content, false);
    setBadPassword(false);
    m_ui->badPassword->setText(translate("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
    setTitle(translate("PRODUCTNAME"));
    activateWindow();
    raise();
    centerScreen();
}

BackupManagerLoginDialog::~BackupManagerLoginDialog() = default;

void BackupManagerLoginDialog::setProfileManager(const QString& name, const QString& hint)
{
    m_name = name;
    m_hint = hint;
    m_ui->managerLabel->setText(translate("QT_BACKUP_BCKP_PROFILE_PASSWORD_HINT") + QStringLiteral(" : ") + hint
        + QStringLiteral("\n\n") + translate("QT_BACKUP_BCKP_PROFILE_CREATE_NAME_TEXT") + QLatin1Char(' ') + name
        + QStringLiteral("\n\n") + translate("QT_SYNC_IHM_PASSWD_ENTER"));
    m_ui->lineEdit->clear();
}

void BackupManagerLoginDialog::setBadPassword(bool visible) { m_ui->badPassword->setVisible(visible); }

void BackupManagerLoginDialog::slot_clickOkButton()
{
    hide();
    m_ui->badPassword->hide();
    // The field keeps the typed password: after a wrong one the prompt comes
    // back with it, to be corrected rather than typed again. A new request
    // empties it.
    emit signal_login(m_name, m_ui->lineEdit->text());
}

void BackupManagerLoginDialog::reject()
{
    m_ui->lineEdit->clear();
    VlWindow::reject();
    emit signal_cancelled();
}

} // namespace vl::view
