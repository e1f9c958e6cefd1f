#include "engine/DesktopBackupActionController.h"

#include "engine/ActionControllerLazyFactory.h"

namespace vl::core {

DesktopBackupActionController::DesktopBackupActionController() = default;

DesktopBackupActionController::~DesktopBackupActionController() = default;

QSharedPointer<DesktopBackupActionController> DesktopBackupActionController::getInstance()
{
    // The desktop class shares its base's meta-object: only a dynamic cast tells them apart.
    QSharedPointer<IActionController> controller
        = ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_BACKUP);
    return qSharedPointerDynamicCast<DesktopBackupActionController>(controller);
}

QList<ProfileTupple> DesktopBackupActionController::listProfilesForCurrentComputer() { return {}; }

void DesktopBackupActionController::setProfileManagerDefaultProfile(const QString&) { }

} // namespace vl::core
