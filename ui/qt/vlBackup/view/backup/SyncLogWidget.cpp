#include "view/backup/SyncLogWidget.h"

#include "core/BrandingSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "view/backup/SyncLogView.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PreSyncAnimWidget.h"
#include "view/shell/PathText.h"
#include "view/shell/ProgressAnimWidget.h"
#include "view/shell/SysTray.h"
#include "view/shell/ViewText.h"

#include "ui_SyncLogWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace vl::view {

namespace {

using vl::model::SSEP_syncType_t;

constexpr int kBarHeight = 14;
constexpr int kBackupFileBarHeight = 16;
// Rows in the run log at which a branding that minimises by itself goes to the tray.
constexpr int kItemsBeforeTray = 5;

const QLatin1String kComplete("COMPLETE");
const QLatin1String kInterrupted("INTERRUPTED");
const QLatin1String kNotSync("notSync");

QSharedPointer<vl::branding::IBranding> branding() { return vl::branding::BrandingSingleton::getBranding(); }

bool isBackupLine()
{
    const auto current = branding();
    return current && current->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP;
}

QProgressBar* newBar(int maximumHeight)
{
    auto* bar = new QProgressBar(nullptr);
    bar->setMaximumHeight(maximumHeight);
    bar->setTextVisible(true);
    return bar;
}

// The run log holds the rows of the run that ends: one of them went.
bool anyItemSucceeded(const vl::model::SyncLogModel& log)
{
    for (int row = 0; row < log.rowCount(); ++row)
        if (log.getAt(row)->getErrorCode() == 0)
            return true;
    return false;
}

int failedRows(const vl::model::SyncLogModel& log)
{
    int failed = 0;
    for (int row = 0; row < log.rowCount(); ++row)
        if (log.getAt(row)->getErrorCode() != 0)
            ++failed;
    return failed;
}

} // namespace

SyncLogWidget::SyncLogWidget(QSharedPointer<vl::model::SyncStartModel> model, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SyncLogWidget>())
    , m_model(std::move(model))
{
    m_ui->setupUi(this);
    // Texts here come from the engine and from items' names: never markup.
    for (QLabel* label : { m_ui->ErrorLabel, m_ui->progressLabel, m_ui->filesNumberLabel })
        label->setTextFormat(Qt::PlainText);

    m_syncLogView = new SyncLogView(nullptr);
    m_ui->verticalLayout_3->addWidget(m_syncLogView);
    m_preSyncAnim = new PreSyncAnimWidget(nullptr);
    m_ui->horizontalLayout_3->addWidget(m_preSyncAnim);
    m_progressAnim = new ProgressAnimWidget(m_ui->animatedSync);

    m_ui->inRunButtonWidget->show();
    m_ui->onFinishButtonWidget->hide();

    m_fileCaption = new QLabel(nullptr);
    m_fileCaption->setObjectName(QStringLiteral("backupFileProgressLabel"));
    m_fileCaption->setTextFormat(Qt::PlainText);
    // A stopped backup's figures are a sentence: on a narrow panel it goes on
    // a second line rather than lose its end.
    m_fileCaption->setWordWrap(true);
    setFileCaption("QT_BACKUP_BCKP_BACKUP_IN_PROGRESS");

    m_ui->ErrorLabel->hide();
    m_ui->preSyncWidget->show();
    m_preSyncAnim->start();
    m_ui->progressWidget->hide();
    m_syncLogView->hide();
    m_ui->progessTextWidget->hide();

    // The text row (progress caption and counter) exists on the sync line only.
    if (isBackupLine()) {
        m_ui->verticalLayout_2->removeWidget(m_ui->progessTextWidget);
        delete m_ui->progessTextWidget;
        m_ui->progessTextWidget = nullptr;
        m_ui->progressLabel = nullptr;
        m_ui->filesNumberLabel = nullptr;
        m_ui->horizontalLayout_5 = nullptr;
    }

    m_actionController = vl::core::ActionControllerLazyFactory::getActionController(
        vl::branding::IBranding::PRODUCT_LINE_CURRENT);

    using Run = vl::model::SyncStartModel;
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    connect(log.data(), &vl::model::SyncLogModel::signal_fistItemAdded, this, &SyncLogWidget::slot_animateMovie);
    connect(log.data(), &vl::model::SyncLogModel::signal_diskFull, this, &SyncLogWidget::slot_diskFull);
    if (m_model) {
        connect(m_model.data(), &Run::signal_syncStarted, this, &SyncLogWidget::slot_startSyncing);
        connect(m_model.data(), &Run::signal_syncMaxItemSetted, this, &SyncLogWidget::slot_rescaleProgress);
        connect(m_model.data(), &Run::signal_syncProgressed, this, &SyncLogWidget::slot_refreshProgress);
        connect(m_model.data(), &Run::signal_itemAdded, this, &SyncLogWidget::slot_showSyncLog);
        connect(m_model.data(), &Run::signal_syncEnded, this, &SyncLogWidget::slot_endSyncing);
        connect(m_model.data(), &Run::signal_preSyncEnded, this, &SyncLogWidget::slot_showSyncLog);
        connect(m_model.data(), &Run::signal_itemAdded, this, &SyncLogWidget::slot_minimiseAfterFiveItems);
        connect(m_model.data(), &Run::signal_syncRefused, this, &SyncLogWidget::slot_runRefused);
    }
    connect(m_ui->stopButton, &QPushButton::clicked, this, &SyncLogWidget::slot_stopAction);
    connect(m_ui->trayButton, &QPushButton::clicked, this, &SyncLogWidget::slot_systemTray);
    connect(m_ui->closeSetupButton, &QPushButton::clicked, this, &SyncLogWidget::slot_closeSetup);
    connect(m_ui->openButton, &QPushButton::clicked, this, &SyncLogWidget::slot_launchApplication);
    connect(this, &SyncLogWidget::signal_languageChanged, m_preSyncAnim, &PreSyncAnimWidget::slot_localize);

    initialize(LOG_BACKUP, false);
    slot_localize();
    // Opened for a start the engine has refused already.
    if (m_model && m_model->isRefused())
        slot_runRefused(m_model->runProblem());
}

SyncLogWidget::~SyncLogWidget()
{
    if (m_model)
        disconnect(m_model.data(), nullptr, this, nullptr);
    // Never placed (sync line, or no file part yet): nobody else owns it.
    if (m_fileCaption && !m_fileCaption->parent())
        delete m_fileCaption.data();
    m_actionController.reset();
    m_model.reset();
}

void SyncLogWidget::initialize(vl::view::logType_t type, bool setType)
{
    if (setType)
        m_runKind = type;
    m_syncLogView->initializeLog();
    // A run starts afresh: an earlier run that never reached its end must
    // not colour this one's result.
    vl::model::ModelLazyFactory::getSyncLogModel()->setError(false);
    m_diskFullReported = false;
    m_runSeen = false;
    m_ui->inRunButtonWidget->show();
    m_ui->onFinishButtonWidget->hide();
    // Without an icon in the tray a hidden window could never come back.
    m_ui->trayButton->setVisible(SysTray::isIconShown());
    for (QProgressBar* bar : { m_mailBar, m_favoritesBar, m_fileBar })
        if (bar)
            bar->reset();
    if (m_runKind == LOG_BACKUP) {
        setFileCaption("QT_BACKUP_BCKP_BACKUP_IN_PROGRESS");
    } else {
        setFileCaption("QT_BACKUP_BCKP_RESTORE_PANEL_STATUS_RESTORING");
        m_ui->ErrorLabel->hide();
    }
}

void SyncLogWidget::transformButton()
{
    m_ui->openButton->hide();
    m_ui->closeSetupButton->setText(translate("QT_SYNC_IHM_DIALOG_OK"));
}

void SyncLogWidget::slot_localize()
{
    if (m_ui->progressLabel && !isBackupLine())
        m_ui->progressLabel->setText(translate("QT_BACKUP_BCKP_BACKUP_PANEL_PROGRESS"));
    m_ui->trayButton->setText(translate("QT_SYNC_IHM_SYSTEM_TRAY"));
    m_ui->stopButton->setText(translate("QT_SYNC_IHM_DIALOG_STOP"));
    m_ui->closeSetupButton->setText(translate("QT_SYNC_IHM_DIALOG_CLOSE"));
    emit signal_languageChanged();
}

void SyncLogWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ui->trayButton->setVisible(SysTray::isIconShown());
}

void SyncLogWidget::slot_systemTray()
{
    if (SysTray::isIconShown())
        emit signal_systemTray();
}

void SyncLogWidget::slot_stopAction()
{
    const QPointer<SyncLogWidget> self(this);
    emit signal_stopAction();
    // A run the engine never began (refused, or not yet under way) sends no
    // end: the panel ends it here rather than wait for ever.
    if (self && !m_runSeen && m_ui->onFinishButtonWidget->isHidden())
        slot_endSyncing(QString(kInterrupted));
}

void SyncLogWidget::slot_closeSetup() { emit signal_syncLogclose(false); }

void SyncLogWidget::slot_launchApplication()
{
    // Before the signal: the host may release the panel in answer.
    m_ui->openButton->setEnabled(false);
    emit signal_syncLogclose(true);
}

void SyncLogWidget::showEarlierRun(const QString& end)
{
    if (end.isEmpty())
        return;
    if (!m_earlierRuns) {
        m_earlierRuns = new QLabel(this);
        m_earlierRuns->setObjectName(QStringLiteral("earlierRunsLabel"));
        m_earlierRuns->setTextFormat(Qt::PlainText);
        m_earlierRuns->setWordWrap(true);
        m_ui->verticalLayout_2->insertWidget(0, m_earlierRuns);
    }
    const QString line = translate("QT_BACKUP_BCKP_BACKUP_PANEL_RUN_BEFORE", "The run before this one: %1")
                             .arg(QString(end).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    const QString before = m_earlierRuns->text();
    m_earlierRuns->setText(before.isEmpty() ? line : before + QLatin1Char('\n') + line);
    m_earlierRuns->show();
}

void SyncLogWidget::keepEarlierRun()
{
    if (m_endText.isEmpty())
        return;
    showEarlierRun(std::exchange(m_endText, {}));
    if (m_outcomeLabel)
        m_outcomeLabel->hide();
    m_ui->ErrorLabel->hide();
    m_ui->syncViewFrame->show();
    m_ui->progressWidget->show();
    m_syncLogView->show();
}

QString SyncLogWidget::backupEndShown() const
{
    return m_runKind == LOG_BACKUP && !m_ui->onFinishButtonWidget->isHidden() ? m_endText : QString();
}

void SyncLogWidget::followEarlierRun(const QString& earlierEnd)
{
    // Opened for a start refused already: its refusal stays, the earlier end above it.
    if (!m_ui->onFinishButtonWidget->isHidden()) {
        showEarlierRun(earlierEnd);
        return;
    }
    m_endText = earlierEnd;
    m_followsEarlierRun = !earlierEnd.isEmpty();
}

void SyncLogWidget::slot_startSyncing(int parts)
{
    // The panel showed an end, or opened over one that did: what begins now is another run.
    if (!m_ui->onFinishButtonWidget->isHidden() || std::exchange(m_followsEarlierRun, false))
        keepEarlierRun();
    if (parts != 0) {
        initialize(LOG_BACKUP, false);
        m_progressAnim->start();
        ConstructProgressLayout(parts);
    }
    m_runSeen = true;
    if (m_ui->progessTextWidget && !isBackupLine())
        m_ui->progessTextWidget->show();
}

void SyncLogWidget::dropProgressLayout()
{
    if (!m_progressGrid)
        return;
    // The file caption outlives the grid: it is the panel's own.
    if (m_fileCaption && m_fileCaption->parent()) {
        m_progressGrid->removeWidget(m_fileCaption);
        m_fileCaption->setParent(nullptr);
    }
    qDeleteAll(m_barCaptions);
    m_barCaptions.clear();
    delete m_mailBar;
    delete m_favoritesBar;
    delete m_fileBar;
    m_mailBar = m_favoritesBar = m_fileBar = nullptr;
    delete m_progressGrid;
    m_progressGrid = nullptr;
}

QLabel* SyncLogWidget::newCaption(const char* key)
{
    auto* caption = new QLabel(translate(key), nullptr);
    caption->setTextFormat(Qt::PlainText);
    // One line as high as its font, whatever the style sheet makes it: a
    // fixed pixel height cuts the letters' feet off.
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_barCaptions.append(caption);
    return caption;
}

void SyncLogWidget::ConstructProgressLayout(int parts)
{
    // A later run in the same panel gets a grid of its own.
    dropProgressLayout();
    m_progressGrid = new QGridLayout;
    m_progressGrid->setSizeConstraint(QLayout::SetMaximumSize);
    m_progressGrid->setVerticalSpacing(6);
    int column = 0;
    if (parts & vl::model::SSEP_MAILER) {
        m_mailBar = newBar(kBarHeight);
        m_progressGrid->addWidget(newCaption("QT_ITEM_MAIL"), 0, column);
        m_progressGrid->addWidget(m_mailBar, 1, column);
        ++column;
    }
    if (parts & vl::model::SSEP_FAVORITES) {
        m_favoritesBar = newBar(kBarHeight);
        m_progressGrid->addWidget(newCaption("QT_ITEM_BOOKMARK"), 0, column);
        m_progressGrid->addWidget(m_favoritesBar, 1, column);
        ++column;
    }
    if (parts & vl::model::SSEP_FILES) {
        QLabel* caption = nullptr;
        if (isBackupLine()) {
            m_fileBar = newBar(kBackupFileBarHeight);
            caption = m_fileCaption;
            // As high as its lines at the width it is given.
            QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
            policy.setHeightForWidth(true);
            caption->setSizePolicy(policy);
        } else {
            m_fileBar = newBar(kBarHeight);
            caption = newCaption("QT_ITEM_FILE");
        }
        m_progressGrid->addWidget(caption, 0, column);
        m_progressGrid->addWidget(m_fileBar, 1, column);
    }
    m_ui->frameLayout->setLayout(m_progressGrid);
    // A caption taken out of an earlier grid was hidden with it.
    if (m_fileCaption && m_fileCaption->parent() == m_ui->frameLayout)
        m_fileCaption->setVisible(true);
}

QProgressBar* SyncLogWidget::barOf(SSEP_syncType_t part) const
{
    switch (part) {
    case vl::model::SSEP_MAILER: return m_mailBar;
    case vl::model::SSEP_FAVORITES: return m_favoritesBar;
    case vl::model::SSEP_FILES: return m_fileBar;
    }
    return nullptr;
}

void SyncLogWidget::slot_rescaleProgress(int maximum, SSEP_syncType_t part)
{
    if (QProgressBar* bar = barOf(part))
        bar->setRange(0, maximum);
    m_itemMaximum = maximum;
    m_itemValue = 0;
    if (m_ui->filesNumberLabel && !isBackupLine())
        m_ui->filesNumberLabel->setText(QStringLiteral("0/%1").arg(maximum));
}

void SyncLogWidget::slot_refreshProgress(int value, SSEP_syncType_t part)
{
    m_itemValue = value;
    if (QProgressBar* bar = barOf(part))
        bar->setValue(value);
    if (m_ui->filesNumberLabel && !isBackupLine())
        m_ui->filesNumberLabel->setText(QStringLiteral("%1/%2").arg(value).arg(m_itemMaximum));
}

void SyncLogWidget::dropPreRunView()
{
    if (!m_ui->preSyncWidget)
        return;
    m_ui->verticalLayout_4->removeWidget(m_ui->preSyncWidget);
    delete m_ui->preSyncWidget;
    m_ui->preSyncWidget = nullptr;
    m_ui->horizontalLayout_3 = nullptr;
    m_preSyncAnim = nullptr;
}

void SyncLogWidget::slot_showSyncLog()
{
    m_runSeen = true;
    m_ui->openButton->setEnabled(true);
    dropPreRunView();
    if (m_outcomeLabel)
        m_outcomeLabel->hide();
    m_ui->syncViewFrame->show();
    m_ui->progressWidget->show();
    m_syncLogView->show();
}

QString SyncLogWidget::stoppedText() const
{
    if (!m_model || !isBackupLine() || m_runKind != LOG_BACKUP)
        return {};
    const vl::model::SyncStartModel::Tally tally = m_model->tally();
    if (tally.done == 0)
        return {};
    return translate("QT_BACKUP_BCKP_BACKUP_PANEL_STOPPED_FIGURES",
        "Stopped before the end: %1 file(s) backed up, %2 left for the next backup.")
        .arg(tally.done)
        .arg(tally.left() + tally.failed);
}

void SyncLogWidget::showNothingDone(const QString& status, QString reason, bool refused)
{
    dropPreRunView();
    // A run stopped after it took files did not do nothing; a refused one
    // did nothing, whatever a run going on beside it has taken.
    const QString stopped = status == kInterrupted && !refused ? stoppedText() : QString();
    const QString nothing = !isBackupLine()
        ? translate("QT_SYNC_NOTHING_SYNCHRONISED", "Nothing was synchronised.")
        : m_runKind == LOG_BACKUP
        ? translate("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP", "Nothing was backed up.")
        : translate("QT_BACKUP_BCKP_RESTORE_PANEL_NOTHING_RESTORED", "Nothing was restored.");
    const QString heading = stopped.isEmpty() ? nothing : stopped;
    // The engine's own sentence may already begin with what the heading says.
    reason = reason.trimmed();
    if (reason.startsWith(heading))
        reason = reason.mid(heading.size()).trimmed();
    // Without the engine's word, how it ended (an unknown end has its own red line).
    if (reason.isEmpty() && status == kInterrupted && stopped.isEmpty())
        reason = translate("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED");
    if (!m_outcomeLabel) {
        m_outcomeLabel = new QLabel(this);
        m_outcomeLabel->setObjectName(QStringLiteral("runOutcomeLabel"));
        m_outcomeLabel->setTextFormat(Qt::PlainText);
        m_outcomeLabel->setWordWrap(true);
        m_outcomeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_outcomeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // Where the item table would stand, in line with the end row below it,
        // under the ends of the runs before.
        m_ui->verticalLayout_2->insertWidget(
            m_earlierRuns ? m_ui->verticalLayout_2->indexOf(m_earlierRuns) + 1 : 0, m_outcomeLabel);
    }
    // The engine's reason may name a folder on a drive mounted deep.
    setPathText(*m_outcomeLabel, reason.isEmpty() ? heading : heading + QLatin1Char('\n') + reason);
    m_ui->syncViewFrame->hide();
    m_outcomeLabel->show();
}

void SyncLogWidget::showFilesTaken()
{
    if (!m_ui->filesNumberLabel)
        return;
    // Every handled file moved the count; those that failed were not taken.
    const int failed = failedRows(*vl::model::ModelLazyFactory::getSyncLogModel());
    if (failed > 0)
        m_ui->filesNumberLabel->setText(QStringLiteral("%1/%2").arg(qMax(0, m_itemValue - failed)).arg(m_itemMaximum));
}

void SyncLogWidget::showLeftOut()
{
    const int links = m_model ? m_model->leftOutLinks() : 0;
    const int folders = m_model ? m_model->leftOutFolders() : 0;
    QStringList lines;
    if (links > 0)
        lines << translate("QT_SYNC_LEFT_OUT_LINKS", "Links left out: %1 (a synchronisation takes files, not links).")
                     .arg(links);
    if (folders > 0)
        lines << translate(
            "QT_SYNC_LEFT_OUT_FOLDERS", "Folders left out: %1 (they hold no file the synchronisation takes).")
                     .arg(folders);
    if (lines.isEmpty()) {
        if (m_leftOutLabel)
            m_leftOutLabel->hide();
        return;
    }
    if (!m_leftOutLabel) {
        m_leftOutLabel = new QLabel(this);
        m_leftOutLabel->setObjectName(QStringLiteral("runLeftOutLabel"));
        m_leftOutLabel->setTextFormat(Qt::PlainText);
        m_leftOutLabel->setWordWrap(true);
        // Under the run's items, above the end row.
        m_ui->verticalLayout_2->insertWidget(m_ui->verticalLayout_2->indexOf(m_ui->syncViewFrame) + 1, m_leftOutLabel);
    }
    m_leftOutLabel->setText(lines.join(QLatin1Char('\n')));
    m_leftOutLabel->show();
}

void SyncLogWidget::slot_animateMovie() { m_progressAnim->start(); }

void SyncLogWidget::slot_minimiseAfterFiveItems()
{
    const auto current = branding();
    if (m_trayRequested || !current || !current->autoMinimise())
        return;
    // A poll's items arrive together, so the log may pass five without
    // ever holding exactly five.
    if (vl::model::ModelLazyFactory::getSyncLogModel()->rowCount() < kItemsBeforeTray)
        return;
    m_trayRequested = true;
    if (m_model)
        disconnect(m_model.data(), &vl::model::SyncStartModel::signal_itemAdded, this,
            &SyncLogWidget::slot_minimiseAfterFiveItems);
    slot_systemTray();
}

void SyncLogWidget::slot_diskFull()
{
    // Every item that did not fit says so; the user hears it once a run.
    if (m_diskFullReported)
        return;
    m_diskFullReported = true;
    const QPointer<SyncLogWidget> self(this);
    const bool backup = m_runKind == LOG_BACKUP;
    // The stop goes out before the message.
    if (backup)
        slot_stopAction();
    else if (m_actionController)
        m_actionController->stopRestore();
    if (!self)
        return;
    // The message waits in its own event loop, where the host may release
    // the panel and the message with it.
    const QPointer<MessageDialog> message = new MessageDialog(this);
    message->setOKCancelButton(VlWindow::OK_BUTTON);
    message->setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
    message->setInfo(QString::fromLatin1(backup ? "QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_WITH_ERROR_DISK_FULL"
                                                : "BCKP_BACKUP_PANEL_STATUS_ERROR_DISK_FULL"));
    message->exec();
    if (message)
        message->deleteLater();
}

void SyncLogWidget::slot_runRefused(const QString& reason)
{
    // The model's own text may be what `reason` refers to, and the model forgets it below.
    const QString said = reason;
    // A panel that follows a run, or whose run ended, is not this start's.
    if (m_runSeen || !m_ui->onFinishButtonWidget->isHidden())
        return;
    // Nothing of the refused start will come; another run's events are not its.
    // Said here, the refusal is not said again by a panel opened later.
    if (m_model) {
        disconnect(m_model.data(), nullptr, this, nullptr);
        m_model->clearRefusal();
    }
    m_ui->inRunButtonWidget->hide();
    m_ui->onFinishButtonWidget->show();
    m_ui->ErrorLabel->hide();
    m_ui->openButton->setEnabled(true);
    m_ui->openButton->setText(
        translate(isBackupLine() ? "BCKP_BACKUP_PANEL_BACKUP_COMPLETE" : "QT_SYNC_MENU_FILE_OPEN"));
    showNothingDone(QString(kInterrupted), said, true);
    m_progressAnim->stop();
    // Carried above the next run's panel as any end is.
    m_endText = wholePathText(*m_outcomeLabel);
}

void SyncLogWidget::setFileCaption(const char* key)
{
    if (m_fileCaption)
        m_fileCaption->setText(translate(key));
}

void SyncLogWidget::showError(const char* key)
{
    m_ui->ErrorLabel->setText(translate(key));
    m_ui->ErrorLabel->show();
}

void SyncLogWidget::slot_endSyncing(QString status)
{
    m_ui->inRunButtonWidget->hide();
    m_ui->onFinishButtonWidget->show();

    const bool backupLine = isBackupLine();
    const bool complete = status == kComplete;
    const bool interrupted = status == kInterrupted;
    // Sync runs end with no status, or "notSync" when there was nothing to do.
    const bool syncEnd = !backupLine && (status.isEmpty() || status == kNotSync);
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    const bool failedItems = log->isError();

    if (backupLine) {
        m_ui->ErrorLabel->hide();
        m_ui->openButton->setText(translate("BCKP_BACKUP_PANEL_BACKUP_COMPLETE"));
        // Ended before it began (refused, or stopped while it was prepared):
        // a please-wait would wait for ever. One refused at its turn, after
        // a run before it, has an empty table and its reason.
        const QString problem = m_model ? m_model->runProblem() : QString();
        if (m_ui->preSyncWidget || (interrupted && log->rowCount() == 0 && !problem.isEmpty()))
            showNothingDone(status, problem);
    } else {
        if (m_ui->progressLabel)
            m_ui->progressLabel->setText(translate(status == kNotSync ? "QT_SYNC_NOT_SYNC_OVER" : "QT_SYNC_SYNC_OVER"));
        m_ui->openButton->setText(translate("QT_SYNC_MENU_FILE_OPEN"));
        showLeftOut();
        // Not one item reached the page (nothing chosen, or nothing in what was
        // chosen): its please-wait ends with what happened, not a bare "0/0".
        if (m_ui->preSyncWidget) {
            QString reason = m_model ? m_model->runProblem() : QString();
            if (reason.isEmpty() && m_itemMaximum == 0)
                reason = translate("QT_SYNC_NOTHING_TO_SYNCHRONISE",
                    "There was no file to synchronise: no folder was chosen, or the folders chosen hold none.");
            showNothingDone(status, reason);
            if (m_ui->filesNumberLabel)
                m_ui->filesNumberLabel->hide();
        }
    }

    if (complete && failedItems) {
        // A restore that missed files is no success either. The red line
        // says so; the caption above the bar only says the run ended, so
        // the page does not read the same sentence twice.
        const bool backup = m_runKind == LOG_BACKUP;
        if (backup) {
            showError("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_COMPLETE_WITH_ERROR");
        } else if (anyItemSucceeded(*log)) {
            showError("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE_WITH_ERROR");
        } else {
            // "Some files could not be restored" would tell of files that came back.
            m_ui->ErrorLabel->setText(translate("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_NOTHING_RESTORED",
                "The restore is over, but none of the files could be restored."));
            m_ui->ErrorLabel->show();
        }
        setFileCaption(
            backup ? "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END" : "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END");
    } else if (complete) {
        m_ui->ErrorLabel->hide();
        if (backupLine) {
            if (m_runKind == LOG_BACKUP) {
                setFileCaption("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END");
                m_ui->openButton->setText(translate("BCKP_BACKUP_PANEL_BACKUP_COMPLETE"));
            } else {
                setFileCaption("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END");
                m_ui->openButton->setText(translate("QT_BACKUP_BCKP_RESTORE_PANEL_RESTORE_COMPLETE"));
            }
        }
    } else if (syncEnd) {
        // A synchronisation ends without a status word: one that missed
        // files says so as a backup's end does, under its own result.
        // "Some files" would tell of files that were taken when none was.
        // The count the page shows: every handled file moved it, and the
        // log may hold rows of no file.
        m_ui->ErrorLabel->setText(m_itemValue > failedRows(*log)
                ? translate("QT_SYNC_SYNC_OVER_WITH_ERROR", "Some files could not be synchronised.")
                : translate("QT_SYNC_SYNC_OVER_NOTHING_SYNCHRONISED",
                    "The synchronisation is over, but none of the files could be synchronised."));
        m_ui->ErrorLabel->setVisible(failedItems);
        showFilesTaken();
    } else if (interrupted) {
        setFileCaption("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED");
        if (const QString stopped = stoppedText(); !stopped.isEmpty() && m_fileCaption)
            m_fileCaption->setText(stopped);
        m_ui->openButton->setText(translate("QT_BACKUP_BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED"));
    } else if (!syncEnd) {
        // A status the panel does not know is not a success: the running
        // caption must not stay as if the run went on.
        showError("QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED");
        setFileCaption("QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED");
        if (m_ui->progressLabel && !backupLine)
            m_ui->progressLabel->setText(translate("QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED"));
    }

    m_progressAnim->stop();
    m_endText = m_outcomeLabel && !m_outcomeLabel->isHidden() ? wholePathText(*m_outcomeLabel)
        : m_fileCaption                                       ? m_fileCaption->text()
        : m_ui->progressLabel                                 ? m_ui->progressLabel->text()
                                                              : QString();
    // A bar without a range is the busy look, and a run with nothing to copy
    // has no range: neither may stay once the run is over.
    for (QProgressBar* bar : { m_mailBar, m_favoritesBar, m_fileBar }) {
        if (!bar)
            continue;
        if (bar->maximum() <= 0)
            bar->setRange(0, 1);
        bar->setValue(complete ? bar->maximum() : qMax(bar->value(), bar->minimum()));
    }
    // The bar moved with every file handled, failed ones too: a backup that
    // ended before its end shows the part it took, as its figures say.
    if (interrupted && m_fileBar && m_model && backupLine && m_runKind == LOG_BACKUP) {
        const vl::model::SyncStartModel::Tally tally = m_model->tally();
        if (const int total = qMax(tally.total, tally.done + tally.failed); total > 0) {
            m_fileBar->setRange(0, total);
            m_fileBar->setValue(tally.done);
        }
    }

    const auto current = branding();
    if (current && current->autoMainScreen()) {
        // The host may release the panel in answer; only the shared log is touched after.
        emit signal_syncLogclose(true);
    }
    log->setError(false);
}

} // namespace vl::view
