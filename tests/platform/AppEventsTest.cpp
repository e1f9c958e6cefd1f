// Application services: the event callback and its threads, translation,
// language, meta tags, updates, the companion program and processes.

#include "LockWait.h"
#include "StandInEngine.h"

#include <QMap>
#include <QStringList>
#include <QXmlStreamReader>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using vl::test::StandInEngineTest;
using AppServices = StandInEngineTest;

// Written on the engine's thread and read on the test's, so both take the mutex. An event and its
// thread id are added under one lock, which keeps the two vectors the same length and in step.
struct ThreadRecorder {
    std::mutex mutex;
    std::vector<std::wstring> events;
    std::vector<std::thread::id> threads;

    // Static, because the engine takes a plain function and hands the recorder back through
    // `user`. The text is copied into a string of the recorder's own, so nothing depends on the
    // event pointer after the return.
    static void callback(const wchar_t* event, void* user)
    {
        auto* self = static_cast<ThreadRecorder*>(user);
        std::lock_guard lock(self->mutex);
        self->events.emplace_back(event);
        self->threads.push_back(std::this_thread::get_id());
    }
};

TEST_F(AppServices, Events_ReachTheCallbackFromAnEngineThreadByDefault)
{
    ThreadRecorder recorder;
    // Has to be asked for here: tests that set no delivery get their events on the calling thread.
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_ENGINE_THREAD);
    vlAPP_SetEventCallBack(&ThreadRecorder::callback, &recorder);

    vlAPP_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
    // One queued text with two event elements reaches the callback as two events, so with the one
    // from the start the count is 1 + 2 = 3.
    vlBackupControl_QueueAppEvent(L"<event type=\"button_pushed\"/><event type=\"marketing_campaign_check\">x</event>");
    ASSERT_EQ(vlBackupControl_WaitForAppEvents(120000), 1);

    // Held for the reads below, since the vectors are shared with the delivering thread.
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(typeOf(recorder.events[0]), L"engine_started");
    EXPECT_EQ(typeOf(recorder.events[1]), L"button_pushed");
    EXPECT_EQ(recorder.events[2], L"<event type=\"marketing_campaign_check\">x</event>");
    for (const auto& id : recorder.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(vlBackupControl_DeliveredAppEvents(), 3u);
    // The engine holds the address of a local recorder, so the callback is taken away before that
    // recorder goes out of scope.
    vlAPP_SetEventCallBack(nullptr, nullptr);
}

// A thread that delivered the events of an engine before its reset would
// reach the callback a later start registers without having started for it.
TEST_F(AppServices, Reset_EndsTheThreadThatDeliveredTheEvents)
{
    // Keeps the kernel's thread id, not std::thread::id, because the check after the reset looks
    // the thread up by that number under /proc. The initial 0 means no event has arrived.
    struct TidRecorder {
        std::atomic<pid_t> tid { 0 };
        static void callback(const wchar_t*, void* user) { static_cast<TidRecorder*>(user)->tid = vl::test::threadId(); }
    } recorder;
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_ENGINE_THREAD);
    vlAPP_SetEventCallBack(&TidRecorder::callback, &recorder);
    vlAPP_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
    ASSERT_EQ(vlBackupControl_WaitForAppEvents(120000), 1);
    // Taken before the reset, so that the lookup names the thread that delivered for the engine
    // being reset.
    const pid_t delivering = recorder.tid;
    ASSERT_NE(delivering, 0) << "no event reached the callback";
    ASSERT_NE(delivering, vl::test::threadId());

    vlBackupControl_Reset();
    // Linux keeps one entry here per live thread of the process, so a missing entry shows that the
    // thread has ended, not merely gone idle.
    EXPECT_FALSE(std::filesystem::exists("/proc/self/task/" + std::to_string(delivering)))
        << "the delivery thread still runs after the reset";
}

// There is no wait between the start and the checks: the event must already be recorded when
// vlAPP_Start returns.
TEST_F(AppServices, CallerThreadDelivery_DeliversBeforeTheCallReturns)
{
    vlAPP_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
    ASSERT_EQ(appEvents.size(), 1u);
    EXPECT_EQ(typeOf(appEvents[0]), L"engine_started");
}

TEST_F(AppServices, Start_AnnouncesTheCampaignOfTheSettingsFile)
{
    struct Case {
        const char* name;
        std::string settings;
        QString url; // empty: no campaign announced
    };
    // Only http and https addresses are announced. The first address also holds "=" and "&": the
    // value must run on past the later "=" signs, and the "&" must survive the trip through XML.
    // In the second, the blank and carriage return at the end are dropped.
    const Case cases[] = {
        { "no campaign", "online=true\n", {} },
        { "a web page", "online=true\ncampaign=http://127.0.0.1:8080/spring.html?a=1&b=2\n",
            QStringLiteral("http://127.0.0.1:8080/spring.html?a=1&b=2") },
        { "a secure page, trailing blanks", "campaign=https://offers.example/winter \r\n",
            QStringLiteral("https://offers.example/winter") },
        { "a local file", "campaign=file:///etc/passwd\n", {} },
        { "a script", "campaign=javascript:alert(1)\n", {} },
        { "empty", "campaign=\n", {} },
    };
    QStringList ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the settings are on file
        // before the setup and start that follow. Opening it again also empties what the previous
        // case wrote.
        std::ofstream(QString::fromStdWString(dataFolder() + L"/engine.ini").toStdString()) << c.settings;
        vlAPP_Setup(L"/install", L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        // Drops the previous case's events and any the setup sent, so index 0 is the first event
        // of this start.
        appEvents.clear();
        vlAPP_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
        ASSERT_FALSE(appEvents.empty());
        EXPECT_EQ(typeOf(appEvents[0]), L"engine_started");
        // The start event alone, or the start event followed by the campaign.
        ASSERT_EQ(appEvents.size(), c.url.isEmpty() ? 1u : 2u);
        if (c.url.isEmpty())
            continue;
        // One event element with the four fields the program reads.
        QXmlStreamReader event(QString::fromStdWString(appEvents[1]));
        ASSERT_TRUE(event.readNextStartElement());
        EXPECT_EQ(event.name(), QLatin1String("event"));
        EXPECT_EQ(event.attributes().value(QLatin1String("type")), QLatin1String("marketing_campaign_check"));
        // A map sorts its keys, so the comparison below checks which fields are present without
        // tying the event to an order of elements.
        QMap<QString, QString> fields;
        while (event.readNextStartElement())
            fields.insert(event.name().toString(), event.readElementText());
        EXPECT_FALSE(event.hasError()) << event.errorString().toStdString();
        EXPECT_EQ(fields.keys(), (QStringList{ "id", "language", "title", "url" }));
        EXPECT_EQ(fields.value("url"), c.url);
        EXPECT_EQ(fields.value("title"), QStringLiteral("Velmora"));
        EXPECT_EQ(fields.value("language"), QStringLiteral("EN"));
        EXPECT_FALSE(fields.value("id").isEmpty());
        // Reached only by the two cases with an address, hence the two ids expected after the
        // loop.
        ids << fields.value("id");
    }
    // Another page is another campaign.
    EXPECT_EQ(ids.size(), 2);
    EXPECT_NE(ids.value(0), ids.value(1));
}

// Queuing alone delivers nothing in this mode. The explicit delivery hands over both events in the
// order they were queued and returns how many there were.
TEST_F(AppServices, CallerThreadDelivery_QueuedEventsWaitForDelivery)
{
    vlBackupControl_QueueAppEvent(L"<event type=\"backup_installation_found\" installationPath=\"/media/k/App.app\"/>");
    vlBackupControl_QueueAppEvent(L"<event type=\"button_pushed\"/>");
    EXPECT_TRUE(appEvents.empty());

    EXPECT_EQ(vlBackupControl_DeliverAppEvents(), 2u);
    ASSERT_EQ(appEvents.size(), 2u);
    EXPECT_EQ(typeOf(appEvents[0]), L"backup_installation_found");
    EXPECT_EQ(typeOf(appEvents[1]), L"button_pushed");
}

TEST_F(AppServices, Translate_CatalogueProductNumberAndUnknownKeys)
{
    EXPECT_STRNE(vlAPP_Translate(L"QT_BACKUP_BCKP_STARTUP_MAC_ON_NTFS"), L"");
    EXPECT_STREQ(vlAPP_Translate(L"NO_SUCH_KEY_ANYWHERE"), L"");
    EXPECT_STREQ(vlAPP_Translate(L""), L"");
    const std::wstring product = vlAPP_Translate(L"VL_PRODUCT_ID");
    // Needed before the digit check, which an empty string would pass too: it has no character
    // outside the digits.
    ASSERT_FALSE(product.empty());
    EXPECT_EQ(product.find_first_not_of(L"0123456789"), std::wstring::npos);
}

// The later language replaces the earlier one, and a tag that was not set reads as an empty
// string, not null, which EXPECT_STREQ would tell apart.
TEST_F(AppServices, LanguageAndMetaTags_AreRemembered)
{
    vlAPP_SetLanguage(L"DE");
    vlAPP_SetLanguage(L"FR");
    vlAPP_SetMetaTag(L"APPALIAS", L"BACKUP");
    EXPECT_STREQ(vlBackupControl_GetLanguage(), L"FR");
    EXPECT_STREQ(vlBackupControl_GetMetaTag(L"APPALIAS"), L"BACKUP");
    EXPECT_STREQ(vlBackupControl_GetMetaTag(L"ISU3"), L"");
}

TEST_F(AppServices, UpdateCheck_ReportsNoUpdateOnlyToTheCheckThePersonAskedFor)
{
    // An automatic check without an update says nothing: a first start must
    // not greet the person with "You already have the latest version.".
    const struct {
        const wchar_t* reason;
        bool reported;
    } cases[] = { { L"FIRSTINSTALL", false }, { L"", false }, { L"MANUALUPDATE", true } };
    for (const auto& check : cases) {
        SCOPED_TRACE(QString::fromWCharArray(check.reason).toStdString());
        // The events gather across the cases, so without this the silent checks could see an
        // earlier case's event.
        appEvents.clear();
        // The call returns an empty string whether or not it reports; the outcome comes only as an
        // event.
        EXPECT_STREQ(vlAPP_CheckForUpdate(L"1", L"3.1", L"", L"", L"", 0, 0, L"", L"/tmp/updates", check.reason), L"");
        if (check.reported) {
            ASSERT_EQ(appEvents.size(), 1u);
            EXPECT_EQ(typeOf(appEvents[0]), L"update_noupdate");
        } else {
            EXPECT_TRUE(appEvents.empty());
        }
    }
}

// The three calls return an empty string even as two of them fail. Two events for three calls
// shows that stopping the download sends none.
TEST_F(AppServices, UpdateDownloadAndLaunch_FailAsWithoutAServer)
{
    EXPECT_STREQ(vlAPP_StartUpdateDownload(L"/tmp/updates"), L"");
    EXPECT_STREQ(vlAPP_StopDownload(), L"");
    EXPECT_STREQ(vlAPP_LaunchUpdate(L"/install/App.app", L"/tmp/updates/App.app/Contents/MacOS/App", 1), L"");
    ASSERT_EQ(appEvents.size(), 2u);
    EXPECT_EQ(typeOf(appEvents[0]), L"update_download_error");
    EXPECT_EQ(typeOf(appEvents[1]), L"update_launchfailed");
    // The engine's record of the call shows what it was given, with the number 1 kept as the text
    // "1".
    const auto launch = vl::engine::control::callsOf("vlAPP_LaunchUpdate");
    ASSERT_EQ(launch.size(), 1u);
    EXPECT_EQ(launch[0].arguments, (std::vector<std::wstring> { L"/install/App.app",
                                       L"/tmp/updates/App.app/Contents/MacOS/App", L"1" }));
}

// A queued reaction replaces the built-in outcome for one call of the named function. The second
// update check finds none left and falls back to update_noupdate, while the download's single
// reaction yields two events: 1 + 2 + 1 + 1 gives the five types expected.
TEST_F(AppServices, UpdateEvents_AreScriptedPerCall)
{
    vlBackupControl_QueueReaction("vlAPP_CheckForUpdate", L"<event type=\"update_proposedownload\"/>");
    vlBackupControl_QueueReaction("vlAPP_StartUpdateDownload",
        L"<event type=\"update_download_info\"><size>1000</size><percent>25</percent></event>"
        L"<event type=\"update_download_end\"><filepath>/tmp/u/App.app</filepath></event>");
    vlBackupControl_QueueReaction("vlAPP_LaunchUpdate", L"<event type=\"update_launched\"/>");

    vlAPP_CheckForUpdate(L"1", L"3.1", L"", L"", L"", 0, 0, L"", L"/tmp/u", L"MANUALUPDATE");
    vlAPP_StartUpdateDownload(L"/tmp/u");
    vlAPP_LaunchUpdate(L"/install/App.app", L"/tmp/u/App.app/Contents/MacOS/App", 1);
    vlAPP_CheckForUpdate(L"1", L"3.1", L"", L"", L"", 0, 0, L"", L"/tmp/u", L"MANUALUPDATE");

    std::vector<std::wstring> types;
    for (const auto& event : appEvents)
        types.push_back(typeOf(event));
    EXPECT_EQ(types, (std::vector<std::wstring> { L"update_proposedownload", L"update_download_info",
                         L"update_download_end", L"update_launched", L"update_noupdate" }));
}

// The second argument picks the direction: 1 installs, 0 removes. Both outcomes must outlive a
// reset, so each is asked for again after the engine is reset and pointed at the same data folder.
TEST_F(AppServices, CompanionInstaller_RecordsAndReportsItsEnd)
{
    EXPECT_STREQ(vlAPP_IsManagerInstalled(), L"<manager installed=\"false\"/>");
    EXPECT_STREQ(vlAPP_XstallSoftware(L"MANAGER", 1), L"<result><status>SUCCESS</status></result>");
    EXPECT_STREQ(vlAPP_IsManagerInstalled(), L"<manager installed=\"true\"/>");
    ASSERT_EQ(appEvents.size(), 2u);
    EXPECT_EQ(typeOf(appEvents[0]), L"application_installer_begin");
    EXPECT_EQ(typeOf(appEvents[1]), L"application_installer_end");
    EXPECT_NE(appEvents[1].find(L"status=\"SUCCESS\""), std::wstring::npos);
    // Checks only that a path is given, not which one.
    EXPECT_NE(appEvents[1].find(L"path=\""), std::wstring::npos);

    // A later start on the same data folder still finds it installed.
    vlBackupControl_Reset();
    // The reset is followed by naming the folder again, so that the answer comes from what was
    // stored there.
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    EXPECT_STREQ(vlAPP_IsManagerInstalled(), L"<manager installed=\"true\"/>");

    vlAPP_XstallSoftware(L"MANAGER", 0);
    EXPECT_STREQ(vlAPP_IsManagerInstalled(), L"<manager installed=\"false\"/>");
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    EXPECT_STREQ(vlAPP_IsManagerInstalled(), L"<manager installed=\"false\"/>");
}

TEST_F(AppServices, ProcessQuery_CountsRunningProcessesByName)
{
    // Asks for the test's own process, which is sure to be running, under the name the kernel
    // gives it. That name may be a shortened form of the program's file name, so it is read and
    // not written out here.
    std::string comm;
    std::getline(std::ifstream("/proc/self/comm"), comm);
    const std::wstring self(comm.begin(), comm.end());
    const std::wstring answer = vlAPP_IsProcessRunning(self.c_str());
    EXPECT_NE(answer.find(L"running=\"true\""), std::wstring::npos);
    // Only zero is ruled out, as other processes may bear the same name.
    EXPECT_EQ(answer.find(L"count=\"0\""), std::wstring::npos);

    EXPECT_STREQ(vlAPP_IsProcessRunning(L"no-such-process-here"),
        L"<process name=\"no-such-process-here\" running=\"false\" count=\"0\"/>");
}

TEST_F(AppServices, AppInfo_AnswersTheAppInfoElement)
{
    vlAPP_Setup(L"/install", L"Velmora Backup", 0, nullptr, L"VELMORAONLINE");
    EXPECT_STREQ(vlAPP_GetAppInfo(L"VelmoraBackup.app"),
        L"<appInfo name=\"VelmoraBackup.app\" alias=\"\" branding=\"VELMORAONLINE\"/>");
    // A queued answer is returned word for word in place of the built-in one, so neither the name
    // asked for nor the branding from the setup shows in it.
    vlBackupControl_QueueAnswer("vlAPP_GetAppInfo", L"<appInfo alias=\"DESKTOP\" branding=\"X\"/>");
    EXPECT_STREQ(vlAPP_GetAppInfo(L"VelmoraBackup.app"), L"<appInfo alias=\"DESKTOP\" branding=\"X\"/>");
}

// The program frees what its callback reaches as soon as the tear-down
// returns (it ends right after): a callback still running on the engine's
// thread then reaches freed objects. This is how a program stopped early in
// its start-up, while the engine's first event was on its way, crashed.
struct SlowCallback {
    // Three flags order the two threads: the callback sets `entered` first and `finished` last,
    // and the test sets `released` in between to let it go.
    std::atomic<bool> entered { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> released { false };
    // Not atomic, so it must be set before the callback is registered, as the engine's thread
    // reads it.
    bool stopItself = false;

    static void callback(const wchar_t*, void* user)
    {
        auto* self = static_cast<SlowCallback*>(user);
        self->entered = true;
        if (self->stopItself) {
            // Runs on the engine's own thread, inside the callback that a tear-down otherwise
            // waits for.
            vlAPP_TearDown();
        } else {
            // Held until the test lets it go, once a stop waits for it or returned without waiting.
            while (!self->released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Last on purpose: a stop that returns while this is still false did not wait for the
        // callback.
        self->finished = true;
    }

    // Waits until the engine's thread runs the callback; false when it never does.
    bool waitUntilEntered() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!entered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return entered;
    }
};

TEST_F(AppServices, CallbacksStop_OnlyOnceTheCallbackOnTheEngineThreadHasReturned)
{
    // Both ways of ending the callbacks must keep the same promise, so they run through the same
    // steps.
    const struct {
        const char* name;
        void (*stop)();
    } stops[] = {
        { "tear-down", [] { vlAPP_TearDown(); } },
        { "callback removed", [] { vlAPP_SetEventCallBack(nullptr, nullptr); } },
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        SlowCallback slow;
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_ENGINE_THREAD);
        vlAPP_SetEventCallBack(&SlowCallback::callback, &slow);
        vlAPP_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
        // The stop must meet a callback already running; before that there would be nothing for it
        // to wait for.
        ASSERT_TRUE(slow.waitUntilEntered());
        std::atomic<bool> returned { false };
        std::atomic<pid_t> stopper { 0 };
        // The stop gets a thread of its own because it should block while the callback is held,
        // and this thread has to stay free to release it.
        std::thread stopping([&] {
            // Published before the stop is called, so the loop below can look at this thread; 0
            // means it has not begun.
            stopper = vl::test::threadId();
            stop.stop();
            returned = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Ends when the stop has returned too early, when its thread is seen waiting on a lock as
        // it should, or at the deadline, so a stop that does neither cannot hang the test.
        while (!returned && !(stopper != 0 && vl::test::waitsOnALock(stopper))
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read before the release: once the callback is let go, the stop returns in either case
        // and the flag would no longer tell the two apart.
        const bool returnedWhileItRan = returned;
        slow.released = true;
        stopping.join();
        EXPECT_FALSE(returnedWhileItRan);
        EXPECT_TRUE(slow.finished);
        // Lets outstanding deliveries end before `slow`, which the engine was given by address,
        // goes out of scope for the next round.
        vlBackupControl_WaitForAppEvents(120000);
    }
}

// A tear-down that waited here would wait for its own thread and never return. `finished` is set
// after that call, so seeing it true shows that the call came back.
TEST_F(AppServices, TearDown_FromTheCallbackItselfReturns)
{
    SlowCallback slow;
    slow.stopItself = true;
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_ENGINE_THREAD);
    vlAPP_SetEventCallBack(&SlowCallback::callback, &slow);
    vlAPP_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
    EXPECT_EQ(vlBackupControl_WaitForAppEvents(120000), 1);
    EXPECT_TRUE(slow.finished);
}

// An event can still be queued after the tear-down, but delivery hands over none and reports 0.
TEST_F(AppServices, TearDown_StopsTheCallbacks)
{
    vlAPP_TearDown();
    vlBackupControl_QueueAppEvent(L"<event type=\"button_pushed\"/>");
    EXPECT_EQ(vlBackupControl_DeliverAppEvents(), 0u);
    EXPECT_TRUE(appEvents.empty());
}

} // namespace
