/*
 * Overrides the backup edition's pictures, site address, start-up switches and first file
 * selection. What is not overridden here comes from VelmoraBackupBranding, whose constructor also
 * registers the alias with the engine.
 */
#include "core/OmbrixBranding.h"

#include "model/BackupOptionsModel.h"

#include "core/TovenkBranding.h"

namespace vl::branding {

OmbrixBranding::OmbrixBranding(const QString& bundlePath)
    : VelmoraBackupBranding(bundlePath)
{ }

QString OmbrixBranding::getStyleSheet() const
{
    // The edition's sheet goes last so that its rules win over equally specific ones before it.
    return VelmoraBackupBranding::getStyleSheet()
        + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Backup_Ombrix.qss"));
}

QString OmbrixBranding::getSplashScreen() const { return QStringLiteral(":res/images/Ombrix/backup-splash.png"); }

QString OmbrixBranding::getPleaseWait() const { return QStringLiteral(":/res/images/Ombrix/wait.png"); }

QString OmbrixBranding::getWebSite() const { return QStringLiteral("www.ombrix.example"); }

QString OmbrixBranding::getBackupManagerIcon(bool installed) const
{
    // A static call, since this class is a sibling of TovenkBranding and not derived from it.
    return TovenkBranding::backupManagerIcon(installed);
}

bool OmbrixBranding::autoMinimise() const { return true; }

bool OmbrixBranding::autoMainScreen() const { return true; }

bool OmbrixBranding::showVideo() const { return false; }

void OmbrixBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    applyOfficeSelection(*options);
}

} // namespace vl::branding
