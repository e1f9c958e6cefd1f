/*
 * Finds the startup language by reading lang.txt in the folder containing the current executable
 * path, anew on each call, without caching it.
 */
#include "controller/DesktopAppController.h"

#include "controller/DesktopInstallerInfo.h"
#include "core/InstallPathSingleton.h"

#include <QDir>

namespace vl::controller {

QString DesktopAppController::getLocalLanguage() const
{
    const QDir folder = QFileInfo(vl::core::InstallPathSingleton::getCurrentExecutablePath()).absoluteDir();
    return vl::tools::DesktopInstallerInfo(QFileInfo(folder, QStringLiteral("lang.txt"))).getLanguage();
}

} // namespace vl::controller
