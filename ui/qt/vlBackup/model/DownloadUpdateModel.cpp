/*
 * Passes update events on as signals and computes the SHA-256 of a downloaded file or bundle. The
 * relays store nothing, so a listener must be connected before the call. checksumOf feeds one hash
 * through addFile or addBundle, and a failed read empties the result instead of giving a partial
 * digest.
 */
#include "model/DownloadUpdateModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vl::model {

void DownloadUpdateModel::setNewProgression(
    unsigned long size, unsigned long downloaded, int percent, unsigned long speed, unsigned long timeLeft)
{
    emit signal_downloadProgress(size, downloaded, percent, speed, timeLeft);
}

void DownloadUpdateModel::sendSignalUpdateAvailable() { emit signal_updateAvailableToDownload(); }

void DownloadUpdateModel::sendSignalDownloadDone(const QString& path) { emit signal_downloadDone(path); }

void DownloadUpdateModel::sendSignalDownloadError(const QString& error) { emit signal_downloadError(error); }

void DownloadUpdateModel::sendSignalProposeInstall(const QString& path) { emit signal_proposeInstall(path); }

void DownloadUpdateModel::sendSignalNoUpdateAvailable() { emit signal_noUpdateAvailable(); }

void DownloadUpdateModel::sendSignalUpdateConnectionFailed() { emit signal_updateConnectionFailed(); }

namespace {

bool addFile(QCryptographicHash& hash, const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file);
}

bool addBundle(QCryptographicHash& hash, const QString& folder)
{
    const QDir root(folder);
    QStringList entries;
    // Hidden adds dot files and System adds broken links, which a plain file listing would pass
    // over.
    QDirIterator walk(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        entries << root.relativeFilePath(walk.next());
    // Directory order depends on the file system; sorting makes equal bundles give equal digests.
    std::sort(entries.begin(), entries.end());
    for (const QString& relative : entries) {
        const QFileInfo entry(root.filePath(relative));
        const QByteArray link = entry.isSymLink() ? QFile::encodeName(entry.symLinkTarget()) : QByteArray();
        const qint64 size = entry.isSymLink() ? link.size() : entry.size();
        // Marks where each entry starts and ends: a 3-byte file "a/b" adds "a/b", NUL, "3", NUL,
        // then its bytes. Moving a byte from one file to the next therefore changes the digest.
        hash.addData(relative.toUtf8() + '\0' + QByteArray::number(size) + '\0');
        if (entry.isSymLink())
            hash.addData(link);
        else if (!addFile(hash, entry.filePath()))
            return false;
    }
    return true;
}

} // namespace

QByteArray DownloadUpdateModel::checksumOf(const QString& path)
{
    const QFileInfo info(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A path that is neither folder nor file counts as unread.
    const bool read = info.isDir() ? addBundle(hash, path) : info.isFile() && addFile(hash, path);
    return read ? hash.result().toHex() : QByteArray();
}

} // namespace vl::model
