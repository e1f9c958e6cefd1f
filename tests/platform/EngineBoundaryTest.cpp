// The C boundary of the stand-in backup engine: wide strings, answer lifetime,
// null arguments, answer forms.

#include "StandInEngine.h"

#include <functional>

namespace {

using vl::test::StandInEngineTest;
using EngineBoundary = StandInEngineTest;

// Each string holds characters above U+FFFF, such as U+1F600, which take two units in UTF-16 and
// four bytes in UTF-8. A conversion that handles only shorter forms would pass plain names and
// fail here.
TEST_F(EngineBoundary, WideStrings_NonAsciiAndNonBmpRoundTrip)
{
    const std::wstring name = L"Zo\u00eb \u65e5\u672c \U0001F600 \U00010348";
    ASSERT_STREQ(vlBackup_CreateProfile(name.c_str(), L"p\u00e4ss \U0001F511", L"h\u00efnt \U0001F4A1"), L"SUCCESS");

    // The name is looked for in two places, as element text in the list and as an attribute value
    // in the profile, because each answer is put together separately. The third argument of the
    // create call comes back as the recovery attribute.
    EXPECT_NE(std::wstring(vlBackup_ListProfiles()).find(L"<name>" + name + L"</name>"), std::wstring::npos);
    const std::wstring profile = vlBackup_ReadProfile(name.c_str());
    EXPECT_NE(profile.find(L"name=\"" + name + L"\""), std::wstring::npos);
    EXPECT_NE(profile.find(L"recovery=\"h\u00efnt \U0001F4A1\""), std::wstring::npos);

    // Here the key as well as the text leaves the basic plane, so the lookup has to match on the
    // full character and not just return it.
    vlBackupControl_SetTranslation(L"KEY_\U0001F600", L"Text \u00e9 \U0001F600");
    EXPECT_STREQ(vlAPP_Translate(L"KEY_\U0001F600"), L"Text \u00e9 \U0001F600");

    // The journal shows what arrived at the engine's side of the boundary, before any answer was
    // built. The size is asserted first because the next line indexes the only entry.
    const auto calls = vl::engine::control::callsOf("vlBackup_CreateProfile");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[0], name);
}

TEST_F(EngineBoundary, Answer_StaysValidUntilNextCallOfTheSameFunction)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"First", L"pw", L""), L"SUCCESS");
    // The raw pointer is kept on purpose, beside a copy of its characters: comparing the two later
    // tells whether the memory behind the pointer was reused or changed.
    const wchar_t* list = vlBackup_ListProfiles();
    const std::wstring copy = list;

    // Calls of other functions, with long answers, leave it alone.
    vlBackup_GetLocalDrives();
    vlBackup_ReadProfile(L"First");
    vlAPP_Setup(L"/install", L"Application", 0, nullptr, L"BRAND");
    // This changes what a new list would say, yet the answer already handed out must go on naming
    // only the first profile.
    vlBackup_CreateProfile(L"Second", L"pw", L"");
    EXPECT_EQ(std::wstring(list), copy);

    // The same function is called again here, which ends the lifetime of the earlier answer:
    // `list` must not be read from this point on.
    EXPECT_NE(std::wstring(vlBackup_ListProfiles()).find(L"Second"), std::wstring::npos);
}

TEST_F(EngineBoundary, NullArguments_AnswerWithoutCrash)
{
    // The lambdas give functions with different parameters one common type, so a single loop can
    // run them. A row must make exactly one engine call, or the journal count at the end no longer
    // matches.
    const std::function<const wchar_t*()> calls[] = {
        [] { return vlAPP_Setup(nullptr, nullptr, 0, nullptr, nullptr); },
        [] { return vlAPP_Start(nullptr, nullptr, nullptr, nullptr); },
        [] { return vlAPP_SetLanguage(nullptr); },
        [] { return vlAPP_SetMetaTag(nullptr, nullptr); },
        [] { return vlAPP_Translate(nullptr); },
        [] { return vlAPP_GetAppInfo(nullptr); },
        [] {
            return vlAPP_CheckForUpdate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
        },
        [] { return vlAPP_StartUpdateDownload(nullptr); },
        [] { return vlAPP_LaunchUpdate(nullptr, nullptr, 0); },
        [] { return vlAPP_XstallSoftware(nullptr, 1); },
        [] { return vlAPP_IsProcessRunning(nullptr); },
        [] { return vlBackup_Start(nullptr, nullptr, nullptr, nullptr); },
        [] { return vlBackup_ListProfilesExt(nullptr); },
        [] { return vlBackup_ReadProfile(nullptr); },
        [] { return vlBackup_CreateProfile(nullptr, nullptr, nullptr); },
        [] { return vlBackup_DeleteProfile(nullptr); },
        [] { return vlBackup_SetCurrentProfile(nullptr, nullptr); },
        [] { return vlBackup_ChangeCurrentProfilePassword(nullptr, nullptr); },
        [] { return vlBackup_UpdateCurrentProfile(nullptr); },
        [] { return vlBackup_IsConfigFound(nullptr); },
        [] { return vlBackup_SetDefaultProfile(nullptr); },
        [] { return vlBackup_GetChildren(nullptr, 0); },
        [] { return vlBackup_ReadItems(nullptr, 0); },
        [] { return vlBackup_IncludeTargetUri(nullptr, nullptr); },
        [] { return vlBackup_ExcludeTargetUri(nullptr, nullptr); },
        [] { return vlBackup_GetUriInclusionState(nullptr, nullptr); },
        [] { return vlBackup_GetDeviceUriFromItem(nullptr, nullptr); },
        [] { return vlBackup_RefreshLocalDao(nullptr); },
        [] { return vlBackup_GetDeviceCapacity(nullptr); },
        [] { return vlBackup_StartRestore(nullptr, nullptr); },
        [] { return vlBackup_StartRestoreFromIdList(nullptr, nullptr); },
        [] { return vlBackup_CopyFile(nullptr, nullptr); },
        [] { return vlBackup_StartSync(nullptr); },
        [] { return vlBackup_StopSync(nullptr); },
        [] { return vlBackup_StartSizeEstimator(nullptr); },
        [] { return vlBackup_OnlineSetCredential(nullptr, nullptr); },
        [] { return vlBackup_OnlineCreateAccount(nullptr, nullptr, nullptr, nullptr); },
        [] { return vlBackupDesktop_ListProfilesExt(nullptr); },
        [] { return vlBackupDesktop_MoveCurrentProfile(nullptr); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        // The rows carry no names, so a failure is found by its zero-based place in the table: 6,
        // for instance, is vlAPP_CheckForUpdate.
        SCOPED_TRACE(i);
        // Only the pointer is checked, so an empty string or an error answer passes. A failed
        // expectation doesn't end the loop, and the remaining calls still run.
        EXPECT_NE(calls[i](), nullptr);
    }
    // Null arguments must not keep a call out of the journal. The equality also needs the journal
    // to be empty when the test starts, and any further journaled call added to this test would
    // break it.
    EXPECT_EQ(vlBackupControl_JournalSize(), std::size(calls));
}

TEST_F(EngineBoundary, CallsWithoutArguments_AnswerTheirDocumentedForms)
{
    struct Case {
        const char* name;
        std::function<const wchar_t*()> call;
        std::wstring expectedStart;
    };
    // The rows share one engine and run in order, so those after "teardown" are answered by an
    // engine already stopped and torn down. "events" needs an empty queue, and "log off without
    // profile" needs no profile open. A new row that queues events or opens a profile has to come
    // after them.
    const Case cases[] = {
        { "app teardown", vlAPP_TearDown, L"<result><status>SUCCESS</status>" },
        { "app clear", vlAPP_ClearLastError, L"<result><status>SUCCESS</status>" },
        { "stop download", vlAPP_StopDownload, L"" },
        { "manager", vlAPP_IsManagerInstalled, L"<manager installed=\"false\"" },
        { "scan", vlAPP_ScanDevices, L"<result>" },
        { "setup", vlBackup_Setup, L"<result><status>SUCCESS</status>" },
        { "events", [] { return vlBackup_GetEvents(250); }, L"<events />" },
        { "stop", vlBackup_Stop, L"<result>" },
        { "teardown", vlBackup_TearDown, L"<result>" },
        { "last error", vlBackup_GetLastError, L"" },
        { "clear", vlBackup_ClearLastError, L"<result>" },
        { "profiles", vlBackup_ListProfiles, L"<profiles>" },
        { "log off without profile", vlBackup_LogOffCurrentProfile, L"<error code=" },
        { "local root", vlBackup_GetLocalHostFileSystemDaoRoot, L"dao:" },
        { "online root", vlBackup_OnlineGetLocalHostFileSystemDaoRoot, L"dao:" },
        { "host root", vlBackup_GetHostFileSystemDaoRoot, L"dao:" },
        { "device root", vlBackup_GetDeviceFileSystemDaoRoot, L"dao:" },
        { "drives", vlBackup_GetLocalDrives, L"<drives" },
        { "refresh drives", vlBackup_RefreshLocalDrives, L"<drives" },
        { "rescan", vlBackup_RescanPluggedDevices, L"<result>" },
        { "stop restore", vlBackup_StopRestore, L"<result>" },
        { "capabilities", vlBackup_EngineCapabilities,
            L"<capabilities><supportOnline>0</supportOnline></capabilities>" },
        { "stop estimate", vlBackup_StopSizeEstimator, L"<result>" },
        { "purchase link", vlBackup_OnlineGetPurchaseLink, L"" },
        { "search link", vlBackup_OnlineGetSearchLink, L"" },
        { "online info", vlBackup_OnlineSetInfo, L"<result>" },
        { "desktop profiles", vlBackupDesktop_ListProfiles, L"<profiles>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring answer = c.call();
        // Only the start is compared, since the rest can vary. An answer shorter than expected is
        // taken whole by substr and simply fails to match, while an empty expected start matches
        // any answer.
        EXPECT_EQ(answer.substr(0, c.expectedStart.size()), c.expectedStart);
    }
}

TEST_F(EngineBoundary, AppSetup_AnswersStarted)
{
    // A writable array, because argv holds non-const char pointers, and a closing null as main
    // receives it; the count of 1 leaves that null out.
    char program[] = "VelmoraBackup";
    char* argv[] = { program, nullptr };
    const std::wstring answer = vlAPP_Setup(L"/install", L"Velmora Backup", 1, argv, L"VELMORAONLINE");
    EXPECT_NE(answer.find(L"started=\"true\""), std::wstring::npos);
}

TEST_F(EngineBoundary, BackupStart_ReportsEngineStartedWithHostAndRoots)
{
    EXPECT_STREQ(vlBackup_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1.16189"), L"<result><status>SUCCESS</status></result>");
    EXPECT_STREQ(vlBackup_GetLastError(), L"");
    // This takes the waiting events off the queue, which is why the last line of the test can
    // expect none.
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    const std::wstring& started = events[0];
    EXPECT_EQ(typeOf(started), L"engine_started");
    EXPECT_EQ(started.find(L"<event type="), 0u);
    // The three roots must be the very strings the getters give. Each getter is a different
    // function, so no answer replaces another while the text is joined.
    EXPECT_NE(started.find(std::wstring(L"<roots><dao type=\"FILE\"><local>") + vlBackup_GetLocalHostFileSystemDaoRoot()
                  + L"</local><host>" + vlBackup_GetHostFileSystemDaoRoot() + L"</host><device>"
                  + vlBackup_GetDeviceFileSystemDaoRoot() + L"</device></dao></roots>"),
        std::wstring::npos);
    EXPECT_NE(started.find(L"<host><property>"), std::wstring::npos);
    EXPECT_STREQ(vlBackup_GetEvents(250), L"<events />");
}

TEST_F(EngineBoundary, DeviceCapacity_OfAFolderInMiB)
{
    const std::wstring answer = vlBackup_GetDeviceCapacity(dataFolder().c_str());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check. The figures themselves depend on the disk and are not compared.
    EXPECT_EQ(answer.rfind(L"<engine><device capacity=\"", 0), 0u);
    EXPECT_NE(answer.find(L" free=\""), std::wstring::npos);

    const std::wstring missing = vlBackup_GetDeviceCapacity(L"/no/such/folder/here");
    EXPECT_EQ(missing.rfind(L"<error ", 0), 0u);
    // A failed call leaves the same text as the last error, word for word; `missing` is already a
    // copy, so the second call can't affect it.
    EXPECT_EQ(std::wstring(vlBackup_GetLastError()), missing);
}

} // namespace
