/*
 * Picks the start-up profile and has the engine open it, turning the outcome into signals for the
 * login window. openChooseProfile either asks for the chooser or fills the login profile model
 * from the command line and calls slot_openProfile directly. On the backup line the opening ends
 * later, in slot_processRequestResult; on other lines slot_openProfile announces the main screen
 * itself. The login profile model carries the profile and typed password between the steps, so
 * both must be set before slot_openProfile runs.
 */
#include "controller/LoginController.h"

#include "controller/IMessageDialog.h"
#include "controller/IWindowFactory.h"
#include "core/BrandingSingleton.h"
#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "vlSettings.h"

namespace vl::controller {

using vl::core::VlApplication;

// loginPolicy is a reference, not a copy, so isAutomaticLogin() follows later changes to the
// command line's policy.
LoginController::LoginController()
    : loginPolicy(VlApplication::commandLine.getLoginPolicy())
    , loginProfileModel(vl::model::ModelLazyFactory::getLoginProfileModel())
    , actionController(
          vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT))
    , appActionController(vl::core::AppActionController::getInstance())
{
    connect(actionController.data(), &vl::core::IActionController::signal_requestProcessed, this,
        &LoginController::slot_processRequestResult);
}

LoginController::~LoginController()
{
    appActionController.reset();
    actionController.reset();
    loginProfileModel.reset();
}

void LoginController::intialize() { openChooseProfile(); }

// Missing branding counts as not being the backup line.
bool LoginController::isBackupLine() const
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP;
}

void LoginController::openChooseProfile()
{
    if (!isAutomaticLogin()) {
        emit signal_openChooseProfile();
        return;
    }
    QList<QSharedPointer<vl::model::ProfileModel>> profiles;
    actionController->listProfiles(profiles);
    QSharedPointer<vl::model::ProfileModel> chosen;
    for (const auto& profile : profiles) {
        // The first exact, case-sensitive match wins; a name that matches nothing falls back to
        // the chooser with silentMode still false.
        if (profile && profile->getProfileName() == loginPolicy.profile) {
            chosen = profile;
            break;
        }
    }
    if (!chosen) {
        emit signal_openChooseProfile();
        return;
    }
    chosen->setProfilePassword1(loginPolicy.password);
    loginProfileModel->setProfile(chosen);
    loginProfileModel->setTypedPassword(loginPolicy.password);
    appActionController->setLanguage(chosen->getProfileLanguageBackup());
    emit signal_languageChanged();
    // Set before the opening, because slot_openProfile and the result slot both consult it on
    // failure.
    silentMode = true;
    slot_openProfile();
}

void LoginController::slot_openProfile()
{
    emit signal_showPleaseWait();
    const auto profile = loginProfileModel->getProfile();
    if (!profile) {
        emit signal_hidePleaseWait();
        emit signal_profileOpenError();
        return;
    }
    const QString name = profile->getProfileName();
    const QString password = loginProfileModel->getTypedPassword();
    // Fills the profile object in place; on the backup line its result is replaced by that of
    // setCurrentProfile, which takes the typed password.
    bool ok = actionController->readProfile(name, *profile, false);
    const bool backupLine = isBackupLine();
    if (backupLine)
        ok = actionController->setCurrentProfile(name, password);

    if (!ok) {
        // Nobody can see the login window during a silent login, so the failure is told in a
        // message box of its own before quitting.
        if (isLoggingInSilently()) {
            const auto branding = vl::branding::BrandingSingleton::getBranding();
            IWindowFactory::getInstance()->showCriticalMessage(branding ? branding->getApplicationName() : QString(),
                appActionController->translate(QStringLiteral("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR")));
            VlApplication::quit(false);
        }
        emit signal_hidePleaseWait();
        emit signal_profileOpenError();
        return;
    }
    if (!backupLine) {
        // The sync executable is always handed a password.
        if (profile->getProfilePassword1().isEmpty())
            profile->setProfilePassword1(QString::fromLatin1(vl::settings::kSyncEmptyPassword));
        emit signal_openMainScreen();
    }
    // Backup line: the engine reports the outcome as a request result.
}

void LoginController::slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult)
{
    switch (type) {
    case vl::core::REQUEST_LOAD_PROFILE:
        emit signal_openMainScreen();
        break;
    case vl::core::REQUEST_WRONG_PASSWORD:
        emit signal_hidePleaseWait();
        if (isLoggingInSilently()) {
            // The refused automatic login goes on in the window nobody sees
            // yet: the person chooses and types from here on.
            silentMode = false;
            // With silentMode already false, a slot that asks isSilentMode() gets the new state,
            // and a second refusal skips this branch and only reports the error.
            emit signal_openChooseProfile();
            emit signal_showLoginWindow();
        }
        emit signal_profileOpenError();
        break;
    case vl::core::REQUEST_OPTIONS_FILE_MISSING: {
        const auto dialog = IWindowFactory::getInstance()->createMessageDialog(nullptr);
        dialog->setOKCancelButton(IMessageDialog::OK_BUTTON);
        dialog->setTypeTitleMessage(IMessageDialog::ERROR_MESSAGE);
        dialog->setInfo(QStringLiteral("QT_BCK_ERROR_LOADING_DLL"));
        dialog->exec();
        VlApplication::quit(false);
        break;
    }
    default:
        break;
    }
}

} // namespace vl::controller
