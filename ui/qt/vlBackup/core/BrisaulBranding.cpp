/*
 * Adapts the backup edition to one brand with its own pictures, web address, extra style sheet and
 * default backup options.
 */
#include "core/BrisaulBranding.h"

#include "model/BackupOptionsModel.h"

namespace vl::branding {

BrisaulBranding::BrisaulBranding(const QString& bundlePath)
    : VelmoraBackupBranding(bundlePath)
{ }

QString BrisaulBranding::getStyleSheet() const
{
    // The brand's sheet goes last so that its rules win over equally specific inherited ones.
    return VelmoraBackupBranding::getStyleSheet()
        + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Backup_Brisaul.qss"));
}

QString BrisaulBranding::getSplashScreen() const
{
    return QStringLiteral(":res/images/Brisaul/BrisaulBackupSplashScreen.png");
}

QString BrisaulBranding::getPleaseWait() const { return QStringLiteral(":/res/images/Brisaul/wait-brisaul.png"); }

QString BrisaulBranding::getWebSite() const { return QStringLiteral("www.brisaul.example"); }

void BrisaulBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    // Selects every kind of file but leaves automatic start and live backup off.
    options->selectAllFiles(true);
    options->setAutoStartBackup(false);
    options->setLiveBackup(false);
    options->updateOptions();
}

} // namespace vl::branding
