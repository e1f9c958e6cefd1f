#include "controller/ControllerFactory.h"

#include "controller/AppController.h"
#include "controller/BackupManagerController.h"
#include "core/BrandingSingleton.h"

namespace vl::controller {

QSharedPointer<AbstractAppController> ControllerFactory::createAppController()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return {};
    if (branding->isBackupManager())
        return BackupManagerController::getInstance();
    if (branding->isBackupDesktop())
        return {};
    return QSharedPointer<AppController>::create();
}

} // namespace vl::controller
