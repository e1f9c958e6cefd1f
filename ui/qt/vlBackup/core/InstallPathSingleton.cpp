/*
 * Keeps, in static members, the folder the program works from and the figures of the drive that
 * holds it. setInstallPath fills them, either from the engine's drive list or, when no drive there
 * matches, from the file system itself. The path getters that depend on this run init on first
 * use; the getters for single drive facts do not, so they are to be read after the install path
 * has been set.
 */
#include "core/InstallPathSingleton.h"

#include "core/BrandingSingleton.h"
#include "engine/BackupActionController.h"
#include "model/ConnectedDrivesModelv2.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace vl::core {

QDir InstallPathSingleton::installPath_{ QString() };
QString InstallPathSingleton::executablePath_;
QString InstallPathSingleton::vid_;
QString InstallPathSingleton::pid_;
QString InstallPathSingleton::serial_;
QString InstallPathSingleton::capacity_;
QString InstallPathSingleton::freeSpace_;
QString InstallPathSingleton::usedSpace_;
bool InstallPathSingleton::isRoot_ = false;
bool InstallPathSingleton::lFirstTimeDone_ = false;

QString InstallPathSingleton::withoutBundleTail(const QString& path)
{
    if (!path.contains(QLatin1String(".app/Contents/MacOS")))
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    // Drops three parts: "/opt/App.app/Contents/MacOS/app" gives "/opt/App.app", and the folder
    // "/opt/App.app/Contents/MacOS" gives "/opt".
    parts.resize(qMax<qsizetype>(0, parts.size() - 3));
    return parts.join(QLatin1Char('/'));
}

void InstallPathSingleton::init()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    QString path;
    if (branding && branding->isBackupDesktop()) {
        const QString userData = BackupActionController::getInstance()->getUserDataPath();
        path = userData + QDir::separator() + QStringLiteral("VelmoraDesktop");
        // The folder must exist before setInstallPath runs, because canonicalPath is empty for a
        // missing one. If it is already there, mkdir changes nothing.
        QDir(userData).mkdir(QStringLiteral("VelmoraDesktop"));
    } else {
        path = withoutBundleTail(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    }
    setInstallPath(path, false);
}

void InstallPathSingleton::setInstallPath(const QString& path, bool)
{
    // Set before the drive lookup, so a getter called during it would not start init again. A path
    // set explicitly before the first getter also keeps init from replacing it with the default.
    lFirstTimeDone_ = true;
    QString folder = path;
    // On Windows a bare "E:" means the current folder of that drive; the separator makes it the
    // drive's root.
    if (folder.endsWith(QLatin1Char(':')))
        folder += QDir::separator();
    installPath_ = QDir(QDir::toNativeSeparators(folder));

    const auto drives = BackupActionController::getInstance()->getLocalDrives(true);
    const int index = vl::model::ConnectedDrivesModelv2::indexOfDriveHolding(drives, installPath_.canonicalPath());
    if (index < 0) {
        // The drive list leaves out the system disk, yet a folder on it is a
        // place to run from too: its size and room are those of its file system.
        takeSizesOf(installPath_.canonicalPath());
        // Has to come after capacity_ is set, because takeUsedOf compares its own total with it.
        takeUsedOf(installPath_.canonicalPath());
        return;
    }
    const auto& drive = drives.at(index);
    vid_ = drive.vid;
    pid_ = drive.pid;
    serial_ = drive.serial;
    capacity_ = drive.capacity;
    freeSpace_ = drive.free;
    // True only when the install path is the drive's top folder itself, not a folder below it.
    isRoot_ = QDir(drive.path) == installPath_;
    takeUsedOf(installPath_.canonicalPath());
}

void InstallPathSingleton::takeSizesOf(const QString& folder)
{
    struct statvfs info {
    };
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return;
    // In whole MiB, as the engine gives a drive's capacity and free space.
    constexpr quint64 kMiB = 1024 * 1024;
    // Block counts are in units of f_frsize; f_bsize steps in where that is zero. With 1000000
    // blocks of 4096 bytes the capacity is 4096000000 / 1048576 = 3906, the fraction being cut
    // off.
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    capacity_ = QString::number(quint64(info.f_blocks) * unit / kMiB);
    // f_bavail counts the blocks open to ordinary users, so space reserved for the system is not
    // offered as free.
    freeSpace_ = QString::number(quint64(info.f_bavail) * unit / kMiB);
}

void InstallPathSingleton::takeUsedOf(const QString& folder)
{
    // Cleared first, so a failed query or a capacity that does not match leaves it empty instead
    // of keeping the figure of an earlier folder.
    usedSpace_.clear();
    struct statvfs info {
    };
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return;
    constexpr quint64 kMiB = 1024 * 1024;
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // Capacity less free space would count the blocks kept for the system as
    // used; the file system's own count does not. Only for the figures of this
    // very file system.
    if (QString::number(quint64(info.f_blocks) * unit / kMiB) == capacity_ && info.f_bfree <= info.f_blocks)
        usedSpace_ = QString::number(quint64(info.f_blocks - info.f_bfree) * unit / kMiB);
}

void InstallPathSingleton::ensureInitialised()
{
    if (!lFirstTimeDone_)
        init();
}

QString InstallPathSingleton::getInstallPath()
{
    ensureInitialised();
    return QDir::toNativeSeparators(installPath_.canonicalPath());
}

bool InstallPathSingleton::isRootDrive()
{
    ensureInitialised();
    return isRoot_;
}

QString InstallPathSingleton::getTemporaryUpdatePath()
{
    ensureInitialised();
    QString path = QDir::toNativeSeparators(QDir::tempPath());
    // "/tmp" becomes "/tmp/.tmp"; the check avoids a doubled separator when the path already ends
    // in one.
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + QStringLiteral(".tmp");
}

QString InstallPathSingleton::getCurrentExecutablePath()
{
    // A path set through setCurrentExecutablePath is not made canonical, but it loses its bundle
    // tail like the real one.
    const QString program = executablePath_.isEmpty()
        ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
        : executablePath_;
    return QDir::toNativeSeparators(withoutBundleTail(program));
}

void InstallPathSingleton::setCurrentExecutablePath(const QString& path) { executablePath_ = path; }

QString InstallPathSingleton::getVid() { return vid_; }

QString InstallPathSingleton::getPid() { return pid_; }

QString InstallPathSingleton::getSerial() { return serial_; }

QString InstallPathSingleton::getCapacity() { return capacity_; }

QString InstallPathSingleton::getFreeSpace() { return freeSpace_; }

QString InstallPathSingleton::getUsedSpace() { return usedSpace_; }

} // namespace vl::core
