/*
 * Runs the login check, the version check and the preferences controller against a test HTTPS
 * server, and looks at both what was sent and what came of the answer. A test sets the answer with
 * Reply, makes the call, then reads the recorded requests, the configuration in Conf() or what a
 * recording user interface collected. Checks that run on their own thread are awaited with WaitFor
 * before their results are read. The remote command executer, the platform handlers and the
 * remembered drive mount outlive a single call, so the tests that set them also clear them, before
 * the locals they refer to are gone.
 */
#include "ArkelioModel/Mac/MacDav.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/CheckLogin.h"
#include "ArkelioModel/UIProcess/CheckNewVersion.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/Utility/UrlEncode.h"
#include "PipeTestSupport.h"
#include "TestHttpsServer.h"
#include "WebTestFixture.h"
#include "platform/macos/WebDavVolume.h"
#include "platform/macos/Workspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <stdexcept>

using namespace ArkelioNative;

namespace {

// Keeps the codes as plain integers so that they compare directly with the events listed in a
// case.
struct AuthErrors : Solvik::SignalEventNotification1<UserAuthError> {
    void Notify(UserAuthError e) override { codes.push_back(e); }
    std::vector<int> codes;
};

} // namespace

TEST_F(WebFixture, LoginCheckReadsTheAnswer)
{
    struct Case {
        const char* answer;
        bool result;
        int problem;
        bool serverError;
        std::vector<int> events;
    };
    // An answer of 2 without an error_type falls back to problem 1, and only answers of 2 raise an
    // event. An empty answer, -99 and a value that is not a clean number count as server errors,
    // whereas 0 is a plain refusal with neither a problem nor a server error.
    const Case cases[] = {
        { "resp=1\nspace=100\nusedspace=40", true, 0, false, {} },
        { "resp=2\nerror_type=account_full", false, 5, false, { 5 } },
        { "resp=2\nerror_type=password_not_valid", false, 3, false, { 3 } }, { "resp=2", false, 1, false, { 1 } },
        { "resp=-99", false, 0, true, {} }, { "", false, 0, true, {} }, { "resp=0", false, 0, false, {} },
        { "resp=1\r\n", false, 0, true, {} }, // the carriage return stays in the value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Reply(c.answer);
        AuthErrors errors;
        Model::Application::Instance()->userAuthenticationError += &errors;
        Model::Network::CheckLogin check;
        check.CheckBlocking("user", "secret");
        // The listener is a local of this pass of the loop, so it has to be unsubscribed before it
        // goes out of scope; otherwise the application would keep a pointer to a dead object.
        Model::Application::Instance()->userAuthenticationError -= &errors;
        Model::CheckLoginImpl& worker = *check.GetWorker();
        EXPECT_TRUE(worker.GetCheckCompleted());
        EXPECT_EQ(worker.GetCheckResult(), c.result);
        EXPECT_EQ(worker.GetProblemWithUserAccount(), c.problem);
        EXPECT_EQ(worker.GetServerError(), c.serverError);
        EXPECT_EQ(errors.codes, c.events);
    }
    // Only the first answer carried space values. The later answers, failures included, must have
    // left them alone.
    EXPECT_EQ(Conf().totalOnlineSpace, 100);
    EXPECT_EQ(Conf().usedOnlineSpace, 40);
}

TEST_F(WebFixture, SpaceValuesAreReadAsLeadingDigits)
{
    Reply("resp=1\nspace=12ab");
    Model::Network::CheckLogin().CheckBlocking("user", "secret");
    EXPECT_EQ(Conf().totalOnlineSpace, 12);
    // Without a leading digit there is nothing to read, and the 12 from the answer before stays
    // instead of becoming 0.
    Reply("resp=1\nspace=abc");
    Model::Network::CheckLogin().CheckBlocking("user", "secret");
    EXPECT_EQ(Conf().totalOnlineSpace, 12);
}

TEST_F(WebFixture, LoginBodyCarriesTheUpdateSpaceFlag)
{
    Reply("resp=1");
    Model::Network::CheckLogin check;
    check.SetUpdateSpace(true);
    check.CheckBlocking("us er", "p&w");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The space
    // is sent as + and the & as %26, so the password cannot start a new field.
    EXPECT_EQ(requests[0].body.rfind("a=cl&un=us+er&pw=p%26w&pc=Mac&", 0), 0u);
    // The body is sent with its terminating zero byte. It is added as a character because the
    // string constructor stops at the first zero of a literal.
    const std::string ending = std::string("&its=-1&update_space=1") + '\0';
    EXPECT_EQ(requests[0].body.substr(requests[0].body.size() - ending.size()), ending);
}

TEST_F(WebFixture, RemoteCommandIsAcknowledgedBeforeTheExecuterRuns)
{
    struct Executer : Model::Network::ServerRemoteCommandsExecuter {
        explicit Executer(TestHttpsServer& s)
            : server(s)
        { }
        void ExecuteCommand(int command) override
        {
            commands.push_back(command);
            // Notes how many requests the server has had at the moment the command runs, which is
            // what shows that the acknowledgement went out first.
            requestsSeen = server.Requests().size();
        }
        TestHttpsServer& server;
        std::vector<int> commands;
        std::size_t requestsSeen = 0;
    } executer(server);

    Reply("resp=1\nremote_command=stop_backup");
    Model::Network::CheckLogin::SetRemoteCommandsExecuter(nullptr);
    Model::Network::CheckLogin check;
    check.CheckBlocking("user", "secret");
    EXPECT_EQ(server.Requests().size(), 1u); // no executer: nothing acknowledged

    Model::Network::CheckLogin::SetRemoteCommandsExecuter(&executer);
    check.CheckBlocking("user", "secret");
    // The executer is held in a static pointer while the object is a local of this test, so it is
    // cleared before any check below can end the test early.
    Model::Network::CheckLogin::SetRemoteCommandsExecuter(nullptr);
    EXPECT_TRUE(check.GetWorker()->GetCheckResult());
    EXPECT_EQ(executer.commands, std::vector<int>{ 1 });
    // One request came from the check without an executer, one from the second check and one from
    // its acknowledgement. A count of 2 here would mean the command ran before it was
    // acknowledged.
    EXPECT_EQ(executer.requestsSeen, 3u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/l/l.php");
    EXPECT_EQ(requests[2].body.rfind("a=ack_command&command_to_ack=stop_backup&un=user&pw=secret&pc=Mac", 0), 0u);
}

TEST_F(WebFixture, DomainSubstringGoesIntoLaterAddressesOnlyWhenItIsAHostNamePart)
{
    const struct {
        const char* value;
        // The cases build on each other: the value with a dot and a slash is ignored, so the
        // prefix of the case before stays, while an empty value does clear it.
        const char* prefix;
    } cases[] = { { "eu-1", "eu-1" }, { "evil.example/", "eu-1" }, { "", "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Reply(std::string("resp=1\ndomain_substring=") + c.value);
        Model::Network::CheckLogin().CheckBlocking("user", "secret");
        EXPECT_EQ(BuildConfiguration::DevelopmentServerPrefix(), c.prefix);
    }
    Reply("resp=1\ndomain_substring=eu-");
    Model::Network::CheckLogin().CheckBlocking("user", "secret");
    // The prefix is put directly in front of "apps.", with no separator of its own; the hyphen
    // here comes from the value.
    EXPECT_EQ(BuildConfiguration::WebserviceURLLogin(), "https://eu-apps." + server.BaseDomain() + "/l/l.php");
    Model::Network::CheckLogin check;
    EXPECT_EQ(check.CheckBlocking("user", "secret"), UserAuthErrorNone);
    EXPECT_TRUE(check.GetWorker()->GetCheckResult()); // the server is reached under the new name
}

TEST_F(WebFixture, FacadeCheckRunsOnItsThreadAndDestroyEndsARunningCheck)
{
    Reply("resp=1");
    Facade::CheckLogin* check = FacadeCreateCheckLogin();
    check->Check("user", "secret");
    ASSERT_TRUE(WaitFor([&] { return check->GetCheckCompleted(); }));
    EXPECT_TRUE(check->GetCheckResult());
    EXPECT_FALSE(check->GetNetworkError());

    // The stalled answer keeps the check running. Waiting for the second request below makes sure
    // that Destroy meets a check that is already waiting for the server, not one that has yet to
    // start.
    Reply("", 200, true);
    check->Check("user", "secret"); // a second check on a new worker
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }));
    check->Destroy(); // aborts and joins the stalled check
    Reply("");

    Facade::CheckLogin* aborted = FacadeCreateCheckLogin();
    Reply("", 200, true);
    aborted->Check("user", "secret");
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 3; }));
    aborted->Abort();
    ASSERT_TRUE(WaitFor([&] { return aborted->GetCheckCompleted(); }));
    // An aborted check still counts as completed, so that pollers stop waiting, but it reports
    // neither success nor a network error.
    EXPECT_FALSE(aborted->GetCheckResult());
    EXPECT_FALSE(aborted->GetNetworkError());
    aborted->Destroy();
}

TEST_F(WebFixture, NetworkErrorIsReportedByTheCheck)
{
    // Points the login address at a port where no server is expected, so the connection itself
    // fails. The check must still end as completed, since a caller waits on that flag.
    Conf().baseServerDomain = "arkelio.localhost:1";
    Model::Network::CheckLogin check;
    check.CheckBlocking("user", "secret");
    EXPECT_TRUE(check.GetNetworkError());
    EXPECT_TRUE(check.GetWorker()->GetCheckCompleted());
    EXPECT_FALSE(check.GetWorker()->GetCheckResult());
}

namespace {

// Records messages as text and style joined by a bar, and returns a preset answer as the user's
// choice, 1 to accept and 0 to decline. The lock is needed because a check started through
// CheckNewVersion::Check calls in from another thread while the test reads the lists.
struct RecordingUI : Model::CheckVersionUI {
    int ShowMessage(const std::string& text, int style) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(text + "|" + std::to_string(style));
        return answer;
    }
    void OpenURL(const std::string& address) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(address);
    }
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::string> opened;
    int answer = 1;
};

const std::string Intro = "A new version of the Arkelio client is available.\n";

} // namespace

TEST_F(WebFixture, VersionCheckActsOnTheAnswer)
{
    struct Case {
        const char* name;
        const char* answer;
        bool mandatoryOnly;
        bool forced;
        int userAnswer;
        std::vector<std::string> messages;
        std::vector<std::string> opened;
    };
    const std::string optional = Intro + "Installing the new version is higly recommended but not mandatory.|1";
    const std::string required = Intro
        + "The update fixes important issues and is required to continue using the service. Please follow the "
          "instructions to automatically update the program.|0";
    // Being up to date and failing to check are reported only when the check was forced. With
    // mandatoryOnly set, action 5 stays silent while action 10 still shows its message. The
    // optional update opens its address only if the user accepts, and a free message is shown even
    // though its answer has no action.
    const Case cases[] = {
        { "up to date, forced", "action=0", false, true, 1, { "The current version is up to date|0" }, {} },
        { "up to date, unforced", "action=0", false, false, 1, {}, {} },
        { "optional accepted", "action=2\nurl=https://u/", false, false, 1, { optional }, { "https://u/" } },
        { "optional declined", "action=2\nurl=https://u/", false, false, 0, { optional }, {} },
        { "optional while mandatory only", "action=5", true, false, 1, {}, {} },
        { "required", "action=10", true, false, 1, { required }, {} },
        { "empty answer, forced", "", false, true, 1, { "Arkelio encountered an error checking for updates|0" }, {} },
        { "free message first", "textmesssage=hi\nurlmesssage=https://m/", false, false, 1, { "hi|0" },
            { "https://m/" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.answer);
        RecordingUI ui;
        ui.answer = c.userAnswer;
        Model::CheckNewVersionImpl check(c.mandatoryOnly, Model::CheckNewVersionOriginInteractive, &ui, c.forced);
        // Runs to its end on this thread, so the lists can be compared right after it without a
        // wait or a lock.
        check.Check();
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_EQ(ui.opened, c.opened);
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/check.php");
    EXPECT_EQ(requests[0].body.rfind("a=checkversion&status=interactive&un=user&pw=secret&", 0), 0u);
}

TEST_F(WebFixture, UnforcedVersionChecksComeAtMostOnceInThreeHours)
{
    Reply("action=0");
    // The time of the last check is shared by the whole process; without this reset, an earlier
    // check could suppress the first one here.
    Model::Network::CheckNewVersion::ResetLastCheck();
    RecordingUI ui;
    Model::Network::CheckNewVersion::Check(false, false, Model::CheckNewVersionOriginStartup, &ui);
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    // Falls within the three hours and must send nothing. The forced call after it ignores the
    // limit.
    Model::Network::CheckNewVersion::Check(false, false, Model::CheckNewVersionOriginStartup, &ui);
    Model::Network::CheckNewVersion::Check(false, true, Model::CheckNewVersionOriginStartup, &ui);
    // An unforced "up to date" is silent, so the one message can only come from the forced check.
    // Once it is there, that check has had its answer and the requests can be counted: 2, or 3 if
    // the middle call had sent one too.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(ui.mutex);
        return ui.messages.size() == 1;
    }));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].body.rfind("a=checkversion&status=startup&", 0), 0u);
}

// The controller's pages, with a hook that records what it is asked to open.
class PagesFixture : public WebFixture
{
protected:
    // Joins address, parameters and flag with bars, so a page opened without parameters ends in
    // "||0".
    struct Hook : MacCocoaUI {
        void LaunchURLInPopup(const char* address, const char* parameters, bool flag) override
        {
            calls.push_back(std::string(address) + "|" + parameters + "|" + (flag ? "1" : "0"));
        }
        std::vector<std::string> calls;
    };

    void SetUp() override
    {
        ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
        // Built after the pipes folder is set and before the base SetUp, because loading the
        // configuration later would overwrite whatever the base has put into it.
        controller = std::make_unique<ArkelioPreferencesController>(); // loads the configuration in use
        WebFixture::SetUp();
        controller->SetUI(&hook);
    }
    void TearDown() override
    {
        // The controller holds a pointer to the hook and works on what the base fixture set up, so
        // it goes first.
        controller.reset();
        WebFixture::TearDown();
    }

    // Declared before the controller so that it is destroyed after it.
    Hook hook;
    std::unique_ptr<ArkelioPreferencesController> controller;
};

TEST_F(PagesFixture, PagesOpenWithATokenLoginOrAsBarePaths)
{
    Conf().PassWord = "p&ss";
    Reply("token=t1");
    controller->ShowFileBrowser();
    Reply("resp=0");
    controller->ShowInvitePage();
    const std::string base = "https://apps." + server.BaseDomain();
    // With a token the page opens under the full address, carrying the token as a. Without one,
    // only the bare path is handed to the hook, so a refused token does not keep the page from
    // opening.
    EXPECT_EQ(hook.calls, (std::vector<std::string>{ base + "/f/?a=t1&||0", "/c/invite.php||0" }));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/l/l1.php");
    EXPECT_EQ(requests[0].body, std::string("u=user&p=p%26ss&dummy=dummy") + '\0');

    controller->SetUI(nullptr);
    controller->ShowMyAccountPage();
    EXPECT_EQ(server.Requests().size(), 2u); // no hook, no request
}

TEST_F(PagesFixture, DeletingAFileSendsEncodedValuesAndNeedsResp1)
{
    Conf().PassWord = "a&b";
    // Any answer is a reply from the server, but only resp=1 counts as a deletion.
    for (const auto& [answer, expected] : { std::pair{ "resp=1", true }, std::pair{ "resp=0", false } }) {
        Reply(answer);
        EXPECT_EQ(controller->DeleteOnlineFile("/Users/x/my file.txt"), expected);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/f/rd.php");
    // Slashes become %2F, the space a + and even the dot %2E; the body again ends in a zero byte.
    EXPECT_EQ(
        requests[0].body, std::string("u=user&p=a%26b&pc=Mac&path=%2FUsers%2Fx%2Fmy+file%2Etxt&dummy=dummy") + '\0');
}

TEST_F(PagesFixture, SharingAFileAsksTheProxyForThePage)
{
    const std::string file = folder.File("share.txt");
    WriteWholeFile(file, std::string(1234, 'x'));
    // The answer is appended to the host name. One that starts with @ would turn that host into
    // the user part of the address and name another host, so it is dropped and the bare base
    // address opens.
    for (const auto& [answer, expected] :
        { std::pair{ "/f/share.php?id=7", "/f/share.php?id=7" }, std::pair{ "@evil.example/x", "" } }) {
        Reply(answer);
        controller->ShowFyrnel(file, true);
        ASSERT_FALSE(hook.calls.empty());
        EXPECT_EQ(hook.calls.back(), "https://apps." + server.BaseDomain() + expected + "||0");
    }
    const TestRequest request = server.Requests().at(0);
    EXPECT_EQ(request.path, "/l/proxyin.php");
    // The ts field carries the file's size, here the 1234 bytes written above. The value of cs is
    // left unchecked, which is why the body is compared in two pieces around it.
    EXPECT_EQ(request.body.rfind("path=" + UrlEncode::Encode(file) + "&ts=1234&cs=", 0), 0u);
    EXPECT_NE(request.body.find("&pc=Mac&u=user&p=secret&a=fyrnel&dummy=dummy"), std::string::npos);
}

TEST_F(PagesFixture, PipePageRequestsAreLimitedToKnownPages)
{
    controller->SetUI(&hook);
    for (const char* page : { "/c/panel.php", "https://evil.example/" }) {
        // Zeroed first, so the bytes after the page name are defined when the whole structure is
        // passed on as raw message data.
        PipeMessageOpenPage frame{};
        std::snprintf(frame.page, sizeof frame.page, "%s", page);
        BackupUpdateState state{};
        ArkelioNative::PipeMessageCharDataContainer container(
            reinterpret_cast<const char*>(&frame), static_cast<std::uint32_t>(sizeof frame));
        controller->ParseMessage(container.Message(), state);
    }
    // One call for two messages: the address outside the known pages is dropped without reaching
    // the hook.
    EXPECT_EQ(hook.calls, (std::vector<std::string>{ "/c/panel.php||0" }));
}

TEST_F(PagesFixture, OnlineDriveMountsOncePerUserAndOpensIt)
{
    ForgetDavMountDisk();
    const std::string url = controller->GetDavURL();
    EXPECT_EQ(url, "https://dav." + server.BaseDomain() + "/");
    // The table already holds the same address without its final slash. Opening "/wrong" would
    // show that addresses are compared too loosely.
    std::vector<std::pair<std::string, std::string>> mounts = { { url.substr(0, url.size() - 1), "/wrong" } };
    int mountCalls = 0;
    std::vector<std::string> opened, alerts;
    vlmac::setMountedFileSystemsHandler([&] { return mounts; });
    // Mounting succeeds for "user" alone and reports just true or false. The folder to open has to
    // be looked up in the mount table afterwards, where this handler adds it.
    vlmac::setMountWebDavHandler([&](const std::string& u, const std::string& user, const std::string&) {
        ++mountCalls;
        if (user == "user")
            mounts.emplace_back(u, "/Volumes/dav");
        return user == "user";
    });
    vlmac::setOpenFileHandler([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    vlmac::setAlertPanelHandler(
        [&](const std::string& title, const std::string&, const std::string&) { alerts.push_back(title); });

    Conf().UserName = "nobody";
    // Returns true even though the mount fails; the failure reaches the user as an alert instead.
    EXPECT_TRUE(controller->ShowZentrova());
    Conf().UserName = "user";
    EXPECT_TRUE(controller->ShowZentrova());
    EXPECT_TRUE(controller->ShowZentrova());
    // The handlers refer to locals of this test, so they are removed before the checks, where a
    // failed ASSERT would leave the function at once.
    vlmac::setMountedFileSystemsHandler(nullptr);
    vlmac::setMountWebDavHandler(nullptr);
    vlmac::setOpenFileHandler(nullptr);
    vlmac::setAlertPanelHandler(nullptr);
    ForgetDavMountDisk();

    // One failed attempt for "nobody" and one successful mount for "user". The third request finds
    // the drive in the table and only opens it, hence two openings.
    EXPECT_EQ(mountCalls, 2);
    EXPECT_EQ(opened, (std::vector<std::string>{ "/Volumes/dav", "/Volumes/dav" }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].find("Error accessing Arkelio WebDAV server."), 0u);
}

TEST_F(WebFixture, ACheckLoginImplChecksAgainAfterAFinishedCheck)
{
    Model::CheckLoginImpl worker;
    Reply("resp=1");
    worker.Check("user", "secret");
    ASSERT_TRUE(WaitFor([&] { return worker.GetCheckCompleted(); }));
    EXPECT_TRUE(worker.GetCheckResult());

    // The second check posts again and reads its own answer, not the first one's.
    Reply("resp=2\nerror_type=account_expired");
    // The completed flag is still set from the first check. Check has to clear it before
    // returning, or the wait below would end at once and the old result would be read.
    worker.Check("user", "secret");
    ASSERT_TRUE(WaitFor([&] { return worker.GetCheckCompleted(); }));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_FALSE(worker.GetCheckResult());
    EXPECT_FALSE(worker.GetServerError());
    EXPECT_EQ(worker.GetProblemWithUserAccount(), 4);

    Reply("resp=1");
    worker.CheckBlocking("user", "secret");
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_TRUE(worker.GetCheckResult());
    // The problem of 4 from the expired account must not survive into a check that succeeds.
    EXPECT_EQ(worker.GetProblemWithUserAccount(), 0);
}

TEST_F(WebFixture, AHostCallbackThrowingOnTheCheckThreadEndsTheCheckNotTheHost)
{
    struct Throwing : Model::Network::ServerRemoteCommandsExecuter {
        // An exception that leaves a thread's function ends the whole process, so the check thread
        // has to catch this one itself.
        void ExecuteCommand(int) override { throw std::runtime_error("host failure"); }
    } executer;
    Model::Network::CheckLogin::SetRemoteCommandsExecuter(&executer);
    Reply("resp=1\nremote_command=start_backup");
    Facade::CheckLogin* check = FacadeCreateCheckLogin();
    check->Check("user", "secret");
    // The outcome is only stored here, so the static pointer to the local executer is cleared
    // before anything is judged. Although the answer was resp=1, the check must end as completed
    // and failed.
    const bool completed = WaitFor([&] { return check->GetCheckCompleted(); });
    Model::Network::CheckLogin::SetRemoteCommandsExecuter(nullptr);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(check->GetCheckResult());
    check->Destroy();
}

// The pre-connection mounts on its own thread; the user asking for the drive
// meanwhile must not wait for that mount to finish.
TEST_F(PagesFixture, OpeningTheDriveDoesNotWaitForAPreConnectionsMount)
{
    ForgetDavMountDisk();
    std::mutex gate;
    std::condition_variable changed;
    bool firstEntered = false, release = false, firstLeft = false;
    int calls = 0;
    vlmac::setMountWebDavHandler([&](const std::string&, const std::string&, const std::string&) {
        std::unique_lock<std::mutex> lock(gate);
        // Only the first call, the one from the pre-connection, is held here until the test
        // releases it. Waiting on the condition gives up the gate, so a second call can enter
        // meanwhile and return false at once.
        if (++calls == 1) {
            firstEntered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            firstLeft = true;
        }
        return false;
    });
    vlmac::setMountedFileSystemsHandler([] { return std::vector<std::pair<std::string, std::string>>(); });
    // The second mount fails too, which leads to an alert; this empty handler takes it.
    vlmac::setAlertPanelHandler([](const std::string&, const std::string&, const std::string&) { });

    PreConnectToDav(controller->GetDavURL(), "", "user", "secret");
    {
        std::unique_lock<std::mutex> lock(gate);
        // Goes on only when the pre-connection is inside its mount, since otherwise the request
        // below might become the first call and be held itself.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return firstEntered; }));
    }
    std::atomic<bool> shown{ false };
    std::thread ui([&] {
        controller->ShowZentrova();
        shown = true;
    });
    // Stored instead of checked here: if the drive request is blocked, the gate must still be
    // opened and the thread joined, because destroying a running std::thread ends the process.
    const bool notBlocked = WaitFor([&] { return shown.load(); }, 120000);
    {
        std::lock_guard<std::mutex> lock(gate);
        // Changed under the gate, so the waiting handler cannot test the flag, miss the
        // notification and then sleep on.
        release = true;
    }
    changed.notify_all();
    ui.join();
    // The pre-connection thread ends on its own; wait until it has left the handler.
    WaitFor([&] {
        std::lock_guard<std::mutex> lock(gate);
        return firstLeft;
    });
    // The mount handler uses the gate and the flags of this function, so it is removed only once
    // the first call has left it.
    vlmac::setMountWebDavHandler(nullptr);
    vlmac::setMountedFileSystemsHandler(nullptr);
    vlmac::setAlertPanelHandler(nullptr);
    ForgetDavMountDisk();
    EXPECT_TRUE(notBlocked);
}
