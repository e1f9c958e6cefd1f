/*
 * Puts a file or folder at a destination by first copying it whole to a ".vlinstall" path beside
 * the target, then swapping it in with renames. What stood there before is moved to ".vlold" for
 * the swap and deleted only once the new copy is in place. A copy that fails part-way therefore
 * leaves the target untouched.
 */
#include "InstallCopy.h"

#include "FileTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vl::engine::install {

namespace {

// The added slash keeps siblings apart: "/a/app2" is not inside "/a/app".
bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Copies one file, counting what it writes against the free space.
bool copyOne(const QString& from, const QString& to, long long& freeBytes)
{
    const qint64 size = QFileInfo(from).size();
    // A negative count turns the space check off. Otherwise freeBytes is a budget shared by
    // reference across the files of one copy: with 100 left, a 60 byte file leaves 40, and a 50
    // byte one then fails.
    if (freeBytes >= 0) {
        if (size > freeBytes)
            return false;
        freeBytes -= size;
    }
    // The tree's copy reports a read that fails part-way, which QFile::copy
    // can take for the end of the file.
    return tree::copyTree(from, to);
}

bool copyAll(const QString& source, const QString& staging, long long freeBytes)
{
    const QFileInfo info(source);
    if (!info.isDir())
        return copyOne(source, staging, freeBytes);
    if (!QDir().mkpath(staging))
        return false;
    // Links are not followed: a copy takes nothing from outside the source.
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // With source "/a/app", "/a/app/bin/x" yields "/bin/x", which is appended to the staging
        // path.
        const QString target = staging + path.mid(source.size());
        const bool done = it.fileInfo().isDir() ? QDir().mkpath(target) : copyOne(path, target, freeBytes);
        if (!done)
            return false;
    }
    return true;
}

void removePath(const QString& path)
{
    // A link to a folder is removed as a link, so the folder it points to keeps its contents.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

bool copyInto(const QString& sourcePath, const QString& destination, long long freeBytes)
{
    const QFileInfo sourceInfo(sourcePath);
    if (sourcePath.isEmpty() || destination.isEmpty() || !sourceInfo.exists())
        return false;
    const QString source = QDir::cleanPath(sourceInfo.absoluteFilePath());
    // "/opt/" with source "/tmp/app" becomes "/opt/app".
    const QString target = QDir::cleanPath(
        destination.endsWith(QLatin1Char('/')) ? destination + sourceInfo.fileName() : destination);
    if (isInside(target, source))
        return false; // a copy into itself would never end

    const QString staging = target + QStringLiteral(".vlinstall");
    const QString old = target + QStringLiteral(".vlold");
    removePath(staging);
    if (!copyAll(source, staging, freeBytes)) {
        removePath(staging);
        return false;
    }
    removePath(old);
    // exists() follows links and is false for a dangling one, hence the second test.
    const bool hadOld = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    if (hadOld && !QFile::rename(target, old)) {
        removePath(staging);
        return false;
    }
    if (!QFile::rename(staging, target)) {
        if (hadOld)
            QFile::rename(old, target);
        removePath(staging);
        return false;
    }
    if (hadOld)
        removePath(old);
    return true;
}

} // namespace vl::engine::install
