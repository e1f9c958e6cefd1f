/*
 * Creates the about box, the tray icon and the login dialog for the tray agent, each handed out as
 * a shared pointer to its interface or base class.
 */
#include "TrayAgentWindows.h"

#include "StartupDialog.h"
#include "engine/AppActionController.h"
#include "view/backup/BackupManagerLoginDialog.h"

namespace vl::view {

namespace {

QString translated(const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); }

} // namespace

QSharedPointer<QWidget> TrayAgentWindows::createAboutWidget(const QString& version)
{
    auto* about = new StartupDialog(QStringLiteral("PRODUCTNAME"), nullptr);
    about->setObjectName(QStringLiteral("AboutWidget"));
    about->setMessage(translated("PRODUCTNAME") + QLatin1Char(' ') + version);
    // Deletion waits for the event loop, so the last reference may be dropped inside one of the
    // widget's own signal handlers. The tray icon below is deleted at once instead.
    return QSharedPointer<QWidget>(about, &QObject::deleteLater);
}

QSharedPointer<vl::controller::ITrayAgentIcon> TrayAgentWindows::createTrayIcon()
{
    return QSharedPointer<TrayAgentIcon>::create();
}

QSharedPointer<vl::controller::IBackupManagerLoginDialog> TrayAgentWindows::createLoginDialog(const QString& name)
{
    return QSharedPointer<BackupManagerLoginDialog>(new BackupManagerLoginDialog(name, nullptr), &QObject::deleteLater);
}

} // namespace vl::view
