// A home of several times as many folders as the process may open files: the
// sync engine's synchronisation, size estimate and restore hold a few folders
// open, not one per folder, and a restore this computer cannot open files
// for says so, never that the copies are damaged.

#include "SyncMachineFixture.h"
#include "OpenFilesExhaustion.h"

#include <QScopeGuard>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using vl::test::SyncMachineTest;

// A pass holds open a fixed number of folders whatever the home's shape: a
// few dozen it keeps, and those of the batches under way. Well above that and
// what the process itself holds (its sanitizer and Qt included), and well
// below a desktop's 1,024: a home of several times this many folders then
// shows the bound as a home of thousands shows it at a desktop's limit, an
// engine holding a folder open for each running out long before its end.
constexpr rlim_t kOpenFilesAllowed = 256;
constexpr int kFolders = 800;
static_assert(kFolders > 3 * int(kOpenFilesAllowed));

int count(const std::wstring& text, const std::wstring& what)
{
    int found = 0;
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size()))
        ++found;
    return found;
}

std::string shortened(const std::wstring& events)
{
    const QString text = QString::fromStdWString(events);
    return (text.size() > 3000 ? text.left(1500) + QStringLiteral(" ... ") + text.right(1500) : text).toStdString();
}

// Descriptors taken up to the limit on the engine's own thread, once its
// pass holds its first folder: from there on, nothing more can be opened.
vl::test::OpenFilesExhaustion* g_exhaustion = nullptr;

void exhaustAtFirstFolder(const char* step, const char*)
{
    if (g_exhaustion && std::string(step) == "reached")
        g_exhaustion->takeAll();
}

class SyncManyFolders : public SyncMachineTest
{
protected:
    void SetUp() override
    {
        SyncMachineTest::SetUp();
        // The limit, whatever the shell that started the tests allows.
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &allowed()), 0);
        // A photo library by day: one file in each folder.
        for (int i = 0; i < kFolders; ++i)
            ASSERT_TRUE(write(home(i), content(i)));
        vlSync_Start(drive().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Photos", L"4711", L"", 1, -1);
        ASSERT_EQ(status(), L"");
        ASSERT_EQ(open(L"Photos", L"4711"), L"");
    }

    void TearDown() override
    {
        vlSyncControl_SetStepHook(nullptr);
        SyncMachineTest::TearDown();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }

    static QString name(int i) { return QStringLiteral("2019-%1/IMG_%2.jpg").arg(i, 4, 10, QLatin1Char('0')).arg(i); }
    [[nodiscard]] QString home(int i) const { return path("home/") + name(i); }
    static QByteArray content(int i) { return "picture " + QByteArray::number(i) + QByteArray(100 + i % 300, 'p'); }

    // Every file restored into `folder` is its file, byte for byte.
    void expectWhole(const QString& folder) const
    {
        int whole = 0;
        for (int i = 0; i < kFolders; ++i)
            whole += read(QDir(folder).filePath(name(i))) == content(i) ? 1 : 0;
        EXPECT_EQ(whole, kFolders);
    }

    [[nodiscard]] const struct rlimit& allowed()
    {
        lowered = saved;
        lowered.rlim_cur = std::min(saved.rlim_cur, kOpenFilesAllowed);
        return lowered;
    }

    struct rlimit saved {
    };
    struct rlimit lowered {
    };
};

TEST_F(SyncManyFolders, HomeOfManyMoreFoldersThanOpenFilesIsSynchronisedEstimatedAndRestoredWhole)
{
    const std::wstring run = synchronise();
    EXPECT_EQ(count(run, L"<log><action code=\"1\">"), kFolders) << shortened(run);
    EXPECT_EQ(run.find(L"<error"), std::wstring::npos) << shortened(run);

    quint64 bytes = 0;
    for (int i = 0; i < kFolders; ++i)
        bytes += quint64(content(i).size());
    vlSync_StartSizeEstimator(
        QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target></targets>"
                       "<filters/></syncRule>")
            .arg(path("home"))
            .toStdWString()
            .c_str());
    const std::wstring estimate = eventsUntil(L"<finish");
    EXPECT_NE(estimate.find(L"<size_min>" + std::to_wstring(bytes) + L"</size_min>"), std::wstring::npos)
        << shortened(estimate);

    const std::wstring restored = restoreInto(path("restored"));
    EXPECT_EQ(count(restored, L"<log><action code=\"2\">"), kFolders) << shortened(restored);
    EXPECT_EQ(restored.find(L"<error"), std::wstring::npos) << shortened(restored);
    expectWhole(path("restored"));
}

// Open descriptors of this process, counted on the engine's thread as a pass
// is about to say its end.
std::atomic<int> g_openAtEnd{ -1 };

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

void countAtEnd(const char* step, const char*)
{
    if (std::string(step) == "ended")
        g_openAtEnd = openDescriptors();
}

// Queued events of a pass that ran to its end unpolled: those the program
// reads, polled as it polls (its argument 10), answer after answer; the
// number of events each answer held.
std::vector<int> pollAllAsTheProgram(std::size_t expected, const std::wstring& end, std::wstring* all)
{
    QElapsedTimer clock;
    clock.start();
    while (vlSyncControl_PendingEvents() < expected && clock.elapsed() < 120000)
        QThread::msleep(5);
    EXPECT_EQ(vlSyncControl_PendingEvents(), expected) << "the events of the whole pass, waited for unpolled";
    std::vector<int> perPoll;
    while (all->find(end) == std::wstring::npos && perPoll.size() < expected) {
        const std::wstring answer = vlSync_GetEvents(10);
        perPoll.push_back(count(answer, L"<event "));
        *all += answer;
    }
    return perPoll;
}

// Hundreds of files make well over a thousand events: the program's poll
// takes them in a few answers, never ten at a time, so a run is not held by how
// often the program asks. The restore says its end once it let go of every
// folder it held.
TEST_F(SyncManyFolders, EventsOfHundredsOfFilesComeInAFewPollsAndEndsComeOnceAllIsLetGo)
{
    vlSyncControl_SetStepHook(countAtEnd);
    const int before = openDescriptors();
    // Start, total, two for each file, end.
    const std::size_t events = 2 * kFolders + 3;
    vlSync_StartSync(0);
    std::wstring run;
    const std::vector<int> runPolls = pollAllAsTheProgram(events, L"<sync state=\"end\"/>", &run);
    EXPECT_EQ(count(run, L"<log><action code=\"1\">"), kFolders) << shortened(run);
    EXPECT_LE(runPolls.size(), 3u) << "polls for " << events << " events";
    EXPECT_GT(runPolls.front(), 1000);
    EXPECT_EQ(g_openAtEnd.load(), before) << "descriptors held as the synchronisation said its end";

    g_openAtEnd = -1;
    vlSync_File_StartRestore(path("restored").toStdWString().c_str());
    ASSERT_EQ(status(), L"");
    std::wstring restored;
    const std::vector<int> restorePolls = pollAllAsTheProgram(events, L"<restore state=\"end\"/>", &restored);
    EXPECT_EQ(count(restored, L"<log><action code=\"2\">"), kFolders) << shortened(restored);
    EXPECT_LE(restorePolls.size(), 3u) << "polls for " << events << " events";
    EXPECT_EQ(g_openAtEnd.load(), before) << "descriptors held as the restore said its end";
    expectWhole(path("restored"));
}

// A restore that runs out of open files on this computer says so for each
// file it could not give back; the copies are whole, and a restore with
// files to spare gives every one back.
TEST_F(SyncManyFolders, RestoreOutOfOpenFilesSaysSoAndNoCopyIsDamaged)
{
    {
        // The copies made with files to spare: only the restore is short of them.
        struct rlimit spare = saved;
        spare.rlim_cur = std::min<rlim_t>(saved.rlim_max, 20000);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &spare), 0);
        const std::wstring run = synchronise();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &allowed()), 0);
        ASSERT_EQ(count(run, L"<log><action code=\"1\">"), kFolders) << shortened(run);
    }

    vl::test::OpenFilesExhaustion exhaustion;
    g_exhaustion = &exhaustion;
    const auto unhook = qScopeGuard([&exhaustion] {
        vlSyncControl_SetStepHook(nullptr);
        g_exhaustion = nullptr;
        exhaustion.giveBack();
    });
    vlSyncControl_SetStepHook(exhaustAtFirstFolder);
    const std::wstring starved = restoreInto(path("starved"));
    vlSyncControl_SetStepHook(nullptr);
    exhaustion.giveBack();

    ASSERT_TRUE(exhaustion.taken()) << "the restore held no folder";
    const int restored = count(starved, L"<log><action code=\"2\">");
    const int failed = count(starved, L"<log><error ");
    EXPECT_GT(failed, 0) << shortened(starved);
    EXPECT_EQ(restored + failed, kFolders) << shortened(starved);
    EXPECT_EQ(count(starved, L"cause=\"TOO_MANY_OPEN_FILES\""), failed) << shortened(starved);
    EXPECT_EQ(starved.find(L"DAMAGED"), std::wstring::npos) << shortened(starved);
    EXPECT_EQ(starved.find(L"code=\"21\""), std::wstring::npos) << shortened(starved);

    const std::wstring again = restoreInto(path("restored"));
    EXPECT_EQ(again.find(L"<error"), std::wstring::npos) << shortened(again);
    expectWhole(path("restored"));
}

} // namespace
