/*
 * Supplies the sync product line's names, pictures and style sheet. Constructing it also registers
 * an alias with the engine, a fixed one here, whereas VelmoraBackupBranding looks its alias up.
 */
#include "core/VelmoraSyncBranding.h"

#include "engine/EngineString.h"
#include "vlBackup.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vl::branding {

VelmoraSyncBranding::VelmoraSyncBranding()
{
    vlAPP_SetMetaTag(
        vl::core::EngineString(QStringLiteral("APPALIAS")), vl::core::EngineString(QStringLiteral("BACKUP")));
}

QString VelmoraSyncBranding::getStyleSheet() const
{
    return AbstractBranding::getStyleSheet()
        + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Sync_Velmora.qss"));
}

IBranding::ProductLine VelmoraSyncBranding::getProductLine() const { return PRODUCT_LINE_SYNC; }

// Worked out at each call from the running program's path, so a QCoreApplication must already
// exist.
QString VelmoraSyncBranding::getApplicationName() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// When this branding is the active one, MigrationDataBase renames an adopted older data folder to
// this name.
QString VelmoraSyncBranding::getDataFolderName() const { return QStringLiteral("VelmoraData"); }

QString VelmoraSyncBranding::getSysTrayIcon() const { return QStringLiteral(":/res/images/sync.png"); }

QString VelmoraSyncBranding::getSplashScreen() const { return QStringLiteral(":/res/images/velmorasyncv9_splash.bmp"); }

QString VelmoraSyncBranding::getPleaseWait() const { return QStringLiteral(":/res/images/pleasewait_v9.png"); }

} // namespace vl::branding
