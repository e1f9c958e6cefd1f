// A backup asked for with the profile's drive away (unplugged, an empty
// folder where it was mounted, or a start without it) takes nothing and says
// so: nothing is made where the drive was, nothing is said backed up, and
// the run does not end complete. Back in place, the drive gets the files.

#include "DriveAndHome.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using vl::test::wide;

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

    // Takes the drive away, the profile "Home" open.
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
        backupEvents();
    }

    void plugBackIn()
    {
        if (QFileInfo::exists(drive()))
            ASSERT_TRUE(QDir().rmdir(drive())) << "something was written where the drive was";
        ASSERT_TRUE(QDir().rename(parked(), drive()));
        vlBackupControl_CheckDrive();
        backupEvents();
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
