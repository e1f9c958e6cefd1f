#include "core/VlApplication.h"

#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "vlBackup.h"
#include "vlSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace vl::core {

namespace {

std::atomic<int> gquit{ 0 };

} // namespace

QString VlApplication::versionNumber;
vl::parser::CommandLineParser VlApplication::commandLine;

const QString& VlApplication::getVersionNumber() { return versionNumber; }

void VlApplication::setVersionNumber(const QString& version, const QString& build)
{
    versionNumber = version + QLatin1Char('.') + build;
}

void VlApplication::quit(bool force)
{
    // Quit is final: a second one (from a box still open during the first)
    // would stop and tear the engines down again.
    if (gquit.exchange(1) != 0)
        return;
    if (!force) {
        if (const auto controller
            = ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT))
            controller->stopEngine();
    }
    vlBackup_TearDown();
    vlSync_TearDown(-1);
    vlAPP_TearDown();
    if (!force)
        removeUnusedFolder();
    // Not quit(): that first asks every window to close, and a branded frame
    // answers a close request by asking its owner to quit again, forever.
    QCoreApplication::exit(0);
}

void VlApplication::removeUnusedFolder()
{
    const QString executableFolder
        = QDir::toNativeSeparators(QFileInfo(InstallPathSingleton::getCurrentExecutablePath()).absolutePath());
    const QString installPath = InstallPathSingleton::getInstallPath();
    if (executableFolder == installPath)
        return;
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return;
    const QString dataFolder = branding->getDataFolderName();
    const auto withSeparator = [](QString path) {
        if (!path.endsWith(QDir::separator()))
            path += QDir::separator();
        return path;
    };
    const QString marker = QDir::separator() + QStringLiteral(".backup.vl");
    const QString source = withSeparator(executableFolder) + dataFolder + marker;
    const QString target = withSeparator(installPath) + dataFolder + marker;
    // The marker leaves only when the install path holds one; a failed copy keeps it here.
    if (QFile::copy(source, target) || QFileInfo::exists(target))
        QFile::remove(source);
    QDir(executableFolder).rmdir(dataFolder);
}

bool VlApplication::isQuitRequested() { return gquit != 0; }

void VlApplication::resetQuitRequest() { gquit = 0; }

} // namespace vl::core
