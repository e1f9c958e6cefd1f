// The marketing popup: reading the engine's answer, the exclusion saved only
// on OK with the box ticked, and its web page under the offscreen platform:
// safe settings, links handed to the browser, only web addresses loaded.

#include "ViewFixture.h"

#include "BrowserRecorder.h"

#include "engine/ActionControllerLazyFactory.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/MarketingCampaign.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

using vl::view::MarketingCampaign;

// Serves one HTML page to every request, on the loopback interface.
class PageServer : public QObject
{
public:
    explicit PageServer(QByteArray html)
        : m_html(std::move(html))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                        + QByteArray::number(m_html.size()) + "\r\nConnection: close\r\n\r\n" + m_html);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    [[nodiscard]] QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/campaign.html").arg(m_server.serverPort()));
    }

private:
    QTcpServer m_server;
    QByteArray m_html;
};

QString answer(const QString& children, const QString& type = QStringLiteral("marketing_campaign_check"))
{
    return QStringLiteral("<event type=\"%1\">%2</event>").arg(type, children);
}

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
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::core::ActionControllerLazyFactory::release();
        ViewTest::TearDown();
    }

    static bool waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000)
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
        popup.load(c.answer);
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
        vlBackupControl_Reset();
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
        if (c.byOk)
            popup.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        else
            popup.close();
        EXPECT_FALSE(popup.isVisible());
        EXPECT_EQ(profile->getOptionModel()->isCampaignMarketingExcluded(QStringLiteral("spring")), c.saved);
        const auto saves = vl::engine::control::callsOf("vlBackup_UpdateCurrentProfile");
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
        popup.setVisible(true);
        EXPECT_EQ(popup.isVisible(), c.shown);
        // The web view, and the web engine with it, comes only with a page to show.
        const auto* view = popup.findChild<QWebEngineView*>(QStringLiteral("webMarketing"));
        EXPECT_EQ(view != nullptr, c.shown);
        if (!c.shown)
            EXPECT_EQ(popup.exec(), QDialog::Rejected);
    }
}

TEST_F(MarketingCampaignTest, WebPageIsSandboxedAndHandsLinksToTheBrowser)
{
    PageServer server(QByteArrayLiteral("<html><body><p>Spring offer</p>"
                                        "<a id='offer' href='https://shop.example/offer'>offer</a>"
                                        "<a id='local' href='file:///etc/passwd'>local</a>"
                                        "</body></html>"));
    vl::test::BrowserRecorder browser({ "http", "https", "file" });

    MarketingCampaign popup(nullptr);
    popup.load(answer("<id>spring</id><url>" + server.url().toString() + "</url>"));
    ASSERT_TRUE(popup.loadWebMarketing());
    auto* view = popup.findChild<QWebEngineView*>(QStringLiteral("webMarketing"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(view->minimumSize(), QSize(482, 320));
    EXPECT_EQ(view->maximumSize(), QSize(482, 320));
    QWebEngineSettings* settings = view->page()->settings();
    EXPECT_TRUE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptCanAccessClipboard));

    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    popup.setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_TRUE(loaded.constLast().at(0).toBool());
    EXPECT_EQ(popup.windowTitle(), QStringLiteral("Velmora"));

    const auto click = [&](const char* id) {
        view->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    };
    click("offer");
    ASSERT_TRUE(waitUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened, QList<QUrl>{ QUrl(QStringLiteral("https://shop.example/offer")) });
    click("local");
    view->page()->runJavaScript(QStringLiteral("window.open('https://shop.example/popup')"));
    QTest::qWait(300);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(view->url(), server.url());
}

} // namespace
