/*
 * Edits the options of one backup profile and keeps the form and the options model in step in both
 * directions. A change in a wired control runs slot_updateModel(), which writes the whole form to
 * the model, starts a size estimate and publishes whether the next step is allowed. A signal from
 * the model runs slot_updateOptions(), which refills the form with the control connections cut, so
 * that the refill does not write back. Estimates come back through slot_updateSizeEstimation() to
 * the space bar. The local and online settings pages take turns as the second tab.
 */
#include "view/backup/AdvancedSettingsWidget.h"

#include "view/shell/ViewText.h"
#include "controller/OnlineBackupController.h"
#include "core/FileUtils.h"
#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/NeedSyncModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "ui_AdvancedSettingsWidget.h"
#include "view/backup/BackupManagerPanels.h"
#include "view/backup/CalendarWidget.h"
#include "view/online/OnlineLogOutWidget.h"
#include "view/online/OnlineSpaceWidget.h"
#include "view/shell/TreeViewWidget.h"

#include <QApplication>
#include <QDate>
#include <QLabel>

#include <climits>

namespace vl::view {

namespace {

// In the order of m_sizeFilterValues: slider position 2 shows the 10MB label and stores 10485760.
// A new entry needs its value there and a slider that reaches it.
const char* const sizeFilterKeys[] = { "BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_500KB",
    "BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_1MB", "BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_10MB",
    "BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_100MB", "BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_1GB" };
// In the order of m_dateFilterValues, which counts days: position 3 shows the one-month label and
// stores 30.
const char* const dateFilterKeys[] = { "BCKP_ADVANCED_SETTINGS_PANEL_DATE_FILTER_ONE_DAY",
    "BCKP_ADVANCED_SETTINGS_PANEL_DATE_FILTER_ONE_WEEK", "BCKP_ADVANCED_SETTINGS_PANEL_DATE_FILTER_TWO_WEEKS",
    "BCKP_ADVANCED_SETTINGS_PANEL_DATE_FILTER_ONE_MONTH", "BCKP_ADVANCED_SETTINGS_PANEL_DATE_FILTER_THREE_MONTHS" };

// The selector matches the progress bar by its object name, spelling included; renaming the bar in
// the form would lose both colours.
const QString tooFullStyle
    = QStringLiteral("QProgressBar#requierementSpaceProgressBar::chunk {background-color: rgb(255, 0, 0);}");
const QString fitsStyle = QStringLiteral(
    "QProgressBar#requierementSpaceProgressBar::chunk {background-color: qlineargradient(spread:pad, x1:0.47695, "
    "y1:0.028, x2:0.482025, y2:0.994, stop:0.0100503 rgba(145, 223, 245, 255), stop:0.969849 rgba(57, 158, 195, "
    "254));}");

// Texts already set on a widget stay in the old language until slot_localize() looks them up
// again.
QString tr_(const char* key) { return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key)); }

QString tip(const char* key) { return richToolTip(tr_(key)); }

// A table position for a stored value; a value outside the table shows entry 0.
int indexOf(const QStringList& values, const QString& value) { return qMax(0, values.indexOf(value)); }

// The share of the free space the selection takes, as the bar says it: a
// selection that is there never reads as 0%. `share` is the fraction itself.
QString shareText(quint64 bytes, double share)
{
    // With a share of 0.003 the percentage is 0.3 and the text is < 1%; from 0.5 on, rounding
    // gives at least 1%. Zero bytes reads 0%, and a share above 1 is not capped: 2.5 reads 250%.
    const double percent = share * 100.0;
    if (bytes > 0 && percent < 0.5)
        return QStringLiteral("< 1%");
    return QString::number(qRound64(percent)) + QLatin1Char('%');
}

} // namespace

// The profile must not be null and must have an options model, since both are dereferenced here.
// The controls are wired near the end, so the initial texts and values don't get saved as if the
// person had chosen them.
AdvancedSettingsWidget::AdvancedSettingsWidget(
    QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent, bool popupMode)
    : QWidget(parent)
    , m_ui(new Ui::AdvancedSettingsWidget)
    , m_profile(std::move(profile))
    , m_options(m_profile->getOptionModel())
    , m_popupMode(popupMode)
{
    m_ui->setupUi(this);

    m_logOutPanel = new OnlineLogOutWidget(m_profile, OPTIONS_EDITOR, this);
    m_onlineSpacePanel = new OnlineSpaceWidget(this);
    m_ui->onlineAccountInfoLayout->addWidget(m_logOutPanel);
    m_ui->onlineSpaceInfoLayout->addWidget(m_onlineSpacePanel);

    // Both pages are fetched before the removal changes the tabs. removeTab() does not delete a
    // page, so the pointers stay good and updateTabList() can put either page back.
    m_localSettingsPage = m_ui->tabWidget->widget(1);
    m_onlineSettingsPage = m_ui->tabWidget->widget(2);
    m_ui->tabWidget->removeTab(2);
    m_ui->SizeErrorLabel->hide();
    // Only some brandings draw a picture there; without one the space goes to the account box.
    if (!qApp->styleSheet().contains(QLatin1String("onlineImagePnl")))
        m_ui->onlineImagePnl->hide();

    // Having no current rule counts as local. The tree's source is chosen once, here;
    // updateTabList() does not change it later.
    const auto rule = m_options->getCurrentSyncRule();
    const bool online = rule && rule->getLocation() != vl::model::LOCAL;
    m_treeModel = QSharedPointer<vl::model::OptionFolderTreeModelBackup>::create(
        online ? vl::model::ETREE_SRC_ONLINE_LOCAL_HOST : vl::model::ETREE_SRC_LOCAL_HOST, m_options, true, false);
    // Ticking a folder saves the whole form like any other control. The sender is the tree model,
    // so uiDisconnect() does not cut this connection.
    connect(m_treeModel.data(), &vl::model::OptionFolderTreeModelBackup::signal_folderChecked, this,
        &AdvancedSettingsWidget::slot_updateModel);
    connect(m_logOutPanel, &OnlineLogOutWidget::signal_onlineLogout, this, &AdvancedSettingsWidget::slot_onlineLogout);

    // The box stays hidden and unticked; slot_updateModel() stores false for mailer files without
    // reading it.
    m_ui->outlookCheckBox->hide();
    m_ui->outlookFrame->hide();
    m_ui->outlookCheckBox->setChecked(false);

    // Built without a parent; the frame's layout gives it one. The destructor still deletes it by
    // hand, because it must go before m_treeModel.
    m_treeView = new TreeViewWidget(m_treeModel, nullptr);
    m_treeView->setObjectName(QStringLiteral("treeWidget"));
    m_ui->treeFrame->layout()->addWidget(m_treeView);
    m_treeView->show();

    // In popup mode the calendar is anchored to the parent itself. Otherwise the anchor is two
    // levels above the parent, provided the parent has a parent of its own.
    QWidget* anchor = parent;
    if (!popupMode && parent && parent->parentWidget())
        anchor = parent->parentWidget()->parentWidget();
    m_calendar = QSharedPointer<CalendarWidget>::create(m_ui->calWidgetFrame, anchor, popupMode);
    m_ui->calWidgetFrame->layout()->addWidget(m_calendar.data());
    m_calendar->show();
    connect(this, &AdvancedSettingsWidget::signal_languageChanged, m_calendar.data(), &CalendarWidget::slot_localize);

    // Updated and loaded are handled alike: either one refills the whole form from the model.
    connect(m_options.data(), &vl::model::BackupOptionsModel::signal_optionsUpdated, this,
        &AdvancedSettingsWidget::slot_updateOptions);
    connect(m_options.data(), &vl::model::BackupOptionsModel::signal_optionsLoaded, this,
        &AdvancedSettingsWidget::slot_updateOptions);
    connect(m_options.data(), &vl::model::BackupOptionsModel::signal_sizeEstimatedUpdated, this,
        &AdvancedSettingsWidget::slot_updateSizeEstimation);
    connect(m_options.data(), &vl::model::BackupOptionsModel::signal_sizeEstimateRefused, this,
        &AdvancedSettingsWidget::showSizeEstimateRefused);
    connect(m_profile.data(), &vl::model::BackupProfileModel::signal_updateOnlineSpace, this,
        &AdvancedSettingsWidget::slot_updateOnlineSpace);

    // Sizes in bytes, held as text because the options model is given strings; the list position
    // is the slider value. indexOf() compares the exact text, so if an entry is changed here, a
    // profile stored with the old value shows entry 0.
    m_sizeFilterValues = { QStringLiteral("512000"), QStringLiteral("1048576"), QStringLiteral("10485760"),
        QStringLiteral("104857600"), QStringLiteral("1048576000") };
    m_dateFilterValues
        = { QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("14"), QStringLiteral("30"), QStringLiteral("90") };
    // The lists must be filled before the next lines read entry 0, which is what the labels show
    // until slot_updateOptions() brings the stored choice.
    fillFilterLabels();
    m_ui->sizeFilterSelectedLabel->setText(m_sizeFilterLabels.value(0));
    m_ui->sizeFilterSelectedLabelOnline->setText(m_sizeFilterLabels.value(0));
    m_ui->dateFilterSelectedLabel->setText(m_dateFilterLabels.value(0));

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // Without a branding the else branch runs, just as for a U3 drive, and neither panel is
    // created.
    if (branding && !branding->isU3()) {
        auto* defaultProfile = new SelectDefaultProfileWidget(this);
        m_ui->backupManagerFrame->layout()->addWidget(defaultProfile);
        connect(this, &AdvancedSettingsWidget::signal_languageChanged, defaultProfile,
            &SelectDefaultProfileWidget::slot_localize);
        auto* install = new BackupManagerOptionInstall(this);
        m_ui->backupManagerFrame->layout()->addWidget(install);
        connect(this, &AdvancedSettingsWidget::signal_languageChanged, install,
            &BackupManagerOptionInstall::slot_localize);
    } else {
        // A U3 drive carries no tray agent: the general options take the room.
        m_ui->backupManagerFrame_2->hide();
        m_ui->backupManagerFrame_2->setMaximumWidth(0);
        m_ui->generalOptionsFrame->setMinimumWidth(701);
    }

    // Comes after the calendar and the value lists exist, since the connections need the one and
    // the slots they call read the other.
    uiConnect();
    slot_updateOnlineSpace();
    // Opens with the size already chosen, not 0 until the next estimate.
    // The verdict waits for that estimate: nobody listens yet.
    if (m_options->hasSizeEstimate())
        showSizeEstimate();
}

AdvancedSettingsWidget::~AdvancedSettingsWidget()
{
    // This frees only the generated struct of pointers. The controls themselves belong to their Qt
    // parents and live until QWidget's destructor, but nothing after this line may reach them
    // through m_ui.
    delete m_ui;
    m_ui = nullptr;
    // The view goes before its model.
    delete m_treeView;
    m_treeModel.reset();
    // The calendar has a Qt parent as well as this shared pointer. Deleting it while the parent is
    // alive takes it out of the parent's child list, so QWidget's destructor does not delete it a
    // second time.
    m_calendar.reset();
}

// Clears the lists first so that slot_localize() can call this again for a new language. The order
// of the key tables is kept, which lets a slider value index the labels directly.
void AdvancedSettingsWidget::fillFilterLabels()
{
    m_sizeFilterLabels.clear();
    m_dateFilterLabels.clear();
    for (const char* key : dateFilterKeys)
        m_dateFilterLabels.append(tr_(key));
    for (const char* key : sizeFilterKeys)
        m_sizeFilterLabels.append(tr_(key));
}

void AdvancedSettingsWidget::updateTabList(vl::model::SyncRuleLocation location)
{
    // Takes out whichever settings page is there, leaving just the files tab, so the addTab()
    // below lands at index 1 again. Calling this twice with the same location therefore ends in
    // the same state.
    m_ui->tabWidget->removeTab(1);
    if (location == vl::model::LOCAL) {
        m_ui->sizeEstimatorFrame->show();
        m_ui->tabWidget->addTab(m_localSettingsPage, QString());
    } else {
        m_ui->sizeEstimatorFrame->hide();
        m_ui->tabWidget->addTab(m_onlineSettingsPage, QString());
    }
    // Has to follow addTab(), which adds the page with an empty caption.
    setLocationTexts(location);
    // The button stays hidden until onAdvancedSettingClose() asks for it back.
    if (location != vl::model::LOCAL)
        emit signal_setOnlineAdvancedButtonVisible(false);
}

// Captions go by index, so the second one lands on whichever settings page is at index 1 at the
// time.
void AdvancedSettingsWidget::setLocationTexts(vl::model::SyncRuleLocation location)
{
    const bool local = location == vl::model::LOCAL;
    m_ui->tabWidget->setTabText(0,
        tr_(local ? "QT_BACKUP_BCKP_ONLINE_DRIVE_BACKUP_FILES_LABEL" : "QT_BACKUP_BCKP_ONLINE_ONLINE_BACKUP_FILES_LABEL"));
    m_ui->tabWidget->setTabText(1,
        tr_(local ? "QT_BACKUP_BCKP_ONLINE_DRIVE_BACKUP_SETTINGS_LABEL"
                  : "QT_BACKUP_BCKP_ONLINE_ONLINE_BACKUP_SETTINGS_LABEL"));
    m_ui->folterToSaveLabel->setText(
        tr_(local ? "BCKP_ADVANCED_SETTINGS_PANEL_FILE_LOCATION" : "QT_BCKP_ADVANCED_SETTINGS_PANEL_FILE_LOCATION_ONLINE"));
    m_ui->selectTypeLabel->setText(
        tr_(local ? "BCKP_ADVANCED_SETTINGS_PANEL_FILE_TYPES" : "QT_BCKP_ADVANCED_SETTINGS_PANEL_FILE_TYPES_ONLINE"));
}

void AdvancedSettingsWidget::setLogOutWidgetLocation(WidgetLocation location)
{
    m_logOutPanel->setWidgetLocation(location);
}

// Restores what lies outside this widget and would otherwise stay in the online state: the
// controller's flag, the selected rule location and the online button. Edits must be saved before
// this call, while the edited location is still selected.
void AdvancedSettingsWidget::onAdvancedSettingClose()
{
    vl::controller::OnlineBackupController::getInstance()->setAdvancedSetting(false);
    m_options->selectSyncRuleLocation(vl::model::LOCAL);
    emit signal_setOnlineAdvancedButtonVisible(true);
}

// The receiver is the given model and not this editor, so uiDisconnect() leaves these connections
// alone and a refill needs no rewiring. They are not unique connections: calling this twice with
// the same model would raise the flag twice per change.
void AdvancedSettingsWidget::registreNeedSyncModel(const vl::model::NeedSyncModel& needSync) const
{
    // The slot changes the model, so the const of the parameter is dropped; the object passed in
    // must not itself be defined const.
    auto* model = const_cast<vl::model::NeedSyncModel*>(&needSync);
    // Picks the overload without arguments, which can take signals that carry a bool, an int or a
    // string.
    const auto raise = qOverload<>(&vl::model::NeedSyncModel::slot_setSyncNeeded);
    // clicked() follows a person's click and not setChecked(), so a refill of the boxes by
    // slot_updateOptions() does not ask for a sync.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*> { m_ui->documentCheckBox,
             m_ui->spreadsheetsCheckBox, m_ui->presentationCheckBox, m_ui->photosCheckBox, m_ui->musicCheckBox,
             m_ui->videoCheckBox, m_ui->otherCheckBox })
        connect(button, &QAbstractButton::clicked, model, raise);
    // textEdited() likewise ignores setText().
    connect(m_ui->othersFilesLineEdit, &QLineEdit::textEdited, model, raise);
    connect(m_ui->allFileRadioButton, &QAbstractButton::clicked, model, raise);
    connect(m_ui->selectFileRadioButton, &QAbstractButton::clicked, model, raise);
    connect(m_treeModel.data(), &vl::model::OptionFolderTreeModelBackup::signal_folderChecked, model, raise);
    connect(m_ui->outlookCheckBox, &QAbstractButton::clicked, model, raise);
    connect(m_ui->liveBackupCheckBox, &QAbstractButton::clicked, model, raise);
    connect(m_ui->revisionNumber, &QSpinBox::valueChanged, model, raise);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*> {
             m_ui->lastDateRadio, m_ui->calendarRadio, m_ui->noDateFilterRadio, m_ui->sizeFilterCheckbox })
        connect(button, &QAbstractButton::clicked, model, raise);
    connect(m_ui->sizeFilterSlider, &QSlider::valueChanged, model, raise);
    connect(m_ui->dateFilterSlider, &QSlider::valueChanged, model, raise);
    connect(m_ui->autoSaveCheckBoxOnline, &QAbstractButton::clicked, model, raise);
    connect(m_ui->sizeFilterCheckboxOnline, &QAbstractButton::clicked, model, raise);
    connect(m_ui->sizeFilterSliderOnline, &QSlider::valueChanged, model, raise);
}

// Runs in the constructor and after each refill. With Qt::UniqueConnection a pair that is still
// wired is not wired again, so one change does not call its slot twice.
void AdvancedSettingsWidget::uiConnect()
{
    const auto update = &AdvancedSettingsWidget::slot_updateModel;
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*> { m_ui->documentCheckBox,
             m_ui->musicCheckBox, m_ui->presentationCheckBox, m_ui->photosCheckBox, m_ui->spreadsheetsCheckBox,
             m_ui->videoCheckBox, m_ui->allFileRadioButton, m_ui->selectFileRadioButton, m_ui->otherCheckBox,
             m_ui->liveBackupCheckBox, m_ui->autoSaveCheckBox })
        connect(button, &QAbstractButton::clicked, this, update, Qt::UniqueConnection);
    connect(m_ui->revisionNumber, &QSpinBox::valueChanged, this, update, Qt::UniqueConnection);
    connect(m_ui->liveBackupCheckBox, &QAbstractButton::clicked, this, &AdvancedSettingsWidget::slot_liveBackupChecked,
        Qt::UniqueConnection);
    // toggled() is emitted before clicked(), so the category boxes are already ticked and locked
    // when the click on this radio button runs slot_updateModel().
    connect(m_ui->allFileRadioButton, &QAbstractButton::toggled, this, &AdvancedSettingsWidget::slot_checkAllFiles,
        Qt::UniqueConnection);
    connect(m_ui->allFileRadioButton, &QAbstractButton::toggled, this,
        &AdvancedSettingsWidget::slot_manageOtherFileTypeEdit, Qt::UniqueConnection);
    connect(m_ui->otherCheckBox, &QAbstractButton::toggled, this, &AdvancedSettingsWidget::slot_manageOtherFileTypeEdit,
        Qt::UniqueConnection);
    connect(m_ui->sizeFilterSlider, &QSlider::valueChanged, this, &AdvancedSettingsWidget::slot_SizeFilterValueChanged,
        Qt::UniqueConnection);
    connect(m_ui->sizeFilterCheckbox, &QAbstractButton::toggled, this, update, Qt::UniqueConnection);
    connect(m_ui->dateFilterSlider, &QSlider::valueChanged, this,
        &AdvancedSettingsWidget::slot_dateFilterSliderValueChanged, Qt::UniqueConnection);
    // Switching from one date choice to another toggles both the old and the new radio button, so
    // slot_updateModel() runs for each.
    for (QAbstractButton* button :
        std::initializer_list<QAbstractButton*> { m_ui->calendarRadio, m_ui->noDateFilterRadio, m_ui->lastDateRadio })
        connect(button, &QAbstractButton::toggled, this, update, Qt::UniqueConnection);
    connect(m_ui->sizeFilterSliderOnline, &QSlider::valueChanged, this,
        &AdvancedSettingsWidget::slot_SizeFilterValueChanged, Qt::UniqueConnection);
    connect(m_calendar.data(), &CalendarWidget::signal_calendarSelected, this,
        &AdvancedSettingsWidget::slot_dateFilerCalendarChanged, Qt::UniqueConnection);
}

// Silences the controls so that slot_updateOptions() can set them one by one without a half-filled
// form being saved after each step. Whatever is cut here must be restored by uiConnect(), so a new
// connection from a button to this editor belongs there.
void AdvancedSettingsWidget::uiDisconnect()
{
    // Every connection from the form's controls to this editor is one of uiConnect()'s.
    for (QObject* sender : m_ui->tabWidget->findChildren<QAbstractButton*>())
        disconnect(sender, nullptr, this, nullptr);
    // These are not buttons, so the loop above misses them and they are named one by one.
    disconnect(m_ui->revisionNumber, nullptr, this, nullptr);
    disconnect(m_ui->sizeFilterSlider, nullptr, this, nullptr);
    disconnect(m_ui->dateFilterSlider, nullptr, this, nullptr);
    disconnect(m_ui->sizeFilterSliderOnline, nullptr, this, nullptr);
    // Only this signal is cut; any other connection from the calendar stays.
    disconnect(m_calendar.data(), &CalendarWidget::signal_calendarSelected, this, nullptr);
}

// Writes the whole form, not just the control that changed. Controls that uiConnect() leaves out,
// such as the line for other extensions, are picked up by the next run, at the latest when the
// popup's apply button calls this.
void AdvancedSettingsWidget::slot_updateModel()
{
    auto& o = *m_options;
    o.selectDocumentFiles(m_ui->documentCheckBox->isChecked());
    o.selectPhotosFiles(m_ui->photosCheckBox->isChecked());
    o.selectMailerFiles(false);
    o.selectMusiqueFiles(m_ui->musicCheckBox->isChecked());
    o.selectVideoFiles(m_ui->videoCheckBox->isChecked());
    o.selectSpreadSheetFiles(m_ui->spreadsheetsCheckBox->isChecked());
    o.selectPresentationFiles(m_ui->presentationCheckBox->isChecked());
    // An unticked size filter counts as position 0, whatever the slider shows: the model then gets
    // false together with 512000.
    m_localSizeIndex = m_ui->sizeFilterCheckbox->isChecked() ? m_ui->sizeFilterSlider->value() : 0;
    m_onlineSizeIndex = m_ui->sizeFilterCheckboxOnline->isChecked() ? m_ui->sizeFilterSliderOnline->value() : 0;
    o.selectSizeFilter(m_ui->sizeFilterCheckbox->isChecked(), m_ui->sizeFilterCheckboxOnline->isChecked(),
        m_sizeFilterValues.value(m_localSizeIndex), m_sizeFilterValues.value(m_onlineSizeIndex));
    QString date;
    // With no date filter the model still gets well-formed values: position 0, which is 1 day, and
    // today's date, written as 20240131 for 31 January 2024. The two flags passed below tell
    // whether either value applies.
    if (m_ui->noDateFilterRadio->isChecked()) {
        m_dateIndex = 0;
        date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    } else {
        // The slider position is stored even when the calendar is chosen; the radio buttons decide
        // which filter is switched on.
        m_dateIndex = m_ui->dateFilterSlider->value();
        date = m_calendar->getSelectedDate();
    }
    o.selectRelativeDateFilter(m_ui->lastDateRadio->isChecked(), m_dateFilterValues.value(m_dateIndex));
    o.selectAbsoluteDateFilter(m_ui->calendarRadio->isChecked(), date);
    o.setAutoStartBackup(m_ui->autoSaveCheckBox->isChecked());
    // This setting is kept by the profile, unlike its neighbours, which go to the options model.
    m_profile->setAutoOnlineBackup(m_ui->autoSaveCheckBoxOnline->isChecked());
    o.setLiveBackup(m_ui->liveBackupCheckBox->isChecked());
    o.setNbRevisionsToKeep(static_cast<unsigned int>(m_ui->revisionNumber->value()));
    // The extensions are written only while the box is ticked; unticking it switches the choice
    // off without sending the text.
    if (m_ui->otherCheckBox->isChecked()) {
        o.setCustomFileExtension(m_ui->othersFilesLineEdit->text());
        o.selectOtherFiles(true);
    } else {
        o.selectOtherFiles(false);
    }
    o.selectAllFiles(m_ui->allFileRadioButton->isChecked());
    o.selectSomeFiles(m_ui->selectFileRadioButton->isChecked());
    // Started after the selections above are written, so that the estimate works from the complete
    // form.
    o.startSizeEstimator(m_options);
    o.updateOptions();
    m_targetsIncluded = m_profile->asTargetsIncluded();
    publishNextStepAllowed();
}

// Remembers the verdict as it sends it, which lets slot_updateSizeEstimation() stay silent while
// nothing changes.
void AdvancedSettingsWidget::publishNextStepAllowed()
{
    m_lastNextStepAllowed = nextStepAllowed();
    emit signal_nextStepAllowed(*m_lastNextStepAllowed);
}

void AdvancedSettingsWidget::slot_updateOptions()
{
    // The refill runs between uiDisconnect() and uiConnect(). A return added in between would
    // leave the controls without effect on the model.
    uiDisconnect();
    const auto& o = *m_options;
    QAbstractButton* const categories[] = { m_ui->documentCheckBox, m_ui->spreadsheetsCheckBox, m_ui->photosCheckBox,
        m_ui->presentationCheckBox, m_ui->musicCheckBox, m_ui->videoCheckBox };
    // All files overrides the single categories: the boxes are shown ticked and locked, whatever
    // the model holds for each of them.
    if (o.isAllFilesSelected()) {
        m_ui->allFileRadioButton->setChecked(true);
        m_ui->selectFileRadioButton->setChecked(false);
        for (QAbstractButton* box : categories) {
            box->setChecked(true);
            box->setEnabled(false);
        }
        m_ui->otherCheckBox->setChecked(true);
        m_ui->otherCheckBox->setEnabled(false);
        m_ui->othersFilesLineEdit->setEnabled(false);
        m_ui->outlookCheckBox->setChecked(false);
    } else {
        m_ui->selectFileRadioButton->setChecked(true);
        m_ui->documentCheckBox->setChecked(o.isDocumentSelected());
        m_ui->photosCheckBox->setChecked(o.isPhotosSelected());
        m_ui->outlookCheckBox->setChecked(false);
        m_ui->musicCheckBox->setChecked(o.isMusiqueSelected());
        m_ui->videoCheckBox->setChecked(o.isVideoSelected());
        m_ui->spreadsheetsCheckBox->setChecked(o.isSpreadSheetSelected());
        m_ui->presentationCheckBox->setChecked(o.isPresentationSelected());
        // An empty stored value leaves the line as it is, so a refill does not wipe text that has
        // been typed but not yet saved.
        if (!o.getOtherFiles().isEmpty())
            m_ui->othersFilesLineEdit->setText(o.getOtherFiles());
        m_ui->otherCheckBox->setChecked(o.isOtherFilesSelected());
        m_ui->othersFilesLineEdit->setEnabled(o.isOtherFilesSelected());
    }
    m_ui->liveBackupCheckBox->setChecked(o.isLiveBackup());
    // setChecked() does not emit clicked(), so the lock on the auto-start box has to be applied by
    // hand.
    slot_liveBackupChecked(o.isLiveBackup());
    m_ui->autoSaveCheckBox->setChecked(o.isAutoStartBackup());
    m_ui->revisionNumber->setValue(static_cast<int>(o.getNbRevisionsToKeep()));
    m_ui->autoSaveCheckBoxOnline->setChecked(m_profile->isAutoOnlineBackup());
    if (o.isOnlineSizeFilterSelected()) {
        m_ui->sizeFilterCheckboxOnline->setChecked(true);
        m_ui->sizeFilterSliderOnline->setValue(indexOf(m_sizeFilterValues, o.getSizeFilter()));
        m_ui->sizeFilterSelectedLabelOnline->setText(m_sizeFilterLabels.value(m_ui->sizeFilterSliderOnline->value()));
    }
    if (o.isSizeFilterSelected()) {
        m_ui->sizeFilterCheckbox->setChecked(true);
        // A stored 104857600 moves the slider to position 3, and a value outside the table to 0.
        // The label is set by hand on the next line, because the slider's signal to this editor is
        // cut.
        m_ui->sizeFilterSlider->setValue(indexOf(m_sizeFilterValues, o.getSizeFilter()));
        m_ui->sizeFilterSelectedLabel->setText(m_sizeFilterLabels.value(m_ui->sizeFilterSlider->value()));
    }
    if (o.isRelativeDateFilterSelected()) {
        m_ui->lastDateRadio->setChecked(true);
        // A stored 14 gives position 2, the two-weeks label.
        m_ui->dateFilterSlider->setValue(indexOf(m_dateFilterValues, o.getRelativeDateFilter()));
        m_ui->dateFilterSelectedLabel->setText(m_dateFilterLabels.value(m_ui->dateFilterSlider->value()));
    }
    if (o.isAbsoluteDateFilterSelected()) {
        m_calendar->setDate(o.getAbsoluteDateFilter());
        m_ui->calendarRadio->setChecked(true);
    }
    // The tree is initialised with the first refill only; later refills leave it alone.
    if (m_firstLoad) {
        m_treeModel->InitAllFolderDisplay();
        m_firstLoad = false;
    }
    uiConnect();
    slot_updateOnlineSpace();
}

// Ticks the boxes in both directions: after leaving all files, the person starts with everything
// ticked and unlocked and removes what is not wanted.
void AdvancedSettingsWidget::slot_checkAllFiles(bool all)
{
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*> { m_ui->documentCheckBox,
             m_ui->presentationCheckBox, m_ui->spreadsheetsCheckBox, m_ui->photosCheckBox, m_ui->musicCheckBox,
             m_ui->videoCheckBox, m_ui->otherCheckBox }) {
        box->setDisabled(all);
        box->setChecked(true);
    }
}

// The line is open only when single categories are being chosen and the others box is ticked. Two
// controls call this, so the argument is ignored and both states are read afresh.
void AdvancedSettingsWidget::slot_manageOtherFileTypeEdit(bool)
{
    if (m_ui->allFileRadioButton->isChecked())
        m_ui->othersFilesLineEdit->setEnabled(false);
    else
        m_ui->othersFilesLineEdit->setEnabled(m_ui->otherCheckBox->isChecked());
}

// Live backup brings auto-start with it: the box is ticked and locked. Switching live backup off
// unlocks the box but leaves it ticked.
void AdvancedSettingsWidget::slot_liveBackupChecked(bool on)
{
    m_ui->autoSaveCheckBox->setEnabled(!on);
    if (on)
        m_ui->autoSaveCheckBox->setChecked(true);
}

void AdvancedSettingsWidget::slot_SizeFilterValueChanged(int value)
{
    m_ui->sizeFilterSelectedLabel->setText(m_sizeFilterLabels.value(value));
    // Moving a slider switches the filter on. The box must be ticked before slot_updateModel()
    // runs, which would otherwise store position 0.
    m_ui->sizeFilterCheckbox->setChecked(true);
    m_localSizeIndex = value;
    m_ui->sizeFilterCheckboxOnline->setChecked(true);
    m_onlineSizeIndex = value;
    m_ui->sizeFilterSelectedLabelOnline->setText(m_sizeFilterLabels.value(value));
    slot_updateModel();
}

void AdvancedSettingsWidget::slot_dateFilterSliderValueChanged(int pValue)
{
    m_ui->dateFilterSelectedLabel->setText(m_dateFilterLabels.value(pValue));
    // Moving the slider chooses the relative filter. The radio button is set before the save,
    // because slot_updateModel() falls back to position 0 while no date filter is chosen.
    m_ui->lastDateRadio->setChecked(true);
    m_dateIndex = pValue;
    slot_updateModel();
}

void AdvancedSettingsWidget::slot_dateFilerCalendarChanged()
{
    // Set before the save: with no date filter chosen, slot_updateModel() would store today's date
    // instead of the one just picked.
    m_ui->calendarRadio->setChecked(true);
    slot_updateModel();
}

void AdvancedSettingsWidget::slot_updateSizeEstimation()
{
    if (!showSizeEstimate())
        return;
    // An estimate can arrive without changing the verdict, so it is sent only when it differs from
    // the last one. Before the first publish there is no last one, and the first estimate shown
    // sends it.
    if (m_lastNextStepAllowed != nextStepAllowed())
        publishNextStepAllowed();
}

// The label is made with the first refusal and reused after that. Plain text format shows a reason
// containing < or & as it stands.
void AdvancedSettingsWidget::showSizeEstimateRefused(const QString& reason)
{
    if (!m_sizeRefusedLabel) {
        m_sizeRefusedLabel = new QLabel(m_ui->sizeEstimatorFrame);
        m_sizeRefusedLabel->setObjectName(QStringLiteral("sizeEstimateRefusedLabel"));
        m_sizeRefusedLabel->setTextFormat(Qt::PlainText);
        m_sizeRefusedLabel->setWordWrap(true);
        m_ui->verticalLayout_12->addWidget(m_sizeRefusedLabel);
    }
    m_sizeRefusedLabel->setText(translate("QT_BACKUP_BCKP_SIZE_ESTIMATE_REFUSED", "The size could not be estimated:")
        + QLatin1Char(' ') + reason);
    m_sizeRefusedLabel->show();
}

bool AdvancedSettingsWidget::showSizeEstimate()
{
    // A figure came: an earlier refusal is over.
    if (m_sizeRefusedLabel)
        m_sizeRefusedLabel->hide();
    // Without a local rule there is no drive to measure against: the bar and m_sizeFits stay as
    // they were, and false tells slot_updateSizeEstimation() not to publish.
    const auto rule = m_options->getCurrentSyncRule();
    if (!rule || rule->getLocation() != vl::model::LOCAL)
        return false;
    // The capacity is refreshed before the free space is read below.
    m_options->updateDeviceCapacity();
    const quint64 bytes = m_options->getDeviceSizeEstimated();
    // Whole MiB, rounded down, to match the unit of the free space: 5767168 bytes is 5.5 MiB and
    // counts as 5.
    const quint64 required = bytes >> 20;
    const quint64 free = m_options->getDeviceFreeSpace();
    // The bar counts in ints: figures past that range are scaled down together.
    const quint64 maximum = free == 0 ? 1 : free;
    // With 3000000000 MiB free the division gives 1, so the scale is 2 and the bar's maximum
    // 1500000000. Up to 2147483646 the scale is 1 and the figures go in unchanged. A free space of
    // 0 uses a maximum of 1, as a range of 0 to 0 would turn the bar into a busy indicator and the
    // share below would divide by zero.
    const quint64 scale = maximum / quint64(INT_MAX) + 1;
    QProgressBar* bar = m_ui->requierementSpaceProgressBar;
    bar->setMaximum(static_cast<int>(maximum / scale));
    if (required > free) {
        // The bar is filled to its maximum because QProgressBar ignores a value beyond its range.
        bar->setValue(bar->maximum());
        bar->setStyleSheet(tooFullStyle);
        m_sizeFits = false;
        m_ui->SizeErrorLabel->show();
    } else {
        bar->setValue(static_cast<int>(required / scale));
        bar->setStyleSheet(fitsStyle);
        m_sizeFits = true;
        m_ui->SizeErrorLabel->hide();
    }
    // Unknown free space is compared in the bar's own whole MiB.
    bar->setFormat(shareText(bytes,
        free == 0 ? double(bar->value()) / bar->maximum() : double(bytes) / (double(free) * 1048576.0)));
    // In the figures and rounding the profile's summary gives the same files.
    const QPair<QString, int> size = vl::core::FileUtils::getFormattedFileSize(QString::number(bytes));
    m_ui->requiredSize->setText(size.first);
    // The key is kept, not just the translated unit, so that slot_localize() can show the unit in
    // a new language without another estimate.
    m_sizeUnitKey = vl::core::FileUtils::getSizeUnitKey(size.second);
    m_ui->sizeSpaceLabel2->setText(tr_(m_sizeUnitKey.toLatin1().constData()));
    return true;
}

void AdvancedSettingsWidget::slot_onlineLogout() { emit signal_onlineLogout(); }

void AdvancedSettingsWidget::slot_updateOnlineSpace()
{
    if (!m_onlineSpacePanel)
        return;
    // toLongLong() gives 0 for text that is empty or not a number, so space not yet known is
    // passed on as 0.
    const qint64 used = m_profile->getUsedOnlineSpace().toLongLong();
    const qint64 total = m_profile->getTotalOnlineSpace().toLongLong();
    m_onlineSpacePanel->updateSpaceBar(used, total);
}

// The constructor fills in only the filter labels, so the owner has to call this once after
// construction, as the popup does, and again for each change of language.
void AdvancedSettingsWidget::slot_localize()
{
    fillFilterLabels();
    // A null text means that just the tool tip is set, as for the revision spin box, which has no
    // caption; a null tip leaves the tool tip alone.
    struct Text {
        QWidget* widget;
        const char* text;
        const char* tip;
    };
    const Text texts[] = {
        { m_ui->allFileRadioButton, "BCKP_ADVANCED_SETTINGS_PANEL_ALL_FILES", "QT_BACKUP_BCKP_LH_ALL_FILES" },
        { m_ui->selectFileRadioButton, "BCKP_ADVANCED_SETTINGS_PANEL_ONLY_THESE_FILES",
            "QT_BACKUP_BCKP_LH_ONLY_THESE_FILES" },
        { m_ui->documentCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_TEXT_DOC", "QT_BACKUP_BCKP_LH_TEXT_DOC" },
        { m_ui->spreadsheetsCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_SPREADSHEETS", "QT_BACKUP_BCKP_LH_SPREADSHEETS" },
        { m_ui->presentationCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_PRESENTATIONS", "QT_BACKUP_BCKP_LH_PRESENTATION" },
        { m_ui->photosCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_PHOTOS", "QT_BACKUP_BCKP_LH_PHOTOS" },
        { m_ui->musicCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_MUSIC", "QT_BACKUP_BCKP_LH_MUSIC" },
        { m_ui->videoCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_VIDEOS", "QT_BACKUP_BCKP_LH_VIDEO" },
        { m_ui->otherCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_OTHERS", "QT_BACKUP_BCKP_LH_OTHERS" },
        { m_ui->outlookCheckBox, "PIM_SOURCE_PIM_OUTLOOK_TAG", "BCKP_LH_OUTLOOK" },
        { m_ui->requierementSpaceLabel, "BCKP_G_DATA_SELECTED", nullptr },
        { m_ui->SizeErrorLabel, "BCKP_CAPACITY_LIMIT_ERROR", nullptr },
        { m_ui->OptionsLabel, "BCKP_ADVANCED_SETTINGS_PANEL_GLOBAL_OPTIONS", nullptr },
        { m_ui->autoSaveCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_AUTO_START", "QT_BACKUP_BCKP_LH_START_BACKUP_AUTO" },
        { m_ui->liveBackupCheckBox, "BCKP_ADVANCED_SETTINGS_PANEL_LIVEBACKUP", "QT_BACKUP_BCKP_LH_LIVEBACKUP" },
        { m_ui->revisionNumber, nullptr, "QT_BACKUP_BCKP_LH_VERSIONING" },
        { m_ui->revisionToKeepLabel, "BCKP_ADVANCED_SETTINGS_PANEL_REVISIONS", "QT_BACKUP_BCKP_LH_VERSIONING" },
        { m_ui->backupManagerLabel, "QT_BCKP_OPTIONS_BACKUPMANAGER_TITLE", nullptr },
        { m_ui->dateFilterLabel, "BCKP_ADVANCED_SETTINGS_PANEL_FILTERS_BY_DATE", nullptr },
        { m_ui->noDateFilterRadio, "BCKP_ADVANCED_SETTINGS_PANEL_NO_DATE_FILTERS", nullptr },
        { m_ui->lastDateRadio, "BCKP_ADVANCED_SETTINGS_PANEL_REL_DATE_FILTER", "QT_BACKUP_BCKP_LH_REL_DATE_FILTER" },
        { m_ui->calendarRadio, "BCKP_ADVANCED_SETTINGS_PANEL_ABS_DATE_FILTER", "QT_BACKUP_BCKP_LH_ABS_DATE_FILTER" },
        { m_ui->sizeFilterLabel, "BCKP_ADVANCED_SETTINGS_PANEL_FILTERS_BY_SIZE", nullptr },
        { m_ui->sizeFilterCheckbox, "BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER", "QT_BACKUP_BCKP_LH_SIZE_FILTER" },
        { m_ui->onlineGeneralLbl, "QT_BACKUP_BCKP_ONLINE_MAIN_OPTIONS_LABEL", nullptr },
        { m_ui->autoSaveCheckBoxOnline, "QT_BACKUP_BCKP_ONLINE_BACKUP_AUTO_START_LABEL",
            "QT_BACKUP_BCKP_LH_START_BACKUP_AUTO" },
        { m_ui->sizeFilterCheckboxOnline, "QT_BACKUP_BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER",
            "QT_BACKUP_BCKP_LH_SIZE_FILTER" },
    };
    for (const Text& text : texts) {
        if (text.text) {
            // Labels and buttons have no common base class with setText(), so each is tried in
            // turn.
            if (auto* label = qobject_cast<QLabel*>(text.widget))
                label->setText(tr_(text.text));
            else if (auto* button = qobject_cast<QAbstractButton*>(text.widget))
                button->setText(tr_(text.text));
        }
        if (text.tip)
            text.widget->setToolTip(tip(text.tip));
    }
    // These four texts depend on the last estimate and the chosen filter positions, so they are
    // rebuilt from the stored key and indexes and not from the table.
    m_ui->sizeSpaceLabel2->setText(tr_(m_sizeUnitKey.toLatin1().constData()));
    m_ui->sizeFilterSelectedLabel->setText(m_sizeFilterLabels.value(m_localSizeIndex));
    m_ui->dateFilterSelectedLabel->setText(m_dateFilterLabels.value(m_dateIndex));
    m_ui->sizeFilterSelectedLabelOnline->setText(m_sizeFilterLabels.value(m_onlineSizeIndex));
    setLocationTexts(vl::model::LOCAL);
    // Hands the change on to the calendar and, where the constructor made them, the two backup
    // manager panels.
    emit signal_languageChanged();
}

} // namespace vl::view
