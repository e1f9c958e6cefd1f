/*
 * Hands a preferences controller frames built in memory, with no service behind it, and checks
 * what they leave: the BackupUpdateState of the call, the log lines, the running and account
 * state, the events and the calls to the UI. Recorders are attached to an event with += and hold
 * what it passed on. They live in the test body and the controller in the fixture, so they have to
 * be detached before the test returns. Other tests make requests and check how they end without a
 * fitting answer.
 */
#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "PipeTestSupport.h"

#include <gtest/gtest.h>

using namespace ArkelioNative;

namespace {

std::string StatusLine(const std::string& line, std::uint32_t status, bool replace, const std::string& detail = "d")
{
    PipeMessageStatusLine frame;
    SetPipeText(frame.line, line);
    SetPipeText(frame.detail, detail);
    frame.status = status;
    frame.replace = replace ? 1 : 0;
    return FrameBytes(frame);
}

std::string LineProgress(const std::string& line, float progress)
{
    PipeMessageLineProgress frame;
    SetPipeText(frame.line, line);
    frame.progress = progress;
    return FrameBytes(frame);
}

std::string LogText(const std::string& text)
{
    // The length covers the header, the text and its terminator, 18 for "plain". Without the
    // terminator the frame would count as malformed and be dropped.
    return RawFrame(static_cast<std::uint32_t>(12 + text.size() + 1), MessageLogText, text + std::string(1, '\0'));
}

std::string Progress(std::int64_t backedUp, std::int64_t total)
{
    PipeMessageProgress frame;
    frame.progress.numFilesBackedUp = backedUp;
    frame.progress.numFilesTotal = total;
    return FrameBytes(frame);
}

template <class A1> struct Recorder1 : Solvik::SignalEventNotification1<A1> {
    void Notify(A1 value) override { values.push_back(static_cast<int>(value)); }
    std::vector<int> values;
};

struct LogRecorder : Solvik::SignalEventNotification2<ArkelioLogMessage*, bool> {
    // Formats the line at once and keeps the text, so the record does not depend on how long the
    // line lives or what later changes in it.
    void Notify(ArkelioLogMessage* line, bool replaces) override { seen.emplace_back(line->FormatMessage(), replaces); }
    std::vector<std::pair<std::string, bool>> seen;
};

struct PageHook : MacCocoaUI {
    void LaunchURLInPopup(const char* address, const char* parameters, bool flag) override
    {
        calls.push_back(std::string(address) + "|" + parameters + "|" + (flag ? "1" : "0"));
    }
    std::vector<std::string> calls;
};

} // namespace

using PreferencesController = ControllerFixture;

TEST_F(PreferencesController, StartsWithInitializingLineAndUnknownState)
{
    EXPECT_EQ(controller->GetLastLogLine(), "Initializing...");
    EXPECT_EQ(controller->GetRunningState(), -1);
    EXPECT_EQ(controller->GetAccountState(), 2);
}

TEST_F(PreferencesController, EachMessageTypeHasItsEffect)
{
    Recorder1<ActiveStatusChangedEvent> active;
    Recorder1<Model::BackupRunningState> running;
    Recorder1<UserAuthError> auth;
    controller->activeStatusEvent += &active;
    controller->runningStateEvent += &running;
    controller->accountProblemEvent += &auth;
    PageHook hook;
    controller->SetUI(&hook);

    // Zeroed again before the next block that looks at it, so that a flag left by an earlier frame
    // cannot pass for the effect of a later one.
    BackupUpdateState state{};
    EXPECT_TRUE(Parse(LogText("plain"), state));
    EXPECT_EQ(state.logChanged, 1u);
    EXPECT_EQ(controller->GetLastLogLine(), "plain");

    state = {};
    EXPECT_TRUE(Parse(Progress(10, 25), state));
    EXPECT_EQ(state.progressChanged, 1u);
    EXPECT_EQ(state.progress.numFilesTotal, 25);
    // The second figure is what remains, 25 - 10 = 15, and the argument picks a line break or a
    // comma between the two.
    EXPECT_EQ(controller->GetBackupProgressStatMessage(true), "10 File Is Backed Up\n15 Files To Scan");
    EXPECT_EQ(controller->GetBackupProgressStatMessage(false), "10 File Is Backed Up, 15 Files To Scan");

    PipeMessageOpenPage page;
    SetPipeText(page.page, "/c/panel.php");
    SetPipeText(page.parameters, "a=1");
    EXPECT_TRUE(Parse(FrameBytes(page)));
    EXPECT_EQ(hook.calls, std::vector<std::string>{ "/c/panel.php|a=1|0" });

    EXPECT_TRUE(Parse(FrameBytes(PipeMessageBackupRunning())));
    EXPECT_EQ(controller->GetRunningState(), 1);
    EXPECT_TRUE(Parse(FrameBytes(PipeMessageBackupStopped())));
    EXPECT_EQ(controller->GetRunningState(), 0);
    PipeMessageActiveStatus activeStatus;
    activeStatus.word = 7;
    EXPECT_TRUE(Parse(FrameBytes(activeStatus)));
    EXPECT_EQ(active.values, (std::vector<int>{ 0, 0, 7 })); // 109 and 110 raise 0, not 1

    PipeMessageRunningState runningState;
    runningState.word = 4;
    EXPECT_TRUE(Parse(FrameBytes(runningState)));
    // One value after three frames about running: the running and stopped messages change
    // GetRunningState but do not raise this event.
    EXPECT_EQ(running.values, std::vector<int>{ 4 });
    PipeMessageUserAuthError authError;
    authError.word = 3;
    EXPECT_TRUE(Parse(FrameBytes(authError)));
    EXPECT_EQ(auth.values, std::vector<int>{ 3 });

    PipeMessageResourceText resource;
    SetPipeText(resource.text, "Scanning");
    resource.resourceId = 36;
    EXPECT_TRUE(Parse(FrameBytes(resource)));
    EXPECT_EQ(controller->GetLog().front()->messageType, MessageTypeResource);
    EXPECT_EQ(controller->GetLastLogLine(), "Scanning [File Is Backed Up]");

    controller->activeStatusEvent -= &active;
    controller->runningStateEvent -= &running;
    controller->accountProblemEvent -= &auth;
}

TEST_F(PreferencesController, UnknownTypesAreRejected)
{
    for (std::uint32_t type : { 101u, 116u, 0u }) {
        SCOPED_TRACE(type);
        // The inner catch checks the text and throws again, since EXPECT_THROW checks the type but
        // gives no access to the exception.
        EXPECT_THROW(
            {
                try {
                    Parse(RawFrame(12, type));
                } catch (const SolvikException& e) {
                    EXPECT_EQ(e.GetText(), "unknown message received");
                    throw;
                }
            },
            SolvikException);
    }
}

TEST_F(PreferencesController, MalformedFramesAreDroppedWithoutEffect)
{
    const std::string truncatedStatus = StatusLine("x", 14, false).substr(0, 1000);
    // The header still says 1220 after the cut. Writing 1000 into its first word makes header and
    // bytes agree, which leaves the wrong size for the type as the reason to drop the frame.
    std::string shortStatus = truncatedStatus;
    std::uint32_t length = 1000;
    std::memcpy(&shortStatus[0], &length, 4);
    EXPECT_FALSE(Parse(shortStatus));
    EXPECT_FALSE(Parse(RawFrame(15, MessageLogText, "abc")));
    // The one line is "Initializing..." from the start. The cut frame carried status 14, which
    // would have set the account problem had it been applied.
    EXPECT_EQ(controller->GetLog().size(), 1u);
    EXPECT_FALSE(controller->IsAccountProblem());
    EXPECT_NE(ReadWholeFile(folder.File("MonitorLog.txt")).find("Dropped a malformed message"), std::string::npos);
}

TEST_F(PreferencesController, CompositeDeliversItsFramesInOrder)
{
    LogRecorder log;
    controller->logMessageEvent += &log;
    const std::string inner = LogText("first") + Progress(3, 4);
    // 16 bytes for the header and count, then 18 for the log text and 120 for the progress, 154 in
    // all. The nested frame wraps these: 16 + 154 + 17 = 187.
    std::string composite = RawFrame(
        static_cast<std::uint32_t>(16 + inner.size()), MessageComposite, std::string("\x02\0\0\0", 4) + inner);
    // A composite nested in a composite is handled after the outer frames.
    const std::string nested = RawFrame(static_cast<std::uint32_t>(16 + composite.size() + LogText("last").size()),
        MessageComposite, std::string("\x02\0\0\0", 4) + composite + LogText("last"));
    BackupUpdateState state{};
    EXPECT_TRUE(Parse(nested, state));
    EXPECT_EQ(state.progress.numFilesBackedUp, 3);
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0].first, "last");
    EXPECT_EQ(log.seen[1].first, "first");
    controller->logMessageEvent -= &log;
}

TEST_F(PreferencesController, StatusLinesReplaceAndTrackTheAccountState)
{
    LogRecorder log;
    controller->logMessageEvent += &log;
    Parse(StatusLine("Uploading", 14, false, "a"));
    EXPECT_TRUE(controller->IsAccountProblem());
    Parse(StatusLine("Uploading", 12, true, "b"));
    // Status 12 leaves the problem set by 14 in place; status 3 further down clears it.
    EXPECT_TRUE(controller->IsAccountProblem());
    EXPECT_EQ(controller->GetLog().size(), 2u); // "Initializing..." and the replacement
    EXPECT_EQ(log.seen.back(), std::make_pair(std::string("Uploading [b]"), true));
    Parse(StatusLine("Uploading", 3, false, "c"));
    EXPECT_FALSE(controller->IsAccountProblem());
    EXPECT_EQ(controller->GetLog().size(), 3u);
    controller->logMessageEvent -= &log;
}

TEST_F(PreferencesController, LineProgressUpdatesOrAddsALine)
{
    Parse(LineProgress("file.doc", 0.425f));
    EXPECT_EQ(controller->GetLastLogLine(), "file.doc - 42.5%");
    // At 1.0 the percentage gives way to empty brackets. The line with the same text is updated,
    // not added again, so the log holds it and "Initializing...".
    Parse(LineProgress("file.doc", 1.0f));
    EXPECT_EQ(controller->GetLastLogLine(), "file.doc []");
    EXPECT_EQ(controller->GetLog().size(), 2u);
}

TEST_F(PreferencesController, FormatsLinesByWhatIsSet)
{
    // An empty text leaves just the status, whatever the progress. Otherwise a non-empty status
    // goes in brackets, progress between 0 and 1 adds a percentage with one decimal, 0 adds
    // nothing, and 1 shows no percentage but brackets even for an empty status.
    const struct {
        const char* name;
        const char* text;
        const char* status;
        float progress;
        const char* expected;
    } cases[] = {
        { "status only", "", "Idle", 0.5f, "Idle" },
        { "all", "a.doc", "up", 0.5f, "a.doc [up] - 50.0%" },
        { "no status", "a.doc", "", 0.5f, "a.doc - 50.0%" },
        { "no progress", "a.doc", "up", 0, "a.doc [up]" },
        { "complete", "a.doc", "", 1.0f, "a.doc []" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArkelioLogMessage line(c.text, c.status, MessageTypeProgress);
        line.progress = c.progress;
        EXPECT_EQ(line.FormatMessage(), c.expected);
    }
}

TEST_F(PreferencesController, KeepsTheNewestHundredLines)
{
    for (int i = 0; i < 101; ++i)
        controller->AddLogMessage(new ArkelioLogMessage("line " + std::to_string(i), MessageTypeText), false);
    const LogMessagesContainer log = controller->GetLog();
    ASSERT_EQ(log.size(), 100u);
    // Newest first. The constructor with a single text stores it as the status.
    EXPECT_EQ(log.front()->status, "line 100");
    EXPECT_EQ(log.back()->status, "line 1");
}

// The reply to another request is held when the request is made: every look
// of the wait finds it, and none takes it for its own.
TEST_F(PreferencesController, ReplyForAnotherRequestDoesNotEndTheWait)
{
    PipeMessageFolderReply reply;
    reply.sequenceId = 5;
    SetPipeText(reply.folder, "/elsewhere");
    ASSERT_TRUE(Parse(FrameBytes(reply)));
    std::string folder = "unchanged";
    // Runs until the wait gives up; the caller's string must then be left as it was.
    EXPECT_FALSE(controller->GetServiceLocalFolder(folder));
    EXPECT_EQ(folder, "unchanged");
}

TEST_F(PreferencesController, AReplyOfTheWrongTypeIsNotReadAsTheAwaitedOne)
{
    // The first request gets id 0; a 130 reply with that id must not be copied
    // as a 1096-byte file record.
    PipeMessageFolderReply reply;
    reply.sequenceId = 0;
    ASSERT_TRUE(Parse(FrameBytes(reply)));
    CrawlerFileInfo info{};
    // Marks the caller's buffer, so that a reply copied into it by mistake would show.
    info.data[0] = 'k';
    EXPECT_FALSE(controller->FindFile("/a", &info));
    EXPECT_EQ(info.data[0], 'k');
}

TEST_F(PreferencesController, IsBackupRunningWithClosedPipeSendsNothing)
{
    EXPECT_FALSE(controller->IsBackupRunning());
    // Still unknown, not 0: asking without a pipe must not be recorded as a stopped backup.
    EXPECT_EQ(controller->GetRunningState(), -1);
}

TEST_F(PreferencesController, ApplyingWithoutServiceSavesAndSaysSo)
{
    controller->SetUsername("someone");
    // Saving is enough for true; the absent service is reported in the log file.
    EXPECT_TRUE(controller->ApplyConfiguration(true, true));
    EXPECT_TRUE(Solvik::FileNames::CheckFileExists(folder.File("prop.rvcfg")));
    EXPECT_NE(ReadWholeFile(folder.File("MonitorLog.txt"))
                  .find("Can't apply configuration because service does not appear to be running"),
        std::string::npos);
}

TEST_F(PreferencesController, BuildInfoText)
{
    EXPECT_EQ(ArkelioPreferencesController::GetBuildInfoText(), "Arkelio v1.0.0 RC2 Build 1308\n");
}
