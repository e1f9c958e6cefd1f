#pragma once

#include "controller/IDownloadProgressDialog.h"

#include <QDialog>
#include <QSharedPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vl::model {
class DownloadUpdateModel;
}

namespace vl::view {

// The update download, first form: follows the update model's progress, closes itself
// accepted when the download has ended, rejected by its Cancel button.
class StartupDownloadProgressDialog : public QDialog, public vl::controller::IDownloadProgressDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(StartupDownloadProgressDialog)

public:
    StartupDownloadProgressDialog(QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent);

    void setProgressMessage(const QString& message) override;
    int exec() override;

private:
    void slot_progress(ulong size, ulong downloaded, int percent, ulong speed, ulong timeLeft);
    void slot_done();
    void slot_error();
    void slot_cancel();

    QSharedPointer<vl::model::DownloadUpdateModel> m_model;
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_ended = false;
};

} // namespace vl::view
