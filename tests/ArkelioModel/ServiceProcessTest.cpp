/*
 * Runs the controller against a child process that plays the service and checks both ends of their
 * exchange. Requests leave through the controller and are noted by the child in its journal file,
 * while replies and unasked messages come back as frames that a polling thread takes in. Tests
 * steer the child with a command file and wait for the effects, since these arrive from another
 * process or thread. A test launches first and starts the polling before it makes a request that
 * needs a reply.
 */
#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/UIProcess/CrawlerMonitor.h"
#include "PipeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace ArkelioNative;

namespace {

// A newline at the end adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// The stand-in service started from a temporary folder that is both the user
// data folder and the pipes folder; frames are received by a polling thread.
class StandInService : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ::setenv("ARKELIO_SERVICE_EXECUTABLE", ARKELIO_STANDIN_PATH, 1);
        ControllerFixture::SetUp();
        // The fixture gives up ownership, so it will not destroy the controller itself. The plain
        // pointer is used until TearDown clears the singleton.
        raw = controller.release();
        ArkelioPreferencesController::SetInstance(raw); // the reaper reports to the singleton
    }

    void TearDown() override
    {
        // The poller uses the controller, so it must have ended before the controller is dropped.
        StopPolling();
        const pid_t pid = raw->GetProcess().GetSpawnedPid();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            // The reaper normally collects the killed child and sets the pid to 0. If that takes
            // too long, the child is collected here so that no zombie stays behind.
            if (!WaitFor([&] { return raw->GetProcess().GetSpawnedPid() == 0; }))
                ::waitpid(pid, nullptr, 0);
        }
        if (!keepController)
            ArkelioPreferencesController::SetInstance(nullptr);
    }

    void Launch()
    {
        ASSERT_TRUE(raw->LaunchArkelioAndInitPipe(false));
        ASSERT_TRUE(raw->IsAlive(true));
    }

    void StartPolling()
    {
        poller = std::thread([this] {
            while (!stopPolling) {
                BackupUpdateState state{};
                // Sleeps only when no update came, so waiting updates are fetched without delay
                // and an idle loop does not spin.
                if (!raw->PollStateUpdate(state))
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // Does no harm when no poller was started. The flag stays set, so a poller started afterwards
    // would end at once.
    void StopPolling()
    {
        stopPolling = true;
        if (poller.joinable())
            poller.join();
    }

    // Leaves commands for the stand-in and waits until it took them.
    void Command(const std::string& commands)
    {
        const std::string temporary = folder.File("standin-commands.tmp");
        WriteWholeFile(temporary, commands + "\n");
        ASSERT_EQ(std::rename(temporary.c_str(), folder.File("standin-commands").c_str()), 0);
        ASSERT_TRUE(WaitFor([&] { return !Solvik::FileNames::CheckFileExists(folder.File("standin-commands")); }));
    }

    bool LogHas(const std::string& formatted)
    {
        // The whole log is searched again on each try, and the text must match in full, not in
        // part.
        return WaitFor([&] {
            for (const auto& line : raw->GetLog())
                if (line->FormatMessage() == formatted)
                    return true;
            return false;
        });
    }

    ArkelioPreferencesController* raw = nullptr;
    std::thread poller;
    std::atomic<bool> stopPolling{ false };
    bool keepController = false; // a receive thread still uses it
};

TEST_F(StandInService, LaunchesWithTheServiceCommandLineAndBecomesAlive)
{
    // The switch is off during the launch to bring --noLogging into the command line checked
    // below.
    wantLogging = false;
    Launch();
    wantLogging = true;
    EXPECT_EQ(Lines(ReadWholeFile(folder.File("standin-arguments"))),
        (std::vector<std::string>{ "arkelio", "--noStatus", "--daemon", "--noLogging", "--dataFolder", folder.path }));
    EXPECT_EQ(raw->GetProcessPid(), raw->GetProcess().GetSpawnedPid());
    EXPECT_FALSE(raw->LaunchArkelio(false, false, ARKELIO_STANDIN_PATH, false)); // already running
    // Request 114 follows the signal that opens the log pipe.
    EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(folder.File("standin-journal")).find("114 -1 0") == 0; }));
}

TEST_F(StandInService, RequestsGetTheirRepliesBySequenceId)
{
    Launch();
    StartPolling();
    std::string folderReply;
    ASSERT_TRUE(raw->GetServiceLocalFolder(folderReply));
    EXPECT_EQ(folderReply, folder.path);
    EXPECT_EQ(raw->GetLogFilename(), folder.path + "/log.txt");

    CrawlerFileInfo info{};
    ASSERT_TRUE(raw->FindFile("/Users/x/a.doc", &info));
    EXPECT_STREQ(reinterpret_cast<const char*>(info.data), "/Users/x/a.doc");

    Model::BackupCycle cycle;
    ASSERT_TRUE(raw->GetBackupCycle(42, &cycle));
    EXPECT_EQ(cycle.StatisticsAtCompletion.numFilesSuccess, 42);
    EXPECT_EQ(cycle.Status, Completed);

    const std::vector<std::string> journal = Lines(ReadWholeFile(folder.File("standin-journal")));
    ASSERT_GE(journal.size(), 5u);
    EXPECT_EQ(journal[1], "119 0 3");
    EXPECT_EQ(journal[2], "119 1 3");
    EXPECT_EQ(journal[3], "120 2 /Users/x/a.doc");
    EXPECT_EQ(journal[4], "124 3 42");
}

TEST_F(StandInService, ASilentServiceTimesOutAfterAboutTwoSeconds)
{
    Launch();
    StartPolling();
    Command("mute");
    CrawlerFileInfo info{};
    // A mark that must still be there after the timeout, as a failed request leaves the caller's
    // data alone.
    info.data[0] = 'k';
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(raw->FindFile("/a", &info));
    // Only the lower bound is checked, because a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(info.data[0], 'k');
}

TEST_F(StandInService, RunningStateAndUnsolicitedMessagesArrive)
{
    Launch();
    StartPolling();
    EXPECT_TRUE(raw->IsBackupRunning()); // unknown counts as running until the answer
    ASSERT_TRUE(WaitFor([&] { return raw->GetRunningState() == 1; }));
    ASSERT_TRUE(raw->Pause());
    ASSERT_TRUE(WaitFor([&] { return raw->GetRunningState() == 0; }));
    EXPECT_FALSE(raw->IsBackupRunning());

    Command("log hello from the service\nprogress 3");
    EXPECT_TRUE(LogHas("hello from the service"));
    ASSERT_TRUE(WaitFor([&] {
        long long done = 0, left = 0;
        raw->GetBackupProgressStats(&done, &left);
        return done == 3 && left == 0;
    }));

    // Several messages packed in one composite frame.
    const std::string inner = RawFrame(12 + 4, MessageLogText, std::string("one\0", 4))
        + RawFrame(12 + 4, MessageLogText, std::string("two\0", 4));
    // An inner frame has 12 bytes of header and 4 of text. The outer one has 12 of header, 4 for
    // the count and 2 * 16 for the inner frames, which makes 48.
    Command("raw " + Hex(RawFrame(16 + 32, MessageComposite, std::string("\x02\0\0\0", 4) + inner)));
    EXPECT_TRUE(LogHas("two"));
    // The newest message stands at the front of the log.
    EXPECT_EQ(raw->GetLog().front()->status, "two");
}

TEST_F(StandInService, ApplyingTheConfigurationMakesTheServiceReadIt)
{
    Launch();
    raw->SetUsername("someone@example.com");
    ASSERT_TRUE(raw->ApplyConfiguration(true, true));
    EXPECT_TRUE(
        WaitFor([&] { return ReadWholeFile(folder.File("standin-applied")) == "UserName=someone@example.com\n"; }));
    EXPECT_NE(ReadWholeFile(folder.File("standin-journal")).find("115 -1 " + folder.File("prop.rvcfg") + " 1"),
        std::string::npos);
}

TEST_F(StandInService, HostileFramesAreDroppedAndLaterFramesStillArrive)
{
    Launch();
    StartPolling();
    // The three frames break different rules: a text filled to the end without a NUL, an inner
    // frame that claims 400 bytes where 12 are present, and a status message of the wrong length.
    const std::string unterminated = RawFrame(1016, MessageLineProgress, std::string(1004, 'x'));
    const std::string overrun = RawFrame(16 + 12, MessageComposite,
        std::string("\x01\0\0\0", 4) + RawFrame(400, MessageLogText, "abcdefghijkl").substr(0, 12));
    const std::string wrongSize = RawFrame(20, MessageActiveStatus, std::string(8, '\0'));
    for (const std::string& bad : { unterminated, overrun, wrongSize })
        Command("raw " + Hex(bad));
    // A size of 11 is smaller than the 12 bytes of the header itself, so the reader cannot use it
    // to find the next frame.
    Command("raw " + Hex(RawFrame(11, MessageLogText, std::string(30, 'y'))));
    Command("log still here");
    EXPECT_TRUE(LogHas("still here"));
    const LogMessagesContainer log = raw->GetLog();
    for (const auto& line : log)
        EXPECT_EQ(line->FormatMessage().find('x'), std::string::npos);
}

TEST_F(StandInService, KilledServiceIsReportedAsAnUnexpectedEnd)
{
    Launch();
    const pid_t pid = raw->GetProcess().GetSpawnedPid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(LogHas("Crawler process terminated unexpectedly"));
    EXPECT_TRUE(raw->GetRestartAfterCrash());
    EXPECT_FALSE(raw->IsAlive(true)); // the pid file still names the reaped pid
    // The flag set by the crash makes this call start a new service, and the flag is cleared along
    // the way.
    raw->CheckNeedRestartCrashedCrawler(false);
    EXPECT_FALSE(raw->GetRestartAfterCrash());
    EXPECT_TRUE(raw->IsAlive(true));
    EXPECT_NE(raw->GetProcess().GetSpawnedPid(), pid);
}

TEST_F(StandInService, StoppedServiceEndsNormally)
{
    Launch();
    ASSERT_TRUE(raw->StopArkelio());
    // An ordered stop has its own message and, unlike a kill, does not ask for a restart.
    EXPECT_TRUE(LogHas("Crawler process terminated"));
    EXPECT_FALSE(raw->GetRestartAfterCrash());
    EXPECT_FALSE(raw->IsAlive(true));
    EXPECT_FALSE(raw->NotifyServiceToWriteToPipe());
}

TEST_F(StandInService, StaleOrStrangePidFilesCountAsNotRunning)
{
    // A process that has come and gone leaves its pid unused.
    const pid_t gone = ::fork();
    // If exec fails, _exit ends the child without running the exit handlers it inherited from the
    // test program.
    if (gone == 0) {
        ::execl("/bin/true", "true", nullptr);
        ::_exit(127);
    }
    ::waitpid(gone, nullptr, 0);
    // 0 and -1 are numbers, but to kill they mean a process group or every process it may signal,
    // so they must not pass as a pid.
    for (const std::string& content :
        { std::to_string(gone), std::string("abc"), std::string("0"), std::string("-1") }) {
        SCOPED_TRACE(content);
        WriteWholeFile(folder.File("arkelio.pid"), content + "\n");
        EXPECT_FALSE(raw->IsAlive(true));
        EXPECT_FALSE(raw->StopArkelio());
    }
    Launch(); // a stale pid file does not keep the service from starting
}

TEST_F(StandInService, LivenessIsCachedForTwoSecondsUnlessForced)
{
    EXPECT_FALSE(raw->IsAlive(true));
    Launch();
    // Spoils the file while the cached answer is still fresh, so the two calls below must differ.
    WriteWholeFile(folder.File("arkelio.pid"), "abc\n");
    EXPECT_TRUE(raw->IsAlive(false)); // cached from the launch
    EXPECT_FALSE(raw->IsAlive(true));
}

TEST_F(StandInService, MonitorThreadDeliversMessagesToTheController)
{
    // The receive thread never ends, so this process keeps its controller.
    keepController = true;
    Launch();
    ArkelioNative::CrawlerMonitor monitor;
    // The monitor brings its own receive thread, so the fixture's poller is not started here.
    monitor.Monitor();
    Command("log through the monitor");
    EXPECT_TRUE(LogHas("through the monitor"));
    std::string folderReply;
    EXPECT_TRUE(raw->GetServiceLocalFolder(folderReply));
    raw->ShutdownCommunicationWithService();
}
