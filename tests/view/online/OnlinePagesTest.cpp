/*
 * Builds the creation, visit and logged-in pages directly, without the panel that normally holds
 * them, and checks what each one shows and opens. A test prepares the shared profile or queues an
 * engine answer, makes the page with no parent, and then reads or clicks its child widgets by
 * object name. The fixture's browser object collects the addresses a page tries to open, so links
 * are checked from that list. Order matters throughout: some values are read when the page is
 * built, others only on a click or on a change of the profile.
 */
#include "OnlineFixture.h"
#include "engine/AppActionController.h"
#include "view/online/OnlineCreationWidget.h"
#include "view/online/OnlineLoggedWidget.h"
#include "view/online/OnlineLoginVisit.h"
#include "view/online/OnlineRemoteWidget.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QUrlQuery>

namespace vl::test {
namespace {

using vl::view::OnlineCreationWidget;
using vl::view::OnlineLoggedWidget;
using vl::view::OnlineLoginVisit;

class OnlinePagesTest : public OnlineViewTest
{
};

TEST_F(OnlinePagesTest, CreationPageBoxSwitchesTheFormAndLogoutTicksIt)
{
    OnlineCreationWidget page(nullptr);
    page.slot_localize();
    // A child of a window that was never shown reports isVisible() as false, so without this the
    // check on confirmPasswordLineEdit would pass whatever the form did.
    page.show();
    auto* box = child<QCheckBox>(page, "logginCheckBox");
    auto* send = child<QPushButton>(page, "createPushButton");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(send->text(), text("QT_BACKUP_BCKP_CREATEACCOUNT_CREATE"));
    // QTest clicks the middle of a widget by default, and a check box reacts only on its mark and
    // label. A point near the left edge hits it even when the box is stretched wide.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(send->text(), text("QT_BCKP_ONLINE_SIGN_IN"));
    EXPECT_FALSE(child<QLineEdit>(page, "confirmPasswordLineEdit")->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(send->text(), text("QT_BACKUP_BCKP_CREATEACCOUNT_CREATE"));
    EXPECT_FALSE(child<QCheckBox>(page, "acceptEulaCheck")->isChecked());

    QTest::keyClicks(child<QLineEdit>(page, "passwordLineEdit"), QStringLiteral("typed"));
    // The second click left the box unticked and the password field has just been filled, so the
    // ticked box and the empty field below can only come from this signal.
    emit vl::controller::OnlineBackupController::getInstance()->signal_onlineLogout();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(send->text(), text("QT_BCKP_ONLINE_SIGN_IN"));
    EXPECT_TRUE(child<QLineEdit>(page, "passwordLineEdit")->text().isEmpty());
}

TEST_F(OnlinePagesTest, LearnMoreOpensTheRedirectPageInTheCurrentLanguage)
{
    // Both pages are built once, before the language changes. A link fixed at construction would
    // carry the wrong language in at least one of the two rounds.
    OnlineCreationWidget creation(nullptr);
    OnlineLoginVisit visit(nullptr);
    const auto app = vl::core::AppActionController::getInstance();
    for (const char* language : { "EN", "FR" }) {
        SCOPED_TRACE(language);
        app->setLanguage(QString::fromLatin1(language));
        browser.opened.clear();
        QTest::mouseClick(child<QPushButton>(creation, "learMoreLinkButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(visit, "knowAboutLink"), Qt::LeftButton);
        // Must stop the test on failure: with an empty list the loop below would check nothing and
        // pass.
        ASSERT_EQ(browser.opened.size(), 2);
        for (const QUrl& url : browser.opened) {
            const QUrlQuery query(url);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("origine")), QStringLiteral("whatisonline"));
            EXPECT_EQ(query.queryItemValue(QStringLiteral("language")), QString::fromLatin1(language));
        }
    }
}

TEST_F(OnlinePagesTest, VisitPageNamesTheAccountOnceAsPlainText)
{
    struct Case {
        const char* name;
        QString login;
        QString password;
        bool sentenceShown;
    };
    // The sentence needs a login and a password: with the login alone the name label still holds
    // the address, but onlineAccountLbl stays hidden.
    const Case cases[] = {
        { "logged in", QStringLiteral("anna@example.com"), QStringLiteral("key"), true },
        { "no password", QStringLiteral("anna@example.com"), QString(), false },
        { "no login", QString(), QString(), false },
        { "markup in the login", QStringLiteral("<i>anna</i>@example.com"), QStringLiteral("key"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile->setOnlineLogin(c.login);
        profile->setOnlinePwd(c.password);
        OnlineLoginVisit page(nullptr);
        page.slot_localize();
        page.show();
        auto* name = child<QLabel>(page, "onlineLoginNameLabel");
        EXPECT_EQ(name->text(), c.login);
        // QLabel::text() returns the string as it was set, markup included, so the text comparison
        // cannot tell whether <i> would be drawn as italics. Only the format shows that.
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(child<QLabel>(page, "onlineAccountLbl")->isVisible(), c.sentenceShown);
        // A login changed afterwards must not reach a page that is already open.
        profile->setOnlineLogin(QStringLiteral("later@example.com"));
        EXPECT_EQ(name->text(), c.login);
    }
}

TEST_F(OnlinePagesTest, VisitPageAccessLinkOpensOnlyHttps)
{
    OnlineLoginVisit page(nullptr);
    vlBackupControl_QueueAnswer("vlBackup_OnlineGetSearchLink", L"javascript:alert(1)");
    QTest::mouseClick(child<QPushButton>(page, "onlineAccessLink"), Qt::LeftButton);
    EXPECT_TRUE(browser.opened.isEmpty());
    // The same page is used again, so a refused address must not stop a later https one from
    // opening.
    vlBackupControl_QueueAnswer("vlBackup_OnlineGetSearchLink", L"https://files.velmora.example/");
    QTest::mouseClick(child<QPushButton>(page, "onlineAccessLink"), Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QStringLiteral("https://files.velmora.example/")));
}

TEST_F(OnlinePagesTest, LoggedPageBoxesByLocation)
{
    for (int location : { 1, 2, 3, 4 }) {
        SCOPED_TRACE(location);
        OnlineLoggedWidget page(profile, vl::view::WidgetLocation(location), nullptr);
        page.show();
        const bool control = location == 3;
        // Outside location 3 the remote control is not even created, while its frame exists
        // everywhere and is merely hidden.
        EXPECT_EQ(page.findChild<vl::view::OnlineRemoteWidget*>() != nullptr, control);
        EXPECT_EQ(child<QWidget>(page, "onlineRemoteCtrFrame")->isVisible(), control);
        EXPECT_TRUE(child<QWidget>(page, "accountInfoFrame")->isVisible());
        EXPECT_TRUE(child<QWidget>(page, "onlineSpaceFrame")->isVisible());
    }
}

TEST_F(OnlinePagesTest, LoggedPageFollowsTheProfilesSpace)
{
    struct Case {
        const char* name;
        QString used;
        QString total;
        bool barShown;
        QString message;
    };
    // A total of -1 stands for unlimited storage and hides the bar; empty or non-numeric texts
    // count as 0. Units step by 1024: 6442450944 / 1073741824 gives 6.0 GB, a value that 32 bits
    // could not hold.
    const Case cases[] = {
        { "unlimited", QStringLiteral("1024"), QStringLiteral("-1"), false, QStringLiteral("1.0 KB used (unlimited storage)") },
        { "empty texts", QString(), QString(), true, QStringLiteral("0 B used of 0 B") },
        { "not numbers", QStringLiteral("x"), QStringLiteral("12y"), true, QStringLiteral("0 B used of 0 B") },
        { "beyond 32 bits", QStringLiteral("6442450944"), QStringLiteral("10737418240"), true,
            QStringLiteral("6.0 GB used of 10.0 GB") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile->setUsedOnlineSpace(c.used);
        profile->setTotalOnlineSpace(c.total);
        OnlineLoggedWidget page(profile, vl::view::MAIN_WINDOW, nullptr);
        page.show();
        EXPECT_EQ(child<QProgressBar>(page, "progressBar")->isVisible(), c.barShown);
        EXPECT_EQ(child<QLabel>(page, "sizeMessageLabel")->text(), c.message);
    }

    OnlineLoggedWidget page(profile, vl::view::MAIN_WINDOW, nullptr);
    page.show();
    auto* message = child<QLabel>(page, "sizeMessageLabel");
    const QString before = message->text();
    // Setting the used space does not redraw the message; setting the total does, and then shows
    // both. The used space therefore has to be set first: 2048 appears as 2.0 KB only once the
    // total of 1048576, 1.0 MB, arrives.
    profile->setUsedOnlineSpace(QStringLiteral("2048"));
    EXPECT_EQ(message->text(), before);
    profile->setTotalOnlineSpace(QStringLiteral("1048576"));
    EXPECT_EQ(message->text(), QStringLiteral("2.0 KB used of 1.0 MB"));
}

} // namespace
} // namespace vl::test
