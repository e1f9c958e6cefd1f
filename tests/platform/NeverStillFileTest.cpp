// Live backup of a file written without pause (a mail box, a virtual disk):
// its first copy lands in the first pass; after it, whole copies come at
// waits that grow in time, not in passes, up to an hour or so; a look at the
// file each pass takes it at the pass after it stands still; a Backup pressed
// copies it once, as read. The engine's clock is moved on by the test, so no
// test waits real minutes.

#include "StandInEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using vl::test::wide;

constexpr wchar_t kSuccessAnswer[] = L"<result><status>SUCCESS</status></result>";

// Writes a byte at the end of the file at the start of each live pass and
// each time the engine has read a copy's data, until stopped: no two looks
// find it the same, nor a copy as it was read. Counts the passes and the copies read.
class Writer
{
public:
    explicit Writer(const QString& file)
        : m_path(QFile::encodeName(file).toStdString())
    {
        vlBackupControl_SetCopyPointHook(&Writer::reached, this);
    }
    ~Writer() { vlBackupControl_SetCopyPointHook(nullptr, nullptr); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The writer stops; the passes begun until then.
    int stop()
    {
        std::lock_guard lock(m_mutex);
        m_writing = false;
        return m_passes;
    }
    int reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    // The live pass that read the last copy (0: the first pass).
    int lastReadPass()
    {
        std::lock_guard lock(m_mutex);
        return m_lastReadPass;
    }
    // Until `count` more live passes have begun: the one under way now has ended.
    bool waitPasses(int count)
    {
        std::unique_lock lock(m_mutex);
        const int until = m_passes + count;
        return m_changed.wait_for(lock, std::chrono::minutes(2), [&] { return m_passes >= until; });
    }

private:
    static void reached(const char* point, void* user)
    {
        auto& self = *static_cast<Writer*>(user);
        const bool pass = std::strcmp(point, "live-pass") == 0;
        const bool read = std::strcmp(point, "copy-read") == 0;
        if (!pass && !read)
            return;
        std::lock_guard lock(self.m_mutex);
        if (self.m_writing) {
            if (FILE* out = std::fopen(self.m_path.c_str(), "ab")) {
                std::fputc('+', out);
                std::fclose(out);
            }
        }
        self.m_passes += pass ? 1 : 0;
        if (read) {
            ++self.m_reads;
            self.m_lastReadPass = self.m_passes;
        }
        self.m_changed.notify_all();
    }

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_writing = true;
    int m_passes = 0;
    int m_reads = 0;
    int m_lastReadPass = 0;
};

class NeverStillFileTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
        ASSERT_TRUE(m_drive.isValid());
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
        write(file(), "mail");
        openProfileOn(m_source.path() + QStringLiteral("/mail"), L"Home", L"", 0);
        vlBackupControl_SetLiveInterval(5);
    }
    void TearDown() override
    {
        vlBackup_StopSync(L"live");
        vlBackupControl_WaitForWork(kEventWaitMs);
        StandInEngineTest::TearDown();
    }

    QString file() const { return m_source.path() + QStringLiteral("/mail/inbox.mbox"); }
    QString copy() const { return m_drive.path() + QStringLiteral("/profiles/Home/files") + file(); }

    static std::wstring statusOf(const std::wstring& event)
    {
        const auto start = event.find(L"<status>");
        return start == std::wstring::npos ? std::wstring()
                                           : event.substr(start + 8, event.find(L"</status>", start) - start - 8);
    }

    // Live backup begins; its first pass's events.
    std::vector<std::wstring> startLive()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
        return eventsUntil(L"sync_end");
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

// However many passes look at it, a file never still is not copied again
// before its wait is over; the waits grow in time, up to an hour or so, so
// that a day of it costs a few dozen whole copies; a Backup pressed copies
// it once, as read, and does not start its waits again.
TEST_F(NeverStillFileTest, CopiesComeAtWaitsThatGrowInTimeNotInPasses)
{
    using namespace std::chrono_literals;
    Writer writer(file());
    const auto first = startLive();
    ASSERT_EQ(statusOf(first.back()), L"COMPLETE");
    // On the drive after the first pass, found never still there.
    EXPECT_TRUE(QFileInfo::exists(copy()));
    const int firstReads = writer.reads();
    EXPECT_GE(firstReads, 1);
    EXPECT_LE(firstReads, 3);

    ASSERT_TRUE(writer.waitPasses(80));
    EXPECT_EQ(writer.reads(), firstReads) << "copied again with no time passed";

    // A day, five minutes at a time: the minutes between its copies.
    constexpr auto kStep = 5min;
    std::vector<long> gaps;
    long since = 0;
    for (auto passed = 0min; passed < 24h; passed += kStep) {
        const int reads = writer.reads();
        vlBackupControl_AdvanceClock(std::chrono::milliseconds(kStep).count());
        ASSERT_TRUE(writer.waitPasses(2));
        since += long(kStep.count());
        ASSERT_LE(writer.reads() - reads, 1) << "copied whole more than once at one time";
        if (writer.reads() > reads)
            gaps.push_back(std::exchange(since, 0));
        backupEvents();
    }
    std::string said;
    for (long gap : gaps)
        said += std::to_string(gap) + ' ';
    SCOPED_TRACE("minutes between copies: " + said);
    EXPECT_GE(gaps.size(), 12u) << "the waits grew past two hours";
    EXPECT_LE(gaps.size(), 48u) << "more than a few dozen copies in a day";
    for (std::size_t i = 1; i < gaps.size(); ++i)
        EXPECT_GE(gaps[i] + long(kStep.count()), gaps[i - 1]) << "a wait shrank";
    ASSERT_GE(gaps.size(), 2u);
    EXPECT_GE(gaps.back(), 60) << "the wait never reached an hour";

    // A Backup pressed twice: one copy, as read, each time, and the wait goes on after.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press + 1));
        backupEvents();
        const int reads = writer.reads();
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        const auto pressed = eventsUntil(L"sync_end");
        EXPECT_EQ(statusOf(pressed.back()), L"COMPLETE");
        ASSERT_TRUE(writer.waitPasses(3));
        EXPECT_EQ(writer.reads(), reads + 1);
    }
}

// Once its writer stops, a file found never still is copied at the pass
// after one that found it as it is, long before its wait is over, and that
// copy is the file as it stands.
TEST_F(NeverStillFileTest, StillCopyLandsAtTheNextPassOnceItsWriterStops)
{
    Writer writer(file());
    ASSERT_EQ(statusOf(startLive().back()), L"COMPLETE");
    // Long enough for any wait counted in passes to be long.
    ASSERT_TRUE(writer.waitPasses(70));
    backupEvents();
    const int reads = writer.reads();
    const int stoppedAt = writer.stop();
    eventsUntil(L"sync_item", L"inbox.mbox</uri><status>UPDATED");
    EXPECT_LE(writer.lastReadPass() - stoppedAt, 2) << "taken only at its wait's end";
    EXPECT_EQ(writer.reads(), reads + 1);
    EXPECT_EQ(read(copy()), read(file()));
}

} // namespace
