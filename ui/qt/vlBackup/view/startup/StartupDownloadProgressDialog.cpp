/*
 * Follows a download through the model's signals: progress moves the bar, completion accepts the
 * dialog a second later, and Cancel rejects it before that. An error only changes the message and
 * leaves the dialog open for the user to close.
 */
#include "StartupDownloadProgressDialog.h"

#include "engine/AppActionController.h"
#include "model/DownloadUpdateModel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vl::view {

namespace {

QString translate(const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); }

} // namespace

StartupDownloadProgressDialog::StartupDownloadProgressDialog(QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
    : QDialog(parent)
    , m_model(std::move(model))
    , m_message(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("StartupDownloadProgressDialog"));
    setWindowTitle(translate("PRODUCTNAME"));
    m_message->setTextFormat(Qt::PlainText);
    m_progress->setRange(0, 100);
    m_cancel->setText(translate("QT_SYNC_IHM_DIALOG_CANCEL"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_progress);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &StartupDownloadProgressDialog::slot_cancel);
    // m_model holds the model as long as the dialog lives, so a raw pointer is enough for the
    // connections.
    auto* relay = m_model.data();
    connect(relay, &vl::model::DownloadUpdateModel::signal_downloadProgress, this, &StartupDownloadProgressDialog::slot_progress);
    connect(relay, &vl::model::DownloadUpdateModel::signal_downloadDone, this, &StartupDownloadProgressDialog::slot_done);
    connect(relay, &vl::model::DownloadUpdateModel::signal_downloadError, this, &StartupDownloadProgressDialog::slot_error);
}

void StartupDownloadProgressDialog::setProgressMessage(const QString& message) { m_message->setText(message); }

// Gives 1 only for an accepted dialog; Cancel, Escape and the close button give 0.
int StartupDownloadProgressDialog::exec() { return QDialog::exec() == QDialog::Accepted ? 1 : 0; }

void StartupDownloadProgressDialog::slot_progress(ulong, ulong, int percent, ulong, ulong)
{
    // QProgressBar ignores a value outside its range and would keep the old one; bounded, 103
    // shows as 100 and -1 as 0.
    m_progress->setValue(qBound(0, percent, 100));
}

void StartupDownloadProgressDialog::slot_done()
{
    // Set before the timer starts, so a click on Cancel during the last second no longer rejects a
    // finished download.
    m_ended = true;
    m_progress->setValue(100);
    m_message->setText(translate("BCKP_UPDATE_DOWNLOAD_COMPLETED"));
    // Leaves the completed text in view for a moment.
    QTimer::singleShot(1000, this, &QDialog::accept);
}

// m_ended stays false, so Cancel still works here and makes exec() return 0.
void StartupDownloadProgressDialog::slot_error()
{
    m_message->setText(translate("QT_BACKUP_BCKP_UPDATE_DOWNLOAD_INTERUPTED_ERROR"));
    m_cancel->setText(translate("QT_SYNC_IHM_DIALOG_CANCEL"));
}

void StartupDownloadProgressDialog::slot_cancel()
{
    if (!m_ended)
        reject();
}

} // namespace vl::view
