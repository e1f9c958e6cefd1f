#pragma once

#include <QDir>
#include <QString>

namespace vl::core {

// Where the program runs from and keeps its data, and the facts of the drive
// that holds that folder.
class InstallPathSingleton
{
public:
    InstallPathSingleton() = delete;

    // Works out the default install path of the running personality and sets it.
    static void init();
    // Makes `path` the install path and records the facts of the drive holding it.
    static void setInstallPath(const QString& path, bool u3);

    // Canonical, native separators; empty when the folder does not exist.
    [[nodiscard]] static QString getInstallPath();
    [[nodiscard]] static bool isRootDrive();
    [[nodiscard]] static QString getTemporaryUpdatePath();

    // The running program; inside a bundle, the bundle itself. Native separators.
    [[nodiscard]] static QString getCurrentExecutablePath();
    // Stands `path` in for the running program (tests give each run its own
    // folder); empty goes back to the running program.
    static void setCurrentExecutablePath(const QString& path);

    // `path` without the "Contents/MacOS/..." tail when it lies inside a bundle:
    // a program file gives its bundle, a program folder the bundle's folder.
    [[nodiscard]] static QString withoutBundleTail(const QString& path);

    // Facts of the drive holding the install path; empty until a drive matched.
    [[nodiscard]] static QString getVid();
    [[nodiscard]] static QString getPid();
    [[nodiscard]] static QString getSerial();
    [[nodiscard]] static QString getCapacity();
    [[nodiscard]] static QString getFreeSpace();
    // What the file system holding the install path counts as used, in MiB;
    // empty when the drive's figures are not that file system's.
    [[nodiscard]] static QString getUsedSpace();

private:
    static void ensureInitialised();
    // Capacity and free space of the file system that holds `folder`.
    static void takeSizesOf(const QString& folder);
    static void takeUsedOf(const QString& folder);

    static QDir installPath_;
    static QString executablePath_;
    static QString vid_;
    static QString pid_;
    static QString serial_;
    static QString capacity_;
    static QString freeSpace_;
    static QString usedSpace_;
    static bool isRoot_;
    static bool lFirstTimeDone_;
};

} // namespace vl::core
