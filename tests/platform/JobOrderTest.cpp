// The order of the engine's work: a job asked for while another runs waits
// its turn and says its begin, items and end after the one before has ended;
// a stopped job is never given up while it can still write, and what changes
// the profile follows it.

#include "PointHold.h"
#include "StandInEngine.h"
#include "Worker.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using vl::test::PointHold;
using vl::test::wide;

constexpr wchar_t kSuccess[] = L"<result><status>SUCCESS</status></result>";

// Waits until the thread `tid` of this process has ended; false on time-out.
bool threadEnded(pid_t tid, int timeoutMs)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    struct stat info {
    };
    while (::stat(task.c_str(), &info) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Holds the first engine thread that reaches a point until released, and
// tells which thread it is. Never freed: a thread cut off at teardown may
// still be in the hook as the test ends.
class CutOffHold
{
public:
    static CutOffHold& at(const char* point)
    {
        static CutOffHold& hold = *new CutOffHold;
        {
            std::lock_guard lock(hold.m_mutex);
            hold.m_point = point;
            hold.m_held = 0;
            ++hold.m_round;
            hold.m_wake.notify_all();
        }
        hold.hookAgain();
        return hold;
    }
    // Hooked again after a reset: the next engine passes the point once the held thread is let go.
    void hookAgain() { vlBackupControl_SetCopyPointHook(&CutOffHold::reached, this); }
    // The held thread, 0 on time-out.
    pid_t waitHeld(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_held != 0; });
        return m_held;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = m_round;
        m_wake.notify_all();
    }

private:
    static void reached(const char* point, void* user)
    {
        auto& self = *static_cast<CutOffHold*>(user);
        std::unique_lock lock(self.m_mutex);
        if (self.m_point != point || self.m_held != 0)
            return;
        self.m_held = ::gettid();
        self.m_wake.notify_all();
        // A thread held in an earlier test goes once that one let it go or a new test began.
        const std::uint64_t round = self.m_round;
        self.m_wake.wait(lock, [&self, round] { return self.m_released == round || self.m_round != round; });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_point;
    pid_t m_held = 0;
    std::uint64_t m_round = 0;
    std::uint64_t m_released = 0;
};

class JobOrderTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid() && m_drive.isValid());
        for (int i = 0; i < 6; ++i)
            write(m_source.path() + QStringLiteral("/docs/f%1.txt").arg(i), QByteArray(100 + i, 'a' + char(i)));
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
        vlBackupControl_SetCopyBatch(2);
        openProfileOn(m_source.path(), L"Home", L"", 0);
    }

    // Each run's begin is followed by its own end before the next begins.
    static void expectRunsInTurn(const std::vector<std::wstring>& events)
    {
        int open = 0;
        for (const auto& event : events) {
            const std::wstring type = typeOf(event);
            if (type == L"presync_begin") {
                EXPECT_EQ(open, 0) << "a run began inside another";
                ++open;
            } else if (type == L"sync_end") {
                EXPECT_EQ(open, 1) << "an end without its begin";
                --open;
            } else if (type == L"sync_item") {
                EXPECT_EQ(open, 1) << "an item outside its run";
            }
        }
    }

    // The engine reset (a job stuck in a call is cut off) and started again
    // on the same folders, the profile open.
    void nextEngine()
    {
        StandInEngineTest::SetUp();
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
        vlBackupControl_SetCopyBatch(2);
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccess);
        backupEvents();
    }

    static long count(const std::vector<std::wstring>& events, const wchar_t* type)
    {
        return std::count_if(events.begin(), events.end(), [type](const std::wstring& e) { return typeOf(e) == type; });
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

// Backup pressed right after Stop is taken: it begins once the stopped run
// has said its end, and says its own begin, items and end after it.
TEST_F(JobOrderTest, BackupRightAfterStopFollowsTheStoppedRun)
{
    PointHold hold("batch-durable");
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    ASSERT_TRUE(hold.waitReached(kEventWaitMs));
    ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    hold.release();

    std::vector<std::wstring> events = eventsUntil(L"sync_end");
    EXPECT_TRUE(events.back().find(L"INTERRUPTED") != std::wstring::npos);
    const auto second = eventsUntil(L"sync_end");
    EXPECT_TRUE(second.back().find(L"COMPLETE") != std::wstring::npos);
    events.insert(events.end(), second.begin(), second.end());
    EXPECT_EQ(count(events, L"presync_begin"), 2);
    expectRunsInTurn(events);
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// A run asked for and stopped before its turn says its begin and end after
// the run before has ended, never inside it.
TEST_F(JobOrderTest, RunStoppedBeforeItsTurnSaysItsEndAfterTheOneBefore)
{
    PointHold hold("batch-durable");
    ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
    ASSERT_TRUE(hold.waitReached(kEventWaitMs));
    // Follows the live pass, and is stopped before its turn.
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
    hold.release();

    std::vector<std::wstring> events = eventsUntil(L"sync_end");
    const auto second = eventsUntil(L"sync_end");
    events.insert(events.end(), second.begin(), second.end());
    EXPECT_EQ(count(events, L"presync_begin"), 2);
    expectRunsInTurn(events);
    EXPECT_TRUE(second.back().find(L"INTERRUPTED") != std::wstring::npos);
    // Live backup watches on after the Backup stopped: ended here.
    ASSERT_STREQ(vlBackup_StopSync(L"live"), kSuccess);
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// A restore asked after Stop of the one before, and stopped before its turn,
// says its begin and its end after that one's end: the window that showed it
// started has a beginning to end.
TEST_F(JobOrderTest, RestoreStoppedBeforeItsTurnSaysItsBeginAndEnd)
{
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    eventsUntil(L"sync_end");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    const std::wstring docs = wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs"));
    std::vector<std::wstring> events;
    {
        PointHold hold("restore-durable");
        ASSERT_STREQ(vlBackup_StartRestore(docs.c_str(), wide(m_source.path() + QStringLiteral("/out-1")).c_str()),
            kSuccess);
        ASSERT_TRUE(hold.waitReached(kEventWaitMs));
        ASSERT_STREQ(vlBackup_StopRestore(), kSuccess);
        ASSERT_STREQ(vlBackup_StartRestore(docs.c_str(), wide(m_source.path() + QStringLiteral("/out-2")).c_str()),
            kSuccess);
        ASSERT_STREQ(vlBackup_StopRestore(), kSuccess);
        hold.release();
        events = eventsUntil(L"copy_end");
        for (auto& event : eventsUntil(L"copy_end"))
            events.push_back(std::move(event));
    }
    std::string said;
    for (const auto& event : events)
        said += QString::fromStdWString(event).left(80).toStdString() + "\n";
    // Each end follows its own begin.
    int open = 0;
    for (const auto& event : events) {
        if (typeOf(event) == L"copy_begin") {
            EXPECT_EQ(open, 0) << said;
            ++open;
        } else if (typeOf(event) == L"copy_end") {
            EXPECT_EQ(open, 1) << said;
            EXPECT_NE(event.find(L"INTERRUPTED"), std::wstring::npos) << said;
            --open;
        }
    }
    EXPECT_EQ(count(events, L"copy_begin"), 2) << said;
    EXPECT_FALSE(QFileInfo::exists(m_source.path() + QStringLiteral("/out-2"))) << "a restore stopped before its turn wrote";
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// Delete pressed right after Stop is taken, once the stopped run has ended:
// a stopped run that cannot end (held at a copy point past the few seconds a
// stop was once given) is never given up, and the deletion never goes ahead
// beside it.
TEST_F(JobOrderTest, DeleteRightAfterStopWaitsForTheStoppedRunHoweverLong)
{
    PointHold hold("batch-durable");
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    ASSERT_TRUE(hold.waitReached(kEventWaitMs));
    ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
    ASSERT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccess);

    // Past the 3.5 s a stopped job was once given: still nothing ended.
    std::vector<std::wstring> held;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (std::chrono::steady_clock::now() < until) {
        for (auto& event : backupEvents())
            held.push_back(std::move(event));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    hold.release();
    std::vector<std::wstring> events = eventsUntil(L"deleteprofile_end");
    events.insert(events.begin(), held.begin(), held.end());
    const auto at = [&events](const wchar_t* type) {
        return std::find_if(events.begin(), events.end(), [type](const std::wstring& e) { return typeOf(e) == type; })
            - events.begin();
    };
    EXPECT_EQ(count(held, L"sync_end"), 0) << "the stopped run's end was said while it still wrote";
    EXPECT_EQ(count(held, L"deleteprofile_end"), 0) << "deleted beside the stopped run";
    EXPECT_LT(at(L"sync_end"), at(L"deleteprofile_end"));
    EXPECT_EQ(std::wstring(vlBackup_ListProfiles()).find(L"Home"), std::wstring::npos);
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// A Backup asked for during a live pass while the drive is away says nothing
// inside the pass: it follows it, and says its own begin and end at its turn.
TEST_F(JobOrderTest, BackupAskedWithTheDriveAwayDuringALivePassSaysNothingInsideThePass)
{
    PointHold hold("batch-durable");
    ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
    ASSERT_TRUE(hold.waitReached(kEventWaitMs));
    const QString away = m_drive.path() + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(m_drive.path(), away));
    const std::wstring answer = vlBackup_StartSync(L"sync");
    ASSERT_TRUE(QDir().rename(away, m_drive.path()));
    hold.release();
    std::vector<std::wstring> events = eventsUntil(L"sync_end");
    vlBackup_StopSync(L"live");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    for (auto& event : backupEvents())
        events.push_back(std::move(event));
    expectRunsInTurn(events);
    EXPECT_EQ(answer, kSuccess);
    EXPECT_EQ(count(events, L"presync_begin"), 2);
}

// A Backup asked while live backup watches reads the drive at its turn,
// never inside the call: held there, the call has answered; let go, the
// pass runs after live backup's, and live backup watches on after it.
TEST_F(JobOrderTest, BackupAskedDuringLiveBackupAnswersWhileItsDriveIsReadAndLiveBackupWatchesOn)
{
    vlBackupControl_SetLiveInterval(20);
    ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
    std::vector<std::wstring> events = eventsUntil(L"sync_end");
    {
        PointHold hold("run-disk");
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
        const auto answered = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count(), 500);
        EXPECT_FALSE(hold.reachedOnCaller()) << "the call read the drive";
        ASSERT_TRUE(hold.waitReached(kEventWaitMs)) << "the run never read the drive";
        for (auto& event : backupEvents())
            events.push_back(std::move(event));
    }
    for (auto& event : eventsUntil(L"sync_end", L"COMPLETE"))
        events.push_back(std::move(event));
    expectRunsInTurn(events);
    EXPECT_EQ(count(events, L"presync_begin"), 2);
    // Watching on: a file written now is copied without another Backup.
    write(m_source.path() + QStringLiteral("/docs/later.txt"), "written after");
    EXPECT_FALSE(eventsUntil(L"sync_item", L"later.txt").empty());
    vlBackup_StopSync(L"live");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    backupEvents();
}

// Holds the work before at `point` until released; once armed, the next
// run's read of the disk finds the drive taken away. It is put back after.
class HoldThenDriveAway
{
public:
    HoldThenDriveAway(std::string point, QString drive, QString away)
        : m_drive(std::move(drive))
        , m_away(std::move(away))
    {
        m_hold.emplace(std::move(point));
        m_hold->alsoAt("run-disk", [this] {
            if (m_armed && !m_moved)
                m_moved = QDir().rename(m_drive, m_away);
        });
    }
    ~HoldThenDriveAway()
    {
        m_hold.reset();
        if (m_moved)
            QDir().rename(m_away, m_drive);
    }
    bool waitReached(int timeoutMs) { return m_hold->waitReached(timeoutMs); }
    void arm() { m_armed = true; }
    void release() { m_hold->release(); }
    [[nodiscard]] bool moved() const { return m_moved; }

private:
    const QString m_drive;
    const QString m_away;
    std::atomic_bool m_armed{ false };
    std::atomic_bool m_moved{ false };
    std::optional<PointHold> m_hold;
};

// A Backup refused for its drive while a stopped run or a restore still
// writes says its begin, reason and end at its turn, after that one's end,
// never among its events. The drive is read at its turn: taken away then.
TEST_F(JobOrderTest, BackupRefusedForItsDriveSaysSoAfterTheWorkBefore)
{
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    eventsUntil(L"sync_end");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    for (const bool restore : { false, true }) {
        SCOPED_TRACE(restore ? "restore going on" : "backup stopped");
        write(m_source.path() + QStringLiteral("/docs/more-%1.txt").arg(int(restore)), "for the next run");
        std::wstring answer;
        std::vector<std::wstring> events;
        {
            const QString away = m_drive.path() + QStringLiteral("-away");
            HoldThenDriveAway hold(restore ? "restore-durable" : "batch-durable", m_drive.path(), away);
            if (restore)
                ASSERT_STREQ(vlBackup_StartRestore(
                                 wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs")).c_str(),
                                 wide(m_source.path() + QStringLiteral("/out")).c_str()),
                    kSuccess);
            else
                ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
            ASSERT_TRUE(hold.waitReached(kEventWaitMs));
            if (!restore)
                vlBackup_StopSync(L"sync");
            answer = vlBackup_StartSync(L"sync");
            hold.arm();
            hold.release();
            events = eventsUntil(restore ? L"copy_end" : L"sync_end");
            ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
            for (auto& event : backupEvents())
                events.push_back(std::move(event));
            EXPECT_TRUE(hold.moved()) << "the run never read the drive";
        }
        EXPECT_EQ(answer, kSuccess);
        expectRunsInTurn(events);
        const auto refusal = std::find_if(events.begin(), events.end(),
            [](const std::wstring& e) { return e.find(L"Nothing was backed up") != std::wstring::npos; });
        ASSERT_NE(refusal, events.end());
        const auto end = std::find_if(events.begin(), events.end(), [restore](const std::wstring& e) {
            return typeOf(e) == (restore ? L"copy_end" : L"sync_end");
        });
        EXPECT_LT(end - events.begin(), refusal - events.begin()) << "said inside the work before";
    }
}

// A password given while a run of the profile writes (from the login window
// after "Change profile", or after Stop while the stopped run writes its
// last batch) never leaves copies a restore refuses: it is refused with its
// reason until the run has ended, and every copy restores afterwards.
TEST_F(JobOrderTest, PasswordGivenWhileTheRunWritesLeavesEveryCopyReadable)
{
    const struct Case {
        const char* name;
        bool stopFirst;
        const wchar_t* profile;
    } cases[] = { { "logged off, the run going on", false, L"Home" }, { "after Stop", true, L"Work" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::wstring(c.profile) != L"Home") {
            vlBackup_LogOffCurrentProfile();
            openProfileOn(m_source.path(), c.profile, L"", 0);
        }
        const QString out = m_source.path() + QStringLiteral("/out-") + QString::number(int(c.stopFirst));
        int backedUp = 0;
        {
            PointHold hold("batch-durable");
            ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
            ASSERT_TRUE(hold.waitReached(kEventWaitMs));
            if (c.stopFirst)
                vlBackup_StopSync(L"sync");
            vlBackup_LogOffCurrentProfile();
            // The login window's change of password.
            ASSERT_STREQ(vlBackup_SetCurrentProfile(c.profile, L""), kSuccess);
            const std::wstring changed = vlBackup_ChangeCurrentProfilePassword(L"a new password", L"");
            if (changed != kSuccess)
                EXPECT_NE(changed.find(L"in progress"), std::wstring::npos) << QString::fromStdWString(changed).toStdString();
            hold.release();
            for (const auto& event : eventsUntil(L"sync_end"))
                if (typeOf(event) == L"sync_item" && event.find(L"<status>BACKEDUP</status>") != std::wstring::npos)
                    ++backedUp;
            ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
        }
        EXPECT_GE(backedUp, 2);
        // Taken now that the run has ended, whatever the answer was.
        vlBackup_ChangeCurrentProfilePassword(L"a new password", L"");
        vlBackup_LogOffCurrentProfile();
        ASSERT_STREQ(vlBackup_SetCurrentProfile(c.profile, L"a new password"), kSuccess);
        backupEvents();
        ASSERT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs")).c_str(),
                         wide(out).c_str()),
            kSuccess);
        eventsUntil(L"copy_end");
        // Every copy the run said it made comes back.
        int restored = 0;
        for (int i = 0; i < 6; ++i)
            restored += read(out + QStringLiteral("/docs/f%1.txt").arg(i)).size() == 100 + i ? 1 : 0;
        EXPECT_EQ(restored, backedUp);
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// Log off beside work that writes with the profile's key: refused with its
// reason while a backup, a live backup's pass (the backup at login) or a
// restore the person started goes on; after Stop answered at once and taken,
// and said, once that work has ended.
TEST_F(JobOrderTest, LogOffFollowsStoppedWorkOrIsRefusedWithItsReason)
{
    enum class Work { Backup, Restore, Live };
    const struct Case {
        const char* name;
        Work work;
        bool stopFirst;
        const wchar_t* refusal; // null: taken
    } cases[] = {
        { "backup going on", Work::Backup, false, L"a backup is in progress" },
        { "restore going on", Work::Restore, false, L"a restore is in progress" },
        { "live backup copying", Work::Live, false, L"live backup is copying changes" },
        { "backup stopped", Work::Backup, true, nullptr },
        { "restore stopped", Work::Restore, true, nullptr },
        { "live backup stopped", Work::Live, true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wchar_t* end = c.work == Work::Restore ? L"copy_end" : L"sync_end";
        // Files of its own, for a run to copy.
        for (int i = 0; i < 4; ++i)
            write(m_source.path() + QStringLiteral("/docs/case%1-%2.txt").arg(&c - cases).arg(i), QByteArray(60 + i, 'c'));
        if (c.work == Work::Restore) {
            ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
            eventsUntil(L"sync_end");
            ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
        }
        std::wstring answer;
        std::wstring backupAfter;
        std::vector<std::wstring> events;
        {
            PointHold hold(c.work == Work::Restore ? "restore-durable" : "batch-durable");
            const QString out = m_source.path() + QStringLiteral("/out-") + QString::number(&c - cases);
            if (c.work == Work::Restore)
                ASSERT_STREQ(vlBackup_StartRestore(
                                 wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs")).c_str(),
                                 wide(out).c_str()),
                    kSuccess);
            else
                ASSERT_STREQ(vlBackup_StartSync(c.work == Work::Live ? L"live" : L"sync"), kSuccess);
            ASSERT_TRUE(hold.waitReached(kEventWaitMs));
            if (c.stopFirst && c.work == Work::Restore)
                vlBackup_StopRestore();
            else if (c.stopFirst)
                vlBackup_StopSync(L"sync");
            answer = vlBackup_LogOffCurrentProfile();
            // Nothing of the profile starts once its log off is asked for.
            backupAfter = vlBackup_StartSync(L"sync");
            hold.release();
            events = eventsUntil(end);
        }
        if (c.refusal && c.work == Work::Live) {
            // The Backup asked followed the pass, and live backup watches on after it.
            for (auto& event : eventsUntil(L"sync_end"))
                events.push_back(std::move(event));
            EXPECT_STREQ(vlBackup_LogOffCurrentProfile(), kSuccess);
            for (auto& event : eventsUntil(L"logoff_end_event"))
                events.push_back(std::move(event));
            EXPECT_EQ(count(events, L"logoff_end_event"), 1);
            ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccess);
            backupEvents();
            EXPECT_NE(answer.find(c.refusal), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
            continue;
        }
        ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1) << "something still runs for a closed profile";
        for (auto& event : backupEvents())
            events.push_back(std::move(event));
        if (c.refusal) {
            EXPECT_NE(answer.find(c.refusal), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
            EXPECT_EQ(count(events, L"logoff_end_event"), 0);
            // Still open: logged off now that the work has ended (live backup watching ends with it).
            EXPECT_STREQ(vlBackup_LogOffCurrentProfile(), kSuccess);
            eventsUntil(L"logoff_end_event");
        } else {
            EXPECT_EQ(answer, kSuccess);
            EXPECT_NE(backupAfter.find(L"logged off"), std::wstring::npos)
                << QString::fromStdWString(backupAfter).toStdString();
            const auto at = [&events](const wchar_t* type) {
                return std::find_if(
                           events.begin(), events.end(), [type](const std::wstring& e) { return typeOf(e) == type; })
                    - events.begin();
            };
            ASSERT_EQ(count(events, L"logoff_end_event"), 1);
            EXPECT_LT(at(end), at(L"logoff_begin_event")) << "logged off beside the work";
            EXPECT_LT(at(L"logoff_begin_event"), at(L"logoff_end_event"));
        }
        // Closed: no profile is open to back up.
        EXPECT_NE(std::wstring(vlBackup_StartSync(L"sync")).find(L"No profile is open"), std::wstring::npos);
        backupEvents();
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccess);
        backupEvents();
    }
}

// The profile opened again while its log off waits for a stopped run: it
// stays open, and live backup started then is left watching.
TEST_F(JobOrderTest, ProfileOpenedAgainWhileItsLogOffWaitsStaysOpen)
{
    vlBackupControl_SetLiveInterval(20);
    {
        PointHold hold("batch-durable");
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
        ASSERT_TRUE(hold.waitReached(kEventWaitMs));
        vlBackup_StopSync(L"sync");
        ASSERT_STREQ(vlBackup_LogOffCurrentProfile(), kSuccess);
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccess);
        ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
        hold.release();
        eventsUntil(L"sync_end", L"INTERRUPTED");
        eventsUntil(L"sync_end", L"COMPLETE");
    }
    write(m_source.path() + QStringLiteral("/docs/later.txt"), "written after the log off");
    eventsUntil(L"sync_item", L"later.txt</uri><status>BACKEDUP");
    vlBackup_StopSync(L"live");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// Log off during live backup, then Backup at once: the log off is one job in
// the engine's order. Refused while the pass copies (the Backup then follows
// the pass); taken once live backup only watches, or after Stop, and said
// once the run before has ended, never inside a run; a Backup asked after it
// is refused, the profile being closed, or, opened again meanwhile, begins
// after the log off has ended.
TEST_F(JobOrderTest, LogOffDuringLiveBackupThenBackupAtOnceKeepsItsTurn)
{
    enum class When { DuringPass, AfterStop, AfterStopOpenedAgain, Watching };
    const struct Case {
        const char* name;
        When when;
        const wchar_t* logOffRefusal; // null: taken
        const wchar_t* backupRefusal; // null: taken
        // The log off may have ended before the Backup is asked: no profile is open then.
        const wchar_t* backupRefusalOnceClosed;
    } cases[] = {
        { "during the pass", When::DuringPass, L"live backup is copying changes", nullptr, nullptr },
        { "after Stop", When::AfterStop, nullptr, L"logged off", nullptr },
        { "after Stop, the profile opened again", When::AfterStopOpenedAgain, nullptr, nullptr, nullptr },
        { "while it watches", When::Watching, nullptr, L"logged off", L"No profile is open" },
    };
    vlBackupControl_SetLiveInterval(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i)
            write(m_source.path() + QStringLiteral("/docs/live%1-%2.txt").arg(&c - cases).arg(i), QByteArray(70 + i, 'l'));
        std::wstring logOff;
        std::wstring backup;
        std::vector<std::wstring> events;
        {
            PointHold hold("batch-durable");
            ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
            if (c.when == When::Watching) {
                hold.release();
                events = eventsUntil(L"sync_end", L"COMPLETE");
            } else {
                ASSERT_TRUE(hold.waitReached(kEventWaitMs));
            }
            if (c.when == When::AfterStop || c.when == When::AfterStopOpenedAgain)
                vlBackup_StopSync(L"sync");
            logOff = vlBackup_LogOffCurrentProfile();
            if (c.when == When::AfterStopOpenedAgain)
                ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccess);
            backup = vlBackup_StartSync(L"sync");
            hold.release();
        }
        const bool loggedOff = !c.logOffRefusal;
        const bool backedUp = !c.backupRefusal;
        // Everything asked has said its end: the log off, and the Backup's pass.
        for (auto& event : eventsUntil(loggedOff ? L"logoff_end_event" : L"sync_end"))
            events.push_back(std::move(event));
        if (backedUp && count(events, L"presync_begin") < 2)
            for (auto& event : eventsUntil(L"sync_end"))
                events.push_back(std::move(event));
        const std::string said = [&events] {
            std::string all;
            for (const auto& event : events)
                all += QString::fromStdWString(event).left(80).toStdString() + "\n";
            return all;
        }();
        if (c.logOffRefusal)
            EXPECT_NE(logOff.find(c.logOffRefusal), std::wstring::npos) << QString::fromStdWString(logOff).toStdString();
        else
            EXPECT_EQ(logOff, kSuccess);
        if (c.backupRefusal)
            EXPECT_TRUE(backup.find(c.backupRefusal) != std::wstring::npos
                || (c.backupRefusalOnceClosed && backup.find(c.backupRefusalOnceClosed) != std::wstring::npos))
                << QString::fromStdWString(backup).toStdString();
        else
            EXPECT_EQ(backup, kSuccess) << QString::fromStdWString(backup).toStdString();
        // Log off in its turn: never between a run's begin and its end, and before the Backup asked after it.
        int open = 0;
        long logOffAt = -1;
        long backupAt = -1;
        for (std::size_t at = 0; at < events.size(); ++at) {
            const std::wstring type = typeOf(events[at]);
            if (type == L"presync_begin") {
                ++open;
                if (events[at].find(L"kind=\"sync\"") != std::wstring::npos)
                    backupAt = long(at);
            } else if (type == L"sync_end") {
                --open;
            } else if (type == L"logoff_begin_event" || type == L"logoff_end_event") {
                EXPECT_EQ(open, 0) << "log off said inside a run:\n" << said;
                logOffAt = long(at);
            }
        }
        EXPECT_EQ(count(events, L"logoff_end_event"), loggedOff ? 1 : 0) << said;
        EXPECT_EQ(backupAt >= 0, backedUp) << said;
        if (loggedOff && backedUp)
            EXPECT_LT(logOffAt, backupAt) << "the Backup asked after the log off began before it ended:\n" << said;
        // Still open (live backup watching on after the Backup that followed it): logged off to end it.
        if (!loggedOff || c.when == When::AfterStopOpenedAgain) {
            ASSERT_STREQ(vlBackup_LogOffCurrentProfile(), kSuccess);
            eventsUntil(L"logoff_end_event");
        }
        ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1) << "something still runs for a closed profile";
        backupEvents();
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccess);
        backupEvents();
    }
}

// A Backup asked for while a restore writes, going on or stopped, is taken
// once the restore has ended: its begin comes after the restore's end.
TEST_F(JobOrderTest, BackupAskedDuringARestoreFollowsIt)
{
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    eventsUntil(L"sync_end");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    write(m_source.path() + QStringLiteral("/docs/new.txt"), "written after the first backup");
    for (const bool stopFirst : { false, true }) {
        SCOPED_TRACE(stopFirst ? "restore stopped" : "restore going on");
        std::wstring answer;
        std::vector<std::wstring> events;
        {
            PointHold hold("restore-durable");
            const QString out = m_source.path() + QStringLiteral("/out-") + QString::number(int(stopFirst));
            ASSERT_STREQ(vlBackup_StartRestore(
                             wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs")).c_str(),
                             wide(out).c_str()),
                kSuccess);
            ASSERT_TRUE(hold.waitReached(kEventWaitMs));
            if (stopFirst)
                vlBackup_StopRestore();
            answer = vlBackup_StartSync(L"sync");
            ASSERT_EQ(answer, kSuccess) << QString::fromStdWString(answer).toStdString();
            hold.release();
            events = eventsUntil(L"sync_end");
        }
        const auto at = [&events](const wchar_t* type) {
            return std::find_if(
                       events.begin(), events.end(), [type](const std::wstring& e) { return typeOf(e) == type; })
                - events.begin();
        };
        ASSERT_EQ(count(events, L"copy_end"), 1);
        EXPECT_LT(at(L"copy_end"), at(L"presync_begin")) << "the backup began beside the restore";
        EXPECT_NE(events.back().find(L"COMPLETE"), std::wstring::npos);
        ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
        backupEvents();
    }
}

// Delete after Stop of a restore, then Backup: the deletion follows the
// restore and the Backup is refused with its reason; nothing waits for ever.
TEST_F(JobOrderTest, BackupAskedWhileADeletionWaitsIsRefused)
{
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    eventsUntil(L"sync_end");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    std::wstring answer;
    {
        PointHold hold("restore-durable");
        ASSERT_STREQ(vlBackup_StartRestore(
                         wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs")).c_str(),
                         wide(m_source.path() + QStringLiteral("/out")).c_str()),
            kSuccess);
        ASSERT_TRUE(hold.waitReached(kEventWaitMs));
        vlBackup_StopRestore();
        ASSERT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccess);
        answer = vlBackup_StartSync(L"sync");
        hold.release();
        eventsUntil(L"deleteprofile_end");
    }
    EXPECT_NE(answer.find(L"being deleted"), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// Stop pressed during a Backup asked for while live backup watched stops that
// pass, and live backup watches again: a later change is copied; so does Stop
// landing during live backup's own pass after Backup was pressed. Stop of
// live backup's own run ends it, and the window is told that changes are no
// longer backed up.
TEST_F(JobOrderTest, StopOfABackupDuringLiveBackupLeavesItWatching)
{
    // The first live backup looks again only long after: the Backup's pass finds the new files.
    vlBackupControl_SetLiveInterval(600000);
    ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
    eventsUntil(L"sync_end", L"COMPLETE");
    for (int i = 0; i < 6; ++i)
        write(m_source.path() + QStringLiteral("/docs/more%1.txt").arg(i), QByteArray(50 + i, 'x'));
    vlBackupControl_SetLiveInterval(20);
    {
        PointHold hold("batch-durable");
        ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccess);
        ASSERT_TRUE(hold.waitReached(kEventWaitMs));
        ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
        hold.release();
        const auto stopped = eventsUntil(L"sync_end");
        EXPECT_NE(stopped.back().find(L"INTERRUPTED"), std::wstring::npos);
    }
    write(m_source.path() + QStringLiteral("/docs/later.txt"), "written after the stop");
    eventsUntil(L"sync_item", L"later.txt</uri><status>BACKEDUP");
    EXPECT_TRUE(QFileInfo::exists(m_drive.path() + QStringLiteral("/profiles/Home/files") + m_source.path()
        + QStringLiteral("/docs/later.txt")));

    // Stop landing during live backup's own pass after Backup was pressed
    // ends that Backup, as stopped, and live backup watches on.
    {
        PointHold hold("batch-durable");
        write(m_source.path() + QStringLiteral("/docs/for-live.txt"), "for live backup's own pass");
        ASSERT_TRUE(hold.waitReached(kEventWaitMs));
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
        ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
        hold.release();
        const auto stopped = eventsUntil(L"sync_end");
        EXPECT_NE(stopped.back().find(L"INTERRUPTED"), std::wstring::npos);
        EXPECT_EQ(count(stopped, L"presync_begin"), 1) << "the Backup pressed was never shown";
        for (const auto& event : stopped)
            EXPECT_EQ(event.find(L"Live backup was stopped"), std::wstring::npos) << "live backup was ended";
    }
    write(m_source.path() + QStringLiteral("/docs/after.txt"), "written after the Backup was stopped");
    eventsUntil(L"sync_item", L"after.txt</uri><status>BACKEDUP");

    // Stop while live backup watches ends it, and says so.
    ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
    eventsUntil(L"sys_event", L"Live backup was stopped");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// The window's poll, Backup and Stop never wait for the disk: while a run
// writes the profile's records (held there), each answers at once; and the
// poll and Stop never wait for the engine's state lock, even while a job
// holds it (held where a run takes in what it wrote).
TEST_F(JobOrderTest, CallsAnswerAtOnceWhileARunWritesTheRecords)
{
    const auto poll = [] { vlBackup_GetEvents(250); };
    const auto backup = [] { vlBackup_StartSync(L"sync"); };
    const auto stop = [] { vlBackup_StopSync(L"sync"); };
    const struct Case {
        const char* point;
        std::vector<std::pair<const char*, std::function<void()>>> calls;
    } cases[] = {
        { "record-write", { { "GetEvents", poll }, { "StartSync", backup }, { "StopSync", stop } } },
        { "record-rejoin", { { "GetEvents", poll }, { "StopSync", stop } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        std::vector<std::future<void>> pending;
        {
            PointHold hold(c.point);
            ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
            ASSERT_TRUE(hold.waitReached(kEventWaitMs)) << "the run never reached " << c.point;
            for (const auto& [name, call] : c.calls) {
                pending.push_back(std::async(std::launch::async, call));
                EXPECT_EQ(pending.back().wait_for(std::chrono::milliseconds(kEventWaitMs)), std::future_status::ready)
                    << name << " waited for the run held at " << c.point;
            }
            hold.release();
        }
        for (auto& call : pending)
            call.wait();
        ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
        backupEvents();
    }
}

// Holds the engine at two copy points, each until its own release: a
// stopped run where it writes a batch, and the deletion behind it.
class TwoPointHold
{
public:
    TwoPointHold() { vlBackupControl_SetCopyPointHook(&TwoPointHold::reached, this); }
    ~TwoPointHold()
    {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        release(0);
        release(1);
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_inside == 0; });
    }
    bool waitReached(int which, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_reached[which]; });
    }
    void release(int which)
    {
        std::lock_guard lock(m_mutex);
        m_released[which] = true;
        m_wake.notify_all();
    }
    static constexpr const char* kPoints[2] = { "batch-durable", "profile-delete" };

private:
    static void reached(const char* point, void* user)
    {
        auto& self = *static_cast<TwoPointHold*>(user);
        const int which = std::string(point) == kPoints[0] ? 0 : std::string(point) == kPoints[1] ? 1 : -1;
        std::unique_lock lock(self.m_mutex);
        if (which < 0 || self.m_reached[which])
            return;
        self.m_reached[which] = true;
        ++self.m_inside;
        self.m_wake.notify_all();
        self.m_wake.wait(lock, [&] { return self.m_released[which]; });
        --self.m_inside;
        self.m_wake.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_reached[2] = { false, false };
    bool m_released[2] = { false, false };
    int m_inside = 0;
};

// A deletion that follows a stopped run removes the profile's drive folder
// with none of the window's calls waiting for it: held there, the poll,
// Backup (refused), Stop and the last error answer, and the deletion ends
// once let go.
TEST_F(JobOrderTest, CallsAnswerWhileADeletionRemovesTheDriveFolder)
{
    for (int i = 0; i < 200; ++i)
        write(m_source.path() + QStringLiteral("/docs/many/f%1.txt").arg(i), QByteArray(40, 'm'));
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    eventsUntil(L"sync_end", L"COMPLETE");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    write(m_source.path() + QStringLiteral("/docs/later.txt"), "for the run the deletion follows");
    const QString folder = m_drive.path() + QStringLiteral("/profiles/Home");
    ASSERT_TRUE(QFileInfo(folder).isDir());
    std::vector<std::future<void>> pending;
    std::wstring backup;
    {
        TwoPointHold hold;
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
        ASSERT_TRUE(hold.waitReached(0, kEventWaitMs));
        ASSERT_STREQ(vlBackup_StopSync(L"sync"), kSuccess);
        ASSERT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccess);
        hold.release(0);
        ASSERT_TRUE(hold.waitReached(1, kEventWaitMs)) << "the deletion never began";
        const std::pair<const char*, std::function<void()>> calls[] = {
            { "GetEvents", [] { vlBackup_GetEvents(250); } },
            { "StartSync", [&backup] { backup = vlBackup_StartSync(L"sync"); } },
            { "StopSync", [] { vlBackup_StopSync(L"sync"); } },
            { "GetLastError", [] { vlBackup_GetLastError(); } },
        };
        for (const auto& [name, call] : calls) {
            pending.push_back(std::async(std::launch::async, call));
            EXPECT_EQ(pending.back().wait_for(std::chrono::milliseconds(kEventWaitMs)), std::future_status::ready)
                << name << " waited for the deletion";
        }
        EXPECT_TRUE(QFileInfo(folder).isDir()) << "removed before the hold";
        hold.release(1);
    }
    for (auto& call : pending)
        call.wait();
    EXPECT_NE(backup.find(L"being deleted"), std::wstring::npos) << QString::fromStdWString(backup).toStdString();
    eventsUntil(L"deleteprofile_end");
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(std::wstring(vlBackup_ListProfiles()).find(L"Home"), std::wstring::npos);
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// Reset while a job is held in a call that does not return: it is cut off
// within a bounded time, and nothing it sends afterwards reaches the next
// session.
TEST_F(JobOrderTest, ResetCutsOffAJobStuckInACall)
{
    auto hold = std::make_unique<PointHold>("batch-durable");
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    ASSERT_TRUE(hold->waitReached(kEventWaitMs));
    const auto began = std::chrono::steady_clock::now();
    vlBackup_TearDown();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    // The cut-off run's end was said for it.
    EXPECT_EQ(count(backupEvents(), L"sync_end"), 1);
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    hold->release();
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    EXPECT_TRUE(backupEvents().empty());
}

// A run cut off at teardown puts nothing in place after the cut: the batch it
// had made durable when the engine went is never renamed onto the drive.
TEST_F(JobOrderTest, RunCutOffAtTeardownPutsNothingInPlaceAfterTheCut)
{
    // Holds the run once its first batch is durable; then notes that the run
    // has gone on to settle what it was to put in place. Kept past the test:
    // the cut-off thread may still be in the hook as the test ends.
    struct Points {
        std::mutex mutex;
        std::condition_variable wake;
        bool held = false;
        bool released = false;
        bool settled = false;
        static void reached(const char* point, void* user)
        {
            auto& self = *static_cast<Points*>(user);
            std::unique_lock lock(self.mutex);
            if (std::string(point) == "batch-durable" && !self.held) {
                self.held = true;
                self.wake.notify_all();
                self.wake.wait(lock, [&self] { return self.released; });
            } else if (std::string(point) == "batch-renamed" && self.released) {
                self.settled = true;
                self.wake.notify_all();
            }
        }
    };
    static Points points;
    {
        std::lock_guard lock(points.mutex);
        points.held = points.released = points.settled = false;
    }
    vlBackupControl_SetCopyPointHook(&Points::reached, &points);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    {
        std::unique_lock lock(points.mutex);
        ASSERT_TRUE(points.wake.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return points.held; }));
    }
    vlBackup_TearDown();
    {
        std::unique_lock lock(points.mutex);
        points.released = true;
        points.wake.notify_all();
        ASSERT_TRUE(
            points.wake.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return points.settled; }))
            << "the cut-off run never went on";
    }
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    QStringList landed;
    for (QDirIterator it(m_drive.path(), { QStringLiteral("f*.txt") }, QDir::Files | QDir::Hidden,
             QDirIterator::Subdirectories);
         it.hasNext();)
        landed << it.next();
    EXPECT_TRUE(landed.isEmpty()) << landed.join(QStringLiteral(", ")).toStdString();
}

// A run cut off at teardown while it sets aside the copy a new one replaces
// goes no step further on the drive: the new copy is never renamed into
// place after the cut, though the run had looked at the gate before it began
// to place it.
TEST_F(JobOrderTest, RunCutOffWhileSettingAVersionAsideRenamesNothingAfterTheCut)
{
    openProfileOn(m_source.path(), L"Kept", L"", 2);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    ASSERT_TRUE(eventsUntil(L"sync_end").back().find(L"COMPLETE") != std::wstring::npos);
    const auto newContent = [](int i) { return QByteArray(300 + i, 'N'); };
    for (int i = 0; i < 6; ++i)
        write(m_source.path() + QStringLiteral("/docs/f%1.txt").arg(i), newContent(i));

    // Holds the run once its first replaced copy is set aside; then notes
    // that it has gone on to settle its batch. Kept past the test: the
    // cut-off thread may still be in the hook as the test ends.
    struct Points {
        std::mutex mutex;
        std::condition_variable wake;
        bool held = false;
        bool released = false;
        bool settled = false;
        static void reached(const char* point, void* user)
        {
            auto& self = *static_cast<Points*>(user);
            std::unique_lock lock(self.mutex);
            if (std::string(point) == "version-set-aside" && !self.held) {
                self.held = true;
                self.wake.notify_all();
                self.wake.wait(lock, [&self] { return self.released; });
            } else if (std::string(point) == "batch-renamed" && self.released) {
                self.settled = true;
                self.wake.notify_all();
            }
        }
    };
    static Points points;
    {
        std::lock_guard lock(points.mutex);
        points.held = points.released = points.settled = false;
    }
    vlBackupControl_SetCopyPointHook(&Points::reached, &points);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    {
        std::unique_lock lock(points.mutex);
        ASSERT_TRUE(points.wake.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return points.held; }))
            << "no copy was set aside";
    }
    vlBackup_TearDown();
    {
        std::unique_lock lock(points.mutex);
        points.released = true;
        points.wake.notify_all();
        ASSERT_TRUE(
            points.wake.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&] { return points.settled; }))
            << "the cut-off run never went on";
    }
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    QStringList landed;
    for (QDirIterator it(m_drive.path() + QStringLiteral("/profiles/Kept/files"), { QStringLiteral("f*.txt") },
             QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString copy = it.next();
        if (read(copy).startsWith('N'))
            landed << copy;
    }
    EXPECT_TRUE(landed.isEmpty()) << landed.join(QStringLiteral(", ")).toStdString();
}

// Reset while a run is held in a call past the cut-off, and the next
// engine's own run going on as the held call returns: the old thread ends
// without a word or a write of its own reaching the new engine, and touches
// nothing of it on its way out.
TEST_F(JobOrderTest, RunCutOffAtResetLeavesTheNextEnginesRunItsOwn)
{
    CutOffHold& points = CutOffHold::at("batch-durable");
    // Whatever fails, the held thread is let go.
    const auto releaseAtEnd = qScopeGuard([&points] { points.release(); });
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    const pid_t held = points.waitHeld(kEventWaitMs);
    ASSERT_NE(held, 0) << "the run never made a batch durable";

    // The next engine on the same folders; its run passes the hook.
    const auto began = std::chrono::steady_clock::now();
    nextEngine();
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(vl::engine::Worker::kCutOffMs));
    points.hookAgain();
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    points.release();
    std::vector<std::wstring> events = eventsUntil(L"sync_end");
    EXPECT_TRUE(events.back().find(L"COMPLETE") != std::wstring::npos);
    ASSERT_TRUE(threadEnded(held, kEventWaitMs)) << "the cut-off thread never ended";
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    const auto after = backupEvents();
    events.insert(events.end(), after.begin(), after.end());
    EXPECT_EQ(count(events, L"presync_begin"), 1);
    EXPECT_EQ(count(events, L"sync_end"), 1);
    expectRunsInTurn(events);
    for (int i = 0; i < 6; ++i) {
        QDirIterator copies(m_drive.path(), { QStringLiteral("f%1.txt").arg(i) }, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_TRUE(copies.hasNext()) << "f" << i << ".txt was not backed up by the next engine";
    }
}

// Reset while a deletion is held in a call past the cut-off: the next
// engine counts no deletion of the old one, and a backup, a restore and a
// deletion asked of it go ahead while the held call has not returned.
TEST_F(JobOrderTest, DeletionCutOffAtResetHoldsNothingOfTheNextEngineUp)
{
    CutOffHold& points = CutOffHold::at("profile-delete");
    const auto releaseAtEnd = qScopeGuard([&points] { points.release(); });
    ASSERT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccess);
    const pid_t held = points.waitHeld(kEventWaitMs);
    ASSERT_NE(held, 0) << "the deletion never began";

    nextEngine();
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccess);
    EXPECT_NE(eventsUntil(L"sync_end").back().find(L"COMPLETE"), std::wstring::npos);
    ASSERT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + m_source.path() + QStringLiteral("/docs")).c_str(),
                     wide(m_source.path() + QStringLiteral("/out")).c_str()),
        kSuccess);
    EXPECT_NE(eventsUntil(L"copy_end").back().find(L"COMPLETE"), std::wstring::npos);
    ASSERT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccess);
    eventsUntil(L"deleteprofile_end");
    EXPECT_EQ(std::wstring(vlBackup_ListProfiles()).find(L"Home"), std::wstring::npos);

    points.release();
    ASSERT_TRUE(threadEnded(held, kEventWaitMs)) << "the cut-off deletion never ended";
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

// The same at the worker itself: it goes (its engine torn down) while its job
// is held in a call past the cut-off; the call returns, and the thread ends
// without reaching into the worker that is gone.
TEST(WorkerCutOffTest, AThreadCutOffReachesNothingOfItsWorkerOnceItIsGone)
{
    using vl::engine::Worker;
    struct Held {
        std::mutex mutex;
        std::condition_variable wake;
        pid_t thread = 0;
        bool released = false;
    };
    auto held = std::make_shared<Held>();
    std::atomic_int said{ 0 };
    auto worker = std::make_unique<Worker>([&said](Worker::Events events) { said += int(events.size()); });
    worker->start(
        [held](Worker&) {
            // A call that does not heed the stop (a read that hangs).
            std::unique_lock lock(held->mutex);
            held->thread = ::gettid();
            held->wake.notify_all();
            held->wake.wait(lock, [&held] { return held->released; });
        },
        { L"<end/>" }, { L"<begin/>" });
    const auto releaseAtEnd = qScopeGuard([held] {
        std::lock_guard lock(held->mutex);
        held->released = true;
        held->wake.notify_all();
    });
    pid_t thread = 0;
    {
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->wake.wait_for(lock, std::chrono::minutes(2), [&] { return held->thread != 0; }))
            << "the job never began";
        thread = held->thread;
    }
    const auto began = std::chrono::steady_clock::now();
    worker.reset();
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(Worker::kCutOffMs));
    EXPECT_EQ(said.load(), 2); // its opening and the end said for it
    {
        std::lock_guard lock(held->mutex);
        held->released = true;
        held->wake.notify_all();
    }
    ASSERT_TRUE(threadEnded(thread, 120000)) << "the cut-off thread never ended";
    EXPECT_EQ(said.load(), 2);
}

} // namespace
