/*
 * Creates the profile manager that fits the current branding, a new object on each call; keeping
 * it is up to the caller.
 */
#include "model/ProfileManagerFactory.h"

#include "core/BrandingSingleton.h"
#include "model/BackupManagerInstallationModel.h"
#include "model/DesktopBackupInstallationModel.h"

namespace vl::model {

QSharedPointer<AbstractProfileManager> ProfileManagerFactory::getProfileManager()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // Absent branding is treated like a foreign product line and gives null.
    if (!branding || branding->getProductLine() != vl::branding::IBranding::PRODUCT_LINE_BACKUP)
        return {};
    if (branding->isBackupDesktop())
        return QSharedPointer<AbstractProfileManager>(new DesktopBackupInstallationModel);
    return QSharedPointer<AbstractProfileManager>(new BackupManagerInstallationModel);
}

} // namespace vl::model
