#include "OnlineFixture.h"
#include "view/online/OnlineCreationWidget.h"
#include "view/online/OnlineLoggedWidget.h"
#include "view/online/OnlineLogOutWidget.h"
#include "view/online/OnlineLoginVisit.h"
#include "view/online/OnlinePanelWidget.h"
#include "view/online/OnlineRemoteWidget.h"
#include "view/online/OnlineSpaceWidget.h"

#include <QCheckBox>
#include <QProgressBar>

namespace vl::test {
namespace {

using vl::view::OnlinePanelWidget;
using vl::view::WidgetLocation;

class OnlinePanelWidgetTest : public OnlineViewTest
{
protected:
    enum Page { CREATION, LOGGED, VISIT };

    // Works out the current page from the visibility of all three, so the panel must contain them
    // all and be on screen itself: under a hidden parent none of them counts as visible.
    static Page shownPage(const OnlinePanelWidget& panel)
    {
        const bool creation = panel.findChild<vl::view::OnlineCreationWidget*>()->isVisible();
        const bool logged = panel.findChild<vl::view::OnlineLoggedWidget*>()->isVisible();
        const bool visit = panel.findChild<vl::view::OnlineLoginVisit*>()->isVisible();
        // Checked on each call, including those made while waiting for a switch, so a poll that
        // finds two pages or none at once fails the test.
        EXPECT_EQ(int(creation) + int(logged) + int(visit), 1);
        return visit ? VISIT : logged ? LOGGED : CREATION;
    }
    static bool clickNextShown(const OnlinePanelWidget& panel)
    {
        return child<QWidget>(panel, "widgetToHide")->isVisible();
    }
    // Announces a state without changing the profile, so a test that needs a logged-in profile
    // calls logIn() first. The slots run inside the emit, which is why callers can check the page
    // right after it.
    static void switchState(bool logged)
    {
        emit vl::controller::OnlineBackupController::getInstance()->signal_switchOnlineState(logged);
    }
};

TEST_F(OnlinePanelWidgetTest, PageByComputerLoginAndLocation)
{
    struct Case {
        const char* name;
        bool visiting;
        bool logged;
        int location;
        Page page;
        bool clickNext;
    };
    // In the main window a visited computer gets the visit page whether logged in or not; in the
    // wizard it gets the creation page, even when logged in. On the own computer the login alone
    // decides the page. The click-next part belongs to the wizard and appears there when the
    // profile is logged in or visiting.
    const Case cases[] = {
        { "own, logged, wizard", false, true, 1, LOGGED, true },
        { "own, logged, editor", false, true, 2, LOGGED, false },
        { "own, logged, main window", false, true, 3, LOGGED, false },
        { "own, not logged, wizard", false, false, 1, CREATION, false },
        { "own, not logged, main window", false, false, 3, CREATION, false },
        { "visiting, logged, main window", true, true, 3, VISIT, false },
        { "visiting, not logged, main window", true, false, 3, VISIT, false },
        { "visiting, logged, wizard", true, true, 1, CREATION, true },
        { "visiting, not logged, wizard", true, false, 1, CREATION, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh profile, or a login or visiting mark from the row before would
        // decide the page.
        newProfile();
        if (c.logged)
            logIn();
        if (c.visiting)
            makeVisiting();
        // Built only after the profile is ready: no signal is sent here, so the page must come
        // from the profile and location alone.
        OnlinePanelWidget panel(profile, WidgetLocation(c.location));
        panel.slot_localize();
        panel.show();
        EXPECT_EQ(shownPage(panel), c.page);
        EXPECT_EQ(clickNextShown(panel), c.clickNext);
    }
}

TEST_F(OnlinePanelWidgetTest, StateChangesSwitchPagesWithoutRebuilding)
{
    OnlinePanelWidget panel(profile, vl::view::SETUP_WIZARD);
    panel.show();
    // Kept to compare addresses at the end: the same pointer after two switches shows that the
    // page was hidden and shown again, not replaced.
    const auto* creation = panel.findChild<vl::view::OnlineCreationWidget*>();
    ASSERT_EQ(shownPage(panel), CREATION);
    logIn();
    switchState(true);
    EXPECT_EQ(shownPage(panel), LOGGED);
    EXPECT_TRUE(clickNextShown(panel));
    // The test does not undo the profile's login here, so the return to the form follows from the
    // flag the signal carries.
    switchState(false);
    EXPECT_EQ(shownPage(panel), CREATION);
    EXPECT_FALSE(clickNextShown(panel));
    EXPECT_EQ(panel.findChild<vl::view::OnlineCreationWidget*>(), creation);
}

TEST_F(OnlinePanelWidgetTest, VisitingPageStaysInTheMainWindowAndTheWizardDoesNotSwitch)
{
    makeVisiting();
    OnlinePanelWidget main(profile, vl::view::MAIN_WINDOW);
    OnlinePanelWidget wizard(profile, vl::view::SETUP_WIZARD);
    main.show();
    wizard.show();
    // Both panels hear each signal. True comes first because it would take an ordinary panel to
    // the logged-in page, and false follows to try the way back.
    for (bool logged : { true, false, true }) {
        switchState(logged);
        EXPECT_EQ(shownPage(main), VISIT);
        EXPECT_EQ(shownPage(wizard), CREATION);
    }
}

TEST_F(OnlinePanelWidgetTest, EverySwitchRefreshesTheOnlineSpace)
{
    logIn();
    OnlinePanelWidget panel(profile, vl::view::MAIN_WINDOW);
    panel.show();
    auto* message = child<QLabel>(*panel.findChild<vl::view::OnlineSpaceWidget*>(), "sizeMessageLabel");
    // The used space alone changes nothing on the page.
    profile->setUsedOnlineSpace(QStringLiteral("2048"));
    // Read after the used space was changed, so any difference found later is the work of the
    // switch. The total is not set in this test, hence "of 0 B", and 2048 / 1024 gives 2.0 KB.
    const QString before = message->text();
    switchState(false);
    EXPECT_NE(message->text(), before);
    EXPECT_EQ(message->text(), QStringLiteral("2.0 KB used of 0 B"));
}

// The whole way through the stand-in: a login from the form switches the
// panel to the logged-in page, a log-out from the account box back to the
// form, now in log-in mode with its box ticked.
TEST_F(OnlinePanelWidgetTest, LoginAndLogoutThroughTheStandIn)
{
    vlBackupControl_SetOnlineSupported(1);
    ASSERT_TRUE(makeAccount(L"anna@example.com", L"secret1"));
    pollEngine();
    OnlinePanelWidget panel(profile, vl::view::MAIN_WINDOW);
    panel.slot_localize();
    panel.show();
    // Puts the form in log-in mode; unticked, the same button would ask for a new account.
    QTest::mouseClick(child<QCheckBox>(panel, "logginCheckBox"), Qt::LeftButton, {}, QPoint(5, 10));
    auto* email = child<QLineEdit>(panel, "emailLineEdit");
    QTest::keyClicks(email, QStringLiteral("anna@example.com"));
    QTest::keyClicks(child<QLineEdit>(panel, "passwordLineEdit"), QStringLiteral("secret1"));
    QTest::mouseClick(child<QPushButton>(panel, "createPushButton"), Qt::LeftButton);
    // The engine's answer comes after the click has returned, so the page has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return shownPage(panel) == LOGGED; }));
    EXPECT_EQ(child<QLabel>(*panel.findChild<vl::view::OnlineLogOutWidget*>(), "emailLabel")->text(),
        QStringLiteral("anna@example.com"));
    EXPECT_NE(panel.findChild<vl::view::OnlineRemoteWidget*>(), nullptr);

    // Inside an options popup the account box logs out.
    vl::controller::OnlineBackupController::getInstance()->setAdvancedSetting(true);
    // The advanced setting is on only while this box is being built, and the click comes after it
    // is off again, so the box has to take its role at construction. The setting lives in the
    // shared controller and would otherwise stay on for other widgets.
    vl::view::OnlineLogOutWidget box(profile, vl::view::MAIN_WINDOW_POPUP, nullptr);
    vl::controller::OnlineBackupController::getInstance()->setAdvancedSetting(false);
    QTest::mouseClick(child<QPushButton>(box, "advancedSettingsButton"), Qt::LeftButton);
    // No wait is needed here: the log-out has reached the panel by the time the click returns.
    EXPECT_EQ(shownPage(panel), CREATION);
    EXPECT_TRUE(child<QCheckBox>(panel, "logginCheckBox")->isChecked());
    EXPECT_EQ(child<QPushButton>(panel, "createPushButton")->text(), text("QT_BCKP_ONLINE_SIGN_IN"));
    EXPECT_TRUE(child<QLineEdit>(panel, "passwordLineEdit")->text().isEmpty());
}

// The service refused the sign-in the profile kept from an earlier session:
// the tab asks for the password of the same address, says why, and keeps
// saying it when shown again, until the person signs in.
TEST_F(OnlinePanelWidgetTest, RefusedSignInAsksForThePasswordOfTheSameAddress)
{
    struct Case {
        const char* name;
        QString engineText; // null: the catalogue's
        QString shown;
    };
    // QString() is null and leaves the catalogue alone; QStringLiteral("") is empty but not null,
    // so it blanks the engine's text and the program's own English sentence must appear. The
    // catalogue row has to come first, since the loop does not restore the text once it is
    // blanked.
    const Case cases[] = {
        { "engine's text", QString(), text("QT_BACKUP_BCKP_ONLINE_SIGN_IN_AGAIN") },
        { "engine without the text", QStringLiteral(""),
            QStringLiteral("Your online sign-in has ended. Please sign in again.") },
    };
    vlBackupControl_SetOnlineSupported(1);
    ASSERT_TRUE(makeAccount(L"anna@example.com", L"secret1"));
    pollEngine();
    // The account's creation is answered before any form is there to act on it.
    ASSERT_TRUE(polledTwice());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.engineText.isNull())
            setText("QT_BACKUP_BCKP_ONLINE_SIGN_IN_AGAIN", c.engineText);
        // Only the profile is marked as logged in, as if the sign-in had been kept from before, so
        // the panel opens on the logged-in page.
        logIn();
        OnlinePanelWidget panel(profile, vl::view::MAIN_WINDOW);
        panel.slot_localize();
        panel.show();
        ASSERT_EQ(shownPage(panel), LOGGED);
        // The person's window is the active one: the form moves the focus
        // between its fields, and each field checks what it holds on leaving.
        panel.activateWindow();
        // The window system activates a window in its own time, so this waits for it, up to two
        // minutes on a busy machine.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, 120000));

        // Goes through the engine's queue, so the panel learns of it at a later poll and not
        // during this call.
        vlBackupControl_QueueEvent(L"<event type=\"online_backup_error\"><error><code>3</code></error></event>");
        ASSERT_TRUE(waitUntil([&] { return shownPage(panel) == CREATION; }));
        auto* error = child<QLabel>(panel, "errorMsgLabel");
        EXPECT_TRUE(child<QCheckBox>(panel, "logginCheckBox")->isChecked());
        // Nobody typed this address: the form has to fill it in from the refused sign-in.
        EXPECT_EQ(child<QLineEdit>(panel, "emailLineEdit")->text(), QStringLiteral("anna@example.com"));
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.shown);
        // Hiding and showing must not clear the reason, as happens when the person leaves the tab
        // and comes back.
        panel.hide();
        panel.show();
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.shown);

        // The password alone signs in again.
        QTest::keyClicks(child<QLineEdit>(panel, "passwordLineEdit"), QStringLiteral("secret1"));
        QTest::mouseClick(child<QPushButton>(panel, "createPushButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shownPage(panel) == LOGGED; }));
        // A successful sign-in has to clear the remembered refusal, which is held in the shared
        // controller and would otherwise outlast this panel.
        EXPECT_TRUE(vl::controller::OnlineBackupController::getInstance()->signInRefusedFor().isEmpty());
    }
}

TEST_F(OnlinePanelWidgetTest, LocalizeReachesEveryPage)
{
    // Built before the texts change, so words taken at construction would be the old ones and fail
    // below. The panel is never shown, as labels can be found and read while hidden.
    OnlinePanelWidget panel(profile, vl::view::SETUP_WIZARD);
    setText("QT_ONLINE_STAR", QStringLiteral("Stern"));
    setText("QT_ONLINE_CLICK_NEXT", QStringLiteral("Weiter"));
    setText("QT_OB_ALREADY_HAVE_ACCOUNT", QStringLiteral("Konto"));
    setText("QT_OB_VISITINGPC", QStringLiteral("Besuch"));
    setText("QT_BACKUP_BCKP_ONLINE_AVAILABLE_SPACE", QStringLiteral("Platz"));
    // One call on the panel has to pass the new words on to the widgets nested in its pages,
    // including pages that are not the current one.
    panel.slot_localize();
    EXPECT_EQ(child<QLabel>(panel, "starLabel")->text(), QStringLiteral("Stern"));
    EXPECT_EQ(child<QLabel>(panel, "clickNextLabel")->text(), QStringLiteral("Weiter"));
    EXPECT_EQ(child<QCheckBox>(panel, "logginCheckBox")->text(), QStringLiteral("Konto"));
    EXPECT_EQ(child<QLabel>(panel, "onlineMarketingTxt")->text(), QStringLiteral("Besuch"));
    EXPECT_EQ(child<QLabel>(panel, "availableSpaceLabel")->text(), QStringLiteral("Platz"));
}

} // namespace
} // namespace vl::test
