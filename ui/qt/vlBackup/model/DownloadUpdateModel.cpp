#include "model/DownloadUpdateModel.h"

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

} // namespace vl::model
