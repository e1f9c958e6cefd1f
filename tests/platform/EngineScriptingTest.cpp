// Scripting the stand-in backup engine through its control interface.

#include "StandInEngine.h"

namespace {

using vl::test::StandInEngineTest;
using EngineScripting = StandInEngineTest;

// Two answers wait for the same function and are handed out first in, first out. The third call
// finds none left, so the engine answers from its own state, which holds no profile here.
TEST_F(EngineScripting, QueuedAnswers_AreConsumedInOrderThenTheDefaultResumes)
{
    vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<profiles><name>A</name></profiles>");
    vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"<error code=\"1\" criticity=\"FATAL\">broken</error>");
    // Counts what is still waiting for this one function: 2 before the calls, 0 after both answers
    // are used up.
    EXPECT_EQ(vlBackupControl_PendingAnswers("vlBackup_ListProfiles"), 2u);

    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>A</name></profiles>");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<error code=\"1\" criticity=\"FATAL\">broken</error>");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles></profiles>");
    EXPECT_EQ(vlBackupControl_PendingAnswers("vlBackup_ListProfiles"), 0u);
}

// A scripted answer stands in for the whole call, so neither the state change nor the events of
// the real work follow from it.
TEST_F(EngineScripting, QueuedAnswer_ReplacesTheDefaultWorkAndItsEvents)
{
    vlBackupControl_QueueAnswer("vlBackup_CreateProfile", L"FAILED");
    EXPECT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"FAILED");
    // An empty list shows that no profile was made behind the scripted failure.
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles></profiles>");

    // Even an answer that reports success starts no run, so the poll below finds nothing queued.
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"<result><status>SUCCESS</status></result>");
    vlBackup_StartSync(L"sync");
    EXPECT_STREQ(vlBackup_GetEvents(250), L"<events />");
}

TEST_F(EngineScripting, QueuedEvents_AllComeOutInQueueOrderInOneAnswer)
{
    // One call may queue several events, bare or inside an events element. Pending counts single
    // events: two from this call and one from the next make 3, and the answer holds a single outer
    // wrapper.
    vlBackupControl_QueueEvent(L"<event type=\"presync_begin\"/><event type=\"sync_item\"><uri>/a</uri></event>");
    vlBackupControl_QueueEvent(L"<events><event type=\"sync_end\"><status>SUCCESS</status></event></events>");
    EXPECT_EQ(vlBackupControl_PendingEvents(), 3u);

    // The argument does not cut the batch: a poll takes everything queued.
    EXPECT_STREQ(vlBackup_GetEvents(2),
        L"<events><event type=\"presync_begin\"/><event type=\"sync_item\"><uri>/a</uri></event>"
        L"<event type=\"sync_end\"><status>SUCCESS</status></event></events>");
    EXPECT_STREQ(vlBackup_GetEvents(2), L"<events />");

    // 600 events queued by one call must all come back, with none left pending.
    std::wstring many;
    for (int i = 0; i < 600; ++i)
        many += L"<event type=\"sync_item\"/>";
    vlBackupControl_QueueEvent(many.c_str());
    EXPECT_EQ(backupEvents().size(), 600u);
    EXPECT_EQ(vlBackupControl_PendingEvents(), 0u);
}

TEST_F(EngineScripting, LargeTexts_JournaledByTheirHeadAndAnAnswerMayBeTheNextArgument)
{
    // Each entry takes 34 characters plus its digits, so 3000 entries and the outer tags come to
    // 112,909 characters, well past the 65,536 asserted below.
    std::wstring targets = L"<targets>";
    for (int i = 0; i < 3000; ++i)
        targets += L"<target>/home/user/folder" + std::to_wstring(i) + L"</target>";
    targets += L"</targets>";
    ASSERT_GT(targets.size(), 65536u);

    // The returned pointer is kept uncopied on purpose: the next call reads its argument from the
    // engine's own answer. Were that text overwritten before it was read, the entries checked
    // below would be lost.
    const wchar_t* first = vlBackup_IncludeTargetUri(targets.c_str(), L"/new");
    // The engine's own answer handed straight back to the same function.
    const std::wstring second = vlBackup_IncludeTargetUri(first, L"/other");
    EXPECT_NE(second.find(L"<target>/new</target>"), std::wstring::npos);
    EXPECT_NE(second.find(L"<target>/other</target>"), std::wstring::npos);
    // The last entry of the long list survives both calls, so nothing was cut from the end.
    EXPECT_NE(second.find(L"<target>/home/user/folder2999</target>"), std::wstring::npos);

    // A request of some hundred thousand characters, a thousand entries by
    // long paths, is journaled whole; past 4,194,304 characters only the head.
    auto calls = vl::engine::control::callsOf("vlBackup_IncludeTargetUri");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0], targets);
    EXPECT_EQ(calls[0].arguments[1], L"/new");

    constexpr std::size_t kLimit = 4194304;
    // Ten characters over the limit: the journal keeps the first 4,194,304 and ends with a note
    // counting the 10 left out.
    const std::wstring huge(kLimit + 10, L'x');
    vlAPP_SetMetaTag(L"HUGE", huge.c_str());
    calls = vl::engine::control::callsOf("vlAPP_SetMetaTag");
    ASSERT_EQ(calls.size(), 1u);
    const std::wstring& journaled = calls[0].arguments[1];
    EXPECT_EQ(journaled.compare(0, kLimit, huge, 0, kLimit), 0);
    EXPECT_EQ(journaled.substr(kLimit), L"... (10 more characters)");
}

TEST_F(EngineScripting, Reaction_ReplacesTheEventsOfOneCall)
{
    // The profile has to exist, because the second selection below takes the default path and must
    // load it.
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
    // The reaction is spent by the first selection, which gives the scripted event in place of its
    // own. The second selection gives profile_loaded again.
    vlBackupControl_QueueReaction("vlBackup_SetCurrentProfile", L"<event type=\"engine_need_update\"/>");

    vlBackup_SetCurrentProfile(L"Home", L"pw");
    vlBackup_SetCurrentProfile(L"Home", L"pw");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(typeOf(events[0]), L"engine_need_update");
    EXPECT_EQ(typeOf(events[1]), L"profile_loaded");
}

TEST_F(EngineScripting, LastError_IsSetUntilCleared)
{
    vlBackupControl_SetLastError(L"<error code=\"7\" criticity=\"MEDIUM\">busy</error>");
    // Read twice because reading must not clear the error; the explicit clear does that.
    EXPECT_STREQ(vlBackup_GetLastError(), L"<error code=\"7\" criticity=\"MEDIUM\">busy</error>");
    EXPECT_STREQ(vlBackup_GetLastError(), L"<error code=\"7\" criticity=\"MEDIUM\">busy</error>");
    vlBackup_ClearLastError();
    // After clearing, the answer is an empty string and not null, which this comparison would tell
    // apart.
    EXPECT_STREQ(vlBackup_GetLastError(), L"");
}

TEST_F(EngineScripting, RunWithoutProfile_LeavesALastError)
{
    // No profile is current yet, so the run is refused and leaves an error.
    vlBackup_StartSync(L"sync");
    EXPECT_STRNE(vlBackup_GetLastError(), L"");
    // Cleared here so that the empty error checked after the second run speaks for that run alone.
    vlBackup_ClearLastError();

    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"pw");
    // Takes away the events of selecting the profile; otherwise presync_begin would not be the
    // first one below.
    backupEvents();
    vlBackup_StartSync(L"sync");
    EXPECT_STREQ(vlBackup_GetLastError(), L"");
    // The run works on the engine's own thread.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    // Polled after the work has ended, so the batch reaches to the closing summary.
    const auto events = backupEvents();
    ASSERT_FALSE(events.empty());
    // Guards the index below: with one event, size() - 2 would wrap round to a huge unsigned
    // number.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(typeOf(events.front()), L"presync_begin");
    EXPECT_EQ(typeOf(events[events.size() - 2]), L"sync_end");
    EXPECT_EQ(typeOf(events.back()), L"profile_last_backup_summary");
}

TEST_F(EngineScripting, Journal_RecordsCallsWithSecretsMasked)
{
    vlBackup_CreateProfile(L"Home", L"Tr0ub4dor", L"hint");
    vlBackup_SetCurrentProfile(L"Home", L"Tr0ub4dor");
    vlBackup_ChangeCurrentProfilePassword(L"C0rrect", L"new hint");
    vlBackup_UpdateCurrentProfile(L"<profile><profileinfo><online login=\"me\" password=\"0nl1ne\"/></profileinfo></profile>");
    vlBackup_OnlineSetCredential(L"me@example.org", L"0nl1ne");
    vlBackup_OnlineCreateAccount(L"me@example.org", L"0nl1ne", L"0", L"en_US");
    vlBackup_GetEvents(250);

    using vl::engine::control::Call;
    // Passwords become three asterisks while names, hints and logins stay readable. Inside the
    // profile XML just the attribute's value is masked, and a number is journaled as its text.
    const std::vector<Call> expected = {
        { "vlBackup_CreateProfile", { L"Home", L"***", L"hint" } },
        { "vlBackup_SetCurrentProfile", { L"Home", L"***" } },
        { "vlBackup_ChangeCurrentProfilePassword", { L"***", L"new hint" } },
        { "vlBackup_UpdateCurrentProfile",
            { L"<profile><profileinfo><online login=\"me\" password=\"***\"/></profileinfo></profile>" } },
        { "vlBackup_OnlineSetCredential", { L"me@example.org", L"***" } },
        { "vlBackup_OnlineCreateAccount", { L"me@example.org", L"***", L"0", L"en_US" } },
        { "vlBackup_GetEvents", { L"250" } },
    };
    const auto journal = vl::engine::control::journal();
    // Stops the test on a differing length, so the loop cannot index past the end of the journal.
    ASSERT_EQ(journal.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].function);
        EXPECT_EQ(journal[i].function, expected[i].function);
        EXPECT_EQ(journal[i].arguments, expected[i].arguments);
    }
    // The text form is a separate way out of the journal, so masking is checked there too.
    const std::wstring text = vlBackupControl_JournalText();
    EXPECT_EQ(text.find(L"Tr0ub4dor"), std::wstring::npos);
    EXPECT_EQ(text.find(L"0nl1ne"), std::wstring::npos);
    EXPECT_NE(text.find(L"vlBackup_SetCurrentProfile(\"Home\", \"***\")\n"), std::wstring::npos);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_GetEvents"), 1u);

    vlBackupControl_ClearJournal();
    EXPECT_EQ(vlBackupControl_JournalSize(), 0u);
    // Asking for an entry past the end gives an empty string, not null.
    EXPECT_STREQ(vlBackupControl_JournalFunction(0), "");
}

TEST_F(EngineScripting, Reset_ForgetsTheScript)
{
    // Leaves one trace in each of the answer, event and error stores, each checked by its own call
    // after the reset.
    vlBackupControl_QueueAnswer("vlBackup_ListProfiles", L"scripted");
    vlBackupControl_QueueEvent(L"<event type=\"size_end\"/>");
    vlBackupControl_SetLastError(L"error");
    vlBackupControl_Reset();
    // Named again after the reset, so that the calls below work in the fixture's folder.
    vlBackupControl_SetDataFolder(dataFolder().c_str());

    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles></profiles>");
    EXPECT_STREQ(vlBackup_GetEvents(250), L"<events />");
    EXPECT_STREQ(vlBackup_GetLastError(), L"");
    // The three engine calls above are counted; naming the data folder after the reset is not, as
    // control calls leave no entry.
    EXPECT_EQ(vlBackupControl_JournalSize(), 3u);
}

} // namespace
