/*
 * Runs one password change from typing to the engine's answer. Each edit of the new password goes
 * into the profile and through the validator, whose verdict enables or disables OK. OK hands the
 * change to the action controller and sets m_pending, which blocks a second OK and keeps done()
 * from ending the dialog. An answer, a refusal or the time-out all end in slot_pwdChangeResult(),
 * which clears m_pending and then either closes the dialog or shows an error and lets the person
 * try again. The passwords in the profile are wiped whenever the dialog ends.
 */
#include "view/backup/ChangePasswordWidget.h"

#include "core/BackupProfileValidator.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "engine/IActionController.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "view/shell/ViewText.h"

#include "ui_ChangePasswordWidget.h"

#include <QCloseEvent>

#include <algorithm>

namespace vl::view {

ChangePasswordWidget::ChangePasswordWidget(
    QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::ChangePasswordWidget>())
    , m_loginProfileModel(std::move(loginProfileModel))
{
    m_actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);
    // Queued, so that an answer given during changeProfilePassword() is handled only after
    // slot_clickOkButton() has returned. Handled directly, it would stop the timer before that
    // method starts it.
    connect(m_actionController.data(), &vl::core::IActionController::signal_pwdChangeResult, this,
        &ChangePasswordWidget::slot_pwdChangeResult, Qt::QueuedConnection);
    setOKCancelButton(OK_CANCEL_BUTTON);
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    auto content = QSharedPointer<QWidget>::create();
    m_ui->setupUi(content.data());
    setWidget(content, false);
    connect(m_ui->newPasswordEdit, &QLineEdit::textChanged, this, &ChangePasswordWidget::slot_newPasswordChange);
    connect(m_ui->newPasswordConfirmEdit, &QLineEdit::textChanged, this,
        &ChangePasswordWidget::slot_newPasswordConfirmChange);
    activateOkButton(false);
    m_ui->errorLabel->hide();

    // With no profile, or one of another kind, there is no validator: validate() does nothing and
    // typing does not enable OK.
    if (const auto profile
        = qSharedPointerObjectCast<vl::model::BackupProfileModel>(m_loginProfileModel->getProfile())) {
        m_validator = QSharedPointer<vl::core::BackupProfileValidator>::create(profile);
        connect(m_validator.data(), &vl::core::BackupProfileValidator::signal_ChangePasswordValidation, this,
            &ChangePasswordWidget::slot_passwordValidation);
    }
    m_answerTimeout.setSingleShot(true);
    m_answerTimeout.setInterval(kAnswerTimeoutMs);
    connect(&m_answerTimeout, &QTimer::timeout, this, [this] {
        // Given up: a late answer must not change the password behind the person's back.
        m_actionController->dropPasswordChange();
        // m_pending is still true here, so this takes the normal error path and OK becomes usable
        // again.
        slot_pwdChangeResult(QStringLiteral("CHANGE_PWD_ERROR"));
    });
    slot_localize();
}

ChangePasswordWidget::~ChangePasswordWidget()
{
    // The dialog can be destroyed while a change is still running; the change is dropped first, as
    // the next step wipes the passwords it works with. forgetPasswords() in turn needs
    // m_loginProfileModel, so the resets come last.
    if (m_pending && m_actionController)
        m_actionController->dropPasswordChange();
    forgetPasswords();
    m_actionController.reset();
    m_validator.reset();
    m_loginProfileModel.reset();
}

void ChangePasswordWidget::slot_localize()
{
    const auto profile = m_loginProfileModel->getProfile();
    // A profile name is shown as typed.
    m_ui->changePwdTitle->setTextFormat(Qt::PlainText);
    m_ui->changePwdTitle->setText(
        translate("QT_SYNC_COMMAND_CHANGE_PWD") + QLatin1Char(' ') + (profile ? profile->getProfileName() : QString()));
    m_ui->hint->setText(translate("QT_BACKUP_BCKP_PROFILE_PASSWORD_HINT"));
    m_ui->hintField->setText(profile ? profile->getProfileHint() : QString());
    m_ui->oldPassword->setText(translate("QT_SYNC_IHM_PASSWD_OLD"));
    m_ui->newPassword->setText(translate("QT_SYNC_IHM_PASSWD_CREATE_SET_NEW"));
    m_ui->confirmPassword->setText(translate("QT_SYNC_IHM_PASSWD_CREATE_CONFIRM"));
}

// The verdict comes back through signal_ChangePasswordValidation to slot_passwordValidation(), not
// as a return value.
void ChangePasswordWidget::validate()
{
    if (m_validator)
        m_validator->changePasswordValide();
}

void ChangePasswordWidget::slot_newPasswordChange()
{
    m_ui->errorLabel->hide();
    // The profile is updated before validate(), because the validator is handed no text: it was
    // built on the profile.
    if (const auto profile = m_loginProfileModel->getProfile())
        profile->setProfilePassword1(m_ui->newPasswordEdit->text());
    validate();
}

void ChangePasswordWidget::slot_newPasswordConfirmChange()
{
    m_ui->errorLabel->hide();
    if (const auto profile = m_loginProfileModel->getProfile())
        profile->setProfilePassword2(m_ui->newPasswordConfirmEdit->text());
    validate();
}

// The verdict is kept in m_valid even while a change is pending. Typing during that time cannot
// enable OK, but slot_pwdChangeResult() uses the latest verdict once the answer is in.
void ChangePasswordWidget::slot_passwordValidation(bool valid, const QString& message)
{
    m_valid = valid;
    m_ui->errorLabel->setVisible(!valid);
    m_ui->errorLabel->setText(message);
    activateOkButton(valid && !m_pending);
}

void ChangePasswordWidget::showError(const QString& text)
{
    m_ui->errorLabel->setText(text);
    m_ui->errorLabel->show();
    // A longer reason (the engine's own) gets the lines it needs: the window grows by them.
    QLabel& label = *m_ui->errorLabel;
    // If the text needs 48 pixels and the label allows 20, the label is fixed at 48 and the window
    // grows by 28. The label's maximum is 48 from then on, so the same text shown again adds
    // nothing. The label does not shrink back for a shorter text.
    const int needed = label.heightForWidth(std::max(label.width(), label.minimumWidth()));
    if (const int extra = needed - label.maximumHeight(); extra > 0) {
        label.setFixedHeight(needed);
        resize(width(), height() + extra);
    }
}

void ChangePasswordWidget::slot_clickOkButton()
{
    const auto profile = m_loginProfileModel->getProfile();
    if (!profile || !m_valid || m_pending)
        return;
    // changeProfilePassword() takes no arguments, so all that was typed has to be in the profile
    // before the call. The old password and the new hint are written only here, not while typing.
    profile->setProfilePasswordOld(m_ui->oldPasswordEdit->text());
    profile->setProfilePassword1(m_ui->newPasswordEdit->text());
    profile->setProfilePassword2(m_ui->newPasswordConfirmEdit->text());
    profile->setProfileHintNew(m_ui->hintField->text());
    // One change at a time: a second OK before the answer would open the
    // profile again in the middle of the first change.
    m_pending = true;
    activateOkButton(false);
    // m_pending must already be set at this point, or slot_pwdChangeResult() would ignore the
    // refusal and show no error.
    if (!m_actionController->changeProfilePassword()) {
        // Refused before the engine saw it: no answer will come.
        slot_pwdChangeResult(QStringLiteral("CHANGE_PWD_ERROR"));
        return;
    }
    m_answerTimeout.start();
}

// An empty result means success; other texts are error codes. Without a pending change the result
// is ignored, for example one that arrives after the time-out.
void ChangePasswordWidget::slot_pwdChangeResult(const QString& result)
{
    if (!m_pending)
        return;
    // Cleared before done(1), which returns without closing while a change is pending.
    m_pending = false;
    m_answerTimeout.stop();
    if (result.isEmpty()) {
        done(1);
        return;
    }
    // The engine's reason, when it gave one, says what the person can mend.
    const auto* backup = qobject_cast<vl::core::BackupActionController*>(m_actionController.data());
    // A wrong old password has its own message, so the engine's reason is not asked for. For other
    // codes an empty reason falls back to the general error text.
    const QString why = backup && result != QLatin1String("WRONG_PWD") ? backup->lastSaveFailure() : QString();
    showError(!why.isEmpty() ? why
                             : translate(result == QLatin1String("WRONG_PWD") ? "QT_SYNC_IHM_PASSWORD_CHANGE_ERROR"
                                                                              : "QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED"));
    activateOkButton(m_valid);
}

// Wipes the three passwords in the profile only; the hint stays. The model is checked first
// because it may hold no profile.
void ChangePasswordWidget::forgetPasswords()
{
    if (const auto profile = m_loginProfileModel ? m_loginProfileModel->getProfile() : nullptr) {
        profile->setProfilePasswordOld(QString());
        profile->setProfilePassword1(QString());
        profile->setProfilePassword2(QString());
    }
}

void ChangePasswordWidget::done(int result)
{
    // The bridge still reads the new password when the engine answers, so
    // the dialog waits for that answer (or its time-out) before it ends.
    if (m_pending)
        return;
    m_answerTimeout.stop();
    forgetPasswords();
    VlWindow::done(result);
}

void ChangePasswordWidget::closeEvent(QCloseEvent* event)
{
    event->accept();
    // For a visible dialog QDialog calls reject(), which leads to done(). While a change is
    // pending done() returns early, QDialog finds the window still visible and ignores the event,
    // so the window stays open despite the accept() above.
    QDialog::closeEvent(event);
}

} // namespace vl::view
