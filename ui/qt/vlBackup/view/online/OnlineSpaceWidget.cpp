/*
 * Feeds two byte counts into a progress bar and a label. Figures come in through updateSpaceBar,
 * which sets the bar and the sentence together, so the two cannot disagree. The constructor fills
 * in the fixed texts and a provisional bar at 1 of 100 that stands until the first figures arrive.
 */
#include "view/online/OnlineSpaceWidget.h"

#include "core/FileUtils.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "view/online/OnlineLink.h"
#include "view/shell/ViewText.h"

#include "ui_OnlineSpaceWidget.h"

#include <algorithm>
#include <limits>

namespace vl::view {

namespace {

QString amount(qint64 bytes) { return vl::core::FileUtils::getConvertedSizeWithUnit(QString::number(bytes), true); }

// Whole MiB, as the bar counts; beyond an int the bar would wrap.
int mebibytes(qint64 bytes)
{
    // The division drops the remainder: 1572864 bytes (1.5 MiB) count as 1, and a count below
    // 1048576 as 0.
    const qint64 whole = bytes / 1048576;
    return int(std::clamp<qint64>(whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

OnlineSpaceWidget::OnlineSpaceWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineSpaceWidget>())
{
    m_ui->setupUi(this);
    slot_localize();
    m_ui->progressBar->setMaximum(100);
    m_ui->progressBar->setValue(1);
    connect(m_ui->buyMoreButton, &QPushButton::clicked, this, &OnlineSpaceWidget::slot_buyMoreSpace);
}

OnlineSpaceWidget::~OnlineSpaceWidget() = default;

void OnlineSpaceWidget::updateSpaceBar(qint64 used, qint64 total)
{
    const QString usedText = amount(used);
    // This test has to come first: a used count of 0 or more exceeds -1 and would be drawn as a
    // full bar.
    if (total == -1) {
        m_ui->progressBar->hide();
        set_message(translate("QT_BCKP_ONLINE_SIZE_ESTIMATOR_UNLIMITED").arg(usedText));
        return;
    }
    if (used > total) {
        m_ui->progressBar->setRange(0, 1);
        m_ui->progressBar->setValue(1);
    } else {
        const int maximum = mebibytes(total);
        // A total below 1 MiB gives 0, and Qt draws a range of 0 to 0 as an endless busy bar,
        // hence the 100. The range is set before the value because QProgressBar ignores a value
        // outside its range.
        m_ui->progressBar->setRange(0, maximum == 0 ? 100 : maximum);
        m_ui->progressBar->setValue(mebibytes(used));
    }
    // An account that had no limit may get one: the bar comes back.
    m_ui->progressBar->show();
    set_message(translate("QT_BCKP_ONLINE_SIZE_ESTIMATOR").arg(usedText, amount(total)));
}

void OnlineSpaceWidget::set_message(QString message) { m_ui->sizeMessageLabel->setText(message); }

void OnlineSpaceWidget::slot_localize()
{
    m_ui->availableSpaceLabel->setText(translate("QT_BACKUP_BCKP_ONLINE_AVAILABLE_SPACE"));
    m_ui->buyMoreButton->setText(translate("QT_BCKP_ONLINE_BUY_MORE_SPACE"));
    m_ui->buyMoreButton->setToolTip(richToolTip("QT_BACKUP_BCKP_LH_BUY_ONLINE"));
}

void OnlineSpaceWidget::slot_buyMoreSpace()
{
    if (const auto engine = vl::core::BackupActionController::getInstance())
        openOnlineLink(engine->onlineGetPurchaseLink());
}

} // namespace vl::view
