// A home of thousands of folders at a desktop's 1,024 open files: the sync
// engine's synchronisation, size estimate and restore hold a few folders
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

constexpr int kFolders = 3000;
constexpr rlim_t kDesktopOpenFiles = 1024;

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
        // The desktop's limit, whatever the shell that started the tests allows.
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        struct rlimit desktop = saved;
        desktop.rlim_cur = std::min(saved.rlim_cur, kDesktopOpenFiles);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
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

    struct rlimit saved {
    };
};

TEST_F(SyncManyFolders, HomeOfThousandsOfFoldersIsSynchronisedEstimatedAndRestoredWhole)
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
        struct rlimit desktop = saved;
        desktop.rlim_cur = std::min(saved.rlim_cur, kDesktopOpenFiles);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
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
