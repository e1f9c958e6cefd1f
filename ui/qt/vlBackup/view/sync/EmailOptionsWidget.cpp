/*
 * Lets the user choose a mail source, the item types to synchronise and the age and size filters
 * for them. User input goes through the slots into the mail options model, and the model's update
 * notice comes back through initAllData, which redraws source and item types. While that redraw
 * runs m_ready is false, so that most slots write nothing back. OK saves the model; Cancel and any
 * other way of closing discard its changes. Model calls can end in the destruction of this widget,
 * so the code checks a QPointer before going on after the save, cancel and source change calls.
 */
#include "view/sync/EmailOptionsWidget.h"

#include "ui_EmailOptionsWidget.h"

#include "engine/AppActionController.h"
#include "engine/EngineString.h"
#include "model/EmailOptionTreeModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncMailOptionsModel.h"
#include "vlBackup.h"

#include "view/shell/SizeEstimatorWidget.h"
#include "view/shell/TreeViewWidget.h"

#include <QCloseEvent>
#include <QIntValidator>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTreeView>

#include <algorithm>
#include <limits>

namespace vl::view {

namespace {

using vl::model::SyncMailOptionsModel;

const QString kExchange = QStringLiteral("exchange");
const QString kDayProposal = QStringLiteral("30");
const QString kSizeProposal = QStringLiteral("300");
// The three groups are single bits, so they can be combined: kMailSize | kMailAge is 3 and names
// both mail filters.
constexpr unsigned char kMailSize = 1;
constexpr unsigned char kMailAge = 2;
constexpr unsigned char kCalendarAge = 4;
// Index of the last entry in the unit list, which runs KB 0, MB 1, GB 2.
constexpr int kGigabyteUnit = 2;
// The engine keeps the mail size filter as a signed 32-bit byte count.
constexpr qint64 kLargestMailSize = std::numeric_limits<qint32>::max();

// The picture is picked by the widget's "mailer" property, and an empty property removes it.
const QString kMailerStyle
    = QStringLiteral("[mailer=\"outlook\"], [mailer=\"exchange\"] { border-image: url(:/res/images/Outlook.png); }     "
                     "[mailer=\"windows_mail\"] { border-image: url(:/res/images/emailWin.png); }     "
                     "[mailer=\"outlook_express\"] { border-image: url(:/res/images/express.png); }     "
                     "[mailer=\"\"] { border-image: url(); } ");

QString translate(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

QString translate(const char* key) { return translate(QString::fromLatin1(key)); }

// KB, MB, GB by the unit list's index; no current unit counts bytes as they are.
qint64 unitFactor(int index) { return index >= 0 && index <= kGigabyteUnit ? qint64(1) << (10 * (index + 1)) : 1; }

// A field read as a decimal number; empty or not a number is 0.
qint64 numberIn(const QLineEdit* field) { return field->text().toLongLong(); }

// A day count as the model keeps it; the validator already holds the field to this range.
int daysIn(const QLineEdit* field)
{
    return int(std::clamp<qint64>(numberIn(field), 0, std::numeric_limits<int>::max()));
}

} // namespace

// Either model may be null; the connections and slots that need one test for it.
EmailOptionsWidget::EmailOptionsWidget(QSharedPointer<vl::model::SyncMailOptionsModel> mailOptions,
    QSharedPointer<vl::model::SizeEstimatorModel> sizeEstimator, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(std::make_unique<Ui::EmailOptionsWidget>())
    , m_mailOptions(std::move(mailOptions))
    , m_sizeEstimatorModel(std::move(sizeEstimator))
{
    setOKCancelButton(OK_CANCEL_BUTTON);

    const auto content = QSharedPointer<QWidget>::create();
    m_ui->setupUi(content.data());

    m_treeModel = QSharedPointer<vl::model::EmailOptionTreeModel>::create(m_mailOptions);
    m_treeView = QSharedPointer<TreeViewWidget>::create(m_treeModel, nullptr);
    m_treeView->setObjectName(QStringLiteral("emailTreeView"));
    if (m_mailOptions)
        m_mailOptions->setTreeModel(m_treeModel);
    m_ui->verticalLayout_4->addWidget(m_treeView.data());

    // clicked comes from the user's action and not from setChecked, so refreshing the boxes from
    // the model does not run these slots.
    connect(m_ui->calendar, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkCalendar);
    connect(m_ui->contact, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkContact);
    connect(m_ui->task, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkTask);
    connect(m_ui->note, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkNotes);
    connect(m_ui->post, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkPost);
    connect(m_ui->email, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkEmail);
    connect(m_ui->dayCheckBox, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkDayEmail);
    connect(m_ui->dayCalendarCheckBox, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkDayCalendar);
    connect(m_ui->sizeCheckBox, &QCheckBox::clicked, this, &EmailOptionsWidget::slot_checkSizeEmail);
    connect(m_ui->days, &QLineEdit::editingFinished, this, &EmailOptionsWidget::slot_setDaysEmail);
    connect(m_ui->sizes, &QLineEdit::editingFinished, this, &EmailOptionsWidget::slot_setSizesEmail);
    connect(m_ui->daysCalendar, &QLineEdit::editingFinished, this, &EmailOptionsWidget::slot_setDaysCalendar);
    connect(m_ui->settingEmailButton, &QPushButton::clicked, this, &EmailOptionsWidget::slot_openExchange);
    connect(m_treeModel.data(), &vl::model::AbstractTreeModel::signal_actionStarted, this,
        &EmailOptionsWidget::slot_showPleaseWait);
    connect(m_treeModel.data(), &vl::model::AbstractTreeModel::signal_actionEnded, this,
        &EmailOptionsWidget::slot_hidePleaseWait);
    if (m_mailOptions)
        // Every update notice, whatever its kind.
        connect(m_mailOptions.data(), &SyncMailOptionsModel::signal_modelUpdated, this,
            &EmailOptionsWidget::slot_setMailOptions);

    // The unit list is filled before the combo box is connected further down. Filling it selects
    // the first entry, and slot_setSizesEmailConverted does not look at m_ready, so an earlier
    // connection would write a size into the model here.
    modelSizeEmailOptions();
    m_ready = true;

    auto* estimator = new SizeEstimatorWidget(nullptr);
    m_ui->verticalLayout_5->addWidget(estimator);
    if (m_sizeEstimatorModel)
        connect(m_sizeEstimatorModel.data(), &vl::model::SizeEstimatorModel::signal_estimationChanged, estimator,
            &SizeEstimatorWidget::slot_refreshEstimation);
    connect(this, &EmailOptionsWidget::signal_languageChanged, estimator, &SizeEstimatorWidget::slot_localize);
    m_sizeEstimator = estimator;
    connect(
        m_ui->sizeComboBox, &QComboBox::currentIndexChanged, this, &EmailOptionsWidget::slot_setSizesEmailConverted);

    // One validator serves all three fields. With it set, a line edit reports editingFinished only
    // for acceptable input, so leaving a field empty does not run its slot.
    auto* validator = new QIntValidator(0, std::numeric_limits<int>::max(), this);
    m_ui->days->setValidator(validator);
    m_ui->sizes->setValidator(validator);
    m_ui->daysCalendar->setValidator(validator);

    setWindowModality(Qt::WindowModal);
    setWidget(content);
}

EmailOptionsWidget::~EmailOptionsWidget()
{
    // The view lets go of the tree model before the model may go.
    m_treeView.reset();
}

// Kept apart from the constructor, so source changes reach slot_changeEmail only after this call.
// The unique connection makes repeated calls harmless: the slot still runs once per change.
void EmailOptionsWidget::connectMailer()
{
    connect(m_ui->selectMail, &QComboBox::currentIndexChanged, this, &EmailOptionsWidget::slot_changeEmail,
        Qt::UniqueConnection);
}

void EmailOptionsWidget::modelSizeEmailOptions()
{
    // The order must match unitFactor, which turns the index into a factor: 0 gives 1024, 1 gives
    // 1048576 and 2 gives 1073741824.
    m_unitNames = QStringList{ translate("QT_BACKUP_BCKP_G_KB"), translate("QT_BACKUP_BCKP_G_MB"),
        translate("QT_BACKUP_BCKP_G_GB") };
    m_unitModel = new QStringListModel(m_unitNames, this);
    m_ui->sizeComboBox->setModel(m_unitModel);
}

EmailOptionsWidget::FilterGroup EmailOptionsWidget::filterGroup(unsigned char group) const
{
    // Expects exactly one bit. Anything other than the two mail bits, a combination included, ends
    // up as the calendar group.
    switch (group) {
    case kMailSize: return { m_ui->sizeCheckBox, { m_ui->sizeComboBox, m_ui->sizes }, m_ui->sizes };
    case kMailAge: return { m_ui->dayCheckBox, { m_ui->days, m_ui->dayLabel }, m_ui->days };
    default: return { m_ui->dayCalendarCheckBox, { m_ui->daysCalendar, m_ui->dayCalendarLabel }, m_ui->daysCalendar };
    }
}

void EmailOptionsWidget::filterControl(unsigned char groups, bool enable)
{
    // Takes any combination of bits and handles each group in turn. A value field becomes usable
    // only if enable is true and the group's box is ticked, so callers that change the tick must
    // do so before calling this.
    for (const unsigned char group : { kMailSize, kMailAge, kCalendarAge }) {
        if (!(groups & group))
            continue;
        const FilterGroup filter = filterGroup(group);
        filter.box->setEnabled(enable);
        for (QWidget* value : filter.values)
            value->setEnabled(filter.box->isChecked() && enable);
    }
}

void EmailOptionsWidget::slot_setMailOptions() { initAllData(); }

void EmailOptionsWidget::initAllData()
{
    if (!m_mailOptions)
        return;
    // Setting the combo box below fires slot_changeEmail once it is connected, and with m_ready
    // false that slot does not write the source back. The guard raises the flag again on every way
    // out.
    m_ready = false;
    const auto ready = qScopeGuard([this] { m_ready = true; });

    // The list is filled once. An empty answer leaves m_sourcesListed false, so the next refresh
    // asks again. Each entry carries the source id as its data, since the visible text changes
    // with the language.
    if (!m_sourcesListed) {
        m_ui->selectMail->clear();
        const QStringList sources = m_mailOptions->getAvailableSource();
        m_sourcesListed = !sources.isEmpty();
        for (const QString& id : sources)
            m_ui->selectMail->addItem(translate(SyncMailOptionsModel::getSourceTag(id)), id);
    }
    // A source that is not in the list gives index -1, which leaves the combo box without a
    // selection.
    const QString selected = m_mailOptions->getSelectedSource();
    m_ui->selectMail->setCurrentIndex(
        m_ui->selectMail->findData(selected, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));

    // Property selectors are matched when the style sheet is applied, so the property has to be
    // set first and the same sheet applied again at each refresh.
    m_ui->imageMail->setProperty("mailer", selected);
    m_ui->imageMail->setStyleSheet(kMailerStyle);

    // With no source selected the engine's tag gets a single space, not an empty text.
    const QString dataSource
        = selected.isEmpty() ? QStringLiteral(" ") : translate(SyncMailOptionsModel::getSourceTag(selected));
    vlAPP_SetMetaTag(vl::core::EngineString(QStringLiteral("DATASOURCE")), vl::core::EngineString(dataSource));

    m_ui->folderGroupBox->setTitle(translate("QT_SYNC_MENU_OPTIONS_OUTLOOK"));
    m_ui->settingEmailButton->setEnabled(selected == kExchange);
    setItemTypes();
}

void EmailOptionsWidget::setItemTypes()
{
    // Dereferenced without a check, because initAllData has already returned for a null model.
    const SyncMailOptionsModel& model = *m_mailOptions;
    const bool calendarShown = model.isCalendarSupported();
    m_ui->calendar->setVisible(calendarShown);
    m_ui->daysCalendarLayout->setVisible(calendarShown);
    m_ui->contact->setVisible(model.isContactSupported());
    const bool mailShown = model.isMailSupported();
    m_ui->email->setVisible(mailShown);
    m_ui->daysEmailLayout->setVisible(mailShown);
    m_ui->sizesEmailLayout->setVisible(mailShown);
    m_ui->note->setVisible(model.isNoteSupported());
    m_ui->task->setVisible(model.isTaskSupported());
    m_ui->post->setVisible(model.isPostSupported());

    // When the calendar is not synchronised its age filter is unticked too, and before
    // filterControl, which reads the tick.
    if (model.isCalendarToSync()) {
        m_ui->calendar->setChecked(true);
        filterControl(kCalendarAge, true);
    } else {
        m_ui->calendar->setChecked(false);
        m_ui->dayCalendarCheckBox->setChecked(false);
        filterControl(kCalendarAge, false);
    }
    m_ui->contact->setChecked(model.isContactToSync());
    if (model.isMailToSync()) {
        m_ui->email->setChecked(true);
        // The posts box can be used only while mail is synchronised.
        m_ui->post->setEnabled(true);
        filterControl(kMailSize | kMailAge, true);
    } else {
        m_ui->email->setChecked(false);
        m_ui->dayCheckBox->setChecked(false);
        m_ui->sizeCheckBox->setChecked(false);
        m_ui->post->setEnabled(false);
        filterControl(kMailSize | kMailAge, false);
    }
    m_ui->note->setChecked(model.isNoteToSync());
    m_ui->task->setChecked(model.isTaskToSync());
    m_ui->post->setChecked(model.isPostToSync());

    // With no source chosen, tasks and notes stay hidden even if the model reports them as
    // supported.
    if (m_ui->selectMail->currentData().toString().isEmpty()) {
        m_ui->task->setVisible(false);
        m_ui->note->setVisible(false);
    }
    m_ui->settingEmailButton->setEnabled(model.getSelectedSource() == kExchange);
}

void EmailOptionsWidget::setDefaultData()
{
    if (!m_mailOptions)
        return;
    // Filling the fields with setText does not emit editingFinished, so none of these values is
    // written back to the model.
    showMailSize();
    m_ui->days->setText(QString::number(m_mailOptions->getMailDateFilter()));
    m_ui->daysCalendar->setText(QString::number(m_mailOptions->getCalendarDateFilter()));
}

void EmailOptionsWidget::showMailSize()
{
    // Keeps the current unit if the size divides evenly by it, and otherwise takes the largest
    // unit that does. With 5242880 bytes, KB stays and shows 5120, while GB does not divide evenly
    // and gives way to MB, showing 5. A size no unit divides falls back to KB rounded down: 1500
    // bytes show as 1.
    const qint64 bytes = m_mailOptions->getMailSizeFilter();
    int unit = m_ui->sizeComboBox->currentIndex();
    if (bytes <= 0) {
        // The proposal must be one the engine takes.
        if (unit < 0 || unit >= kGigabyteUnit)
            unit = 0;
    } else if (unit < 0 || bytes % unitFactor(unit) != 0) {
        unit = 0;
        for (int candidate = kGigabyteUnit; candidate > 0; --candidate)
            if (bytes % unitFactor(candidate) == 0) {
                unit = candidate;
                break;
            }
    }
    {
        // Showing the model's size writes nothing back.
        const QSignalBlocker blocker(m_ui->sizeComboBox);
        m_ui->sizeComboBox->setCurrentIndex(unit);
    }
    const qint64 shown = bytes / unitFactor(unit);
    // No stored size, or one below a full KB, shows the proposal instead of 0.
    m_ui->sizes->setText(shown > 0 ? QString::number(shown) : kSizeProposal);
}

void EmailOptionsWidget::refuseMailSize()
{
    // Puts the box, the number and the unit back to what the model holds and writes nothing. The
    // tick comes first because filterControl reads it to decide whether the value fields are
    // usable.
    m_ui->sizeCheckBox->setChecked(m_mailOptions->isMailSizeFiltered() && m_mailOptions->isMailToSync());
    showMailSize();
    filterControl(kMailSize, m_mailOptions->isMailToSync());
}

qint64 EmailOptionsWidget::mailSizeInBytes() const
{
    // A result above kLargestMailSize tells the callers to refuse the input. For example 2 GB is
    // 2147483648 bytes, one more than the limit, while 2047 MB is 2146435072 and passes.
    const qint64 number = numberIn(m_ui->sizes);
    // Checked before multiplying, so that no product wraps.
    if (number < 0 || number > kLargestMailSize)
        return kLargestMailSize + 1;
    // The largest number allowed here times the GB factor is about 2.3e18, which still fits 64
    // bits.
    return number * unitFactor(m_ui->sizeComboBox->currentIndex());
}

void EmailOptionsWidget::slot_changeEmail()
{
    // The start and end notices are emitted as a pair even during a refresh, when the source
    // itself is not stored.
    slot_showPleaseWait(false);
    // The widget may be destroyed while that loop runs, so the guard holds a QPointer instead of
    // relying on this.
    const QPointer<EmailOptionsWidget> self(this);
    // Choosing Exchange runs the settings dialog in a nested event loop.
    const auto hide = qScopeGuard([self] {
        if (self)
            self->slot_hidePleaseWait();
    });
    if (m_ready && m_mailOptions)
        m_mailOptions->setSelectedSource(m_ui->selectMail->currentData(Qt::UserRole).toString());
}

void EmailOptionsWidget::slot_checkEmail()
{
    if (!m_ready || !m_mailOptions)
        return;
    m_mailOptions->syncMail(m_ui->email->isChecked());
    // Posts go only with mail; the refresh above has put the box to the model's state.
    if (!m_ui->email->isChecked())
        m_mailOptions->syncPost(false);
}

void EmailOptionsWidget::slot_checkContact()
{
    // Like the other item slots, this passes the box's state on only when there is a model and no
    // refresh is running.
    if (m_ready && m_mailOptions)
        m_mailOptions->syncContact(m_ui->contact->isChecked());
}

void EmailOptionsWidget::slot_checkCalendar()
{
    if (m_ready && m_mailOptions)
        m_mailOptions->syncCalendar(m_ui->calendar->isChecked());
}

void EmailOptionsWidget::slot_checkTask()
{
    if (m_ready && m_mailOptions)
        m_mailOptions->syncTask(m_ui->task->isChecked());
}

void EmailOptionsWidget::slot_checkNotes()
{
    if (m_ready && m_mailOptions)
        m_mailOptions->syncNote(m_ui->note->isChecked());
}

void EmailOptionsWidget::slot_checkPost()
{
    if (m_ready && m_mailOptions)
        m_mailOptions->syncPost(m_ui->post->isChecked());
}

void EmailOptionsWidget::switchFilter(unsigned char group, const QString& proposal)
{
    const FilterGroup filter = filterGroup(group);
    // The order matters: the inputs are switched first, then an empty or zero field gets the
    // proposal, and only then is the value stored. The setters take 0 as switching the item type
    // off, so a missing proposal would stop mail or calendar instead of filtering it.
    filterControl(group, filter.box->isChecked());
    if (numberIn(filter.field) <= 0)
        filter.field->setText(proposal);
    // Called directly because setText does not emit editingFinished.
    switch (group) {
    case kMailSize: slot_setSizesEmail(); break;
    case kMailAge: slot_setDaysEmail(); break;
    default: slot_setDaysCalendar(); break;
    }
}

void EmailOptionsWidget::slot_checkDayEmail() { switchFilter(kMailAge, kDayProposal); }

void EmailOptionsWidget::slot_checkSizeEmail() { switchFilter(kMailSize, kSizeProposal); }

void EmailOptionsWidget::slot_checkDayCalendar() { switchFilter(kCalendarAge, kDayProposal); }

// The flag goes in before the value: only the value is announced, and that
// notice sends both to the engine.
void EmailOptionsWidget::slot_setDaysEmail()
{
    if (!m_ready || !m_mailOptions)
        return;
    // A limit of 0 days means no mail at all, and posts are dropped with it because they go only
    // with mail.
    if (numberIn(m_ui->days) == 0) {
        m_mailOptions->syncPost(false);
        m_mailOptions->syncMail(false);
    }
    m_mailOptions->setMailDateFiltered(m_ui->dayCheckBox->isChecked());
    m_mailOptions->setMailDateFilter(daysIn(m_ui->days));
}

void EmailOptionsWidget::slot_setSizesEmail()
{
    if (!m_ready || !m_mailOptions)
        return;
    // Checked before anything is written, so a refused size leaves the filter flag and the item
    // types as they were.
    if (mailSizeInBytes() > kLargestMailSize) {
        refuseMailSize();
        return;
    }
    if (numberIn(m_ui->sizes) == 0) {
        m_mailOptions->syncPost(false);
        m_mailOptions->syncMail(false);
    }
    m_mailOptions->setMailSizeFiltered(m_ui->sizeCheckBox->isChecked());
    // Stores the value last, after the flag, in the same order as for the days.
    slot_setSizesEmailConverted();
}

void EmailOptionsWidget::slot_setSizesEmailConverted()
{
    if (!m_mailOptions)
        return;
    // Also runs when only the unit changes, which reinterprets the same number: 5 goes from 5120
    // bytes in KB to 5242880 in MB. Changing 300 from MB to GB exceeds the limit, so the stored
    // size is shown again.
    const qint64 bytes = mailSizeInBytes();
    if (bytes > kLargestMailSize) {
        refuseMailSize();
        return;
    }
    // The check above keeps the value within the range of int, so the cast loses nothing.
    m_mailOptions->setMailSizeFilter(int(bytes));
}

void EmailOptionsWidget::slot_setDaysCalendar()
{
    if (!m_ready || !m_mailOptions)
        return;
    // Zero days switches the calendar off, as it does for mail, but there are no posts to drop
    // with it.
    if (numberIn(m_ui->daysCalendar) == 0)
        m_mailOptions->syncCalendar(false);
    m_mailOptions->setCalendarDateFiltered(m_ui->dayCalendarCheckBox->isChecked());
    m_mailOptions->setCalendarDateFilter(daysIn(m_ui->daysCalendar));
}

void EmailOptionsWidget::slot_openExchange() { emit signal_exchangeAdvanced(); }

void EmailOptionsWidget::slot_showPleaseWait(bool pWithStopActionButton)
{
    emit signal_actionStarted(pWithStopActionButton);
}

void EmailOptionsWidget::slot_hidePleaseWait() { emit signal_actionEnded(); }

void EmailOptionsWidget::slot_clickOkButton()
{
    // Saving may end in the destruction of this widget, so it is closed only if it still exists.
    const QPointer<EmailOptionsWidget> self(this);
    if (m_mailOptions)
        m_mailOptions->forceSave();
    if (self)
        closeQuietly();
}

void EmailOptionsWidget::slot_clickCancelButton()
{
    const QPointer<EmailOptionsWidget> self(this);
    if (m_mailOptions)
        m_mailOptions->cancelModifications();
    if (self)
        closeQuietly();
}

// Quitting the application counts as Cancel: unsaved changes are discarded.
void EmailOptionsWidget::slot_quitApplication() { slot_clickCancelButton(); }

void EmailOptionsWidget::reject()
{
    // A window that is not visible has no open edit to cancel, so the model is left alone.
    if (isVisible())
        slot_clickCancelButton();
}

void EmailOptionsWidget::closeQuietly()
{
    // close() delivers closeEvent before it returns, so the flag is up exactly while that handler
    // runs. Without it, the handler would cancel the modifications again after OK or Cancel had
    // dealt with them.
    m_closingQuietly = true;
    close();
    m_closingQuietly = false;
}

void EmailOptionsWidget::closeEvent(QCloseEvent* event)
{
    // A close that comes neither from OK nor from Cancel discards as well.
    if (!m_closingQuietly && isVisible() && m_mailOptions) {
        const QPointer<EmailOptionsWidget> self(this);
        m_mailOptions->cancelModifications();
        // Once the widget is gone, neither its members nor the event are touched.
        if (!self)
            return;
    }
    event->accept();
}

void EmailOptionsWidget::slot_localize()
{
    const struct {
        QWidget* widget;
        const char* key;
    } texts[] = {
        { m_ui->settingEmailButton, "QT_SYNC_IHM_ADVANCED_SETTINGS" },
        { m_ui->folderGroupBox, "QT_SYNC_MENU_OPTIONS_OUTLOOK" },
        { m_ui->selectGroupBox, "QT_SYNC_IHM_OPTION_SELECT_MAILER" },
        { m_ui->itemGroupBox, "QT_SYNC_MENU_OPTIONS_CADRE2_MAIL" },
        { m_ui->email, "QT_ITEM_MAIL" },
        { m_ui->dayCheckBox, "QT_SYNC_DATE_FILTER_2" },
        { m_ui->dayLabel, "QT_SYNC_IHM_DAYS" },
        { m_ui->sizeCheckBox, "QT_SYNC_SIZEFILTER" },
        { m_ui->contact, "QT_ITEM_CONTACT" },
        { m_ui->calendar, "QT_ITEM_CALENDAR" },
        { m_ui->dayCalendarCheckBox, "QT_SYNC_DATE_FILTER_2" },
        { m_ui->dayCalendarLabel, "QT_SYNC_IHM_DAYS" },
        { m_ui->task, "QT_ITEM_TASK" },
        { m_ui->note, "QT_ITEM_NOTE" },
        { m_ui->post, "QT_ITEM_POST" },
    };
    // The type of each widget decides how its text is set: group boxes have a title, while check
    // boxes and push buttons are both covered by QAbstractButton.
    for (const auto& text : texts) {
        const QString translated = translate(text.key);
        if (auto* group = qobject_cast<QGroupBox*>(text.widget))
            group->setTitle(translated);
        else if (auto* button = qobject_cast<QAbstractButton*>(text.widget))
            button->setText(translated);
        else if (auto* label = qobject_cast<QLabel*>(text.widget))
            label->setText(translated);
    }
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    // Source names are translated again from the ids stored with the entries; changing the text
    // leaves the selection alone.
    for (int index = 0; index < m_ui->selectMail->count(); ++index) {
        const QString id = m_ui->selectMail->itemData(index, Qt::UserRole).toString();
        m_ui->selectMail->setItemText(index, translate(SyncMailOptionsModel::getSourceTag(id)));
    }
    // Passes the language change on to the size estimator, which is connected to this signal.
    emit signal_languageChanged();
}

} // namespace vl::view
