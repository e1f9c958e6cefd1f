// The sync engine's own order of work, as the window meets it: a deletion
// answers at once and removes the profile on the engine's thread, after the
// run going on, while every call of the window still answers; a start reads
// nothing on the caller's thread.

#include "SyncMachineFixture.h"

#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

// Holds the engine at one step until released: the disk kept busy there.
struct StepHold {
    std::mutex mutex;
    std::condition_variable wake;
    std::string step;
    std::string detailEnd;
    bool reached = false;
    bool released = false;

    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    }
    bool waitReached()
    {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, 120s,
            [this] { return reached; });
    }
};

StepHold* g_hold = nullptr;

void holdAtStep(const char* step, const char* detail)
{
    StepHold& hold = *g_hold;
    const std::string text = detail ? detail : "";
    if (hold.step != step || text.size() < hold.detailEnd.size()
        || text.compare(text.size() - hold.detailEnd.size(), hold.detailEnd.size(), hold.detailEnd) != 0)
        return;
    std::unique_lock lock(hold.mutex);
    hold.reached = true;
    hold.wake.notify_all();
    hold.wake.wait(lock, [&hold] { return hold.released; });
}

class SyncEngineOrder : public vl::test::SyncMachineTest
{
protected:
    void SetUp() override
    {
        SyncMachineTest::SetUp();
        ASSERT_TRUE(write(path("home/Letters/to the bank.txt"), "Dear bank"));
        vlSync_Start(drive().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Travel", L"4711", L"the door", 1, -1);
        ASSERT_EQ(status(), L"");
        ASSERT_EQ(open(L"Travel", L"4711"), L"");
    }

    // Holds the engine at `step` (its detail ending so) for the test's length.
    void holdAt(const char* step, const char* detailEnd)
    {
        hold.step = step;
        hold.detailEnd = detailEnd;
        g_hold = &hold;
        vlSyncControl_SetStepHook(holdAtStep);
    }

    void TearDown() override
    {
        hold.release();
        vlSyncControl_SetStepHook(nullptr);
        SyncMachineTest::TearDown();
    }

    // Calls `call` on a thread of its own: whether it answered while the
    // disk was held. The bound is far beyond a call that waits for no disk,
    // however busy the machine: the hold never ends by itself.
    template<typename Call>
    static bool answersWhileHeld(Call call, std::future<void>& done)
    {
        done = std::async(std::launch::async, call);
        return done.wait_for(20s) == std::future_status::ready;
    }

    StepHold hold;
};

// The profile's folder goes on the engine's thread: held there, the window's
// calls answer, the profile is no longer offered, and a run or restore is
// refused with its reason; released, the end is said and the folder is gone.
TEST_F(SyncEngineOrder, DeletionAnswersAtOnceAndTheWindowsCallsGoOnMeanwhile)
{
    synchronise();
    holdAt("deleting", "Travel");
    std::future<void> done;
    // Released before any call still held is waited for.
    const auto release = qScopeGuard([this] { hold.release(); });
    std::wstring taken = L"no answer";
    ASSERT_TRUE(answersWhileHeld(
        [&taken] {
            vlSync_DeleteProfile(L"Travel", -1);
            taken = status();
        },
        done))
        << "the deletion was made inside the call";
    EXPECT_EQ(taken, L"") << "taken";
    ASSERT_TRUE(hold.waitReached());
    eventsUntil(L"<delete state=\"start\"/>");

    std::wstring list;
    ASSERT_TRUE(answersWhileHeld(
        [&list] {
            vlSync_GetProfileList(-1);
            list = status();
        },
        done))
        << "the profile list waited for the deletion";
    EXPECT_EQ(list.find(L"Travel"), std::wstring::npos) << "a profile on its way out is offered";
    const struct {
        const char* name;
        std::function<void()> call;
    } refused[] = {
        { "sync", [] { vlSync_StartSync(0); } },
        { "restore", [] { vlSync_File_StartRestore(L""); } },
        { "open", [] { vlSync_SetCurentProfile_CheckValidity(L"Travel", -1); } },
        { "create", [] { vlSync_CreateProfile(L"Travel", L"1", L"", 1, -1); } },
        { "delete again", [] { vlSync_DeleteProfile(L"Travel", -1); } },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::wstring answer;
        ASSERT_TRUE(answersWhileHeld(
            [&c, &answer] {
                c.call();
                answer = status();
            },
            done));
        EXPECT_NE(answer.find(L"<error"), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(profileFolder(QStringLiteral("Travel")) + QStringLiteral("/profile.ini")));

    hold.release();
    const std::wstring end = eventsUntil(L"<delete state=\"end\"/>");
    EXPECT_EQ(end.find(L"vlSync_StartSync"), std::wstring::npos) << "a refused run said something";
    EXPECT_FALSE(QFileInfo::exists(profileFolder(QStringLiteral("Travel"))));
    vlSync_GetProfileList(-1);
    EXPECT_EQ(status().find(L"Travel"), std::wstring::npos);
}

// Asked while a synchronisation runs, the deletion waits for the run's end
// and says its own begin and end after it.
TEST_F(SyncEngineOrder, DeletionAskedDuringARunTakesItsTurnAfterIt)
{
    holdAt("ended", "sync");
    vlSync_StartSync(0);
    ASSERT_TRUE(hold.waitReached());
    vlSync_DeleteProfile(L"Travel", -1);
    EXPECT_EQ(status(), L"") << "taken";
    EXPECT_TRUE(QFileInfo::exists(profileFolder(QStringLiteral("Travel")) + QStringLiteral("/profile.ini")));
    hold.release();
    const std::wstring events = eventsUntil(L"<delete state=\"end\"/>");
    const auto runEnd = events.find(L"<sync state=\"end\"/>");
    const auto begin = events.find(L"<delete state=\"start\"/>");
    ASSERT_NE(runEnd, std::wstring::npos);
    ASSERT_NE(begin, std::wstring::npos);
    EXPECT_LT(runEnd, begin);
    EXPECT_FALSE(QFileInfo::exists(profileFolder(QStringLiteral("Travel"))));
}

// A start with the disk held busy at every read of the profile's record and
// of the engines' settings answers at once: it takes the choices saved, kept
// since, and the run reads the home's settings on its own thread.
TEST_F(SyncEngineOrder, StartAnswersWhileTheDiskIsHeld)
{
    vlSync_File_SetFileTypeToSync(0x40, true, -1);
    vlSync_Option_Save(-1);
    const struct {
        const char* name;
        const char* detailEnd;
    } reads[] = { { "profile's record", "profile.ini" }, { "engines' settings", "engine.ini" } };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.name);
        hold.reached = false;
        hold.released = false;
        holdAt("reading", c.detailEnd);
        std::future<void> done;
        const bool answered = answersWhileHeld([] { vlSync_StartSync(0); }, done);
        EXPECT_TRUE(answered) << "the start waited for the disk";
        EXPECT_EQ(status(), L"");
        hold.release();
        done.wait();
        eventsUntil(L"<sync state=\"end\"/>");
        vlSyncControl_SetStepHook(nullptr);
    }
}

// A restore with the engines' settings held busy answers at once: the home,
// its default destination and where the chosen folders lie, is read by the
// restore on its own thread, and what it finds is said at its turn.
TEST_F(SyncEngineOrder, RestoreAnswersWhileTheHomeIsReadAndSaysWhatItFoundAtItsTurn)
{
    synchronise();
    const struct {
        const char* name;
        QString chosen;
        bool refused;
    } cases[] = {
        { "a folder of the home", path("home/Letters"), false },
        { "a folder outside the home", path("outside"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hold.reached = false;
        hold.released = false;
        vlSync_File_AddFolderToRestore(c.chosen.toStdWString().c_str());
        const QString target = path(QStringLiteral("restored-%1").arg(c.refused));
        holdAt("reading", "engine.ini");
        std::future<void> done;
        std::wstring answer;
        const bool answered = answersWhileHeld(
            [&target, &answer] {
                vlSync_File_StartRestore(target.toStdWString().c_str());
                answer = status();
            },
            done);
        EXPECT_TRUE(answered) << "the restore's start waited for the disk";
        hold.release();
        done.wait();
        vlSyncControl_SetStepHook(nullptr);
        EXPECT_EQ(answer, L"");
        const std::wstring events = eventsUntil(L"<restore state=\"end\"/>");
        EXPECT_NE(events.find(L"<restore state=\"start\"/>"), std::wstring::npos);
        EXPECT_EQ(events.find(L"<error") != std::wstring::npos, c.refused) << QString::fromStdWString(events).toStdString();
        EXPECT_EQ(QFileInfo::exists(target + QStringLiteral("/Letters/to the bank.txt")), !c.refused);
        vlSync_File_RemoveFolderToRestore(c.chosen.toStdWString().c_str());
    }
}

} // namespace
