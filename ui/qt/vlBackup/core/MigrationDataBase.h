#pragma once

#include <QString>
#include <QStringList>

namespace vl::core {

// Adopts the data folder an earlier edition left in the install folder and
// deletes the earlier editions' executables.
class MigrationDataBase
{
public:
    MigrationDataBase() = delete;

    [[nodiscard]] static bool folderExist(const QString& name);
    [[nodiscard]] static QString currentFolderPath(const QString& name);
    // True when exactly one earlier data folder exists; its name goes to `name`.
    [[nodiscard]] static bool shouldIMigrateDataBase(QString& name);
    static void migrateDataBase(const QString& oldName);
    // Merges this edition's files from `newPath` into `oldPath`, then removes `newPath`.
    static void migrateQt(const QString& oldPath, const QString& newPath);
    [[nodiscard]] static QStringList getExeList();
    [[nodiscard]] static bool shouldIRemoveExeFile(const QString& name);
    static void deleteOldExecutable();
};

} // namespace vl::core
