// "Do not show this again" on the campaign popup: the person ticks it and
// presses OK; at the next start of the program on the same data the same
// campaign stays away, while a campaign the engine announces later shows.
// Each start is a program of its own; the campaign's page is served by the
// first one for all of them, so that every start sees the same address.

#include "MainWindow.h"

#include "PageServer.h"
#include "view/shell/MarketingWebModule.h"

#include <QCheckBox>

#include <optional>

namespace {

using namespace vl::acceptance;

class CampaignExclusion : public InTheMainWindow
{
protected:
    void SetUp() override
    {
        // As root, Chromium runs only without its sandbox; no graphics card here either.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        vl::view::MarketingWebModule::setModuleFile(QStringLiteral(VL_MARKETING_WEB_MODULE));
        InTheMainWindow::SetUp();
    }

    // Where the first program leaves the address of the campaign the next start announces.
    QString campaignFile() const { return path("campaign-address"); }

    // The engine of this start announces the campaign the first program chose.
    void announceTheCampaign()
    {
        QFile file(campaignFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray address = file.readAll();
        ASSERT_FALSE(address.isEmpty());
        ASSERT_TRUE(writeFile(engineFolder() + QStringLiteral("/engine.ini"), "online=true\ncampaign=" + address + "\n"));
    }

    // Closes the panel of the live backup's run, once its first pass is over.
    void closeTheRun()
    {
        auto* closeRun = waitForWidget<QPushButton>("closeSetupButton");
        ASSERT_NE(closeRun, nullptr) << onScreen();
        const QPointer<QWidget> runWindow = closeRun->window();
        ASSERT_TRUE(clickAsSeen(closeRun));
        EXPECT_TRUE(waitFor([&] { return !shown(runWindow); })) << onScreen();
    }

    // After a first backup, a start announces the spring offer and the
    // person ticks "Do not show this again" on it.
    void tickTheSpringOffer()
    {
        firstBackup();
        m_server.emplace(
            QByteArrayLiteral("<html><head><title>Spring offer</title></head><body><h1>Spring offer</h1></body></html>"));
        ASSERT_TRUE(writeFile(campaignFile(), m_server->url(QStringLiteral("/spring.html")).toEncoded()));
        runAgainInChild("CampaignExclusion.DISABLED_TickDoNotShowAgainAndPressOk");
    }

    // The campaign's popup of this start, once it is the window on top.
    QWidget* thePopup(const WindowStack& stack)
    {
        QWidget* popup = waitForWindow("vl::view::MarketingCampaign");
        EXPECT_NE(popup, nullptr) << onScreen();
        if (popup) {
            EXPECT_TRUE(waitFor([&] { return stack.top() == popup; })) << stack.describe();
        }
        return popup;
    }

    // Made by the first program only; it serves the pages of every start.
    std::optional<vl::test::PageServer> m_server;
};

TEST_F(CampaignExclusion, TickedCampaignStaysAwayAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(tickTheSpringOffer());
    runAgainInChild("CampaignExclusion.DISABLED_SameCampaignIsNotShown");
}

// A new address is a new campaign: the person has not turned that one down.
TEST_F(CampaignExclusion, AnotherCampaignStillShowsAfterOneWasTicked)
{
    ASSERT_NO_FATAL_FAILURE(tickTheSpringOffer());
    ASSERT_TRUE(writeFile(campaignFile(), m_server->url(QStringLiteral("/summer.html")).toEncoded()));
    runAgainInChild("CampaignExclusion.DISABLED_OtherCampaignIsShown");
}

TEST_F(CampaignExclusion, DISABLED_TickDoNotShowAgainAndPressOk)
{
    announceTheCampaign();
    const WindowStack stack;
    inTheMainWindow([&] {
        QWidget* popup = thePopup(stack);
        ASSERT_NE(popup, nullptr);
        auto* box = popup->findChild<QCheckBox*>(QStringLiteral("notShowAgain"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->text().isEmpty());
        ASSERT_TRUE(click(box));
        ASSERT_TRUE(waitFor([box] { return box->isChecked(); }));
        ASSERT_TRUE(clickAsSeen(popup->findChild<QPushButton*>(QStringLiteral("okButton"))));
        EXPECT_TRUE(waitFor([popup] { return !popup->isVisible(); })) << stack.describe();
        closeTheRun();
    });
}

TEST_F(CampaignExclusion, DISABLED_SameCampaignIsNotShown)
{
    announceTheCampaign();
    inTheMainWindow([&] {
        // The run's panel comes after the campaign was passed over.
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr) << onScreen();
        EXPECT_EQ(windowNamed("vl::view::MarketingCampaign"), nullptr) << onScreen();
        closeTheRun();
    });
}

TEST_F(CampaignExclusion, DISABLED_OtherCampaignIsShown)
{
    announceTheCampaign();
    const WindowStack stack;
    inTheMainWindow([&] {
        QWidget* popup = thePopup(stack);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(clickAsSeen(popup->findChild<QPushButton*>(QStringLiteral("okButton"))));
        EXPECT_TRUE(waitFor([popup] { return !popup->isVisible(); })) << stack.describe();
        closeTheRun();
    });
}

} // namespace
