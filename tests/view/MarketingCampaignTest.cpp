// The marketing popup: reading the engine's answer, the exclusion saved only
// on OK with the box ticked, and its web page under the offscreen platform:
// safe settings, links handed to the browser, only web addresses loaded.

#include "ViewFixture.h"

#include "BrowserRecorder.h"
#include "PageServer.h"

#include "controller/IMarketingCampaign.h"
#include "engine/ActionControllerLazyFactory.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/AppWindowFactory.h"
#include "view/shell/MarketingCampaign.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <memory>

namespace {

using vl::view::MarketingCampaign;

using vl::test::PageServer;

// Follows the marketing popup from the engine's XML answer to the page on screen. answer() wraps
// child elements, unescaped, in the event that load() reads; loadWebMarketing() then makes the web
// view if there is a page to show, and setVisible() shows the popup under the same condition. An
// exclusion goes into the options of the profile held by the shared login model and from there to
// the engine, whose recorded calls are read back. Pages come from a PageServer, and links handed
// to the browser end in a BrowserRecorder, so a test can compare what was opened.
QString answer(const QString& children, const QString& type = QStringLiteral("marketing_campaign_check"))
{
    // The arg() with two strings fills both places in one pass. Filled one after the other, a "%2"
    // inside the first text, as at the start of "%20" in an address, would be taken for a place.
    return QStringLiteral("<event type=\"%1\">%2</event>").arg(type, children);
}

// Puts each test on the backup line with a profile named "Home" logged in, because an exclusion is
// stored in the options of that profile.
class MarketingCampaignTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        useBackupLine();
        profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(QStringLiteral("Home"));
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    }
    void TearDown() override
    {
        // The login model is shared and outlives the fixture, so the test's profile is taken out
        // of it again.
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::core::ActionControllerLazyFactory::release();
        ViewTest::TearDown();
    }

    // Far above what the sanitizer build on a busy machine takes: a wait ends as soon as its state is there.

    static constexpr int kWaitMs = 120000;

    // Page loads and script results arrive through the event loop, which qWait() keeps running; a
    // plain sleep would wait for them in vain.
    static bool waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < kWaitMs)
            QTest::qWait(10);
        return done();
    }

    QSharedPointer<vl::model::BackupProfileModel> profile;
};

TEST_F(MarketingCampaignTest, ReadsOnlyTheEnginesCampaignAnswer)
{
    struct Case {
        const char* name;
        QString answer;
        QStringList fields; // id, title, language, url
    };
    const Case cases[] = {
        { "all four",
            answer("<id>spring</id><title>Spring</title><language>EN</language><url>https://a.example/s</url>"),
            { "spring", "Spring", "EN", "https://a.example/s" } },
        { "id and url only", answer("<id>spring</id><url>https://a.example/s</url>"),
            { "spring", "", "", "https://a.example/s" } },
        { "first of each counts", answer("<id>one</id><id>two</id>"), { "one", "", "", "" } },
        { "nested id ignored", answer("<box><id>deep</id></box>"), { "", "", "", "" } },
        { "other type", answer("<id>x</id>", "update_check"), { "", "", "", "" } },
        { "other root", "<events><event type=\"marketing_campaign_check\"><id>x</id></event></events>",
            { "", "", "", "" } },
        { "not XML", "<event type=", { "", "", "", "" } },
        { "empty", "", { "", "", "", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarketingCampaign popup(nullptr);
        // The getters are read without a call to loadWebMarketing(), so the reading of the answer
        // is checked without a web page.
        popup.load(c.answer);
        // An element that is missing or not accepted reads as an empty string:
        // "<id>one</id><id>two</id>" gives "one" and three empty fields.
        EXPECT_EQ((QStringList{ popup.getCampaignId(), popup.getTitle(), popup.getLanguage(), popup.getUrl() }),
            c.fields);
    }
}

TEST_F(MarketingCampaignTest, ExclusionIsSavedOnlyOnOkWithTheBoxTicked)
{
    struct Case {
        const char* name;
        bool ticked;
        bool byOk;
        bool saved;
    };
    const Case cases[] = {
        { "OK, box ticked", true, true, true },
        { "OK, box clear", false, true, false },
        { "closed, box ticked", true, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the engine's recorded calls; otherwise the save of the first case would be
        // counted again in the second.
        vlBackupControl_Reset();
        // Each case needs a profile of its own: the first one excludes "spring", and a profile
        // used again would still have it excluded in the second.
        profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        // A profile read from the engine comes with its (empty) exclusion list.
        QDomDocument options;
        options.setContent(QStringLiteral("<marketing><blacklist/></marketing>"));
        profile->getOptionModel()->setMarketingOptions(options.documentElement());
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
        MarketingCampaign popup(nullptr);
        popup.load(answer("<id>spring</id><url>https://a.example/s</url>"));
        popup.setVisible(true);
        ASSERT_TRUE(popup.isVisible());
        popup.findChild<QCheckBox*>(QStringLiteral("notShowAgain"))->setChecked(c.ticked);
        // Both ways out hide the popup, but just OK may look at the box. The third case closes it
        // with the box ticked to tell the two apart.
        if (c.byOk)
            popup.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        else
            popup.close();
        EXPECT_FALSE(popup.isVisible());
        // The result is checked in two places: here in the option model in memory, and below in
        // the profile text that the engine was given.
        EXPECT_EQ(profile->getOptionModel()->isCampaignMarketingExcluded(QStringLiteral("spring")), c.saved);
        const auto saves = vl::engine::control::callsOf("vlBackup_UpdateCurrentProfile");
        // One save is expected for OK with the box ticked and none otherwise. With no save,
        // front() would read from an empty list, hence the ASSERT here and the condition below.
        ASSERT_EQ(saves.size(), c.saved ? 1u : 0u);
        if (c.saved)
            EXPECT_TRUE(journalArgument(saves.front(), 0).contains(QStringLiteral("<campaign>spring</campaign>")));
    }
}

TEST_F(MarketingCampaignTest, CampaignWithoutIdOrWebAddressIsNeverShown)
{
    struct Case {
        const char* name;
        QString answer;
        bool shown;
    };
    // A campaign needs both an id and an http or https address. The last two cases have an id and
    // a non-empty address, so the scheme alone rules them out.
    const Case cases[] = {
        { "web page", answer("<id>a</id><url>https://a.example/s</url>"), true },
        { "no answer", QString(), false },
        { "no id", answer("<url>https://a.example/s</url>"), false },
        { "no url", answer("<id>a</id>"), false },
        { "local file", answer("<id>a</id><url>file:///etc/passwd</url>"), false },
        { "script", answer("<id>a</id><url>javascript:alert(1)</url>"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarketingCampaign popup(nullptr);
        popup.load(c.answer);
        EXPECT_EQ(popup.loadWebMarketing(), c.shown);
        // Asked for even when loadWebMarketing() has said no, to prove that setVisible() itself
        // holds such a popup back.
        popup.setVisible(true);
        EXPECT_EQ(popup.isVisible(), c.shown);
        // The web view, and the web engine with it, comes only with a page to show.
        const auto* view = popup.findChild<QWebEngineView*>(QStringLiteral("webMarketing"));
        EXPECT_EQ(view != nullptr, c.shown);
        // exec() must return at once here instead of entering its modal loop. It is not tried on a
        // campaign that is shown, as it would then wait for a person.
        if (!c.shown)
            EXPECT_EQ(popup.exec(), QDialog::Rejected);
    }
}

TEST_F(MarketingCampaignTest, WebPageIsSandboxedAndHandsLinksToTheBrowser)
{
    // Each link has an id by which a script can click it: one web address, one local file, and a
    // second web address that is clicked last as a marker.
    PageServer server(QByteArrayLiteral("<html><body><p>Spring offer</p>"
                                        "<a id='offer' href='https://shop.example/offer'>offer</a>"
                                        "<a id='local' href='file:///etc/passwd'>local</a>"
                                        "<a id='later' href='https://shop.example/later'>later</a>"
                                        "</body></html>"));
    // The recorder takes "file" too, so a local link that got through would appear in its list and
    // fail the comparison.
    vl::test::BrowserRecorder browser({ "http", "https", "file" });

    MarketingCampaign popup(nullptr);
    popup.load(answer("<id>spring</id><url>" + server.url().toString() + "</url>"));
    ASSERT_TRUE(popup.loadWebMarketing());
    auto* view = popup.findChild<QWebEngineView*>(QStringLiteral("webMarketing"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    // The same minimum and maximum fix the size of the view, so neither the layout nor the page
    // can change it.
    EXPECT_EQ(view->minimumSize(), QSize(482, 320));
    EXPECT_EQ(view->maximumSize(), QSize(482, 320));
    QWebEngineSettings* settings = view->page()->settings();
    EXPECT_TRUE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptCanAccessClipboard));

    // Attached before the event loop runs again, so that the end of the load is not missed.
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    popup.setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_TRUE(loaded.constLast().at(0).toBool());
    EXPECT_EQ(popup.windowTitle(), QStringLiteral("Velmora"));

    // Each script has run in the page before the next is sent.
    const auto run = [&](const QString& script) {
        // The flag is shared with the callback because a late answer may come after the wait has
        // timed out and this function has returned; a reference to a local variable would then
        // point nowhere.
        const auto ran = std::make_shared<bool>(false);
        view->page()->runJavaScript(script, [ran](const QVariant&) { *ran = true; });
        return waitUntil([&ran] { return *ran; });
    };
    const auto click = [&](const char* id) {
        return run(QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    };
    ASSERT_TRUE(click("offer"));
    ASSERT_TRUE(waitUntil([&] { return !browser.opened.isEmpty(); }));
    // The address arrives in the browser's list, and the check of view->url() at the end shows
    // that the click did not also lead the popup to it.
    EXPECT_EQ(browser.opened, QList<QUrl>{ QUrl(QStringLiteral("https://shop.example/offer")) });
    ASSERT_TRUE(click("local"));
    // The web engine itself keeps a web page from a local file; the popup
    // hands on nothing but web addresses whatever its page passes it.
    ASSERT_TRUE(QMetaObject::invokeMethod(
        view, "linkClicked", Qt::DirectConnection, Q_ARG(QUrl, QUrl(QStringLiteral("file:///etc/passwd")))));
    // A window asked for by a script must neither open nor reach the browser: its address is
    // absent from the list compared below.
    ASSERT_TRUE(run(QStringLiteral("window.open('https://shop.example/popup')")));
    // A link clicked after them reaches the browser after anything they would have opened.
    ASSERT_TRUE(click("later"));
    // Waits for two or more, not exactly two, so that an address too many fails the comparison
    // that follows instead of the wait.
    ASSERT_TRUE(waitUntil([&] { return browser.opened.size() >= 2; }));
    EXPECT_EQ(browser.opened,
        QList<QUrl>({ QUrl(QStringLiteral("https://shop.example/offer")),
            QUrl(QStringLiteral("https://shop.example/later")) }));
    // After all the clicks the view still shows the campaign's own page.
    EXPECT_EQ(view->url(), server.url());
}

TEST_F(MarketingCampaignTest, ProgramsWindowFactoryMakesTheCampaignWindowHidden)
{
    PageServer server(QByteArrayLiteral("<html><head><title>Spring offer</title></head><body>Spring</body></html>"));
    // The factory is a temporary that is gone after this line, so the window has to live on
    // without it.
    const auto campaign = vl::view::AppWindowFactory().createMarketingCampaign();
    ASSERT_NE(campaign, nullptr);
    // popup is the same object as campaign, seen as a widget for isVisible() and findChild(). It
    // does not own the window and is valid only as long as campaign is.
    auto* popup = dynamic_cast<MarketingCampaign*>(campaign.data());
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());

    campaign->load(answer("<id>spring</id><url>" + server.url().toString() + "</url>"));
    EXPECT_EQ(campaign->getCampaignId(), QStringLiteral("spring"));
    ASSERT_TRUE(campaign->loadWebMarketing());
    campaign->setVisible(true);
    EXPECT_TRUE(popup->isVisible());
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webMarketing"));
    ASSERT_NE(view, nullptr);
    // The title stands in the page itself, not in the engine's answer, so seeing it proves that
    // the page was fetched and read.
    EXPECT_TRUE(waitUntil([&] { return view->title() == QLatin1String("Spring offer"); }))
        << view->title().toStdString();
    campaign->setVisible(false);
    EXPECT_FALSE(popup->isVisible());
}

// As root, Chromium ends the whole program unless its sandbox is switched
// off, which only the person (or a test) may do: no page, no window then.
TEST_F(MarketingCampaignTest, AsRootWithTheSandboxOnNoPageIsShown)
{
    // The rule under test depends on the effective user, and for anyone but root the refusals
    // expected below would not apply.
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root only";
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The guard puts the environment back on each way out, including the return of a failed
    // ASSERT, so the tests after this one do not run with the flags of a case.
    const auto restore = qScopeGuard([&] {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        // qgetenv() gives a null array for a variable that is not set, which is different from one
        // set to an empty value; the first has to be unset again.
        if (disabled.isNull())
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        else
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", disabled);
    });
    // This variable also switches the sandbox off. It is removed so that the flags alone decide
    // each case.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    struct Case {
        const char* name;
        QByteArray flags;
        bool shown;
    };
    // "--no-sandboxing" contains the text "--no-sandbox", so a plain search would take it for the
    // switch; it has to match as a whole. The last case has the switch in second place, after
    // another one.
    const Case cases[] = {
        { "no switches", {}, false },
        { "graphics only", "--disable-gpu", false },
        { "a look-alike switch", "--no-sandboxing", false },
        { "sandbox off", "--disable-gpu --no-sandbox", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        // Built after the flags are set, so that the popup meets the environment of its own case.
        MarketingCampaign popup(nullptr);
        popup.load(answer("<id>a</id><url>https://a.example/s</url>"));
        // The popup is not made visible: the answer of loadWebMarketing() and the presence of the
        // view tell whether a page would be shown.
        EXPECT_EQ(popup.loadWebMarketing(), c.shown);
        EXPECT_EQ(popup.findChild<QWebEngineView*>(QStringLiteral("webMarketing")) != nullptr, c.shown);
    }
}

} // namespace
