#include "core/InstallPathSingleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vl::core {

QString InstallPathSingleton::getCurrentExecutablePath()
{
    QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (path.contains(QLatin1String(".app/Contents/MacOS"))) {
        QStringList parts = path.split(QLatin1Char('/'));
        parts.resize(qMax<qsizetype>(0, parts.size() - 3));
        path = parts.join(QLatin1Char('/'));
    }
    return QDir::toNativeSeparators(path);
}

} // namespace vl::core
