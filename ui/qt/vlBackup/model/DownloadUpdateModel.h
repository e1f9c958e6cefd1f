#pragma once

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

    // The checksum (SHA-256, hexadecimal) that the last update offer gave for
    // its file; empty when the offer gave none. A download is run only when
    // its file matches it.
    void setOfferedChecksum(const QString& checksum) { m_offeredChecksum = checksum; }
    [[nodiscard]] QString getOfferedChecksum() const { return m_offeredChecksum; }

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
