/*
 * Picks the concrete controller class for the branding that is set when the call is made. Null is
 * an expected answer, so callers must test the pointer before use.
 */
#include "controller/ControllerFactory.h"

#include "controller/AppController.h"
#include "controller/DesktopAppController.h"
#include "controller/DesktopSetupController.h"
#include "core/BrandingSingleton.h"

namespace vl::controller {

// The tray agent is ruled out first, then the desktop personality; whatever is left gets the plain
// AppController.
QSharedPointer<AbstractAppController> ControllerFactory::createAppController()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding || branding->isBackupManager())
        return {};
    if (branding->isBackupDesktop())
        return QSharedPointer<DesktopAppController>::create();
    return QSharedPointer<AppController>::create();
}

QSharedPointer<BackupSetupController> ControllerFactory::createSetupController(
    bool installed, bool engineStarted, bool openedWithParent)
{
    // The product line is checked before the personality, so isBackupDesktop() only decides
    // between two backup wizards.
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding || branding->getProductLine() != vl::branding::IBranding::PRODUCT_LINE_BACKUP)
        return {};
    if (branding->isBackupDesktop())
        return QSharedPointer<DesktopSetupController>::create();
    return QSharedPointer<BackupSetupController>::create(installed, engineStarted, openedWithParent);
}

} // namespace vl::controller
