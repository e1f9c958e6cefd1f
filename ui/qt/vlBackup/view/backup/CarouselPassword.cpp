/*
 * Shows the selected profile and passes the password typed for it on to the shared login profile
 * model. Each edit of the field runs two slots: slot_typedPwdChanged() updates the model and
 * on_passwordField_textChanged() hides the error line. Field and model have to agree, so code that
 * clears the field also clears the model itself, as clearing an empty field emits no signal.
 * Opening the profile is left to the owner, which is told of the Enter key by a signal.
 */
#include "view/backup/CarouselPassword.h"

#include "engine/AppActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "view/shell/ViewText.h"

#include "ui_CarouselPassword.h"

#include <QKeyEvent>

namespace vl::view {

CarouselPassword::CarouselPassword(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CarouselPassword>())
    , m_loginProfileModel(vl::model::ModelLazyFactory::getLoginProfileModel())
{
    // setupUi() also connects on_passwordField_textChanged() by its name, so renaming that slot or
    // the field would silently break the link.
    m_ui->setupUi(this);
    connect(m_ui->changePwdButton, &QPushButton::clicked, this, &CarouselPassword::slot_changePassword);
    connect(m_ui->passwordField, &QLineEdit::textChanged, this, &CarouselPassword::slot_typedPwdChanged);
}

CarouselPassword::~CarouselPassword() = default;

void CarouselPassword::slot_selectedProfileChanged(QSharedPointer<vl::model::ProfileModel> model)
{
    // Choosing the profile already shown changes nothing, so a password half typed for it
    // survives. Profiles are told apart by name; a new hint for the same profile comes through
    // updateNewHint().
    if (!model || m_ui->nameProfile->text() == model->getProfileName())
        return;
    m_ui->nameProfile->setText(model->getProfileName());
    m_ui->logoProfile->setStyleSheet(
        QStringLiteral("border-image: url(:/res/images/Backup/%1);").arg(model->getLogoName()));
    // Without encryption there is no password to type, so the whole frame is disabled.
    m_ui->framePwd->setEnabled(model->isEncrypted());
    m_ui->labelPasswordError->hide();
    m_ui->hintField->setText(model->getProfileHint());
    m_ui->passwordField->clear();
    // The field may already have been empty while the model still held an
    // earlier profile's password.
    m_loginProfileModel->setTypedPassword(QString());
}

// The constructor does not call this, so the owner has to do so once before the translated labels
// appear.
void CarouselPassword::slot_localize()
{
    m_ui->labelHint->setText(translate("QT_BACKUP_BCKP_PROFILE_PASSWORD_HINT") + QStringLiteral(" : "));
    m_ui->labelPassword->setText(translate("QT_SYNC_IHM_PASSWD_CREATE_SET") + QStringLiteral(" : "));
    m_ui->changePwdButton->setText(translate("QT_SYNC_COMMAND_CHANGE_PWD"));
    m_ui->labelPasswordError->setText(translate("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
}

void CarouselPassword::updateNewHint(const QString& hint) { m_ui->hintField->setText(hint); }

void CarouselPassword::showMessageProfileError()
{
    // Clearing the field hides the error line, so it is shown afterwards.
    m_ui->passwordField->clear();
    m_loginProfileModel->setTypedPassword(QString());
    m_ui->labelPasswordError->show();
}

void CarouselPassword::slot_changePassword() { emit signal_changePassword(); }

void CarouselPassword::slot_typedPwdChanged(const QString& text) { m_loginProfileModel->setTypedPassword(text); }

void CarouselPassword::on_passwordField_textChanged(const QString&) { m_ui->labelPasswordError->hide(); }

void CarouselPassword::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat would open the profile once per repeat.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat())
        emit signal_enterKeyPressed();
    // Accepted whatever the key, so that no key arriving here travels on to the parent widget.
    event->accept();
}

} // namespace vl::view
