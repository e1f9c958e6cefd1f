#pragma once

#include "core/CommandLineParser.h"
#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"

#include <QObject>
#include <QSharedPointer>

namespace vl::core {
class AppActionController;
class IActionController;
} // namespace vl::core

namespace vl::model {
class LoginProfileModel;
}

namespace vl::controller {

// Opens a local profile at start-up: at once for the profile named on the
// command line (automatic login, the window stays hidden), otherwise the one
// the user picks in the login window's chooser; tells the window what comes next.
// A password the engine refuses ends the silence: the window is shown with
// its chooser and the failure beside it.
class LoginController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginController)

public:
    LoginController();
    ~LoginController() override;

    // Called once by the login window after it has wired the signals.
    void intialize();
    void openChooseProfile();
    [[nodiscard]] bool isSilentMode() const { return silentMode; }

signals:
    void signal_openChooseProfile();
    void signal_openMainScreen();
    void signal_profileOpenError();
    void signal_languageChanged();
    void signal_showPleaseWait();
    void signal_hidePleaseWait();
    // The automatic login was refused: the hidden login window is to be shown.
    void signal_showLoginWindow();

public slots:
    // Opens the profile and typed password held by the logged-in profile model.
    void slot_openProfile();

protected slots:
    void slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result);

private:
    [[nodiscard]] bool isAutomaticLogin() const { return loginPolicy.autoLogin != 0; }
    [[nodiscard]] bool isBackupLine() const;
    // The automatic login still runs in the hidden window; once the person
    // has the window (or the main window has reset the policy) it is over.
    [[nodiscard]] bool isLoggingInSilently() const { return silentMode && isAutomaticLogin(); }

    vl::parser::LoginPolicy& loginPolicy;
    QSharedPointer<vl::model::LoginProfileModel> loginProfileModel;
    QSharedPointer<vl::core::IActionController> actionController;
    QSharedPointer<vl::core::AppActionController> appActionController;
    bool silentMode = false;
};

} // namespace vl::controller
