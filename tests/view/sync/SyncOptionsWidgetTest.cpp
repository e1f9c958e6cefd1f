/*
 * Exercises the sync options page in both directions: what it shows when its models change, and
 * what reaches the models and the engine when a person acts on it. Tests put a state into the
 * shared models, act on widgets found by object name, then compare the widgets, the models and the
 * engine's journal of calls. The journal adds up within a test, so tests that count calls after a
 * click clear it just before acting. Refusals and drive lists are queued ahead of the action that
 * uses them up.
 */
#include "FileOptionsTestSupport.h"

#include "core/InstallPathSingleton.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "view/shell/SizeEstimatorWidget.h"
#include "view/shell/ViewText.h"
#include "view/sync/SyncOptionsWidget.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/statvfs.h>

namespace {

using vl::test::boxState;
using vl::view::SyncOptionsWidget;

// Keeps one page per test. The load helpers write to the models, never to the widgets, so whatever
// a test then reads from the page got there through the page's own updating.
class SyncOptionsWidgetTest : public vl::test::SyncOptionsTest
{
protected:
    void SetUp() override
    {
        // The base goes first: makePage hands the page the mail, files and others models inherited
        // from it.
        SyncOptionsTest::SetUp();
        page = makePage();
    }
    void TearDown() override
    {
        // The page goes before the base is torn down, so it is never left working on models whose
        // fixture has already ended.
        page.reset();
        SyncOptionsTest::TearDown();
    }

    // The page has no parent, so the returned pointer is its only owner. Pages made here share the
    // same models, which is how one model change can be watched on two pages at once.
    std::unique_ptr<SyncOptionsWidget> makePage()
    {
        auto made = std::make_unique<SyncOptionsWidget>(
            mail, files, others, vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
        made->connectMailer();
        made->slot_localize();
        return made;
    }

    // What the engine would load: one batch, one update notice.
    void loadSources(const QStringList& ids, const QString& selected)
    {
        // The selection comes after the ids, inside the same batch, so a listener told at the end
        // finds the new list and its selected id together.
        mail->beginUpdate();
        mail->clearAvailableSource();
        for (const QString& id : ids)
            mail->addAvailableSource(id);
        mail->setSelectedSource(selected);
        mail->endUpdate();
    }
    // The selected browser need not be among the supported ones; the radio test relies on being
    // able to load such a pair.
    void loadBrowsers(const QStringList& supported, const QString& selected)
    {
        others->beginUpdate();
        others->clearSupportedBrowsers();
        for (const QString& id : supported)
            others->addSupportedBrowser(id);
        others->setSelectedBrowser(selected);
        others->endUpdate();
    }

    // Searches by type and object name together, and gives null when either does not match. The
    // results are used unchecked in most places, so renaming a widget in the page crashes a test
    // rather than failing it politely.
    template <class Widget = QWidget> Widget* control(const SyncOptionsWidget* on, const char* name) const
    {
        return on->findChild<Widget*>(QString::fromLatin1(name));
    }
    template <class Widget = QWidget> Widget* control(const char* name) const
    {
        return control<Widget>(page.get(), name);
    }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    QRadioButton* radio(const char* name) const { return control<QRadioButton>(name); }
    QComboBox* combo(const SyncOptionsWidget* on) const { return control<QComboBox>(on, "comboMail"); }

    // Reads the ids stored behind the items, not their texts, because two different ids may show
    // the same text.
    static QStringList items(const QComboBox* combo)
    {
        QStringList ids;
        for (int i = 0; i < combo->count(); ++i)
            ids << combo->itemData(i).toString();
        return ids;
    }
    QStringList fileBoxes() const
    {
        return { boxState(box("allFileCheckBox")), boxState(box("officeCheckBox")), boxState(box("mediaCheckBox")) };
    }

    std::unique_ptr<SyncOptionsWidget> page;
};

TEST_F(SyncOptionsWidgetTest, FileBoxesShowTheMask)
{
    struct Case {
        int mask;
        QStringList states;
    };
    // Bits 0x7 belong to office, 0x38 to media, and 0x1000 means all files. A group is checked
    // with its three bits set, partial with some of them. So 0x1b, which is 0x3 plus 0x18, has two
    // bits of each group and leaves both partial. With 0x1000 set the lower bits no longer matter
    // to the display: 0x1000 and 0x1009 look the same.
    const Case cases[] = {
        { 0x1000, { "allFileCheckBox:c", "officeCheckBox:p:off", "mediaCheckBox:p:off" } },
        { 0x1009, { "allFileCheckBox:c", "officeCheckBox:p:off", "mediaCheckBox:p:off" } },
        { 0, { "allFileCheckBox:u", "officeCheckBox:u", "mediaCheckBox:u" } },
        { 0x1, { "allFileCheckBox:u", "officeCheckBox:p", "mediaCheckBox:u" } },
        { 0x38, { "allFileCheckBox:u", "officeCheckBox:u", "mediaCheckBox:c" } },
        { 0x7, { "allFileCheckBox:u", "officeCheckBox:c", "mediaCheckBox:u" } },
        { 0x1b, { "allFileCheckBox:u", "officeCheckBox:p", "mediaCheckBox:p" } },
    };
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        loadMask(c.mask);
        EXPECT_EQ(fileBoxes(), c.states);
    }
}

TEST_F(SyncOptionsWidgetTest, FileClicksChangeTheMaskAndTheEngine)
{
    struct Case {
        const char* name;
        int before;
        const char* click;
        int after;
        QStringList states;
    };
    // Clicking a partial group fills it, 0x1 to 0x7, rather than emptying it. The all files box
    // touches only its own bit: 0x9 becomes 0x1009 and goes back to 0x9, so the earlier partial
    // choice returns.
    const Case cases[] = {
        { "part of office, clicked", 0x1, "officeCheckBox", 0x7,
            { "allFileCheckBox:u", "officeCheckBox:c", "mediaCheckBox:u" } },
        { "media off", 0x38, "mediaCheckBox", 0x0, { "allFileCheckBox:u", "officeCheckBox:u", "mediaCheckBox:u" } },
        { "media on", 0x0, "mediaCheckBox", 0x38, { "allFileCheckBox:u", "officeCheckBox:u", "mediaCheckBox:c" } },
        { "all files on", 0x9, "allFileCheckBox", 0x1009,
            { "allFileCheckBox:c", "officeCheckBox:p:off", "mediaCheckBox:p:off" } },
        { "all files off", 0x1009, "allFileCheckBox", 0x9,
            { "allFileCheckBox:u", "officeCheckBox:p", "mediaCheckBox:p" } },
    };
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadMask(c.before);
        vlSyncControl_ClearJournal();
        box(c.click)->click();
        EXPECT_EQ(files->getFileType(), c.after);
        // The engine is told in two steps, first the types to turn off, then those to turn on. For
        // 0x7 the complement is -8, giving "-8:0" then "7:1"; for an empty mask it is "-1:0" then
        // "0:1".
        EXPECT_EQ(fileTypeCalls(), QStringList({ QString::number(~c.after) + ":0", QString::number(c.after) + ":1" }));
        EXPECT_EQ(fileBoxes(), c.states);
    }
}

// Each page lists the sources the model names now, whenever they change.
TEST_F(SyncOptionsWidgetTest, TheSourceListIsEachPagesOwnAndFollowsTheModel)
{
    loadSources({}, QString());
    EXPECT_EQ(combo(page.get())->count(), 0);
    loadSources({ "", "outlook" }, QStringLiteral("outlook"));
    EXPECT_EQ(items(combo(page.get())), QStringList({ "", "outlook" }));
    EXPECT_EQ(combo(page.get())->currentData().toString(), "outlook");

    // Made while the list has two ids, so the third can reach this page only through the model's
    // update, as it must for the first page.
    const auto second = makePage();
    loadSources({ "", "outlook", "exchange" }, QStringLiteral("outlook"));
    for (const SyncOptionsWidget* each : { page.get(), second.get() }) {
        EXPECT_EQ(items(combo(each)), QStringList({ "", "outlook", "exchange" }));
        EXPECT_EQ(combo(each)->currentData().toString(), "outlook");
    }
    // Redrawing made no choice of its own.
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_SetSelectedSource"), 0u);
}

TEST_F(SyncOptionsWidgetTest, TheChosenItemsIdIsTheSource)
{
    // Two ids the engine has no name for read the same.
    loadSources({ "", "outlook", "odd" }, QStringLiteral("outlook"));
    // The test rests on this: with equal texts, only the stored id can tell item 2 from item 0.
    ASSERT_EQ(combo(page.get())->itemText(0), combo(page.get())->itemText(2));
    page->show();
    vlSyncControl_ClearJournal();
    combo(page.get())->setCurrentIndex(2);
    EXPECT_EQ(mail->getSelectedSource(), "odd");
    const auto calls = vl::sync::control::callsOf("vlSync_Mailer_SetSelectedSource");
    // Stops here on a wrong count, since front() on an empty list would be undefined.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(QString::fromStdWString(calls.front().arguments.at(0)), "odd");
    EXPECT_EQ(control<QFrame>("imageMail")->property("mailer").toString(), "odd");
}

TEST_F(SyncOptionsWidgetTest, ExchangeWithoutAcceptedSettingsPutsThePreviousSourceBack)
{
    // Item 2 is exchange. The choice must be undone in the model, the list and the picture alike,
    // and the engine must not hear of it even briefly.
    loadSources({ "", "outlook", "exchange" }, QStringLiteral("outlook"));
    page->show();
    combo(page.get())->setCurrentIndex(2);
    EXPECT_EQ(mail->getSelectedSource(), "outlook");
    EXPECT_EQ(combo(page.get())->currentData().toString(), "outlook");
    EXPECT_EQ(control<QFrame>("imageMail")->property("mailer").toString(), "outlook");
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_SetSelectedSource"), 0u);
}

TEST_F(SyncOptionsWidgetTest, BrowserRadiosFollowWhatIsSupportedAndSelected)
{
    struct Case {
        QStringList supported;
        const char* selected;
        const char* checked;
        bool ie;
        bool firefox;
    };
    // Checked and enabled are separate: IE selected but not supported leaves its radio checked and
    // disabled. An id with no radio of its own, such as opera, falls to the none radio, as does an
    // empty one.
    const Case cases[] = {
        { { "IE", "firefox" }, "firefox", "firefoxRadio", true, true },
        { { "firefox" }, "IE", "ieRadio", false, true },
        { { "IE", "firefox" }, "opera", "noneFileRadio", true, true },
        { {}, "", "noneFileRadio", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        loadBrowsers(c.supported, QString::fromLatin1(c.selected));
        EXPECT_TRUE(radio(c.checked)->isChecked());
        EXPECT_EQ(radio("ieRadio")->isEnabled(), c.ie);
        EXPECT_EQ(radio("firefoxRadio")->isEnabled(), c.firefox);
        EXPECT_TRUE(radio("noneFileRadio")->isEnabled());
    }
}

// The engine keeps its browser while the chosen one runs: after the warning
// the page shows the engine's choice again.
TEST_F(SyncOptionsWidgetTest, ARefusedBrowserShowsTheEnginesChoiceAgain)
{
    loadBrowsers({ "IE", "firefox" }, QStringLiteral("IE"));
    page->show();
    vlSyncControl_ClearJournal();
    // Both answers are queued before the click because the page asks for them while handling it:
    // the refusal first, then the engine's current browser.
    vlSyncControl_QueueApiResult("vlSync_Browser_SetSelectedSource",
        L"<as_xml><error code=\"7\" criticity=\"MEDIUM\">running</error></as_xml>", 0, 0);
    vlSyncControl_QueueApiResult("vlSync_Browser_GetSelectedSource", L"<as_xml>IE</as_xml>", 1, 0);
    int warnings = 0;
    // Must be set up before the click, as the warning comes up and is answered before click()
    // returns.
    answerWhenShown(page.get(), warnings);
    radio("firefoxRadio")->click();
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(others->getSelectedBrowser(), "IE");
    EXPECT_TRUE(radio("ieRadio")->isChecked());
    // Taking it back asks nothing more of the engine.
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Browser_SetSelectedSource"), 1u);

    // An accepted choice stays.
    radio("noneFileRadio")->click();
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(others->getSelectedBrowser(), "");
    EXPECT_TRUE(radio("noneFileRadio")->isChecked());
}

TEST_F(SyncOptionsWidgetTest, AnOptionsLabelTicksItsBoxAndTheEngineHearsIt)
{
    struct Case {
        const char* box;
        const char* label;
        const char* call;
        // The model getter to read back, kept as a member pointer so one loop serves three
        // unrelated options.
        bool (vl::model::SyncOtherOptionsModel::*get)() const;
    };
    const Case cases[] = {
        { "activeFavorisCheckBox", "activeFavorisLabel", "vlSync_Browser_ActivateSecureBrowsingAtStartup",
            &vl::model::SyncOtherOptionsModel::isSecureBrowsing },
        { "desktopCheckBox", "desktopLabel", "vlSync_Other_SetWallpaperToSync",
            &vl::model::SyncOtherOptionsModel::isWallpaperSelected },
        { "syncCheckBox", "syncLabel", "vlSync_Other_SetStartSyncOnStartup",
            &vl::model::SyncOtherOptionsModel::isAutoSyncSelected },
    };
    loadBrowsers({ "IE" }, QStringLiteral("IE"));
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_FALSE(box(c.box)->isChecked());
        vlSyncControl_ClearJournal();
        // Stands in for a click on the label's text; "Fake" is the link target that Htmlise writes
        // around such texts.
        emit control<QLabel>(c.label)->linkActivated(QStringLiteral("Fake"));
        EXPECT_TRUE(box(c.box)->isChecked());
        EXPECT_TRUE((others.data()->*c.get)());
        const auto calls = vl::sync::control::callsOf(c.call);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(QString::fromStdWString(calls.front().arguments.at(0)), "1");
        // Unticks through the box itself, after the calls were collected, so this second call does
        // not disturb the count of one.
        box(c.box)->click();
        EXPECT_FALSE((others.data()->*c.get)());
    }
}

// A screen reader names each control by its own text: the option boxes by the
// labels beside them, not by the title of the group they sit in.
TEST_F(SyncOptionsWidgetTest, EachControlIsAnnouncedByItsOwnText)
{
    struct Case {
        const char* control;
        const char* key;
    };
    const Case cases[] = {
        { "activeFavorisCheckBox", "QT_SYNC_OPTIONS_AUTOSECUREBROWSING" },
        { "desktopCheckBox", "QT_SYNC_OPTIONS_CHECK_WALLPAPER" },
        { "syncCheckBox", "QT_SYNC_OPTIONS_CHECK_AUTOSYNC" },
        { "allFileCheckBox", "QT_ALL_FILES" },
        { "noneFileRadio", "QT_SYNC_IHM_TASK_NONE" },
    };
    page->show();
    const QStringList groupTitles = { vl::view::translate("QT_SYNC_IHM_ADVANCED_SETTINGS"),
        vl::view::translate("QT_SYNC_OPTIONS_INTERNET_FAVORITES") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(c.control));
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        // Without this, a text missing on both sides would let the comparison below pass with two
        // empty names.
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(name, vl::view::translate(c.key));
        EXPECT_FALSE(groupTitles.contains(name));
    }
}

// The drive's used space is what its file system counts as used, as `df`
// says it: the space the file system keeps for the system is not used.
TEST_F(SyncOptionsWidgetTest, UsedSpaceIsWhatTheFileSystemCountsAsUsed)
{
    using vl::core::InstallPathSingleton;
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const QString previous = InstallPathSingleton::getInstallPath();
    // The install path is shared by the whole process, so it is put back even when an ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([&previous] { InstallPathSingleton::setInstallPath(previous, false); });
    const auto usedNow = [&drive] {
        struct statvfs info {
        };
        EXPECT_EQ(statvfs(QFile::encodeName(drive.path()).constData(), &info), 0);
        const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
        // Subtracts f_bfree, not f_bavail, so blocks reserved for the system count as free. With
        // 1000000 blocks, 400000 free and a 4096-byte unit, 600000 * 4096 / 1048576 gives 2343 MB.
        // The cast comes before the multiplication to keep the product in 64 bits.
        return quint64(info.f_blocks - info.f_bfree) * unit / (1024 * 1024);
    };
    // A folder on a disk that the drive list leaves out (the system disk).
    vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", L"<drives/>");
    const quint64 before = usedNow();
    // Set before the page is made, so that the new page starts out on this drive.
    InstallPathSingleton::setInstallPath(drive.path(), false);
    auto fresh = makePage();
    auto* sizes = fresh->findChild<vl::view::SizeEstimatorWidget*>();
    ASSERT_NE(sizes, nullptr);
    sizes->slot_refreshEstimation(1024 * 1024, 1024);
    const quint64 after = usedNow();

    // escape() puts a backslash before the percent sign too, so the placeholders are looked for as
    // \%1 and \%2. Each becomes a group of digits, numbered by its place in the text: group 1 is
    // the used space only while the translation names it first.
    QString pattern = QRegularExpression::escape(vl::view::translate("QT_SYNC_USED_SPACE"));
    pattern.replace(QStringLiteral("\\%1"), QStringLiteral("(\\d+)"))
        .replace(QStringLiteral("\\%2"), QStringLiteral("(\\d+)"));
    const QString shown = sizes->findChild<QLabel*>(QStringLiteral("diskInfo"))->text();
    const QRegularExpressionMatch match
        = QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(shown);
    ASSERT_TRUE(match.hasMatch()) << shown.toStdString();
    // Others write to the same disk meanwhile: a little room either side.
    const quint64 used = match.captured(1).toULongLong();
    // The allowance is added to the shown value rather than taken from the earlier one, because
    // unsigned numbers would wrap on a disk with under 1024 MB used.
    EXPECT_GE(used + 1024, before) << shown.toStdString();
    EXPECT_LE(used, after + 1024) << shown.toStdString();
    EXPECT_EQ(match.captured(2), InstallPathSingleton::getCapacity());
}

// A dialog opens on a saved state, so that its Cancel has one to go back to.
TEST_F(SyncOptionsWidgetTest, TheOptionButtonsSaveBeforeAskingForTheirDialog)
{
    struct Case {
        const char* button;
        void (SyncOptionsWidget::*signal)();
    };
    const Case cases[] = {
        { "buttonAdvSettingMail", &SyncOptionsWidget::signal_openEmailOptions },
        { "settingFileButton", &SyncOptionsWidget::signal_openFileOptions },
    };
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        vlSyncControl_ClearJournal();
        size_t savesSeen = 0;
        int asked = 0;
        // The saves are counted at the moment the signal arrives. Counting after the click would
        // also accept a save that came too late.
        const auto connection = QObject::connect(page.get(), c.signal, page.get(), [&] {
            ++asked;
            savesSeen = vlSyncControl_CallCount("vlSync_Option_Save");
        });
        QTest::mouseClick(control<QPushButton>(c.button), Qt::LeftButton);
        // The lambda refers to this round's local variables, so the connection must not outlive
        // them.
        QObject::disconnect(connection);
        EXPECT_EQ(asked, 1);
        EXPECT_GE(savesSeen, 1u);
    }
}

TEST_F(SyncOptionsWidgetTest, HtmliseWrapsTheTextAsAPlainLookingLink)
{
    // The text's own markup passes through as it stands, and the black, undecorated span keeps the
    // link from looking like one.
    EXPECT_EQ(vl::view::Htmlise(QStringLiteral("a <b>")),
        QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p, li { "
                       "white-space: pre-wrap; }</style></head><body><a href=\"Fake\"><span style=\" "
                       "text-decoration: none; color:#000000;\">a <b></span></a></body></html>"));
}

} // namespace
