#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>
#include <QTimer>

#include <memory>

namespace Ui {
class ChangePasswordWidget;
}

namespace vl::core {
class BackupProfileValidator;
class IActionController;
} // namespace vl::core

namespace vl::model {
class LoginProfileModel;
}

namespace vl::view {

// Changes the password and hint of the login profile model's profile:
// checks the new password while it is typed, hands the change to the
// engine bridge and closes with 1 only when the bridge reports success.
class ChangePasswordWidget : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(ChangePasswordWidget)

public:
    // How long a change may wait for the bridge's answer.
    static constexpr int kAnswerTimeoutMs = 60000;

    ChangePasswordWidget(QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent);
    ~ChangePasswordWidget() override;

    void setAnswerTimeout(int milliseconds) { m_answerTimeout.setInterval(milliseconds); }

protected slots:
    void slot_clickOkButton() override;
    void slot_newPasswordChange();
    void slot_newPasswordConfirmChange();
    void slot_passwordValidation(bool valid, const QString& message);
    void slot_localize();
    void slot_pwdChangeResult(const QString& result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void showError(const QString& text);
    void validate();
    // The passwords typed here leave the profile model once the dialog ends.
    void forgetPasswords();

    std::unique_ptr<Ui::ChangePasswordWidget> m_ui;
    QSharedPointer<vl::model::LoginProfileModel> m_loginProfileModel;
    QSharedPointer<vl::core::BackupProfileValidator> m_validator;
    QSharedPointer<vl::core::IActionController> m_actionController;
    QTimer m_answerTimeout;
    bool m_pending = false;
    bool m_valid = false;
};

} // namespace vl::view
