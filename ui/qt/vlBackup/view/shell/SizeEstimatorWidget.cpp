#include "view/shell/SizeEstimatorWidget.h"

#include "ui_SizeEstimatorWidget.h"
#include "view/shell/ViewText.h"

#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"

namespace vl::view {

namespace {

// Bytes to whole megabytes, truncated, as every size view counts them.
quint64 toMegabytes(quint64 bytes) { return static_cast<quint64>(static_cast<double>(bytes) * 0x1p-20); }

// A drive figure as the drive list gives it; missing or not a number is 0.
quint64 megabytesOf(const QString& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

SizeEstimatorWidget::SizeEstimatorWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SizeEstimatorWidget>())
{
    m_ui->setupUi(this);
    // Engine texts are shown as they are, never as markup.
    m_ui->estimation->setTextFormat(Qt::PlainText);
    m_ui->diskInfo->setTextFormat(Qt::PlainText);
    m_ui->progressBar->setMaximum(100);
    m_ui->progressBar->setValue(0);
}

SizeEstimatorWidget::~SizeEstimatorWidget() = default;

void SizeEstimatorWidget::slot_refreshEstimation(quint64 pMax, quint64 pMin)
{
    m_maxEstimate = pMax;
    m_minEstimate = pMin;
    refresh();
}

void SizeEstimatorWidget::slot_localize()
{
    m_ui->groupBox->setTitle(translate("QT_SYNC_FORECAST_SPACE"));
    refresh();
    emit signal_languageChanged();
}

void SizeEstimatorWidget::refresh()
{
    const quint64 maxMB = toMegabytes(m_maxEstimate);
    const quint64 minMB = toMegabytes(m_minEstimate);

    m_capacity = megabytesOf(vl::core::InstallPathSingleton::getCapacity());
    m_freeSpace = megabytesOf(vl::core::InstallPathSingleton::getFreeSpace());
    // Used is what the file system counts as used, when its count is known:
    // capacity less free space would count the space kept for the system too.
    // A drive may report more free space than capacity (quotas, compression):
    // nothing is used then, rather than nearly 2^64 megabytes.
    const QString used = vl::core::InstallPathSingleton::getUsedSpace();
    if (!used.isEmpty())
        m_usedSpace = qMin(megabytesOf(used), m_capacity);
    else
        m_usedSpace = m_freeSpace > m_capacity ? 0 : m_capacity - m_freeSpace;

    // Only the upper estimate decides whether the selection fits. With no
    // drive known, or nothing free on it, nothing fits: even a selection
    // under a megabyte is warned about rather than said to be 0 MB of 0 MB.
    const bool fits = m_freeSpace > maxMB;
    m_ui->progressBar->setMaximum(static_cast<int>(m_capacity));
    // The bar ignores values above its maximum, which used space plus the
    // estimate passes only when the free space exceeds the capacity.
    m_ui->progressBar->setValue(static_cast<int>(fits ? qMin(m_usedSpace + maxMB, m_capacity) : m_capacity));

    if (maxMB == 0)
        m_ui->estimation->setText(translate("QT_SYNC_OPTION_FORECAST_LESS"));
    else
        m_ui->estimation->setText(
            translate("QT_SYNC_OPTION_FORECAST_BETWEEN").arg(QString::number(minMB), QString::number(maxMB)));

    if (fits)
        m_ui->diskInfo->setText(
            translate("QT_SYNC_USED_SPACE").arg(QString::number(m_usedSpace), QString::number(m_capacity)));
    else
        m_ui->diskInfo->setText(translate("QT_SYNC_FORECAST_WARNING"));
}

} // namespace vl::view
