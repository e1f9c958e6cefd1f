// A drive pulled at any moment of a restore ends it with one reason, the
// drive, and an end that says it did not complete: no file is blamed for
// it, none is said restored that is not whole in its place, and nothing of
// the restore's own is left behind.

#include "SyncMachineFixture.h"

#include <QDirIterator>
#include <QScopeGuard>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

using vl::test::SyncMachineTest;

// Where the drive goes: at the first step of that name (and detail, when
// given) the engine takes; the engine's thread waits there until it is gone.
struct Pull {
    const char* step = nullptr;
    const char* detail = nullptr;
    std::string drive;
    std::string aside;
    std::string profile; // made again in the drive's place, when not empty
    std::atomic<bool> done{ false };
    std::string heldDetail; // the detail of the step it was pulled at
};
Pull* g_pull = nullptr;

void pullDrive(const Pull& pull)
{
    std::filesystem::rename(pull.drive, pull.aside);
    std::filesystem::remove_all(pull.aside);
    if (!pull.profile.empty())
        std::filesystem::create_directories(pull.profile + "/files/d1");
}

void pullAtStep(const char* step, const char* detail)
{
    Pull* pull = g_pull;
    if (!pull || pull->done.load() || std::strcmp(step, pull->step) != 0
        || (pull->detail && std::strcmp(detail, pull->detail) != 0))
        return;
    pull->heldDetail = detail;
    pullDrive(*pull);
    pull->done = true;
}

// Pulled at once without a step; else armed for the engine's thread to pull it there.
void pullNowOrAtItsStep(Pull& pull)
{
    if (!pull.step) {
        pullDrive(pull);
        pull.done = true;
        return;
    }
    g_pull = &pull;
    vlSyncControl_SetStepHook(pullAtStep);
}

class SyncRestoreDriveAway : public SyncMachineTest
{
protected:
    static constexpr int kFiles = 10; // five in "d0", five in "d1"

    void SetUp() override
    {
        SyncMachineTest::SetUp();
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(write(path("home/") + name(i), content(i)));
        ASSERT_NO_FATAL_FAILURE(openTravelForEveryFile());
        ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), kFiles);
    }

    void TearDown() override
    {
        vlSyncControl_SetStepHook(nullptr);
        g_pull = nullptr;
        SyncMachineTest::TearDown();
    }

    static QString name(int i) { return QStringLiteral("d%1/f%2.txt").arg(i / 5).arg(i); }
    static QByteArray content(int i) { return "copy " + QByteArray::number(i) + ' ' + QByteArray(200 + i * 31, 'x'); }

    // The files the events say were restored, below `folder`.
    static std::set<QString> restored(const std::wstring& events, const QString& folder)
    {
        std::set<QString> found;
        static const std::wregex row(
            LR"(<log><action code="2"><item><itemtype>ITEM_FILE</itemtype><id>[^<]*</id><name>([^<]*)</name>)");
        for (std::wsregex_iterator it(events.begin(), events.end(), row), end; it != end; ++it)
            found.insert(QDir(folder).relativeFilePath(QString::fromStdWString((*it)[1].str())));
        return found;
    }

    // Every file below `folder`, the engine's temporaries included.
    static std::set<QString> filesBelow(const QString& folder)
    {
        std::set<QString> found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.insert(QDir(folder).relativeFilePath(it.next()));
        return found;
    }
};

struct Moment {
    const char* name;
    const char* step; // null: before the restore is asked
    const char* detail;
    bool replaced; // another drive in its place, its folders named as the profile's
};
void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

class SyncRestoreDriveAwayAt : public SyncRestoreDriveAway, public ::testing::WithParamInterface<Moment>
{
};

TEST_P(SyncRestoreDriveAwayAt, EndsTheRestoreWithTheOneReason)
{
    const Moment& c = GetParam();
    const QString drivePath = QString::fromStdWString(drive());
    const QString target = path("restored");
    Pull pull;
    pull.step = c.step;
    pull.detail = c.detail;
    pull.drive = drivePath.toStdString();
    pull.aside = path("drive-aside").toStdString();
    if (c.replaced)
        pull.profile = profileFolder(QStringLiteral("Travel")).toStdString();
    pullNowOrAtItsStep(pull);
    const std::wstring events = restoreInto(target);
    vlSyncControl_SetStepHook(nullptr);
    g_pull = nullptr;
    ASSERT_TRUE(pull.done.load()) << "the restore never reached the step";
    const std::string shown = QString::fromStdWString(events).toStdString();

    // At its flush the batch held was read whole: when it held every
    // file the restore is whole; else the files after it were read
    // before the drive went (the restore is whole) or wait for it.
    const bool atFlush = c.step && std::strcmp(c.step, "durable") == 0;
    const bool whole = occurrences(events, L"<restore state=\"end\"/>") == 1;
    if (atFlush && pull.heldDetail == std::to_string(kFiles)) {
        EXPECT_TRUE(whole) << shown;
    }
    if (!atFlush) {
        EXPECT_FALSE(whole) << shown;
    }
    const std::set<QString> said = restored(events, target);
    std::set<QString> expected;
    for (int i = 0; i < kFiles; ++i) {
        if (whole || (c.detail && std::strcmp(c.detail, "d1") == 0 && i < kFiles / 2))
            expected.insert(name(i));
    }
    if (atFlush && !whole) {
        EXPECT_GE(said.size(), std::size_t(std::stoi(pull.heldDetail))) << shown;
    } else {
        EXPECT_EQ(said, expected) << shown;
    }

    // One reason, the drive's, and no file blamed for it.
    EXPECT_EQ(occurrences(events, L"cause=\"DRIVE_UNPLUGGED\""), whole ? 0 : 1) << shown;
    EXPECT_EQ(occurrences(events, L"<error"), whole ? 0 : 1) << shown;
    EXPECT_EQ(occurrences(events, L"<restore state=\"end\" status=\"INTERRUPTED\"/>"), whole ? 0 : 1) << shown;
    // The reason comes before the end, the last word.
    if (!whole) {
        EXPECT_LT(events.find(L"DRIVE_UNPLUGGED"), events.find(L"<restore state=\"end\"")) << shown;
    }

    // What was said restored is whole in its place; nothing else is
    // there, no temporary of the restore either.
    for (const QString& file : said) {
        const int i = file.section(QLatin1Char('f'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        EXPECT_EQ(read(QDir(target).filePath(file)), content(i)) << file.toStdString();
    }
    EXPECT_EQ(filesBelow(target), said) << shown;
}

const Moment kMoments[] = {
    { "BeforeTheRestoreStarts", nullptr, nullptr, false },
    // The first folder of copies is held, none of its copies read yet.
    { "BeforeItsFirstRead", "reached", "d0", false },
    // The copies of "d0" read, the folder of the next ones just held.
    { "BetweenFiles", "reached", "d1", false },
    { "BetweenFilesAnotherDriveInItsPlace", "reached", "d1", true },
    // The destination's flush of a batch: what it holds was read whole.
    { "AtItsFlush", "durable", nullptr, false },
};
INSTANTIATE_TEST_SUITE_P(Moments, SyncRestoreDriveAwayAt, ::testing::ValuesIn(kMoments),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

// The same moments of a synchronisation pass, the copies of the first pass
// on the drive: the pass says the drive gone once, no file failed for it and
// none synchronised, and writes nothing where the drive was.
class SyncPassDriveAwayAt : public SyncRestoreDriveAway, public ::testing::WithParamInterface<Moment>
{
};

TEST_P(SyncPassDriveAwayAt, EndsThePassWithTheOneReason)
{
    const Moment& c = GetParam();
    Pull pull;
    pull.step = c.step;
    pull.detail = c.detail;
    pull.drive = QString::fromStdWString(drive()).toStdString();
    pull.aside = path("drive-aside").toStdString();
    pullNowOrAtItsStep(pull);
    const std::wstring events = synchronise();
    vlSyncControl_SetStepHook(nullptr);
    g_pull = nullptr;
    ASSERT_TRUE(pull.done.load()) << "the pass never reached the step";
    const std::string shown = QString::fromStdWString(events).toStdString();

    EXPECT_EQ(occurrences(events, L"<log><action code=\"1\">"), 0) << shown;
    EXPECT_EQ(occurrences(events, L"cause=\"DRIVE_UNPLUGGED\""), 1) << shown;
    EXPECT_EQ(occurrences(events, L"<error"), 1) << shown;
    EXPECT_EQ(occurrences(events, L"<sync state=\"end\" status=\"INTERRUPTED\"/>"), 1) << shown;
    EXPECT_EQ(occurrences(events, L"<sync state=\"end\""), 1) << shown;
    EXPECT_LT(events.find(L"DRIVE_UNPLUGGED"), events.find(L"<sync state=\"end\"")) << shown;
    // Nothing of the pass's where the drive was.
    EXPECT_FALSE(std::filesystem::exists(pull.drive)) << shown;
}

const Moment kPassMoments[] = {
    { "BeforeThePassStarts", nullptr, nullptr, false },
    // The first folder of copies is held, no copy written yet.
    { "BeforeItsFirstCopy", "reached", "d0", false },
    // The copies of "d0" under way, the folder of the next ones just held.
    { "BetweenFiles", "reached", "d1", false },
    // The batch's temporaries written, about to be flushed.
    { "AtItsFlush", "written", nullptr, false },
    // The batch renamed into place, its folders not flushed yet.
    { "BeforeItsFoldersAreFlushed", "renamed", nullptr, false },
};
INSTANTIATE_TEST_SUITE_P(Moments, SyncPassDriveAwayAt, ::testing::ValuesIn(kPassMoments),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

} // namespace
