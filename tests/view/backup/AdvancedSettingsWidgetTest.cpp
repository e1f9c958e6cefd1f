/*
 * Drives the backup settings editor and its date field through their real controls and checks what
 * reaches the shared options and profile. Changes travel both ways: a click or slider move writes
 * to the options, while updateOptions refills the controls and must write nothing back. A size
 * estimate is set against the drive's free space, which the tests set beforehand through
 * driveFree, and gives the bar, the labels and the verdict on whether the next step is allowed.
 * That verdict is signalled only when it differs from the last one the same editor gave. The date
 * field is tested alone, in step with its pop-up calendar.
 */
#include "online/OnlineFixture.h"

#include "core/VelmoraBackupBranding.h"
#include "model/NeedSyncModel.h"
#include "model/SyncRule.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/CalendarWidget.h"
#include "view/shell/GraphicalCalendarDialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFontMetrics>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <optional>

namespace vl::test {
namespace {


using vl::view::AdvancedSettingsWidget;

// Gives each test a fresh profile with one local file rule and an editor already filled from it,
// so that signals seen later come from the test's own steps.
class AdvancedSettingsWidgetTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        OnlineViewTest::SetUp();
        options = profile->getOptionModel();
        // The rule must exist and be the selected one before the editor is built, since the editor
        // works on the options of the current rule.
        options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        options->selectSyncRuleLocation(vl::model::LOCAL);
        editor = std::make_unique<AdvancedSettingsWidget>(profile, &host, true);
        editor->slot_localize();
        editor->updateTabList(vl::model::LOCAL);
        // Fills the controls from the options, as the last step, so the tests start with both
        // sides in agreement.
        options->updateOptions();
    }
    void TearDown() override
    {
        // The editor works on the profile and options that the base fixture provides, so it has to
        // go first. Resetting an empty pointer does nothing, which allows repeated calls.
        editor.reset();
        OnlineViewTest::TearDown();
    }

    template <class T> T* find(const char* name) const
    {
        T* found = child<T>(*editor, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Goes through click() and not setChecked, so the control reacts as it does to the user.
    // QAbstractButton covers check boxes and radio buttons alike.
    void click(const char* name) { find<QAbstractButton>(name)->click(); }

    // Declared before the editor and so destroyed after it.
    QWidget host;
    QSharedPointer<vl::model::BackupOptionsModel> options;
    std::unique_ptr<AdvancedSettingsWidget> editor;
};

// Each case acts on the controls and then asks the options, never the controls, so a change that
// stays in the widget fails. The lambdas look widgets up by name at the moment they run, because
// the editor is replaced between cases.
TEST_F(AdvancedSettingsWidgetTest, ControlChangesReachTheOptions)
{
    using Options = vl::model::BackupOptionsModel;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool(const Options&, const vl::model::BackupProfileModel&)> holds;
    };
    const Case cases[] = {
        { "document category", [this] { click("documentCheckBox"); },
            [](const Options& o, auto&) { return o.isDocumentSelected(); } },
        { "music category off again", [this] { click("musicCheckBox"); click("musicCheckBox"); },
            [](const Options& o, auto&) { return !o.isMusiqueSelected(); } },
        { "all files selects every category",
            [this] { click("allFileRadioButton"); },
            [](const Options& o, auto&) {
                return o.isAllFilesSelected() && o.isDocumentSelected() && o.isPhotosSelected()
                    && o.isVideoSelected() && o.isSpreadSheetSelected() && o.isPresentationSelected()
                    && o.isMusiqueSelected() && o.isOtherFilesSelected() && !o.isSomeFilesSelected();
            } },
        { "extensions split on comma, semicolon and space",
            [this] {
                // Holds all three separators, doubled ones too: the empty pieces between them must
                // vanish, and what is stored is joined by single commas. The text is entered
                // before the box is ticked.
                find<QLineEdit>("othersFilesLineEdit")->setText(QStringLiteral("iso;dmg, raw  ,tgz"));
                click("otherCheckBox");
            },
            [](const Options& o, auto&) {
                return o.isOtherFilesSelected() && o.getOtherFiles() == QStringLiteral("iso,dmg,raw,tgz");
            } },
        { "other types off keeps the stored extensions",
            [this] {
                find<QLineEdit>("othersFilesLineEdit")->setText(QStringLiteral("iso"));
                click("otherCheckBox");
                click("otherCheckBox");
            },
            [](const Options& o, auto&) { return !o.isOtherFilesSelected() && o.getOtherFiles() == QStringLiteral("iso"); } },
        { "live backup forces the automatic start", [this] { click("liveBackupCheckBox"); },
            [](const Options& o, auto&) { return o.isLiveBackup() && o.isAutoStartBackup(); } },
        { "revisions", [this] { find<QSpinBox>("revisionNumber")->setValue(7); },
            [](const Options& o, auto&) { return o.getNbRevisionsToKeep() == 7u; } },
        { "size slider writes the table's bytes",
            [this] { find<QSlider>("sizeFilterSlider")->setValue(4); },
            [](const Options& o, auto&) {
                // Slider positions are indexes into a table, and the options store bytes as text.
                // Position 4 is 1000 x 1048576 = 1048576000.
                return o.isSizeFilterSelected() && o.getSizeFilter() == QStringLiteral("1048576000");
            } },
        { "date slider writes the table's days",
            [this] { find<QSlider>("dateFilterSlider")->setValue(3); },
            [](const Options& o, auto&) {
                return o.isRelativeDateFilterSelected() && o.getRelativeDateFilter() == QStringLiteral("30")
                    && !o.isAbsoluteDateFilterSelected();
            } },
        { "no date filter writes 1 and today",
            [this] {
                // Turns a relative filter on first, so that the radio button has something to
                // clear. Clearing leaves usable values behind, 1 day and today's date, and not
                // empty text.
                find<QSlider>("dateFilterSlider")->setValue(2);
                click("noDateFilterRadio");
            },
            [today](const Options& o, auto&) {
                return !o.isRelativeDateFilterSelected() && !o.isAbsoluteDateFilterSelected()
                    && o.getRelativeDateFilter() == QStringLiteral("1") && o.getAbsoluteDateFilter() == today;
            } },
        { "online automatic backup belongs to the profile",
            [this] {
                profile->setOnlineLogin(QStringLiteral("anna@example.com"));
                // The box alone is not relied on here: slot_updateModel carries its state over,
                // and the result is read from the profile instead of the options.
                find<QCheckBox>("autoSaveCheckBoxOnline")->setChecked(true);
                editor->slot_updateModel();
            },
            [](const Options&, const vl::model::BackupProfileModel& p) { return p.isAutoOnlineBackup(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once, so the loop tears that down first. The last SetUp of
        // the loop is matched by gtest's own TearDown, and each case starts from untouched
        // options.
        TearDown();
        SetUp();
        c.act();
        EXPECT_TRUE(c.holds(*options, *profile));
    }
}

TEST_F(AdvancedSettingsWidgetTest, ToolTipsShowEngineTextAsItIs)
{
    const QString typed = QStringLiteral("Files over <b>10 MB</b> & \"more\"");
    // The text is replaced before slot_localize, which is what reads it into the tool tip. The
    // comparison uses the text as shown, because the raw tool tip also carries markup around it.
    setText("QT_BACKUP_BCKP_LH_SIZE_FILTER", typed);
    editor->slot_localize();
    EXPECT_EQ(shownTip(find<QCheckBox>("sizeFilterCheckbox")->toolTip()), typed);
}

// Ticking live backup ticks the automatic start and locks it. Unticking gives the control back but
// leaves it ticked, so the earlier state is not restored.
TEST_F(AdvancedSettingsWidgetTest, LiveBackupLocksTheAutomaticStart)
{
    auto* autoStart = find<QCheckBox>("autoSaveCheckBox");
    click("liveBackupCheckBox");
    EXPECT_TRUE(autoStart->isChecked());
    EXPECT_FALSE(autoStart->isEnabled());
    click("liveBackupCheckBox");
    EXPECT_TRUE(autoStart->isEnabled());
    EXPECT_TRUE(autoStart->isChecked());
}

// Setting a slider or a box from code sends the same change signals as the user does. Without a
// guard, each refill would write to the options again, start an estimate and publish a verdict.
TEST_F(AdvancedSettingsWidgetTest, RefillingTheControlsWritesNothingBack)
{
    options->selectDocumentFiles(true);
    options->selectSizeFilter(true, false, QStringLiteral("104857600"), QString());
    options->selectRelativeDateFilter(true, QStringLiteral("90"));
    options->setNbRevisionsToKeep(5);
    QSignalSpy verdicts(editor.get(), &AdvancedSettingsWidget::signal_nextStepAllowed);
    // Counted after the options have been set, so that only the refill below can add to it.
    const size_t estimates = calls("vlBackup_StartSizeEstimator");

    options->updateOptions();

    EXPECT_EQ(verdicts.count(), 0);
    EXPECT_EQ(calls("vlBackup_StartSizeEstimator"), estimates);
    EXPECT_TRUE(find<QCheckBox>("documentCheckBox")->isChecked());
    // 104857600 is 100 x 1048576, which is position 3 of the size table, and 90 days is position 4
    // of the date table.
    EXPECT_EQ(find<QSlider>("sizeFilterSlider")->value(), 3);
    EXPECT_EQ(find<QLabel>("sizeFilterSelectedLabel")->text(), text("BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_100MB"));
    EXPECT_EQ(find<QSlider>("dateFilterSlider")->value(), 4);
    EXPECT_EQ(find<QLabel>("dateFilterSelectedLabel")->text(),
        text("BCKP_ADVANCED_SETTINGS_PANEL_DATE_FILTER_THREE_MONTHS"));
    EXPECT_EQ(find<QSpinBox>("revisionNumber")->value(), 5);
    EXPECT_EQ(options->getSizeFilter(), QStringLiteral("104857600"));
}

TEST_F(AdvancedSettingsWidgetTest, AnUnknownStoredValueShowsTheFirstEntry)
{
    // Moves the slider away from 0 first; otherwise the expected 0 could simply be the starting
    // state.
    find<QSlider>("sizeFilterSlider")->setValue(2);
    options->selectSizeFilter(true, false, QStringLiteral("123"), QString());
    options->selectRelativeDateFilter(true, QStringLiteral("45"));
    options->updateOptions();
    EXPECT_EQ(find<QSlider>("sizeFilterSlider")->value(), 0);
    EXPECT_EQ(find<QLabel>("sizeFilterSelectedLabel")->text(), text("BCKP_ADVANCED_SETTINGS_PANEL_SIZE_FILTER_500KB"));
    EXPECT_EQ(find<QSlider>("dateFilterSlider")->value(), 0);
    // The slider shows the first entry, but the stored 123 must survive. Opening the page may not
    // replace a value the table does not know.
    EXPECT_EQ(options->getSizeFilter(), QStringLiteral("123"));
}

// The bar counts whole MiB: its maximum is the free space, at least 1, and its value the estimate
// rounded down and capped at that maximum. The verdict compares whole MiB too, so 100 MiB and 5
// bytes still fit into 100. The share can pass 100% while the bar stays full.
TEST_F(AdvancedSettingsWidgetTest, EstimateAgainstFreeSpace)
{
    const quint64 mib = 1048576;
    struct Case {
        const char* name;
        quint64 estimate;
        quint64 freeMiB;
        int maximum;
        int value;
        bool red;
        bool allowed;
        // "Data selected:" as the profile's summary writes a size, and the
        // bar's share of the free space.
        const char* required;
        const char* unit;
        const char* share;
    };
    // The share is finer than the bar: 0.4 and 0.6 MiB of 100 both give a bar value of 0, yet read
    // "< 1%" and "1%". The large rows go past 32 bits, as 3 << 42 bytes is 3 << 22 MiB, or 12288
    // GB and 60% of 5 << 22.
    const Case cases[] = {
        { "fits", 10 * mib, 100, 100, 10, false, true, "10.0", "MB", "10%" },
        { "too big", 200 * mib, 100, 100, 100, true, false, "200.0", "MB", "200%" },
        { "equal sizes fit", 100 * mib + 5, 100, 100, 100, false, true, "100.0", "MB", "100%" },
        { "free 0, under 1 MiB", mib - 1, 0, 1, 0, false, true, "1024.0", "KB", "< 1%" },
        { "free 0, 1 MiB", mib, 0, 1, 1, true, false, "1.0", "MB", "100%" },
        { "beyond 32 bits", quint64(6000000) * mib, quint64(5000000), 5000000, 5000000, true, false, "5859.4", "GB",
            "120%" },
        { "large and fitting", quint64(3) << 42, quint64(5) << 22, 5 << 22, 3 << 22, false, true, "12288.0", "GB",
            "60%" },
        { "a few megabytes on a large drive", 4928307, 700000, 700000, 4, false, true, "4.7", "MB", "< 1%" },
        { "under half a percent", 4 * mib / 10, 100, 100, 0, false, true, "409.6", "KB", "< 1%" },
        { "half a percent and more", 6 * mib / 10, 100, 100, 0, false, true, "614.4", "KB", "1%" },
        { "nothing selected", 0, 100, 100, 0, false, true, "0", "B", "0%" },
    };
    auto* bar = find<QProgressBar>("requierementSpaceProgressBar");
    auto* error = find<QLabel>("SizeErrorLabel");
    // Empty until the first case. An empty optional equals neither true nor false, so the first
    // verdict must be published whatever it says.
    std::optional<bool> published;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driveFree(c.freeMiB);
        QSignalSpy verdicts(editor.get(), &AdvancedSettingsWidget::signal_nextStepAllowed);
        // The free space is set just before, because the arrival of an estimate is what brings the
        // two together.
        options->updateSizeEstimated(c.estimate);
        EXPECT_EQ(bar->maximum(), c.maximum);
        EXPECT_EQ(bar->value(), c.value);
        EXPECT_EQ(bar->text(), QString::fromLatin1(c.share));
        EXPECT_EQ(bar->styleSheet().contains(QStringLiteral("rgb(255, 0, 0)")), c.red);
        EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("background-color:")));
        EXPECT_EQ(!error->isHidden(), c.red);
        EXPECT_EQ(editor->nextStepAllowed(), c.allowed);
        EXPECT_EQ(find<QLabel>("requiredSize")->text(), QString::fromLatin1(c.required));
        EXPECT_EQ(find<QLabel>("sizeSpaceLabel2")->text(), QString::fromLatin1(c.unit));
        // Published only when it differs from this editor's last verdict.
        EXPECT_EQ(verdicts.count(), published == c.allowed ? 0 : 1);
        published = c.allowed;
        if (!verdicts.isEmpty())
            EXPECT_EQ(verdicts.first().first().toBool(), c.allowed);
    }
}

// The size Drive settings says is selected and the size the profile's
// summary gives for the same files read alike: one rounding, one unit.
TEST_F(AdvancedSettingsWidgetTest, SelectedSizeReadsAsTheSummarySaysIt)
{
    // The sizes run from under 1 KiB up to 6 GiB, so the units change along the way; 4928307
    // bytes, for one, read as 4.7 MB on both sides.
    for (const quint64 bytes : { quint64(4928307), quint64(512), quint64(300000), quint64(6) << 30 }) {
        SCOPED_TRACE(bytes);
        driveFree(700000);
        options->updateSizeEstimated(bytes);
        profile->setSize(QString::number(bytes));
        EXPECT_EQ(find<QLabel>("requiredSize")->text() + QLatin1Char(' ') + find<QLabel>("sizeSpaceLabel2")->text(),
            profile->getSize());
    }
    // The unit follows the language as the rest of the page does.
    setText("QT_BACKUP_BCKP_G_MB", QStringLiteral("Mo"));
    driveFree(700000);
    // The loop ended at 6 GiB, so a size in MB is needed again before the new unit text can show.
    options->updateSizeEstimated(4928307);
    editor->slot_localize();
    EXPECT_EQ(find<QLabel>("sizeSpaceLabel2")->text(), QStringLiteral("Mo"));
}

// The size bar is 15 pixels high: in the product's look its share is
// written whole, not cut at the bottom.
TEST_F(AdvancedSettingsWidgetTest, TheShareIsWholeInTheSizeBar)
{
    qApp->setStyleSheet(
        vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
    // The style sheet belongs to the whole application and would alter the tests that follow. The
    // guard takes it off even when the ASSERT below leaves the test early.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    driveFree(100);
    options->updateSizeEstimated(quint64(10) * 1048576);
    host.resize(900, 700);
    host.show();
    editor->show();
    // Lets the pending layout and style work finish. The heights compared below mean nothing until
    // the bar has been laid out.
    QApplication::processEvents();
    auto* bar = find<QProgressBar>("requierementSpaceProgressBar");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("10%"));
    EXPECT_LE(QFontMetrics(bar->font()).height(), bar->height()) << bar->font().toString().toStdString();
}

// Drive settings opened again shows the size chosen at once, from the
// estimate the options already hold, not 0 MB until something changes; the
// verdict on it still goes out with the next estimate.
TEST_F(AdvancedSettingsWidgetTest, OpensWithTheEstimateAlreadyKnown)
{
    // Given before the second editor exists, so that editor can learn the size only from the
    // options, when it is built.
    options->updateSizeEstimated(quint64(4) * 1048576);
    driveFree(100);
    AdvancedSettingsWidget reopened(profile, &host, true);
    EXPECT_EQ(child<QLabel>(reopened, "requiredSize")->text(), QStringLiteral("4.0"));
    auto* bar = child<QProgressBar>(reopened, "requierementSpaceProgressBar");
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 4);
    EXPECT_TRUE(reopened.nextStepAllowed());

    QSignalSpy verdicts(&reopened, &AdvancedSettingsWidget::signal_nextStepAllowed);
    driveFree(100);
    // The same estimate again, and still one verdict: filling the display at the start does not
    // count as having published it.
    options->updateSizeEstimated(quint64(4) * 1048576);
    EXPECT_EQ(verdicts.count(), 1);
}

TEST_F(AdvancedSettingsWidgetTest, DrivesBeyondTheBarsRangeKeepTheProportion)
{
    // 6 PiB free, 2 PiB selected: more MiB than an int holds.
    driveFree(quint64(3) << 31);
    profile->getOptionModel()->updateSizeEstimated(quint64(1) << 51);
    auto* bar = find<QProgressBar>("requierementSpaceProgressBar");
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 1.0 / 3.0, 1e-6);
    EXPECT_TRUE(editor->nextStepAllowed());
    EXPECT_EQ(find<QLabel>("requiredSize")->text(), QStringLiteral("2097152.0"));
}

TEST_F(AdvancedSettingsWidgetTest, EachEditorKeepsItsOwnLastVerdict)
{
    QSignalSpy first(editor.get(), &AdvancedSettingsWidget::signal_nextStepAllowed);
    driveFree(100);
    options->updateSizeEstimated(quint64(50) * 1048576);
    ASSERT_EQ(first.count(), 1);
    EXPECT_TRUE(first.first().first().toBool());

    // A later editor publishes its own first verdict, whatever an earlier one said.
    AdvancedSettingsWidget other(profile, &host, true);
    QSignalSpy verdicts(&other, &AdvancedSettingsWidget::signal_nextStepAllowed);
    driveFree(100);
    options->updateSizeEstimated(quint64(50) * 1048576);
    ASSERT_EQ(verdicts.count(), 1);
    EXPECT_TRUE(verdicts.first().first().toBool());
}

// 500 MiB against 1 MiB free would be refused for a local rule. With the online rule selected the
// drive does not matter, so the estimate is dropped: the verdict stays true and the label stays at
// 0.
TEST_F(AdvancedSettingsWidgetTest, OnlineEstimateChangesNothing)
{
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::ONLINE, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::ONLINE);
    driveFree(1);
    options->updateSizeEstimated(quint64(500) * 1048576);
    EXPECT_TRUE(editor->nextStepAllowed());
    EXPECT_EQ(find<QLabel>("requiredSize")->text(), QStringLiteral("0"));
}

// The number of tabs is 2 for both locations; what changes is the widget in second place, so the
// test asks for its object name. The signal for the online button comes with the online list and
// not again on the way back to local.
TEST_F(AdvancedSettingsWidgetTest, TabsFollowTheLocation)
{
    QSignalSpy button(editor.get(), &AdvancedSettingsWidget::signal_setOnlineAdvancedButtonVisible);
    auto* tabs = find<QTabWidget>("tabWidget");
    editor->show();
    editor->updateTabList(vl::model::ONLINE);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("onlineOptionTab"));
    EXPECT_FALSE(find<QWidget>("sizeEstimatorFrame")->isVisible());
    EXPECT_EQ(tabs->tabText(1), text("QT_BACKUP_BCKP_ONLINE_ONLINE_BACKUP_SETTINGS_LABEL"));
    ASSERT_EQ(button.count(), 1);
    // Localizing gives the online tab a different text from the one updateTabList had set, so the
    // order of the two calls decides which label stays.
    editor->slot_localize();
    EXPECT_EQ(tabs->tabText(1), text("QT_BACKUP_BCKP_ONLINE_DRIVE_BACKUP_SETTINGS_LABEL"));
    editor->updateTabList(vl::model::LOCAL);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("SettingsTab"));
    EXPECT_EQ(button.count(), 1);
    EXPECT_EQ(find<QRadioButton>("allFileRadioButton")->toolTip(),
        QStringLiteral("<html>") + text("QT_BACKUP_BCKP_LH_ALL_FILES") + QStringLiteral("</html>"));
}

TEST_F(AdvancedSettingsWidgetTest, UserChangesRaiseTheNeedForABackup)
{
    vl::model::NeedSyncModel needSync;
    editor->registreNeedSyncModel(needSync);
    // A refill is not a change by the user and must leave the flag down; only the click after it
    // may raise it.
    options->updateOptions();
    EXPECT_FALSE(needSync.isSyncNeeded());
    click("photosCheckBox");
    EXPECT_TRUE(needSync.isSyncNeeded());
}

TEST_F(AdvancedSettingsWidgetTest, CloseReturnsToTheLocalRule)
{
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::ONLINE, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::ONLINE);
    // The controller is one object shared by the whole program, so closing has to clear its flag
    // as well as select the local rule again in the options.
    vl::controller::OnlineBackupController::getInstance()->setAdvancedSetting(true);
    editor->onAdvancedSettingClose();
    EXPECT_EQ(options->getCurrentSyncRule()->getLocation(), vl::model::LOCAL);
    EXPECT_FALSE(vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget());
}

// The date field.
class CalendarWidgetTest : public ViewTest
{
protected:
    // The field is given this widget's address, so it is declared first and destroyed last.
    QWidget host;
    vl::view::CalendarWidget field { &host, &host, true };
};

// Dates go in and out as yyyyMMdd text, while the field shows day before month: 20100105 reads
// 05/01/2010. The refused texts are empty, dashed, a 30 February and one digit too long; each must
// leave the earlier date in place.
TEST_F(CalendarWidgetTest, DatesRoundTripAndBadTextIsIgnored)
{
    EXPECT_EQ(field.getSelectedDate(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    field.setDate(QStringLiteral("20100105"));
    EXPECT_EQ(field.getSelectedDate(), QStringLiteral("20100105"));
    EXPECT_EQ(field.findChild<QDateEdit*>(QStringLiteral("dateEdit"))->text(), QStringLiteral("05/01/2010"));
    for (const char* bad : { "", "2010-01-05", "20100230", "201001051" }) {
        SCOPED_TRACE(bad);
        field.setDate(QString::fromLatin1(bad));
        EXPECT_EQ(field.getSelectedDate(), QStringLiteral("20100105"));
    }
}

TEST_F(CalendarWidgetTest, CalendarAndFieldFollowEachOther)
{
    QSignalSpy selected(&field, &vl::view::CalendarWidget::signal_calendarSelected);
    auto* calendar = field.calendar()->findChild<QCalendarWidget*>(QStringLiteral("calendarWidget"));
    calendar->setSelectedDate(QDate(2011, 3, 4));
    EXPECT_EQ(field.getSelectedDate(), QStringLiteral("20110304"));
    EXPECT_EQ(selected.count(), 1);
    // Picking the date already chosen is no change, so no second signal follows.
    calendar->setSelectedDate(QDate(2011, 3, 4));
    EXPECT_EQ(selected.count(), 1);
    // The other direction: a date set on the field has to move the calendar, or it would open on
    // an old day.
    field.setDate(QStringLiteral("20120101"));
    EXPECT_EQ(calendar->selectedDate(), QDate(2012, 1, 1));

    auto* button = field.findChild<QPushButton*>(QStringLiteral("openCalButton"));
    host.show();
    // Forgets what the steps above sent, so the final count covers the two button clicks alone.
    // The button toggles the calendar, and both opening and closing it send the signal.
    selected.clear();
    button->click();
    EXPECT_TRUE(field.calendar()->isVisible());
    button->click();
    EXPECT_FALSE(field.calendar()->isVisible());
    EXPECT_EQ(selected.count(), 2);
}

} // namespace
} // namespace vl::test
