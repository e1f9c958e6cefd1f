/*
 * Follows events and calls between the engine and the controller that speaks for it in the
 * program. Event texts enter through the static callback, which picks a route by the type
 * attribute and emits signals; follow-up work is posted to the controller's queue, so tests
 * deliver it on purpose or drop it. In the other direction, the fake engine hands out answers and
 * events that were queued beforehand and records calls in a journal, which the tests read back and
 * clear. The download path travels from an event into the later launch call.
 */
#include "engine/AppActionController.h"

#include "core/DetachedProcess.h"
#include "model/DownloadUpdateModel.h"

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using vl::core::AppActionController;
using vl::engine::control::callsOf;

namespace {

class AppActionControllerTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
        controller = AppActionController::getInstance();
        // Events the fake engine sends by itself need this registration; send() calls the same
        // function directly.
        vlAPP_SetEventCallBack(&AppActionController::eventCallback, nullptr);
    }
    void TearDown() override
    {
        // Queued hand-overs a test chose not to run (a quit among them) must not leak into the next.
        QCoreApplication::removePostedEvents(controller.data());
        // A starter set by a test may hold references to that test's local variables, which are
        // gone by now.
        vl::core::DetachedProcess::setStarter({});
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    // The wide text is a temporary that lives only until the callback returns, so the controller
    // must take what it needs during the call.
    static void send(const char* event)
    {
        AppActionController::eventCallback(QString::fromUtf8(event).toStdWString().c_str(), nullptr);
    }
    // Runs only the queued calls posted to this controller, without an event loop, so a test
    // decides when a hand-over happens.
    void runHandOvers() { QCoreApplication::sendPostedEvents(controller.data(), QEvent::MetaCall); }

    QSharedPointer<vl::test::TestBranding> branding;
    QSharedPointer<AppActionController> controller;
};

} // namespace

TEST_F(AppActionControllerTest, CallbackRoutesEventsByTheirType)
{
    enum Route { None, Quit, EngineStarted, UpdateReader, Installer, InstallFound, Unplugged, Button };
    struct Case {
        const char* name;
        const char* event;
        Route route;
    };
    // The route comes from the type attribute, not from a word elsewhere, so a drive called
    // "update_launched" is still Unplugged. Exact types win over the family: "update_launched"
    // quits and does not also reach UpdateReader, while an unlisted type beginning with "update_"
    // does. A parse error quits, except when its text names an unknown option.
    const Case cases[] = {
        { "launched", "<event type=\"update_launched\"/>", Quit },
        { "launch failed", "<event type=\"update_launchfailed\"/>", None },
        { "engine started", "<?xml version=\"1.0\"?><event type=\"engine_started\"/>", EngineStarted },
        { "parse error", "<event type=\"update_parseerror\"/>", Quit },
        { "parse error, unknown option", "<event type=\"update_parseerror\">unknown option -x</event>", None },
        { "copy error", "<event type=\"update_copyerror\"/>", Quit },
        { "update family", "<event type=\"update_noupdate\"/>", UpdateReader },
        { "unlisted update type", "<event type=\"update_something_new\"/>", UpdateReader },
        { "installer end", "<event type=\"application_installer_end\" status=\"FAILED\"/>", Installer },
        { "installer end with update in its path",
            "<event type=\"application_installer_end\" status=\"SUCCESS\" path=\"/Volumes/update/A.app\"/>",
            Installer },
        { "unplugged", "<event type=\"backup_installation_device_unplugged\" path=\"/Volumes/K\"/>", Unplugged },
        { "drive named update_launched",
            "<event type=\"backup_installation_device_unplugged\" path=\"/Volumes/update_launched\"/>", Unplugged },
        { "button", "<event type=\"button_pushed\"/>", Button },
        { "button with update payload", "<event type=\"button_pushed\"><note>update</note></event>", Button },
        { "only a declaration", "<?xml version=\"1.0\"?>", None },
        { "not xml", "update_launched engine_started", None },
        { "unknown type", "<event type=\"something_else\"/>", None },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New spies for each row start from zero, and six of them show that an event reached its
        // own route and none of the others.
        QSignalSpy quit(controller.data(), &AppActionController::signal_quitNeeded);
        QSignalSpy started(controller.data(), &AppActionController::signal_engineAppStarted);
        QSignalSpy update(controller.data(), &AppActionController::signal_processUpdateEvent);
        QSignalSpy installer(controller.data(), &AppActionController::signal_applicationInstallerEnd);
        QSignalSpy unplugged(controller.data(), &AppActionController::signal_installDeviceUnplugged);
        QSignalSpy button(controller.data(), &AppActionController::signal_buttonPushed);

        // The counts are read with no event processing in between, so these signals have to be
        // sent before the callback returns.
        send(c.event);

        EXPECT_EQ(quit.count(), c.route == Quit ? 1 : 0);
        EXPECT_EQ(started.count(), c.route == EngineStarted ? 1 : 0);
        EXPECT_EQ(update.count(), c.route == UpdateReader ? 1 : 0);
        EXPECT_EQ(installer.count(), c.route == Installer ? 1 : 0);
        EXPECT_EQ(unplugged.count(), c.route == Unplugged ? 1 : 0);
        EXPECT_EQ(button.count(), c.route == Button ? 1 : 0);
        // Drops what the row posted, which could otherwise run during a later row.
        QCoreApplication::removePostedEvents(controller.data());
    }
}

TEST_F(AppActionControllerTest, InstallerEndReportsSuccessAndBundlePath)
{
    struct Case {
        const char* event;
        bool success;
        const char* path;
    };
    // A failure reports an empty path even if the event carries one. The last row is cut off
    // before its tag closes and still yields its status.
    const Case cases[] = {
        { "<event type=\"application_installer_end\" status=\"SUCCESS\" path=\"/Applications/Agent.app\"/>", true,
            "/Applications/Agent.app" },
        { "<event type=\"application_installer_end\" status=\"FAILED\" path=\"/Applications/Agent.app\"/>", false, "" },
        { "<event type=\"application_installer_end\" status=\"SUCCESS\"", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        QSignalSpy end(controller.data(), &AppActionController::signal_applicationInstallerEnd);
        controller->processInstallEventResult(QString::fromUtf8(c.event));
        ASSERT_EQ(end.count(), 1);
        EXPECT_EQ(end.at(0).at(0).toBool(), c.success);
        EXPECT_EQ(end.at(0).at(1).toString(), QString::fromUtf8(c.path));
    }
    // Installer words in the element's text do not matter when the type is another one.
    QSignalSpy none(controller.data(), &AppActionController::signal_applicationInstallerEnd);
    controller->processInstallEventResult("<event type=\"x\">installer_begin installer_end</event>");
    EXPECT_EQ(none.count(), 0);
}

TEST_F(AppActionControllerTest, InstallationFoundWaitsForTheEngineStart)
{
    // A separate controller is needed because the shared one may already have seen an engine start
    // in another test.
    AppActionController fresh;
    QSignalSpy found(&fresh, &AppActionController::signal_installationFound);
    const QString event = "<event type=\"backup_installation_found\" installationPath=\"/Volumes/KEY/App.app\"/>";

    fresh.processInstallationFound(event);
    // Without delivering the queue first, a count of 0 would prove little, as a found event might
    // still be waiting there.
    QCoreApplication::sendPostedEvents(&fresh, QEvent::MetaCall);
    EXPECT_EQ(found.count(), 0);

    fresh.processEngineStarted();
    fresh.processInstallationFound(event);
    QCoreApplication::sendPostedEvents(&fresh, QEvent::MetaCall);
    // One and not two: the event that came before the engine start was dropped, not saved for
    // later.
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found.at(0).at(0).toString(), "/Volumes/KEY/App.app");
}

TEST_F(AppActionControllerTest, MarketingResponseKeepsTheLatestWholeEvent)
{
    // The second event replaces the first, and the XML declaration is cut from what is kept.
    send("<?xml version=\"1.0\"?><event type=\"marketing_campaign_check\" id=\"1\"/>");
    send("<?xml version=\"1.0\"?><event type=\"marketing_campaign_check\" id=\"2\"><url>x</url></event>");
    EXPECT_EQ(controller->getMarketingCampainResponse(),
        "<event type=\"marketing_campaign_check\" id=\"2\"><url>x</url></event>");
}

TEST_F(AppActionControllerTest, EventsFromTheEngineThreadAreHandledOnTheGuiThread)
{
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_ENGINE_THREAD);
    QThread* handlerThread = nullptr;
    // Declared after handlerThread and so destroyed before it, which cuts the connection while the
    // captured variable still exists.
    QObject context;
    QObject::connect(controller.data(), &AppActionController::signal_noUpdateAvailable, &context,
        [&handlerThread] { handlerThread = QThread::currentThread(); });
    QSignalSpy noUpdate(controller.data(), &AppActionController::signal_noUpdateAvailable);

    // The marketing event goes first, so that it has been handled by the time the signal waited
    // for below arrives.
    vlBackupControl_QueueAppEvent(L"<event type=\"marketing_campaign_check\" id=\"worker\"/>");
    vlBackupControl_QueueAppEvent(L"<event type=\"update_noupdate\"/>");
    ASSERT_EQ(vlBackupControl_WaitForAppEvents(120000), 1);

    // Delivery by the engine is not enough, because the handling is posted to this thread.
    // qWaitFor runs the event loop so that the posted calls get their turn, and gives up after two
    // minutes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noUpdate.count() == 1; }, 120000));
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(controller->getMarketingCampainResponse().contains("worker"));
}

TEST_F(AppActionControllerTest, TranslateTrimsTheEnginesText)
{
    vlBackupControl_SetTranslation(L"QT_TEST_KEY", L"  Hello \r\n");
    EXPECT_EQ(controller->translate("QT_TEST_KEY"), "Hello");
    // An unknown key gives an empty text rather than the key itself.
    EXPECT_TRUE(controller->translate("QT_NO_SUCH_KEY_ANYWHERE").isEmpty());
}

TEST_F(AppActionControllerTest, SetLanguageHonoursTheBrandingsLanguages)
{
    struct Case {
        const char* name;
        QMap<int, QString> supported;
        const char* requested;
        const char* stored;
        Qt::LayoutDirection direction;
    };
    const QMap<int, QString> englishGerman{ { 0, "EN" }, { 3, "GE" } };
    const QMap<int, QString> withArabic{ { 0, "EN" }, { 14, "AR" } };
    // An empty map means no limit. With only EN and GE on offer, "FR" becomes "EN", but "DE" is
    // recognised and stored as typed, and so is "xx", which counts as the supported English. Only
    // the exact code "AR" turns the layout round. The last row follows a right-to-left one, so
    // setLanguage() has to set the direction back as well.
    const Case cases[] = {
        { "every language offered", {}, "FR", "FR", Qt::LeftToRight },
        { "unsupported falls back", englishGerman, "FR", "EN", Qt::LeftToRight },
        { "alias kept as given", englishGerman, "DE", "DE", Qt::LeftToRight },
        { "unknown code reads as English", englishGerman, "xx", "xx", Qt::LeftToRight },
        { "arabic", withArabic, "AR", "AR", Qt::RightToLeft },
        { "arabic lower case stays left to right", withArabic, "ar", "ar", Qt::LeftToRight },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the call counts below cover this row alone.
        vlBackupControl_ClearJournal();
        branding->languages = c.supported;
        controller->setLanguage(QString::fromUtf8(c.requested));
        EXPECT_EQ(controller->getLanguage(), QString::fromUtf8(c.stored));
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
        const auto calls = callsOf("vlAPP_SetLanguage");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(journalArgument(calls[0], 0), QString::fromUtf8(c.stored));
        EXPECT_EQ(vlBackupControl_CallCount("vlAPP_ClearLastError"), 1u);
    }
    // The layout direction belongs to the whole application and would carry over into later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(AppActionControllerTest, UpdateFlowFollowsTheEnginesEvents)
{
    const auto model = controller->getDownloadUpdateModel();
    QSignalSpy propose(controller.data(), &AppActionController::signal_proposeUpdateDownload);
    QSignalSpy progress(model.data(), &vl::model::DownloadUpdateModel::signal_downloadProgress);
    QSignalSpy proposeInstall(controller.data(), &AppActionController::signal_proposeInstall);

    // The reaction has to be queued before the call that sets it off. Its event is then handled by
    // a posted call, so the hand-overs are run before the count is read.
    vlBackupControl_QueueReaction("vlAPP_CheckForUpdate", L"<event type=\"update_proposedownload\"/>");
    controller->checkForUpdate("12", "3.1.16189", "vid", "pid", "serial", 0, 0, "", "/tmp/.tmp", "MANUALUPDATE");
    runHandOvers();
    EXPECT_EQ(propose.count(), 1);
    const auto check = callsOf("vlAPP_CheckForUpdate");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(journalArgument(check[0], 9), "MANUALUPDATE");

    // One call triggers two events here: the first feeds the progress signal, whose argument 2 is
    // the percentage, and the second brings the file path that executeUpdate() uses later.
    vlBackupControl_QueueReaction("vlAPP_StartUpdateDownload",
        L"<event type=\"update_download_info\"><size>1000</size><downloaded>250</downloaded>"
        L"<percent>25</percent><rate>50</rate><timeleft>15</timeleft></event>"
        L"<event type=\"update_download_end\"><filepath>/tmp/.tmp/New.app</filepath></event>");
    controller->startUpdateDownload("/tmp/.tmp");
    runHandOvers();
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(2).toInt(), 25);

    vlBackupControl_ClearJournal();
    controller->executeUpdate("/Applications/VelmoraBackup.app", true);
    const auto launch = callsOf("vlAPP_LaunchUpdate");
    ASSERT_EQ(launch.size(), 1u);
    // The target takes the name of the running program, here the test executable, so
    // "/tmp/.tmp/New.app" grows into "/tmp/.tmp/New.app/Contents/MacOS/" plus that name.
    const QString fileName = QCoreApplication::applicationFilePath().section('/', -1);
    EXPECT_EQ(journalArgument(launch[0], 1), "/tmp/.tmp/New.app/Contents/MacOS/" + fileName);

    model->sendSignalProposeInstall("/tmp/Other.app");
    // The spy has watched since the start of the test, so 1 also shows that the end of the
    // download did not send this signal.
    EXPECT_EQ(proposeInstall.count(), 1);
}

TEST_F(AppActionControllerTest, LaunchTargetFollowsTheBundleEnding)
{
    const QString fileName = QCoreApplication::applicationFilePath().section('/', -1);
    struct Case {
        const char* downloaded;
        const char* target;
    };
    // A closing slash is not doubled, and a path without the ending gets ".app" added. The
    // comparison is case-sensitive, so "New.APP" does not count as having it and becomes
    // "New.APP.app". An empty path is not refused but treated like one without the ending.
    const Case cases[] = {
        { "/U/New.app/", "/U/New.app/Contents/MacOS/" },
        { "/U/New.app", "/U/New.app/Contents/MacOS/" },
        { "/U/New", "/U/New.app/Contents/MacOS/" },
        { "/U/New.APP", "/U/New.APP.app/Contents/MacOS/" },
        { "", ".app/Contents/MacOS/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downloaded);
        vlBackupControl_ClearJournal();
        // Each row sends a new path through the model, and the launch has to use the latest one.
        controller->getDownloadUpdateModel()->sendSignalDownloadDone(QString::fromUtf8(c.downloaded));
        controller->executeUpdate("src", true);
        const auto launch = callsOf("vlAPP_LaunchUpdate");
        ASSERT_EQ(launch.size(), 1u);
        EXPECT_EQ(journalArgument(launch[0], 0), "src");
        EXPECT_EQ(journalArgument(launch[0], 1), QString::fromUtf8(c.target) + fileName);
        EXPECT_EQ(journalArgument(launch[0], 2), "1");
    }
}

TEST_F(AppActionControllerTest, U3UpdateStartsTheLauncherWithAnArgumentList)
{
    branding->setIsU3(true);
    QString program;
    QStringList arguments;
    // Takes the place of a real process start and reports failure, which drives the case where the
    // launcher does not come up.
    vl::core::DetachedProcess::setStarter([&](const QString& p, const QStringList& a, const QString&, const QByteArray&) {
        program = p;
        arguments = a;
        return false;
    });
    controller->getDownloadUpdateModel()->sendSignalDownloadDone("/Volumes/KEY/my update \"v2\".app");
    controller->executeUpdate("ignored", true);

    EXPECT_EQ(program, "vlLauncher.exe");
    // Has to stop the test on failure, as the fixed positions read below would be out of range in
    // a shorter list.
    ASSERT_EQ(arguments.size(), 6);
    EXPECT_EQ(arguments.mid(0, 3), QStringList({ "--delay", "30000", "--wait-process" }));
    EXPECT_EQ(arguments.at(4), "--app-path");
    // The path stays one list entry with its space and quotes untouched; joined into a single
    // command line it would need quoting.
    EXPECT_EQ(arguments.at(5), "/Volumes/KEY/my update \"v2\".app");
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_LaunchUpdate"), 0u);
    // The program quits whether or not the launcher started.
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_TearDown"), 1u);
}

TEST_F(AppActionControllerTest, ClearsTheLastErrorOnlyAfterAnAnswer)
{
    // No answer is queued for this call, so the last error must not be cleared. The second call
    // gets an answer, and even one that holds an error leads to the clearing. The journal is not
    // emptied in between, so its 1 covers both calls.
    controller->checkForUpdate("1", "v", "", "", "", 0, 0, "", "/tmp", "FIRSTINSTALL");
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_ClearLastError"), 0u);
    vlBackupControl_QueueAnswer("vlAPP_CheckForUpdate", L"<error>busy</error>");
    controller->checkForUpdate("1", "v", "", "", "", 0, 0, "", "/tmp", "FIRSTINSTALL");
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_ClearLastError"), 1u);
}

TEST_F(AppActionControllerTest, ProcessAndManagerFactsReadExactMarkers)
{
    struct Case {
        const wchar_t* answer;
        bool running;
        int count;
    };
    // Only lower-case "true" means running, yet the count is read either way, so "TRUE" with count
    // 2 gives false and 2. A missing count gives -1, as do another element and text that is not
    // XML, whereas a count that is no number gives 0. Callers can therefore tell an absent count
    // from an unreadable one.
    const Case cases[] = {
        { L"<process name=\"a\" running=\"true\" count=\"3\"/>", true, 3 },
        { L"<process name=\"a\" running=\"TRUE\" count=\"2\"/>", false, 2 },
        { L"<process name=\"a\" running=\"false\"/>", false, -1 },
        { L"<other count=\"4\"/>", false, -1 },
        { L"<process count=\"many\"/>", false, 0 },
        { L"not xml", false, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.answer).toStdString());
        // Two copies, because each of the two calls below uses up one.
        vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning", c.answer);
        vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning", c.answer);
        EXPECT_EQ(controller->isProcessRunning("a"), c.running);
        EXPECT_EQ(controller->getNumberOfProcessRunning("a"), c.count);
    }

    vlBackupControl_QueueAnswer("vlAPP_IsManagerInstalled", L"<manager installed=\"true\"/>");
    EXPECT_TRUE(controller->isManagerInstalled());
    // The capital letter is enough to make this read as not installed.
    vlBackupControl_QueueAnswer("vlAPP_IsManagerInstalled", L"<manager installed=\"True\"/>");
    EXPECT_FALSE(controller->isManagerInstalled());

    controller->installManagerSoftware();
    const auto install = callsOf("vlAPP_XstallSoftware");
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(journalArgument(install[0], 0), "MANAGER");
    EXPECT_EQ(journalArgument(install[0], 1), "1");
}

TEST_F(AppActionControllerTest, ApplicationInfoReadsAliasAndBranding)
{
    // The old values make it visible that both outputs are overwritten. The second call gets an
    // unreadable answer and has to empty them, not leave DESKTOP and PELLUN from the first in
    // place.
    QString alias = "stale";
    QString brandingName = "stale";
    vlBackupControl_QueueAnswer("vlAPP_GetAppInfo", L"<appInfo alias=\"DESKTOP\" branding=\"PELLUN\"/>");
    controller->getApplicationInfo("VelmoraBackup.app", alias, brandingName);
    EXPECT_EQ(alias, "DESKTOP");
    EXPECT_EQ(brandingName, "PELLUN");

    vlBackupControl_QueueAnswer("vlAPP_GetAppInfo", L"garbage");
    controller->getApplicationInfo("VelmoraBackup.app", alias, brandingName);
    EXPECT_TRUE(alias.isEmpty());
    EXPECT_TRUE(brandingName.isEmpty());
}
