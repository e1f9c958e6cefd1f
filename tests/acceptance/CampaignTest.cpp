// A marketing campaign announced by the engine: the program, started as a
// person starts it (no shared graphics context made before it, its web view
// from its own module), logs into the profile and shows the campaign's page
// in its popup over the main window, and runs on. The profile's live backup
// starts at login too: the window on top is the one that takes clicks, the
// popup, and once it is closed the run's panel can be closed as well.

#include "MainWindow.h"

#include "PageServer.h"
#include "view/shell/MarketingWebModule.h"

namespace {

using namespace vl::acceptance;

class Campaign : public InTheMainWindow
{
protected:
    void SetUp() override
    {
        // As root, Chromium runs only without its sandbox; the program never
        // switches it off itself. No graphics card here either.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        // Outside a bundle: the web view's module from the build.
        vl::view::MarketingWebModule::setModuleFile(QStringLiteral(VL_MARKETING_WEB_MODULE));
        InTheMainWindow::SetUp();
    }
};

TEST_F(Campaign, AnnouncedCampaignShowsItsPageOverTheMainWindow)
{
    firstBackup();
    runAgainInChild("Campaign.DISABLED_ShowsItsPage");
}

TEST_F(Campaign, DISABLED_ShowsItsPage)
{
    // The page tells that it was drawn by asking for a second address.
    vl::test::PageServer server(
        QByteArrayLiteral("<html><head><title>Spring offer</title></head>"
                          "<body onload=\"fetch('/drawn')\"><h1>Spring offer</h1></body></html>"));
    ASSERT_TRUE(writeFile(
        engineFolder() + QStringLiteral("/engine.ini"), "online=true\ncampaign=" + server.url().toEncoded() + "\n"));
    const WindowStack stack;
    inTheMainWindow([&] {
        QWidget* popup = waitForWindow("vl::view::MarketingCampaign");
        ASSERT_NE(popup, nullptr) << onScreen();
        QWidget* view = popup->findChild<QWidget*>(QStringLiteral("webMarketing"));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->inherits("QWebEngineView"));
        EXPECT_TRUE(waitFor([view] { return view->property("title").toString() == QLatin1String("Spring offer"); }))
            << view->property("title").toString().toStdString();
        EXPECT_TRUE(waitFor([&] { return server.requests().contains(QStringLiteral("/drawn")); }))
            << server.requests().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(popup->windowTitle(), engineText("PRODUCTNAME"));
        // The program runs on: the main window still answers, the live
        // backup's run has its panel, and the popup, which blocks both, is
        // what the person sees on top; its OK closes it.
        QWidget* main = windowNamed("MainWindowBackup");
        EXPECT_TRUE(shown(main));
        auto* runPanel = waitForWidget("SyncLogWidget");
        ASSERT_NE(runPanel, nullptr) << onScreen();
        const QPointer<QWidget> runWindow = runPanel->window();
        EXPECT_TRUE(waitFor([&] { return stack.top() == popup; })) << stack.describe();
        auto* ok = popup->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_TRUE(clickAsSeen(ok));
        EXPECT_TRUE(waitFor([popup] { return !popup->isVisible(); })) << stack.describe();
        EXPECT_TRUE(shown(windowNamed("MainWindowBackup")));

        // Then the run's panel over the main window: its OK, once the live
        // backup's first pass is over, closes it.
        EXPECT_EQ(stack.top(), runWindow.data()) << stack.describe();
        auto* closeRun = waitForWidget<QPushButton>("closeSetupButton");
        ASSERT_NE(closeRun, nullptr) << onScreen();
        EXPECT_EQ(closeRun->window(), runWindow.data());
        ASSERT_TRUE(clickAsSeen(closeRun));
        EXPECT_TRUE(waitFor([&] { return !shown(runWindow); })) << stack.describe();
        EXPECT_EQ(stack.top(), main) << stack.describe();
    });
}

} // namespace
