#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vl::model {

// Relays the application update's progress: each call emits its signal at once.
class DownloadUpdateModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DownloadUpdateModel)

public:
    DownloadUpdateModel() = default;

    void setNewProgression(
        unsigned long size, unsigned long downloaded, int percent, unsigned long speed, unsigned long timeLeft);
    void sendSignalUpdateAvailable();
    void sendSignalDownloadDone(const QString& path);
    void sendSignalDownloadError(const QString& error);
    void sendSignalProposeInstall(const QString& path);
    void sendSignalNoUpdateAvailable();
    void sendSignalUpdateConnectionFailed();

    // The checksum that the last update offer gave for what it downloads
    // (see checksumOf); empty when the offer gave none. A download is run
    // only when it matches.
    void setOfferedChecksum(const QString& checksum) { m_offeredChecksum = checksum; }
    [[nodiscard]] QString getOfferedChecksum() const { return m_offeredChecksum; }
    // SHA-256 in lower-case hexadecimal of a downloaded update: of the file's
    // bytes, or for an application bundle (a folder) of each of its files in
    // the order of their relative paths, each as the path (UTF-8), a NUL, the
    // byte count in decimal, a NUL and the bytes; a symbolic link counts as a
    // file holding its target path. Empty when it cannot be read.
    [[nodiscard]] static QByteArray checksumOf(const QString& path);

signals:
    void signal_downloadProgress(ulong pSize, ulong pDownloaded, int pPercent, ulong pSpeed, ulong pTimeLeft);
    void signal_updateAvailableToDownload();
    void signal_downloadDone(QString pDownloadPath);
    void signal_downloadError(QString pError);
    void signal_proposeInstall(QString pDownloadPath);
    void signal_noUpdateAvailable();
    void signal_updateConnectionFailed();

private:
    QString m_offeredChecksum;
};

} // namespace vl::model
