/*
 * Looks up a bundle's program file, falling back to the bundle path at each failure.
 */
#include "core/PathTool.h"

#include <QDir>

namespace vl::core {

QFileInfo PathTool::getExecutableFile(QFileInfo bundle)
{
    QDir folder(bundle.absoluteFilePath());
    if (!folder.cd(QStringLiteral("Contents")) || !folder.cd(QStringLiteral("MacOS")))
        return bundle;
    const QFileInfoList entries
        = folder.entryInfoList(QStringList{ QStringLiteral("*") }, QDir::AllEntries, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // The listing includes "." and "..", folders whose search permission would make them count
        // as executable.
        if (entry.isExecutable() && entry.fileName() != QLatin1String(".") && entry.fileName() != QLatin1String(".."))
            return entry;
    }
    return bundle;
}

} // namespace vl::core
