/*
 * Derives its state once, in the constructor, from whether the desktop controller reports a
 * brother profile, and routes that controller's processed requests to slot_requestProcessed;
 * without a controller it starts with no profile and connects nothing.
 */
#include "model/DesktopBackupInstallationModel.h"

#include "engine/DesktopBackupActionController.h"

namespace vl::model {

DesktopBackupInstallationModel::DesktopBackupInstallationModel()
{
    const auto desktop = vl::core::DesktopBackupActionController::getInstance();
    state_ = desktop && desktop->isBrotherProfileExisting() ? PROFILE_MANAGER_INSTALLED_WITH_PROFILES
                                                            : PROFILE_MANAGER_INSTALLED_NO_PROFILE;
    if (desktop)
        connect(desktop.data(), &vl::core::IActionController::signal_requestProcessed, this,
            &DesktopBackupInstallationModel::slot_requestProcessed);
}

} // namespace vl::model
