#pragma once

#include "StartupDialog.h"
#include "controller/ILoginWindow.h"

#include <memory>

namespace vl::controller {
class LoginController;
}

namespace vl::view {

// The login window, first form: it runs its login controller (the automatic
// login from the command line works in full) and asks the user to choose a
// profile; the profile chooser arrives with the login views.
class LoginWindow : public StartupDialog, public vl::controller::ILoginWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginWindow)

public:
    explicit LoginWindow(QWidget* parent);
    ~LoginWindow() override;

    QWidget* widget() override { return this; }
    void startLogin() override;
    bool isSilentMode() const override;

signals:
    void signal_newProfile();
    void signal_loginDone();

public slots:
    void slot_openChooseProfile() override;
    void slot_showPleaseWait();
    void slot_hidePleaseWait();

private:
    std::unique_ptr<vl::controller::LoginController> m_controller;
};

} // namespace vl::view
