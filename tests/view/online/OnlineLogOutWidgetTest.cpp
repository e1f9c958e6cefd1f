/*
 * Tests the box that shows the logged-in online account and whose button either opens the options
 * popup or logs the account out. OptionsPopup stands in for the editor: SetUp hands it over
 * through the popup factory and the fixture keeps hold of it. A click that opens the popup returns
 * only when the popup has closed, so the answer is queued before the click. What it left behind is
 * then read from the profile, the controller's flag and the engine's journal: apply saves, cancel
 * restores, and a log-out saves once and closes as cancel does.
 */
#include "OnlineFixture.h"
#include "model/AbstractProfileManager.h"
#include "model/SyncRule.h"
#include "view/online/OnlineLogOutWidget.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

namespace vl::test {
namespace {

using vl::view::OnlineLogOutWidget;
using vl::view::WidgetLocation;

// The options popup as its documents describe it: an editor with an account
// box of its own (built while the popup flag is on, so it logs out); apply
// and cancel clear the flag and select the local rule again, and a log-out
// from its box closes it as cancel does.
class OptionsPopup : public QDialog, public vl::view::IOnlineOptionsPopup
{
public:
    // The parameter has the name of the member and is empty once it has been moved from, so the
    // body has to go through this->profile.
    OptionsPopup(QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent)
        : QDialog(parent)
        , profile(std::move(profile))
    {
        ++made;
        // The popup is the Qt parent and so owns the box. The box takes its role while it is
        // built, so the opener must have turned the flag on before it calls the factory.
        box = new OnlineLogOutWidget(this->profile, vl::view::OPTIONS_EDITOR, this);
        (new QVBoxLayout(this))->addWidget(box);
        // A log-out ends with close(false), so the opener does not save after it.
        connect(box, &OnlineLogOutWidget::signal_onlineLogout, this, [this] { close(false); });
    }
    QDialog* dialog() override { return this; }
    void showOnlineTab() override { ++onlineTabs; }
    void setLogOutWidgetLocation(WidgetLocation location) override
    {
        boxLocation = location;
        box->setWidgetLocation(location);
    }
    void close(bool apply)
    {
        // Flag and rule are set back before accept() or reject(), because those end the popup's
        // run and the opener goes on from there.
        vl::controller::OnlineBackupController::getInstance()->setAdvancedSetting(false);
        profile->getOptionModel()->selectSyncRuleLocation(vl::model::LOCAL);
        apply ? accept() : reject();
    }

    // Counted over all popups, so SetUp sets it to 0 for each test; a count of 1 after two clicks
    // means that the first popup was used again.
    static inline int made = 0;
    QSharedPointer<vl::model::BackupProfileModel> profile;
    OnlineLogOutWidget* box = nullptr;
    int onlineTabs = 0;
    int boxLocation = 0;
};

class OnlineLogOutWidgetTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        OnlineViewTest::SetUp();
        logIn();
        OptionsPopup::made = 0;
        // Both rules are kept as members so that tests can compare the very objects. The local one
        // is selected to begin with, so a switch to the online one while the popup is open can be
        // told apart.
        local = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
        online = QSharedPointer<vl::model::SyncRule>::create(vl::model::ONLINE, vl::model::FILE);
        profile->getOptionModel()->addSyncRule(local);
        profile->getOptionModel()->addSyncRule(online);
        profile->getOptionModel()->selectSyncRuleLocation(vl::model::LOCAL);
        // The factory captures this fixture; the base's TearDown replaces it with an empty one, so
        // it is not called once the test is over.
        vl::view::IOnlineOptionsPopup::setFactory([this](auto shown, QWidget* parent) {
            popup = new OptionsPopup(shown, parent);
            return popup;
        });
    }
    void TearDown() override
    {
        vl::model::ModelLazyFactory::getProfileManager()->setDefaultProfile(QString());
        OnlineViewTest::TearDown();
    }

    // Answers the popup once it runs: apply, cancel, or log out from its box.
    void answerPopup(const char* how)
    {
        // Runs inside the popup's event loop, after the click has opened it. Flag and rule are
        // read before the answer, as closing sets both back. A word other than "logout" or "apply"
        // cancels.
        QTimer::singleShot(0, [this, how] {
            ASSERT_TRUE(popup && popup->isVisible());
            seenFlag = vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget();
            seenRule = profile->getOptionModel()->getCurrentSyncRule();
            if (qstrcmp(how, "logout") == 0)
                QTest::mouseClick(child<QPushButton>(*popup->box, "advancedSettingsButton"), Qt::LeftButton);
            else
                popup->close(qstrcmp(how, "apply") == 0);
        });
    }
    void click(OnlineLogOutWidget& box)
    {
        QTest::mouseClick(child<QPushButton>(box, "advancedSettingsButton"), Qt::LeftButton);
    }

    QSharedPointer<vl::model::SyncRule> local;
    QSharedPointer<vl::model::SyncRule> online;
    QPointer<OptionsPopup> popup;
    bool seenFlag = false;
    // True if the profile was already sent to the engine while the popup was still open.
    bool requestedBeforeSave = false;
    QSharedPointer<vl::model::SyncRule> seenRule;
};

TEST_F(OnlineLogOutWidgetTest, VisiblePartsByLocation)
{
    struct Case {
        const char* name;
        int location;
        bool setup;
        bool info;
        bool link;
    };
    // Only location 1 shows the setup part; in 2, 3 and 4 the account's details and its link take
    // its place. The button has no column because it is there in all four.
    const Case cases[] = {
        { "setup wizard", 1, true, false, false },
        { "options editor", 2, false, true, true },
        { "main window", 3, false, true, true },
        { "main window's popup", 4, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineLogOutWidget box(profile, WidgetLocation(c.location), nullptr);
        box.show();
        EXPECT_EQ(child<QWidget>(box, "logoutSetupWidget")->isVisible(), c.setup);
        EXPECT_EQ(child<QWidget>(box, "onlineAccountInfoWidget")->isVisible(), c.info);
        EXPECT_EQ(child<QWidget>(box, "accountAccessLink")->isVisible(), c.link);
        EXPECT_TRUE(child<QWidget>(box, "advancedSettingsButton")->isVisible());
    }
}

TEST_F(OnlineLogOutWidgetTest, LocationChangesAtTheNextShow)
{
    OnlineLogOutWidget box(profile, vl::view::SETUP_WIZARD, nullptr);
    box.show();
    box.setWidgetLocation(vl::view::MAIN_WINDOW);
    EXPECT_TRUE(child<QWidget>(box, "logoutSetupWidget")->isVisible());
    // show() on a visible widget does nothing, so the box is hidden first.
    box.hide();
    box.show();
    EXPECT_FALSE(child<QWidget>(box, "logoutSetupWidget")->isVisible());
    EXPECT_TRUE(child<QWidget>(box, "accountAccessLink")->isVisible());
}

// The login is outside text: shown as it is, never as markup.
TEST_F(OnlineLogOutWidgetTest, LoginIsShownAsPlainText)
{
    logIn(QStringLiteral("<b>anna</b>@example.com"));
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    box.show();
    auto* email = child<QLabel>(box, "emailLabel");
    EXPECT_EQ(email->text(), QStringLiteral("<b>anna</b>@example.com"));
    // text() returns the same string even when a label draws it as rich text, so the format has to
    // be checked as well.
    EXPECT_EQ(email->textFormat(), Qt::PlainText);
}

TEST_F(OnlineLogOutWidgetTest, RoleIsFixedWhenBuiltAndTextsFollowTheFlag)
{
    const auto controller = vl::controller::OnlineBackupController::getInstance();
    // Built while the flag is off, so it opens the popup; the one built below with the flag on
    // logs out.
    OnlineLogOutWidget opener(profile, vl::view::MAIN_WINDOW, nullptr);
    EXPECT_EQ(child<QPushButton>(opener, "advancedSettingsButton")->text(),
        text("BCKP_SETTINGS_PANEL_FILE_ADVANCED_SETTINGS_BTN"));
    controller->setAdvancedSetting(true);
    OnlineLogOutWidget logout(profile, vl::view::OPTIONS_EDITOR, nullptr);
    EXPECT_EQ(child<QPushButton>(logout, "advancedSettingsButton")->text(), text("QT_BACKUP_BCKP_ONLINE_LOGOUT"));
    EXPECT_EQ(shownTip(child<QPushButton>(logout, "advancedSettingsButton")->toolTip()),
        text("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_RESET"));
    // The opener, relocalised while the flag is on, takes the log-out texts but keeps its action.
    opener.slot_localize();
    EXPECT_EQ(child<QPushButton>(opener, "advancedSettingsButton")->text(), text("QT_BACKUP_BCKP_ONLINE_LOGOUT"));
    controller->setAdvancedSetting(false);
    answerPopup("cancel");
    click(opener);
    EXPECT_EQ(OptionsPopup::made, 1);
    EXPECT_TRUE(profile->isOnlineLogged());
}

TEST_F(OnlineLogOutWidgetTest, ApplySavesThenSetsTheDefaultProfile)
{
    struct Case {
        const char* name;
        QString defaultName;
        bool becomesDefault;
    };
    const Case cases[] = { { "this profile is the default", QStringLiteral("Home"), true },
        { "another profile is the default", QStringLiteral("Work"), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile->setDefaultProfile(false);
        vl::model::ModelLazyFactory::getProfileManager()->setDefaultProfile(c.defaultName);
        OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
        vlBackupControl_ClearJournal();
        answerPopup("apply");
        click(box);
        EXPECT_TRUE(seenFlag);
        EXPECT_EQ(seenRule, online);
        const auto journal = vl::engine::control::journal();
        QStringList order;
        for (const auto& call : journal)
            if (call.function == "vlBackup_UpdateCurrentProfile" || call.function == "vlBackup_SetDefaultProfile")
                order << QString::fromStdString(call.function);
        EXPECT_EQ(order, (QStringList{ "vlBackup_UpdateCurrentProfile", "vlBackup_SetDefaultProfile" }));
        const auto defaults = vl::engine::control::callsOf("vlBackup_SetDefaultProfile");
        ASSERT_EQ(defaults.size(), 1u);
        // What goes to the engine is the manager's default name, not this profile's: in the second
        // row "Work" is sent and "Home" does not become the default.
        EXPECT_EQ(journalArgument(defaults[0], 0), c.defaultName);
        EXPECT_EQ(profile->isDefaultProfile(), c.becomesDefault);
        EXPECT_FALSE(vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget());
        EXPECT_EQ(profile->getOptionModel()->getCurrentSyncRule(), local);
    }
}

// Apply asks for an online backup: new choices are sent at once, with the
// rules just stored; unchanged options wait for the online backup's conditions.
TEST_F(OnlineLogOutWidgetTest, ApplyOfNewChoicesSendsThemNow)
{
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    // Both rounds use one box. The second compares with the options as the first has stored them,
    // so the change made there does not count again.
    for (const bool change : { true, false }) {
        SCOPED_TRACE(change ? "changed" : "unchanged");
        QSignalSpy requests(vl::core::BackupActionController::getInstance().data(),
            &vl::core::BackupActionController::signal_processBackupOnlineCondition);
        vlBackupControl_ClearJournal();
        QTimer::singleShot(0, [this, change] {
            ASSERT_TRUE(popup && popup->isVisible());
            if (change)
                profile->setAutoOnlineBackup(!profile->isAutoOnlineBackup());
            requestedBeforeSave = calls("vlBackup_UpdateCurrentProfile") > 0;
            popup->close(true);
        });
        click(box);
        ASSERT_EQ(requests.count(), 1);
        EXPECT_EQ(requests.at(0).at(0).toBool(), change);
        EXPECT_FALSE(requestedBeforeSave);
        EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 1u);
    }
}

TEST_F(OnlineLogOutWidgetTest, CancelSavesNothing)
{
    OnlineLogOutWidget box(profile, vl::view::SETUP_WIZARD, nullptr);
    vlBackupControl_ClearJournal();
    answerPopup("cancel");
    click(box);
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 0u);
    EXPECT_EQ(calls("vlBackup_SetDefaultProfile"), 0u);
    EXPECT_EQ(profile->getOptionModel()->getCurrentSyncRule()->getLocation(), vl::model::LOCAL);
    EXPECT_EQ(popup->boxLocation, int(vl::view::OPTIONS_EDITOR));
    EXPECT_TRUE(profile->isOnlineLogged());
}

// The editor writes into the profile at once: Cancel puts back every click,
// so the next save does not send what the person declined.
TEST_F(OnlineLogOutWidgetTest, CancelPutsBackWhatThePopupChanged)
{
    const auto options = profile->getOptionModel();
    // isVideoSelected() answers for the rule selected at the moment, so the online rule is
    // selected for the reading and the local one put back before the click.
    options->selectSyncRuleLocation(vl::model::ONLINE);
    const bool videosBefore = options->isVideoSelected();
    options->selectSyncRuleLocation(vl::model::LOCAL);
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    QTimer::singleShot(0, [this] {
        ASSERT_TRUE(popup);
        // What the editor does with a tick: straight into the shown profile's online rule.
        const auto shown = popup->profile->getOptionModel();
        // If the online rule had false before, this makes it true, and after the cancel false has
        // to be read again.
        shown->selectVideoFiles(!shown->isVideoSelected());
        popup->close(false);
    });
    click(box);
    // close() left the local rule selected; without this line the check would read that rule
    // instead of the one the popup changed.
    options->selectSyncRuleLocation(vl::model::ONLINE);
    EXPECT_EQ(options->isVideoSelected(), videosBefore);
    EXPECT_TRUE(profile->isOnlineLogged());
}

TEST_F(OnlineLogOutWidgetTest, SecondClickShowsTheSamePopupAgain)
{
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    answerPopup("cancel");
    click(box);
    const QPointer<OptionsPopup> first = popup;
    answerPopup("cancel");
    click(box);
    EXPECT_EQ(OptionsPopup::made, 1);
    EXPECT_EQ(popup, first);
    // The tab is asked for at each show, not only when the popup is made. The flag, cleared by the
    // first close, has to be on again too.
    EXPECT_EQ(popup->onlineTabs, 2);
    EXPECT_TRUE(seenFlag);
    EXPECT_EQ(seenRule->getLocation(), vl::model::ONLINE);
    EXPECT_EQ(popup->boxLocation, int(vl::view::MAIN_WINDOW_POPUP));
}

// A log-out from the popup's box: the account is logged out (state first,
// then the controller's notice, then the box's), the popup closes as if
// cancelled, and the profile with its cleared account is stored once, by the
// log-out, never by the popup's apply.
TEST_F(OnlineLogOutWidgetTest, LogoutFromThePopupLogsOutInOrderAndSavesNothingMore)
{
    const auto controller = vl::controller::OnlineBackupController::getInstance();
    profile->setUsedOnlineSpace(QStringLiteral("5"));
    profile->setTotalOnlineSpace(QStringLiteral("10"));
    QStringList order;
    QObject::connect(controller.data(), &vl::controller::OnlineBackupController::signal_switchOnlineState, &browser,
        [&](bool logged) { order << QStringLiteral("state %1").arg(logged); });
    QObject::connect(controller.data(), &vl::controller::OnlineBackupController::signal_onlineLogout, &browser,
        [&] { order << QStringLiteral("controller logout"); });
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    // The popup's box does not exist before the click. This timer is queued ahead of the one in
    // answerPopup(), so the connection is in place when the log-out is clicked.
    QTimer::singleShot(0, [this, &order] {
        QObject::connect(popup->box, &OnlineLogOutWidget::signal_onlineLogout, &browser, [&] { order << "box logout"; });
    });
    vlBackupControl_ClearJournal();
    answerPopup("logout");
    click(box);
    EXPECT_EQ(order, (QStringList{ "state 0", "controller logout", "box logout" }));
    EXPECT_FALSE(profile->isOnlineLogged());
    EXPECT_EQ(profile->getUsedOnlineSpace(), QStringLiteral("0"));
    EXPECT_EQ(profile->getTotalOnlineSpace(), QStringLiteral("0"));
    EXPECT_FALSE(popup->isVisible());
    // The one save is the log-out's own; the popup closes through close(false), which adds none
    // and sets no default profile.
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 1u);
    EXPECT_EQ(calls("vlBackup_SetDefaultProfile"), 0u);
    EXPECT_FALSE(controller->isOnAdvancedSettingWidget());
}

TEST_F(OnlineLogOutWidgetTest, WithoutAnOptionsEditorTheButtonOpensNothing)
{
    vl::view::IOnlineOptionsPopup::setFactory({});
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    click(box);
    // With no popup there is no close() to undo the preparations: a flag left on would turn boxes
    // built afterwards into log-out boxes, and later edits would go to the online rule.
    EXPECT_FALSE(vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget());
    EXPECT_EQ(profile->getOptionModel()->getCurrentSyncRule(), local);
}

TEST_F(OnlineLogOutWidgetTest, AccessLinkOpensOnlyHttpsAddresses)
{
    OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW, nullptr);
    box.show();
    for (const auto& [link, opens] : { std::pair{ L"https://files.velmora.example/anna", true },
             std::pair{ L"ftp://files.velmora.example/", false }, std::pair{ L"", false } }) {
        // The recorder also takes ftp, so an ftp address that the box did open would be counted.
        // Its list is emptied for each link, as the sizes would otherwise add up.
        browser.opened.clear();
        vlBackupControl_QueueAnswer("vlBackup_OnlineGetSearchLink", link);
        QTest::mouseClick(child<QPushButton>(box, "accountAccessLink"), Qt::LeftButton);
        EXPECT_EQ(browser.opened.size(), opens ? 1 : 0);
    }
}

} // namespace
} // namespace vl::test
