// A backup asked for with the profile's drive away (unplugged, an empty
// folder where it was mounted, or a start without it) takes nothing and says
// so: nothing is made where the drive was, nothing is said backed up, and
// the run does not end complete. Back in place, the drive gets the files.

#include "DriveAndHome.h"
#include "PointHold.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include <unistd.h>

namespace {

using vl::test::wide;

// What pulls the drive on the engine's own thread, at a named point of a copy's way.
struct Puller {
    const char* point = "";
    int after = 0;
    int reached = 0;
    std::atomic_bool pulled{ false };
    bool gone = false;
    QString drive;
    QString parked;
};
Puller g_puller;

void pullNow(const char* point, void*)
{
    if (g_puller.pulled.load() || std::strcmp(point, g_puller.point) != 0 || ++g_puller.reached < g_puller.after)
        return;
    // Gone at once: what the run's writers still add lands in the folder that goes, never where the drive was.
    QDir().rename(g_puller.drive, g_puller.parked);
    if (g_puller.gone)
        QDir(g_puller.parked).removeRecursively();
    g_puller.pulled = true;
}

class DriveAwayTest : public vl::test::DriveAndHomeTest
{
protected:
    enum class Away { Unplugged, EmptyMountFolder, StartedWithout };

    void SetUp() override
    {
        DriveAndHomeTest::SetUp();
        ASSERT_TRUE(m_elsewhere.isValid());
    }

    QString parked() const { return m_elsewhere.path() + QStringLiteral("/drive"); }

    // Takes the drive away, the profile "Home" open. What the engine says
    // from now on is left for the test's next read: a live backup watching
    // may say at once that it copies nothing.
    void takeAway(Away away)
    {
        ASSERT_TRUE(QDir().rename(drive(), parked()));
        if (away == Away::EmptyMountFolder)
            ASSERT_TRUE(QDir().mkdir(drive()));
        if (away == Away::StartedWithout) {
            vlBackup_LogOffCurrentProfile();
            restart();
            ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        }
        vlBackupControl_CheckDrive();
    }

    // The drive back; as above, what a live backup copies at once is left for the next read.
    void plugBackIn()
    {
        if (QFileInfo::exists(drive()))
            ASSERT_TRUE(QDir().rmdir(drive())) << "something was written where the drive was";
        ASSERT_TRUE(QDir().rename(parked(), drive()));
        vlBackupControl_CheckDrive();
    }

    // What stands where the drive was: nothing, or an empty folder.
    QStringList whereTheDriveWas() const
    {
        QStringList found;
        QDirIterator it(drive(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    static bool saysBackedUp(const std::vector<std::wstring>& events)
    {
        return holds(events, L"sync_item", L"BACKEDUP") || holds(events, L"sync_item", L"UPDATED");
    }

    static constexpr wchar_t kUnplugged[] = L"Your backup drive was unplugged.";

    // How the drive goes in the middle of a run: its folder moved away
    // (what the run holds open goes with it), or gone with all it held (a
    // drive pulled, a folder moved to another disk).
    enum class Pull { MovedAway, Gone };
    struct Case {
        const char* name;
        Pull pull;
    };
    static constexpr Case kPulls[] = { { "moved away", Pull::MovedAway }, { "gone", Pull::Gone } };

    // Many files in the home, for a run that is cut short half-way.
    void manyFiles(int count)
    {
        for (int i = 0; i < count; ++i)
            write(home() + QStringLiteral("/Letters/many/letter%1.txt").arg(i), "one of many letters");
    }

    // Pulls the drive on the engine's own thread at the `after`-th time it
    // reaches `point`: the run or restore is known to be half-way.
    void pullAt(const char* point, int after, Pull pull)
    {
        g_puller.point = point;
        g_puller.after = after;
        g_puller.reached = 0;
        g_puller.pulled = false;
        g_puller.gone = pull == Pull::Gone;
        g_puller.drive = drive();
        g_puller.parked = parked();
        vlBackupControl_SetCopyBatch(20);
        vlBackupControl_SetCopyPointHook(&pullNow, nullptr);
    }
    static bool pulled() { return g_puller.pulled.load(); }
    // A backup whose drive is pulled at the `after`-th time it reaches
    // `point`: it ends INTERRUPTED with the one reason, not one a file, and
    // makes nothing where the drive was. Its events.
    std::vector<std::wstring> backUpPulledAt(const char* point, int after, Pull pull)
    {
        pullAt(point, after, pull);
        const auto events = backUp();
        stopPulling();
        EXPECT_TRUE(pulled());
        EXPECT_TRUE(holds(events, L"sync_end", L"INTERRUPTED"));
        EXPECT_EQ(count(events, L"sys_event"), 1) << "one reason, not one a file";
        EXPECT_TRUE(holds(events, L"sys_event", kUnplugged));
        EXPECT_EQ(whereTheDriveWas(), QStringList());
        return events;
    }
    // Once the work the pull cut short has ended: the drive back in place
    // (an empty folder where one gone was), the profile logged off.
    void afterThePull(Pull pull)
    {
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
        backupEvents();
        if (pull == Pull::MovedAway)
            plugBackIn();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
        if (pull == Pull::Gone) {
            ASSERT_TRUE(QDir().mkpath(drive()));
        }
    }
    static void stopPulling()
    {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        vlBackupControl_SetCopyBatch(0);
    }

    static int count(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part = {})
    {
        int found = 0;
        for (const auto& event : events)
            if (typeOf(event) == type && event.find(part) != std::wstring::npos)
                ++found;
        return found;
    }

private:
    QTemporaryDir m_elsewhere;
};

// By hand, live backup's first pass and the backup at the program's start
// (the same request) alike, whichever way the drive is away.
TEST_F(DriveAwayTest, RunWithTheDriveAwayTakesNothingAndSaysSo)
{
    struct Case {
        const char* name;
        Away away;
        const wchar_t* kind;
    };
    const Case cases[] = {
        { "unplugged, by hand", Away::Unplugged, L"sync" },
        { "unplugged, live", Away::Unplugged, L"live" },
        { "empty mount folder, by hand", Away::EmptyMountFolder, L"sync" },
        { "empty mount folder, live", Away::EmptyMountFolder, L"live" },
        { "started without it, by hand", Away::StartedWithout, L"sync" },
        { "started without it, live", Away::StartedWithout, L"live" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        write(home() + QStringLiteral("/Letters/new.txt"), "written while the drive was away");
        takeAway(c.away);

        ASSERT_STREQ(vlBackup_StartSync(c.kind), kSuccessAnswer);
        const auto events = eventsUntil(L"sync_end");
        EXPECT_FALSE(saysBackedUp(events));
        EXPECT_TRUE(holds(events, L"sync_end", L"INTERRUPTED"));
        EXPECT_TRUE(holds(events, L"sys_event", kUnplugged));
        EXPECT_TRUE(holds(events, L"sys_event", L"Nothing was backed up"));
        vlBackup_StopSync(c.kind);
        // A stop returns at once: the pass ends on its own thread, before the profile goes.
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1) << "the stopped run did not end";
        backupEvents();
        EXPECT_EQ(whereTheDriveWas(), QStringList());

        // Back in place, the next backup puts the file on it.
        plugBackIn();
        const auto back = backUp();
        EXPECT_TRUE(holds(back, L"sync_item", L"new.txt"));
        EXPECT_TRUE(holds(back, L"sync_end", L"COMPLETE"));
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// The start reads nothing of the disk on the caller's thread: with the
// run's read of the drive held, the call answers at once, and the drive away
// found by the run at its turn is said as the run's begin, reason and end.
TEST_F(DriveAwayTest, StartAnswersWhileTheDriveIsReadAndTheRunSaysItsRefusal)
{
    for (const Away away : { Away::Unplugged, Away::EmptyMountFolder }) {
        SCOPED_TRACE(away == Away::Unplugged ? "unplugged" : "empty mount folder");
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        takeAway(away);
        backupEvents();
        std::vector<std::wstring> events;
        {
            vl::test::PointHold hold("run-disk");
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
            const auto answered = std::chrono::steady_clock::now() - asked;
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count(), 500);
            ASSERT_TRUE(hold.waitReached(30000)) << "the run never read the drive";
            EXPECT_FALSE(hold.reachedOnCaller());
            events = backupEvents();
            EXPECT_FALSE(holds(events, L"sync_end")) << "the run ended before its read of the drive";
        }
        for (const auto& event : eventsUntil(L"sync_end"))
            events.push_back(event);
        EXPECT_TRUE(holds(events, L"presync_begin"));
        EXPECT_FALSE(saysBackedUp(events));
        EXPECT_TRUE(holds(events, L"sync_end", L"INTERRUPTED"));
        EXPECT_TRUE(holds(events, L"sys_event", L"Nothing was backed up"));
        EXPECT_TRUE(holds(events, L"sys_event", kUnplugged));
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1) << "the refused run did not end";
        backupEvents();
        plugBackIn();
        backupEvents();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// The profile's data moved elsewhere: where it lies now is read from the
// engine's data folder by the run at its turn, never inside the call, and
// the run copies there once that read is let go.
TEST_F(DriveAwayTest, StartAnswersWhileWhereTheProfileLiesIsReadAndTheRunCopiesThere)
{
    profileWithALetter();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    const QString moved = QFileInfo(parked()).path() + QStringLiteral("/moved");
    ASSERT_STREQ(vlBackupDesktop_MoveCurrentProfile(wide(moved).c_str()), kSuccessAnswer);
    write(home() + QStringLiteral("/Letters/second.txt"), kLetter);
    backupEvents();
    std::vector<std::wstring> events;
    {
        vl::test::PointHold hold("locations-read");
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        const auto answered = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count(), 500);
        EXPECT_FALSE(hold.reachedOnCaller()) << "the call read where the profile lies";
        ASSERT_TRUE(hold.waitReached(30000)) << "the run never read where the profile lies";
        events = backupEvents();
        EXPECT_FALSE(holds(events, L"sync_end")) << "the run ended before it knew where to copy";
    }
    for (const auto& event : eventsUntil(L"sync_end"))
        events.push_back(event);
    EXPECT_TRUE(holds(events, L"sync_item", L"second.txt"));
    EXPECT_TRUE(holds(events, L"sync_end", L"COMPLETE"));
    EXPECT_TRUE(whereTheDriveWas().filter(QStringLiteral("/files/")).isEmpty()) << "copied where it no longer lies";
    vlBackup_LogOffCurrentProfile();
    backupEvents();
}

// The window's poll, which looks now and then whether the drive is still
// there, reads nothing of where the profile lies: that was found when the
// profile was opened.
TEST_F(DriveAwayTest, PollSaysTheDriveGoneWithoutReadingWhereTheProfileLies)
{
    profileWithALetter();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    {
        vl::test::PointHold hold("locations-read");
        ASSERT_TRUE(QDir().rename(drive(), parked()));
        EXPECT_FALSE(eventsUntil(L"unplugged_device").empty());
        EXPECT_FALSE(hold.reachedOnCaller()) << "the poll read where the profile lies";
    }
    plugBackIn();
    EXPECT_FALSE(eventsUntil(L"replugged_device").empty());
    vlBackup_LogOffCurrentProfile();
    backupEvents();
}

// The drive's "profiles" folder swapped for a link to a folder elsewhere:
// the drive is there, so the run says the link kept it from the copies,
// not that the drive was unplugged, and writes nothing through it.
TEST_F(DriveAwayTest, RunThroughALinkOnTheDriveSaysTheLinkNotTheDrive)
{
    profileWithALetter();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    write(home() + QStringLiteral("/Letters/new.txt"), "written before the link");
    const QString profiles = drive() + QStringLiteral("/profiles");
    const QString real = parked() + QStringLiteral("-profiles");
    ASSERT_TRUE(QDir().rename(profiles, real));
    ASSERT_TRUE(QFile::link(real, profiles));
    vlBackupControl_CheckDrive();
    backupEvents();

    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
    const auto events = eventsUntil(L"sync_end");
    EXPECT_FALSE(saysBackedUp(events));
    EXPECT_TRUE(holds(events, L"sync_end", L"INTERRUPTED"));
    EXPECT_TRUE(holds(events, L"sys_event", L"Nothing was backed up"));
    EXPECT_TRUE(holds(events, L"sys_event", L"is reached through a link at"));
    EXPECT_FALSE(holds(events, L"sys_event", kUnplugged));
    QDirIterator written(real, { QStringLiteral("new.txt") }, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(written.hasNext()) << written.next().toStdString();
    vlBackup_StopSync(L"sync");
    // A stop returns at once: the pass ends on its own thread, before the profile goes.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1) << "the stopped run did not end";
    backupEvents();

    // The folder back in its place, the next backup takes the file.
    ASSERT_TRUE(QFile::remove(profiles));
    ASSERT_TRUE(QDir().rename(real, profiles));
    vlBackupControl_CheckDrive();
    backupEvents();
    const auto back = backUp();
    EXPECT_TRUE(holds(back, L"sync_item", L"new.txt"));
    EXPECT_TRUE(holds(back, L"sync_end", L"COMPLETE"));
}

// Live backup watching when the drive goes: its passes copy nothing and say
// so once; the drive back, they go on.
TEST_F(DriveAwayTest, LivePassesWithTheDriveAwayTakeNothing)
{
    const Away ways[] = { Away::Unplugged, Away::EmptyMountFolder };
    for (const Away away : ways) {
        SCOPED_TRACE(away == Away::Unplugged ? "unplugged" : "empty mount folder");
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        vlBackupControl_SetLiveInterval(20);
        ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
        ASSERT_TRUE(holds(eventsUntil(L"sync_end"), L"sync_end", L"COMPLETE"));

        takeAway(away);
        write(home() + QStringLiteral("/Letters/new.txt"), "written while the drive was away");
        const auto watched = eventsUntil(L"sys_event", L"Live backup copies nothing");
        EXPECT_FALSE(saysBackedUp(watched));
        EXPECT_TRUE(holds(watched, L"sys_event", kUnplugged));

        plugBackIn();
        // Said being written first, then backed up.
        std::vector<std::wstring> back;
        while (!saysBackedUp(back)) {
            const auto more = eventsUntil(L"sync_item", L"new.txt");
            back.insert(back.end(), more.begin(), more.end());
        }
        vlBackup_StopSync(L"live");
        // A stop returns at once: the pass ends on its own thread, before the profile goes.
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1) << "the stopped run did not end";
        backupEvents();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// The drive pulled half-way through a backup: the run ends there,
// INTERRUPTED, with one reason, not a failure of each file left; nothing is
// made where the drive was. Back in place, the next backup takes the rest.
TEST_F(DriveAwayTest, BackupWhoseDriveGoesEndsAtOnceWithOneReason)
{
    constexpr int kFiles = 400;
    for (const Case& c : kPulls) {
        SCOPED_TRACE(c.name);
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        manyFiles(kFiles);

        const auto events = backUpPulledAt("copy-asked", 50, c.pull);
        EXPECT_TRUE(holds(events, L"sys_event", L"The backup stopped there"));
        // At most the batches on their way when it went are said failed, not every file left.
        EXPECT_LT(count(events, L"sync_item", L"<status>ERROR</status>"), 100);
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
        backupEvents();

        if (c.pull == Pull::MovedAway) {
            plugBackIn();
            const auto back = backUp();
            EXPECT_TRUE(holds(back, L"sync_end", L"COMPLETE"));
            EXPECT_EQ(count(back, L"sync_item", L"<status>ERROR</status>"), 0);
            EXPECT_TRUE(QFileInfo::exists(
                drive() + QStringLiteral("/profiles/Home/files") + home() + QStringLiteral("/Letters/many/letter399.txt")));
        }
        vlBackup_LogOffCurrentProfile();
        backupEvents();
        if (c.pull == Pull::Gone)
            ASSERT_TRUE(QDir().mkpath(drive()));
    }
}

// The drive pulled at a given moment of a pass with one copy to make:
// before the pass reached its drive folder, while the copy is written, or
// once its batch is written and before the flush. Whatever the copy then
// fails with, the run ends INTERRUPTED with the one reason, none said of
// the file; no later look at the drive is left to find it gone.
TEST_F(DriveAwayTest, BackupWhoseDriveGoesAtAnyMomentOfItsPassEndsWithOneReason)
{
    struct Moment {
        const char* name;
        const char* point;
    };
    const Moment moments[] = {
        { "before the pass reached its drive folder", "copy-asked" },
        { "while the copy is written", "copy-read" },
        { "once the batch is written, before its flush", "batch-written" },
    };
    for (const Moment& moment : moments) {
        for (const Case& c : kPulls) {
            SCOPED_TRACE(std::string(moment.name) + ", " + c.name);
            restart();
            profileWithALetter();
            ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
            write(home() + QStringLiteral("/Letters/letter.txt"), "the letter, changed");

            EXPECT_FALSE(saysBackedUp(backUpPulledAt(moment.point, 1, c.pull)));
            afterThePull(c.pull);
        }
    }
}

// The same for a restore: it ends where the drive went, INTERRUPTED, with one reason.
TEST_F(DriveAwayTest, RestoreWhoseDriveGoesEndsAtOnceWithOneReason)
{
    constexpr int kFiles = 300;
    for (const Case& c : kPulls) {
        SCOPED_TRACE(c.name);
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        manyFiles(kFiles);
        ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));

        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        pullAt("restore-written", 2, c.pull);
        const auto events = restore(QStringLiteral("device:") + home(), out.path());
        stopPulling();
        ASSERT_TRUE(pulled());
        EXPECT_TRUE(holds(events, L"copy_end", L"INTERRUPTED"));
        EXPECT_EQ(count(events, L"sys_event"), 1) << "one reason, not one a file";
        EXPECT_TRUE(holds(events, L"sys_event", kUnplugged));
        EXPECT_LT(count(events, L"fs_event", L"NOT_COPIED"), 10);
        afterThePull(c.pull);
    }
}

// A moment of a restore at which its drive goes, with what it restores.
struct RestoreMoment {
    const char* name;
    const char* point;
    int after;
    const char* folder; // of the home, restored
    bool gone;
};

void PrintTo(const RestoreMoment& moment, std::ostream* out) { *out << moment.name; }

class RestoreWhoseDriveGoes : public DriveAwayTest, public ::testing::WithParamInterface<RestoreMoment>
{
};

// The drive pulled at a given moment of a restore: before it walks the
// drive, before its first file is read, half-way through a batch, at a
// batch's flush with more to read, or at its last batch's flush with a link
// still to read. It ends INTERRUPTED with the one reason, none said of an
// item; each file said restored is whole in its place, and nothing else is
// left there (no temporary of a file it could not finish).
TEST_P(RestoreWhoseDriveGoes, EndsWithOneReasonAndOnlyWholeFilesInPlace)
{
    const RestoreMoment& moment = GetParam();
    const Pull pull = moment.gone ? Pull::Gone : Pull::MovedAway;
    profileWithALetter();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    manyFiles(45);
    write(home() + QStringLiteral("/Links/note.txt"), "what the link leads to");
    ASSERT_EQ(::symlink("note.txt", QFile::encodeName(home() + QStringLiteral("/Links/to-note")).constData()), 0);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    pullAt(moment.point, moment.after, pull);
    const auto events = restore(QStringLiteral("device:") + home() + QLatin1Char('/') + moment.folder, out.path());
    stopPulling();
    ASSERT_TRUE(pulled());
    EXPECT_TRUE(holds(events, L"copy_end", L"INTERRUPTED"));
    EXPECT_EQ(count(events, L"sys_event"), 1) << "one reason, not one an item";
    EXPECT_TRUE(holds(events, L"sys_event", kUnplugged));
    EXPECT_EQ(count(events, L"fs_event", L"NOT_COPIED"), 0);
    EXPECT_EQ(count(events, L"fs_event", L"NOT_FOUND"), 0);

    // What is in the restore's folder: the files said restored, each as backed up.
    const QString restored = out.path() + QLatin1Char('/') + moment.folder;
    int inPlace = 0;
    QDirIterator it(out.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo found(it.next());
        if (found.isDir() && !found.isSymLink())
            continue;
        ++inPlace;
        ASSERT_TRUE(found.filePath().startsWith(restored + QLatin1Char('/'))) << found.filePath().toStdString();
        const QString original = home() + QLatin1Char('/') + moment.folder + found.filePath().mid(restored.size());
        EXPECT_FALSE(found.isSymLink()) << "a link read after the drive went: " << found.filePath().toStdString();
        EXPECT_EQ(read(found.filePath()), read(original)) << found.filePath().toStdString();
    }
    EXPECT_EQ(inPlace, count(events, L"fs_event", L"<status>COPIED"));
    afterThePull(pull);
}

INSTANTIATE_TEST_SUITE_P(Moments, RestoreWhoseDriveGoes,
    ::testing::Values(RestoreMoment { "before_it_walks_the_drive_moved_away", "restore-begun", 1, "Letters", false },
        RestoreMoment { "before_it_walks_the_drive_gone", "restore-begun", 1, "Letters", true },
        RestoreMoment { "before_its_first_read_moved_away", "restore-read", 1, "Letters", false },
        RestoreMoment { "before_its_first_read_gone", "restore-read", 1, "Letters", true },
        RestoreMoment { "half_way_through_a_batch_moved_away", "restore-read", 5, "Letters", false },
        RestoreMoment { "half_way_through_a_batch_gone", "restore-read", 5, "Letters", true },
        RestoreMoment { "at_a_batch_flush_moved_away", "restore-written", 1, "Letters", false },
        RestoreMoment { "at_a_batch_flush_gone", "restore-written", 1, "Letters", true },
        RestoreMoment { "at_the_last_flush_a_link_left_moved_away", "restore-written", 1, "Links", false },
        RestoreMoment { "at_the_last_flush_a_link_left_gone", "restore-written", 1, "Links", true }),
    [](const ::testing::TestParamInfo<RestoreMoment>& info) { return std::string(info.param.name); });

// Live backup whose drive goes, in its own first pass, in a later pass
// after it had watched a while, in a backup asked for after a live pass, or
// before it began: its pass ends there (a run INTERRUPTED, a later pass
// saying once that it copies nothing), and it watches on. Plugged back, what
// is missing and a later change are copied.
TEST_F(DriveAwayTest, LiveBackupWatchesAgainOnceTheDriveIsBack)
{
    enum class When { FirstPass, LaterPass, BackupAfterLivePass, BeforeItBegan };
    struct LiveCase {
        const char* name;
        When when;
    };
    const LiveCase cases[] = { { "in live backup's first pass", When::FirstPass },
        { "in a later live pass", When::LaterPass }, { "in a backup after a live pass", When::BackupAfterLivePass },
        { "before live backup began", When::BeforeItBegan } };
    constexpr int kFiles = 300;
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The many letters new to each case: written again, unchanged, they might not be copied again.
        ASSERT_TRUE(QDir(home() + QStringLiteral("/Letters/many")).removeRecursively());
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        vlBackupControl_SetLiveInterval(20);
        const int index = int(&c - cases);
        std::vector<std::wstring> cut;
        if (c.when == When::LaterPass) {
            ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
            ASSERT_TRUE(holds(eventsUntil(L"sync_end"), L"sync_end", L"COMPLETE"));
            // Watching a while: each change copied by a pass of its own.
            for (int pass = 0; pass < 3; ++pass) {
                const QString early = QStringLiteral("early %1 %2.txt").arg(index).arg(pass);
                write(home() + QStringLiteral("/Letters/") + early, "written while live backup watched");
                const std::wstring copied = wide(early) + L"</uri><status>BACKEDUP";
                while (!holds(eventsUntil(L"sync_item", wide(early)), L"sync_item", copied)) { }
            }
            // Armed before the files are there: whichever pass takes them loses the drive.
            pullAt("copy-asked", 50, Pull::MovedAway);
            manyFiles(kFiles);
            cut = eventsUntil(L"sys_event", L"Live backup copies nothing");
            ASSERT_TRUE(pulled());
        } else if (c.when == When::BackupAfterLivePass) {
            // The live pass done, its next look far off: the files are the backup's, not a live pass's.
            vlBackupControl_SetLiveInterval(600000);
            ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
            ASSERT_TRUE(holds(eventsUntil(L"sync_end"), L"sync_end", L"COMPLETE"));
            manyFiles(kFiles);
            pullAt("copy-asked", 50, Pull::MovedAway);
            vlBackupControl_SetLiveInterval(20);
            ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
            cut = eventsUntil(L"sync_end");
            ASSERT_TRUE(pulled());
        } else if (c.when == When::FirstPass) {
            manyFiles(kFiles);
            pullAt("copy-asked", 50, Pull::MovedAway);
            ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
            cut = eventsUntil(L"sync_end");
            ASSERT_TRUE(pulled());
        } else {
            manyFiles(kFiles);
            takeAway(Away::Unplugged);
            ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
            cut = eventsUntil(L"sync_end");
        }
        stopPulling();
        if (c.when == When::LaterPass)
            EXPECT_FALSE(holds(cut, L"sync_end")) << "a live pass has no end of its own";
        else
            EXPECT_TRUE(holds(cut, L"sync_end", L"INTERRUPTED"));
        EXPECT_TRUE(holds(cut, L"sys_event", kUnplugged));
        EXPECT_EQ(whereTheDriveWas(), QStringList());

        plugBackIn();
        // A file of its own for each case: the home keeps those of the cases before.
        const QString later = QStringLiteral("later %1.txt").arg(index);
        write(home() + QStringLiteral("/Letters/") + later, "written once the drive was back");
        const std::wstring copied = wide(later) + L"</uri><status>BACKEDUP";
        std::vector<std::wstring> back;
        while (!holds(back, L"sync_item", copied)) {
            const auto more = eventsUntil(L"sync_item", wide(later));
            back.insert(back.end(), more.begin(), more.end());
        }
        // What the cut left out may be in the pass that took the later file, still being written.
        const QString copies = drive() + QStringLiteral("/profiles/Home/files") + home() + QStringLiteral("/Letters");
        EXPECT_TRUE(QFileInfo::exists(copies + QLatin1Char('/') + later));
        waitFor(
            [&] {
                for (int i = 0; i < kFiles; ++i)
                    if (!QFileInfo::exists(copies + QStringLiteral("/many/letter%1.txt").arg(i)))
                        return false;
                return true;
            },
            "every one of the many letters copied once the drive was back");
        vlBackup_StopSync(L"live");
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1) << "the stopped run did not end";
        backupEvents();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// A save with the drive away (or an empty folder at its place) writes the
// record on this computer only: it makes nothing where the drive was.
TEST_F(DriveAwayTest, SaveWithTheDriveAwayMakesNothingWhereTheDriveWas)
{
    for (const Away away : { Away::Unplugged, Away::EmptyMountFolder, Away::StartedWithout }) {
        SCOPED_TRACE(int(away));
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        takeAway(away);
        vlBackup_SetDefaultProfile(L"Home");
        const QString xml = QString::fromStdWString(vlBackup_ReadProfile(L"Home"));
        EXPECT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), kSuccessAnswer);
        EXPECT_EQ(whereTheDriveWas(), QStringList());
        vlBackup_LogOffCurrentProfile();
        backupEvents();
        plugBackIn();
    }
}

} // namespace
