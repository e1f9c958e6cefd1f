/*
 * Supplies the backup product line's defaults, on which the OEM editions build. The constructor
 * derives the application name from the bundle path, asks the engine for the matching alias and
 * publishes it as a meta tag. The same alias later answers isBackupManager and isBackupDesktop.
 */
#include "core/VelmoraBackupBranding.h"

#include "engine/AppActionController.h"
#include "engine/EngineString.h"
#include "vlBackup.h"

#include <QFileInfo>

namespace vl::branding {

VelmoraBackupBranding::VelmoraBackupBranding(const QString& bundlePath)
    : m_applicationName(QFileInfo(bundlePath).fileName())
{
    QString branding;
    // Fills m_alias, so it must run before the tag is set from it; the branding text is not used
    // here.
    vl::core::AppActionController::getInstance()->getApplicationInfo(m_applicationName, m_alias, branding);
    vlAPP_SetMetaTag(vl::core::EngineString(QStringLiteral("APPALIAS")), vl::core::EngineString(m_alias));
}

QString VelmoraBackupBranding::getStyleSheet() const
{
    return AbstractBranding::getStyleSheet() + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Backup_v3.qss"))
        + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Backup_Mac_v3.qss"));
}

IBranding::ProductLine VelmoraBackupBranding::getProductLine() const { return PRODUCT_LINE_BACKUP; }

QString VelmoraBackupBranding::getApplicationName() const { return m_applicationName; }

QString VelmoraBackupBranding::getSysTrayIcon() const { return QStringLiteral(":/res/images/icone_backup_box.png"); }

void VelmoraBackupBranding::setIsU3(bool u3)
{
    // Only true writes the engine's tag, while both values reach the base class.
    if (u3)
        vlAPP_SetMetaTag(vl::core::EngineString(QStringLiteral("ISU3")), vl::core::EngineString(QStringLiteral("U3")));
    AbstractBranding::setIsU3(u3);
}

// The comparison is case-sensitive; an alias matching neither name makes both queries false.
bool VelmoraBackupBranding::isBackupManager() const { return m_alias == QLatin1String("MANAGER"); }

bool VelmoraBackupBranding::isBackupDesktop() const { return m_alias == QLatin1String("DESKTOP"); }

Qt::WindowFlags VelmoraBackupBranding::getWindowBorderPolicy() const { return Qt::Window; }

Qt::WindowFlags VelmoraBackupBranding::getPopupBorderPolicy() const
{
    // CustomizeWindowHint drops the default title bar buttons, leaving just the title asked for
    // here.
    return Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
}

bool VelmoraBackupBranding::useBackupManager() { return true; }

int VelmoraBackupBranding::getMinimumSizePassword() const { return 6; }

} // namespace vl::branding
