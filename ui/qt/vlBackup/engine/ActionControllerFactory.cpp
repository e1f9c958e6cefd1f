/*
 * Creates the engine controller for a product line; the backup line has two variants, chosen by
 * the branding's desktop flag, and an unlisted line yields an empty pointer.
 */
#include "engine/ActionControllerFactory.h"

#include "core/BrandingSingleton.h"
#include "engine/DesktopBackupActionController.h"
#include "engine/SyncActionController.h"

namespace vl::core {

QSharedPointer<IActionController> ActionControllerFactory::getActionController(
    vl::branding::IBranding::ProductLine line)
{
    switch (line) {
    case vl::branding::IBranding::PRODUCT_LINE_BACKUP: {
        // Stays false when no branding is set, so the plain backup controller is the fallback.
        bool desktop = false;
        if (const auto branding = vl::branding::BrandingSingleton::getBranding())
            desktop = branding->isBackupDesktop();
        if (desktop)
            return QSharedPointer<IActionController>(new DesktopBackupActionController);
        return QSharedPointer<IActionController>(new BackupActionController);
    }
    case vl::branding::IBranding::PRODUCT_LINE_SYNC: return QSharedPointer<IActionController>(new SyncActionController);
    default: return {};
    }
}

} // namespace vl::core
