#include "core/MigrationDataBase.h"

#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"

#include <QDir>
#include <QFileInfo>

namespace vl::core {

namespace {

const char* const kOldDataFolders[]
    = { "VelmoraSyncData", "NolbetSyncData", "QN Sync Data", "JorvaSyncData", "uKlemSyncData" };

const char* const kOldExecutableParts[] = { "VelmoraSync_v4_", "VelmoraSync_v5_", "VelmoraSync_v6_", "Velmora_v7_",
    "Velmora_v8_", "VelmoraSync_v8_", "NolbetSync_", "QNSync_", "JorvaSync_", "Velmora_for_Ombrix", "uKlemSync_" };

const char kDataFile[] = "infos8.dat";

QString withSeparator(QString path)
{
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}

QString dataFolderName()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding ? branding->getDataFolderName() : QString();
}

// A copy that landed whole; anything less must not cost the original.
bool copyVerified(const QString& source, const QString& target)
{
    if (!QFile::copy(source, target))
        return false;
    if (QFileInfo(target).size() == QFileInfo(source).size())
        return true;
    QFile::remove(target);
    return false;
}

} // namespace

bool MigrationDataBase::folderExist(const QString& name)
{
    return QDir(InstallPathSingleton::getInstallPath()).exists(name);
}

QString MigrationDataBase::currentFolderPath(const QString& name)
{
    return withSeparator(InstallPathSingleton::getInstallPath()) + name;
}

bool MigrationDataBase::shouldIMigrateDataBase(QString& name)
{
    QStringList found;
    for (const char* folder : kOldDataFolders) {
        if (folderExist(QLatin1String(folder)))
            found.append(QLatin1String(folder));
    }
    if (found.size() != 1)
        return false;
    name = found.first();
    return true;
}

void MigrationDataBase::migrateDataBase(const QString& oldName)
{
    const QString oldPath = currentFolderPath(oldName);
    QDir(oldPath).rename(QStringLiteral("Info.dat"), QLatin1String(kDataFile));

    const QString dataName = dataFolderName();
    const QString newPath = currentFolderPath(dataName);
    if (folderExist(dataName) && QDir(newPath).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        migrateQt(oldPath, newPath);

    // Fails, leaving both folders as they are, while the data folder is still there.
    QDir(InstallPathSingleton::getInstallPath()).rename(oldName, dataName);
}

void MigrationDataBase::migrateQt(const QString& oldPath, const QString& newPath)
{
    const QDir source(newPath);
    const QStringList files = source.entryList(
        QStringList{ QStringLiteral("*") }, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // The folder must end up empty: anything but plain files (links, sockets,
    // pipes) would stay behind it, so nothing is merged then.
    const QFileInfoList entries
        = source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            return;
    }

    // Copy everything first: a file leaves this folder only once every file
    // that must move has a verified copy, so a failure loses nothing.
    QStringList copied;
    auto undo = [&copied] {
        for (const QString& target : copied)
            QFile::remove(target);
    };
    for (const QString& name : files) {
        const QString target = withSeparator(oldPath) + name;
        // This edition's data file gives way to the old one, and so does any file the old folder already has.
        if (name == QLatin1String(kDataFile) || QFileInfo::exists(target))
            continue;
        if (!copyVerified(source.filePath(name), target)) {
            undo();
            return;
        }
        copied.append(target);
    }

    // The folder is moved aside before it is emptied, so that it never stands
    // emptied under its name; what came into it meanwhile calls the merge off.
    const QString aside = newPath + QStringLiteral(".merged");
    if (QFileInfo::exists(aside) || !QDir().rename(newPath, aside)) {
        undo();
        return;
    }
    QDir moved(aside);
    const QStringList now = moved.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (now != files) {
        QDir().rename(aside, newPath);
        undo();
        return;
    }
    for (const QString& name : files)
        moved.remove(name);
    moved.rmdir(aside);
}

QStringList MigrationDataBase::getExeList()
{
    return QDir(InstallPathSingleton::getInstallPath())
        .entryList(QStringList{ QStringLiteral("*.exe") }, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool MigrationDataBase::shouldIRemoveExeFile(const QString& name)
{
    if (name == QLatin1String("NolbetSync.exe") || name == QLatin1String("QNSync.exe"))
        return true;
    for (const char* part : kOldExecutableParts) {
        if (name.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

void MigrationDataBase::deleteOldExecutable()
{
    const QString folder = withSeparator(InstallPathSingleton::getInstallPath());
    for (const QString& name : getExeList()) {
        if (shouldIRemoveExeFile(name))
            QFile::remove(folder + name);
    }
}

} // namespace vl::core
