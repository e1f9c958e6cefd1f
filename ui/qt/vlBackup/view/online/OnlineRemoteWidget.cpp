#include "view/online/OnlineRemoteWidget.h"

#include "core/XmlDocument.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "view/shell/ProgressAnimWidget.h"
#include "view/shell/ViewText.h"

#include "ui_OnlineRemoteWidget.h"

#include <limits>
#include <optional>

namespace vl::view {

namespace {

// Counts beyond an int are scaled down together, so the bar keeps its proportion.
QPair<int, int> barRange(qint64 maximum, qint64 value)
{
    int shift = 0;
    while ((maximum >> shift) > std::numeric_limits<int>::max())
        ++shift;
    return { int(maximum >> shift), int(value >> shift) };
}

qint64 byteCount(const QDomElement& event, const QString& name)
{
    bool ok = false;
    const qint64 bytes = event.firstChildElement(name).text().trimmed().toLongLong(&ok);
    return ok && bytes > 0 ? bytes : 0;
}

// An engine may tell at the end how many files the run found to send; a
// run without progress reports may still have sent files.
bool nothingWasToSend(const QDomElement& end)
{
    const QDomElement count = end.firstChildElement(QStringLiteral("filesToSend"));
    return !count.isNull() && count.text().trimmed() == QLatin1String("0");
}

// An engine may tell at the end how many files it sent and could not send;
// a run that went through every file is no interrupted one. Answers the
// files not sent and the files to send, or nothing when the run did not go
// through or sent everything.
std::optional<QPair<qint64, qint64>> filesNotSentOfAWholeRun(const QDomElement& end)
{
    const auto count = [&end](const char* name) {
        bool ok = false;
        const qint64 value = end.firstChildElement(QLatin1String(name)).text().trimmed().toLongLong(&ok);
        return ok && value >= 0 ? value : -1;
    };
    const qint64 toSend = count("filesToSend");
    const qint64 sent = count("filesSent");
    const qint64 notSent = count("filesNotSent");
    if (toSend < 0 || sent < 0 || notSent <= 0 || sent > toSend || notSent != toSend - sent)
        return std::nullopt;
    return QPair<qint64, qint64>(notSent, toSend);
}

} // namespace

OnlineRemoteWidget::OnlineRemoteWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineRemoteWidget>())
{
    m_ui->setupUi(this);
    m_animation = new ProgressAnimWidget(m_ui->animatedSync);
    m_engine = vl::core::BackupActionController::getInstance();
    connect(m_ui->remoteBtn, &QPushButton::clicked, this, &OnlineRemoteWidget::slot_switchBackupStatus);
    if (m_engine) {
        connect(m_engine.data(), &vl::core::BackupActionController::signal_processOnlineBackup, this,
            &OnlineRemoteWidget::slot_processOnlineBackup);
        // Nothing of a refused start will come: the reason stands where its progress would.
        connect(m_engine.data(), &vl::core::BackupActionController::signal_onlineBackupRefused, this,
            [this](const QString& reason) {
                if (m_running)
                    return;
                displayOnlineMessage(translate("QT_OB_BACKUP_REFUSED", "The online backup did not start:")
                    + QLatin1Char(' ') + reason);
            });
    }
    // The engine's words are shown as they are, never as markup.
    m_ui->progressMessage->setTextFormat(Qt::PlainText);
    m_ui->onlineProgressBar->setMaximumHeight(20);
    initProgress();
    slot_localize();
}

OnlineRemoteWidget::~OnlineRemoteWidget() = default;

void OnlineRemoteWidget::slot_localize()
{
    m_ui->remoteBtn->setToolTip(richToolTip("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_REMOTE"));
}

void OnlineRemoteWidget::initProgress()
{
    m_running = false;
    displayOnlineMessage(QString());
    m_ui->remoteBtn->setText(translate("QT_BACKUP_BCKP_START_ONLINE_BTN"));
    m_ui->onlineProgressBar->setValue(0);
    m_animation->stop();
}

void OnlineRemoteWidget::slot_switchBackupStatus()
{
    if (!m_engine)
        return;
    // The look changes when the engine's events arrive, not here.
    if (m_running)
        m_engine->stopOnlineBackup();
    else
        m_engine->startOnlineBackupRequest(true);
}

void OnlineRemoteWidget::setRunning(bool running)
{
    if (running) {
        if (!m_running)
            m_animation->start();
        m_running = true;
        m_ui->onlineProgressBar->setValue(0);
        m_ui->remoteBtn->setText(translate("QT_BACKUP_BCKP_BACKUP_PANEL_STOPSYNC_BTN"));
        return;
    }
    m_running = false;
    m_ui->remoteBtn->setText(translate("QT_BACKUP_BCKP_START_ONLINE_BTN"));
    m_animation->stop();
    if (m_ui->onlineProgressBar->value() < m_ui->onlineProgressBar->maximum())
        displayOnlineMessage(translate("QT_OB_BACKUPENDNOTCOMPLETE"));
}

void OnlineRemoteWidget::updateProgress(qint64 maximum, qint64 value)
{
    if (!m_running) {
        // A backup that began before this control existed.
        m_running = true;
        m_ui->remoteBtn->setText(translate("QT_BACKUP_BCKP_BACKUP_PANEL_STOPSYNC_BTN"));
        displayOnlineMessage(translate("QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS"));
        m_animation->start();
    }
    const auto [barMaximum, barValue] = barRange(maximum, value);
    m_ui->onlineProgressBar->setMaximum(barMaximum);
    m_ui->onlineProgressBar->setValue(barValue);
}

void OnlineRemoteWidget::displayOnlineMessage(const QString& message) { m_ui->progressMessage->setText(message); }

void OnlineRemoteWidget::slot_processOnlineBackup(QString pResult)
{
    const QDomDocument document = vl::core::parseXmlOrEmpty(pResult);
    const QDomElement event = document.firstChildElement(QStringLiteral("event"));
    if (event.isNull())
        return;
    const QString type = event.attribute(QStringLiteral("type"));
    if (type == QLatin1String("online_backup_info")) {
        const qint64 done = byteCount(event, QStringLiteral("bytesCompleted"));
        const qint64 left = byteCount(event, QStringLiteral("bytesToTransfer"));
        const qint64 whole
            = left > std::numeric_limits<qint64>::max() - done ? std::numeric_limits<qint64>::max() : done + left;
        updateProgress(whole, done);
    } else if (type == QLatin1String("online_backup_begin")) {
        setRunning(true);
        displayOnlineMessage(translate("QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS"));
    } else if (type == QLatin1String("online_backup_end")) {
        const QDomElement status = event.firstChildElement(QStringLiteral("status"));
        const bool complete = !status.isNull() && status.text() == QLatin1String("0");
        // A bar without a range is the busy look: it must not stay after the end.
        auto* bar = m_ui->onlineProgressBar;
        if (bar->maximum() <= 0)
            bar->setRange(0, 100);
        // Status 0 is a complete run, also one that had nothing to send.
        if (complete)
            bar->setValue(bar->maximum());
        setRunning(false);
        const auto notSent = complete ? std::nullopt : filesNotSentOfAWholeRun(event);
        if (notSent)
            // The bar shows the share that went; the online log names the rest.
            displayOnlineMessage(translate("QT_OB_BACKUP_END_NOT_ALL_SENT",
                "Online backup finished, but %1 of %2 files could not be sent: the online log says which and why.")
                                     .arg(notSent->first)
                                     .arg(notSent->second));
        else if (!complete)
            displayOnlineMessage(translate("QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED"));
        else if (nothingWasToSend(event))
            // A full bar alone would claim files went that never did.
            displayOnlineMessage(
                translate("QT_OB_BACKUP_NOTHING_TO_SEND", "Online backup finished: there was nothing to send."));
        else
            displayOnlineMessage(translate("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END"));
    }
}

} // namespace vl::view
