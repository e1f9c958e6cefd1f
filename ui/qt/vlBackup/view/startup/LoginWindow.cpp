/*
 * Puts a window around a login controller that it owns: the controller's signals drive the text,
 * the busy cursor and signal_loginDone, while startLogin() and isSilentMode() pass straight
 * through to it. The connections are made in the constructor, so they stand before startLogin()
 * can make the controller report anything.
 */
#include "LoginWindow.h"

#include "controller/LoginController.h"

namespace vl::view {

using vl::controller::LoginController;

LoginWindow::LoginWindow(QWidget* parent)
    : StartupDialog(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CHOOSE_PROFILE"), parent)
    , m_controller(std::make_unique<LoginController>())
{
    setObjectName(QStringLiteral("LoginWindow"));
    auto* controller = m_controller.get();
    connect(controller, &LoginController::signal_openChooseProfile, this, &LoginWindow::slot_openChooseProfile);
    connect(controller, &LoginController::signal_languageChanged, this, &LoginWindow::slot_localize);
    connect(controller, &LoginController::signal_openMainScreen, this, &LoginWindow::signal_loginDone);
    connect(controller, &LoginController::signal_showPleaseWait, this, &LoginWindow::slot_showPleaseWait);
    connect(controller, &LoginController::signal_hidePleaseWait, this, &LoginWindow::slot_hidePleaseWait);
}

// Defined here, where LoginController is a complete type, because the unique_ptr needs that to
// delete it.
LoginWindow::~LoginWindow() = default;

void LoginWindow::startLogin() { m_controller->intialize(); }

bool LoginWindow::isSilentMode() const { return m_controller->isSilentMode(); }

// The dialog's message key is already the request to choose a profile, so translating it again is
// enough.
void LoginWindow::slot_openChooseProfile() { slot_localize(); }

void LoginWindow::slot_showPleaseWait() { setCursor(Qt::BusyCursor); }

void LoginWindow::slot_hidePleaseWait() { unsetCursor(); }

} // namespace vl::view
