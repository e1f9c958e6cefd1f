#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

#include <memory>

namespace Ui {
class DownloadProgressDialog;
}

namespace vl::model {
class DownloadUpdateModel;
}

namespace vl::view {

// Follows the download of an application update in the branded frame. It
// neither starts nor stops the download: its result tells the update flow
// what to do, 1 when the download completed and its file is the offered one,
// 0 when the user cancelled or closed it, or the download failed.
class DownloadProgressDialog : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(DownloadProgressDialog)

public:
    DownloadProgressDialog(QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent);
    ~DownloadProgressDialog() override;

    // Shown as it is, untranslated.
    void setProgressMessage(QString message);

signals:
    void signal_languageChanged();

public slots:
    // Header and window close requests end the dialog like Cancel.
    void slot_quitApplication() override;

protected slots:
    virtual void slot_localize();
    void slot_cancel();
    // Sizes in bytes; the rate as the engine reports it; the time left is not shown.
    void slot_refreshProgress(ulong pSize, ulong pDownloaded, int pPercent, ulong pSpeed, ulong pTimeLeft);
    void slot_downloadDone(QString pDownloadPath);
    void slot_downloadError(QString pError);

private:
    // The downloaded file hashes to the checksum the update offer gave.
    [[nodiscard]] bool isOfferedFile(const QString& path) const;

    std::unique_ptr<Ui::DownloadProgressDialog> m_ui;
    QSharedPointer<vl::model::DownloadUpdateModel> m_model;
    bool m_downloadCompleted = false;
};

} // namespace vl::view
