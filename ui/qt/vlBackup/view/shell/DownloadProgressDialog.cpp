/*
 * Shows the figures a download model reports and closes with a result for the caller. The model's
 * signals drive the slots here: progress fills the labels, an error leaves the dialog open with a
 * message, and completion is accepted only after the file's checksum has been compared with the
 * offered one. Every way of closing goes through done(), with 1 only if m_downloadCompleted was
 * set beforehand.
 */
#include "view/shell/DownloadProgressDialog.h"

#include "ui_DownloadProgressDialog.h"
#include "view/shell/ViewText.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "model/DownloadUpdateModel.h"

#include <QPointer>

namespace vl::view {

DownloadProgressDialog::DownloadProgressDialog(QSharedPointer<vl::model::DownloadUpdateModel> model, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::DownloadProgressDialog>())
    , m_model(std::move(model))
{
    auto content = QSharedPointer<QWidget>(new QWidget(nullptr));
    m_ui->setupUi(content.data());
    // Message text is shown literally, so markup inside it is not interpreted.
    m_ui->MessageLabel->setTextFormat(Qt::PlainText);
    setOKCancelButton(NO_BUTTON);
    setWidget(content);

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (branding) {
        setWindowFlags(branding->getPopupBorderPolicy());
        if (branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP)
            setCloseButtonVisible(false);
    }

    connect(m_ui->CancelButton, &QPushButton::clicked, this, &DownloadProgressDialog::slot_cancel);
    // Without a model nothing reports progress, and isOfferedFile() refuses every path.
    if (m_model) {
        const auto* relay = m_model.data();
        connect(relay, &vl::model::DownloadUpdateModel::signal_downloadProgress, this,
            &DownloadProgressDialog::slot_refreshProgress);
        connect(relay, &vl::model::DownloadUpdateModel::signal_downloadDone, this,
            &DownloadProgressDialog::slot_downloadDone);
        connect(relay, &vl::model::DownloadUpdateModel::signal_downloadError, this,
            &DownloadProgressDialog::slot_downloadError);
    }
    slot_localize();
}

// Defined here because the header only forward-declares the Ui class, which unique_ptr must see
// whole to delete.
DownloadProgressDialog::~DownloadProgressDialog()
{
    m_ui.reset();
    m_model.reset();
}

void DownloadProgressDialog::setProgressMessage(QString message) { m_ui->MessageLabel->setText(message); }

void DownloadProgressDialog::slot_localize()
{
    m_ui->MessageLabel->setText(translate("BCKP_UPDATE_AVAILABLE"));
    m_ui->CancelButton->setText(translate("QT_SYNC_IHM_DIALOG_CANCEL"));
    m_ui->SizeUnit->setText(translate("QT_BACKUP_BCKP_G_KB"));
    m_ui->SpeedUnit->setText(translate("BCKP_UPDATE_DOWNLOAD_RATE"));
    emit signal_languageChanged();
}

// Shifting by 10 divides by 1024 and drops the remainder: 1536000 bytes show as 1500, and 1023
// bytes as 0.
void DownloadProgressDialog::slot_refreshProgress(ulong pSize, ulong pDownloaded, int pPercent, ulong pSpeed, ulong)
{
    if (pPercent == 100)
        m_ui->MessageLabel->setText(translate("BCKP_UPDATE_FINALIZATION"));
    m_ui->progressBar->setValue(pPercent);
    m_ui->DownloadedSize->setText(QString::number(pDownloaded >> 10));
    m_ui->MaxSize->setText(QString::number(pSize >> 10));
    m_ui->Speed->setText(QString::number(pSpeed));
}

void DownloadProgressDialog::slot_downloadDone(QString pDownloadPath)
{
    // What comes down the wire is run as the application: only the file the
    // offer vouched for counts as a completed download.
    if (!isOfferedFile(pDownloadPath)) {
        // Refused: the dialog stays and says why, until the person closes it.
        slot_downloadError(QString());
        // Must follow slot_downloadError(), which writes its own message into the same label.
        m_ui->MessageLabel->setText(translate("BCKP_UPDATE_DOWNLOAD_REFUSED",
            "The downloaded file is not the update that was offered: it was not installed."));
        return;
    }
    m_ui->MessageLabel->setText(translate("BCKP_UPDATE_DOWNLOAD_COMPLETED"));
    // Set before slot_cancel(), which turns this flag into the dialog's result.
    m_downloadCompleted = true;
    slot_cancel();
}

void DownloadProgressDialog::slot_downloadError(QString)
{
    m_downloadCompleted = false;
    m_ui->MessageLabel->setText(translate("QT_BACKUP_BCKP_UPDATE_DOWNLOAD_INTERUPTED_ERROR"));
    m_ui->Speed->setText(QStringLiteral("0"));
    m_ui->CancelButton->setText(translate("QT_SYNC_IHM_DIALOG_CANCEL"));
}

void DownloadProgressDialog::slot_cancel() { done(m_downloadCompleted ? 1 : 0); }

void DownloadProgressDialog::slot_quitApplication()
{
    // A slot connected to the signal may delete this dialog, so done() runs only if it still
    // exists.
    const QPointer<DownloadProgressDialog> self(this);
    emit signal_windowClosed();
    if (self)
        done(0);
}

// Refuses when in doubt: no model, no offered checksum, no path or no digest all give false.
// Letter case is ignored, so "9AF0" matches "9af0".
bool DownloadProgressDialog::isOfferedFile(const QString& path) const
{
    const QString expected = m_model ? m_model->getOfferedChecksum() : QString();
    if (expected.isEmpty() || path.isEmpty())
        return false;
    const QByteArray digest = vl::model::DownloadUpdateModel::checksumOf(path);
    return !digest.isEmpty() && QString::fromLatin1(digest).compare(expected, Qt::CaseInsensitive) == 0;
}

} // namespace vl::view
