/*
 * Shows the figures of one profile and, when asked to, a clickable line with the state of the
 * online backup. A profile comes in through slot_selectedProfileChanged(), which remembers it and
 * passes it to showFigures(). slot_localize() writes the same figures again from the remembered
 * profile, because the date format and the fallback texts depend on the language. The profile is
 * held weakly: once it is gone, a change of language renews the captions and leaves the values as
 * they were.
 */
#include "view/backup/BackupSummaryWidget.h"

#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "model/ProfileModel.h"
#include "view/shell/ViewText.h"

#include "ui_BackupSummaryWidget.h"

#include <QDateTime>

namespace vl::view {

BackupSummaryWidget::BackupSummaryWidget(bool flag, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::BackupSummaryWidget>())
{
    init(flag);
}

// Delegates first, because the slot writes into labels that exist only after init() has set up the
// form.
BackupSummaryWidget::BackupSummaryWidget(QSharedPointer<vl::model::ProfileModel> model, bool flag, QWidget* parent)
    : BackupSummaryWidget(flag, parent)
{
    slot_selectedProfileChanged(std::move(model));
}

BackupSummaryWidget::~BackupSummaryWidget() = default;

// The online line starts hidden until setOnlineInfoVisible(true). No profile is known yet when
// slot_localize() runs here, so it sets the captions only.
void BackupSummaryWidget::init(bool)
{
    m_ui->setupUi(this);
    setOnlineInfoVisible(false);
    connect(m_ui->onlineStatusText, &QPushButton::clicked, this, &BackupSummaryWidget::slot_onlineStatusClicked);
    connect(m_ui->onlineStatusLabel, &QPushButton::clicked, this, &BackupSummaryWidget::slot_onlineStatusClicked);
    slot_localize();
}

void BackupSummaryWidget::setOnlineInfoVisible(bool visible)
{
    m_ui->onlineStatusText->setVisible(visible);
    m_ui->onlineStatusLabel->setVisible(visible);
}

// The state is not kept here: the text stays in the language of the last call until the next one.
void BackupSummaryWidget::onlineStatusChanged(bool active)
{
    m_ui->onlineStatusLabel->setText(
        translate(active ? "QT_BACKUP_BCKP_ONLINE_STATUS_ACTIVATED" : "QT_BACKUP_BCKP_ONLINE_STATUS_DEACTIVATED"));
}

void BackupSummaryWidget::slot_onlineStatusClicked() { emit signal_onlineStatusClicked(); }

void BackupSummaryWidget::slot_localize()
{
    m_ui->lastBackupText->setText(translate("QT_BACKUP_BCKP_PROFILE_LAST_BACKUP_TEXT"));
    m_ui->numberOfFilesText->setText(translate("QT_BACKUP_BCKP_PROFILE_FILE_NUMBER"));
    m_ui->sizeText->setText(translate("QT_BACKUP_BCKP_PROFILE_SIZE"));
    m_ui->onlineStatusText->setText(translate("QT_BACKUP_BCKP_ONLINE_BACKUP_STATUS"));
    if (const auto profile = m_profile.toStrongRef())
        showFigures(*profile);
}

// A null model is ignored, so the profile shown before stays, both on screen and for the next
// change of language.
void BackupSummaryWidget::slot_selectedProfileChanged(QSharedPointer<vl::model::ProfileModel> model)
{
    if (!model)
        return;
    m_profile = model;
    showFigures(*model);
}

void BackupSummaryWidget::showFigures(const vl::model::ProfileModel& model)
{
    // A date that does not parse (never backed up) writes as an empty text.
    const QDateTime date = QDateTime::fromString(model.getLastBackupDate(), QStringLiteral("yyyyMMddThhmmss"));
    // The language is read at each call, which is why slot_localize() only has to call
    // showFigures() again to get the date rewritten.
    const QString dateText = vl::core::LanguageUtils::convertDateInLanguage(
        date, vl::core::AppActionController::getInstance()->getLanguage());
    if (model.isLastRunInterrupted()) {
        // The date shown would be the run before the killed one: say what happened instead.
        m_ui->lastBackupValue->setText(translate("QT_BACKUP_BCKP_PROFILE_LAST_RUN_INTERRUPTED", "Interrupted"));
        QString tip = translate("QT_BACKUP_BCKP_PROFILE_LAST_RUN_INTERRUPTED_TIP",
            "The last backup stopped before its end: the program was closed or the computer turned off. The next "
            "backup copies what is missing.");
        if (!dateText.isEmpty())
            tip += QLatin1Char('\n')
                + translate("QT_BACKUP_BCKP_PROFILE_LAST_COMPLETE_BACKUP", "Last complete backup: %1").arg(dateText);
        m_ui->lastBackupValue->setToolTip(richToolTip(tip));
    } else {
        m_ui->lastBackupValue->setText(dateText);
        // Clears the tip that an interrupted profile shown earlier may have left on the same
        // label.
        m_ui->lastBackupValue->setToolTip(QString());
    }
    // No figures at all (settings that are damaged, a drive that is away): not known, not nothing.
    const QString unknown = translate("QT_BACKUP_BCKP_PROFILE_FIGURE_NOT_KNOWN", "Not known");
    // Only an empty text counts as not known: a profile that reports "0" files shows 0.
    m_ui->numberOfFilesValue->setText(model.getNumberOfFile().isEmpty() ? unknown : model.getNumberOfFile());
    m_ui->sizeValue->setText(model.getSize().isEmpty() ? unknown : model.getSize());
}

} // namespace vl::view
