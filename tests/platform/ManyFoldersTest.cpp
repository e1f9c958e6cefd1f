// A home of many folders (a photo library by day, a mail store) backed up and
// restored at a desktop session's limit of open files: every file, and what
// the engine holds open at once stays small, whatever the shape of the home.

#include "DesktopLimits.h"
#include "DriveAndHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

using vl::test::wide;

constexpr int kFolders = 3000;
// Far below the limit: a copier's own handles, its writers' and their queue,
// its folders kept, the test's; never one per file or folder of a batch.
constexpr int kMostOpenFiles = 256;

QString relativeOf(int file)
{
    return QStringLiteral("/Photos/%1/day%2/photo%3.jpg").arg(2000 + file / 365).arg(file).arg(file);
}
QByteArray contentOf(int file) { return "photo " + QByteArray::number(file) + QByteArray(file % 500, 'p'); }

int openFiles()
{
    DIR* listed = ::opendir("/proc/self/fd");
    if (!listed)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(listed))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(listed);
    return count - 1; // the listing's own
}

// The most files open at any point of a batch's way to the disk.
std::atomic<int> g_mostOpen { 0 };

void countOpen(const char*, void*)
{
    const int now = openFiles();
    for (int most = g_mostOpen.load(); now > most && !g_mostOpen.compare_exchange_weak(most, now);) { }
}

class ManyFoldersTest : public vl::test::DriveAndHomeTest
{
protected:
    void SetUp() override
    {
        DriveAndHomeTest::SetUp();
        g_mostOpen = 0;
    }
    void TearDown() override
    {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        DriveAndHomeTest::TearDown();
    }
};

TEST_F(ManyFoldersTest, AHomeOfThousandsOfFoldersIsBackedUpAndRestoredWholeAtADesktopsLimitOfOpenFiles)
{
    // As a desktop session runs the program.
    struct rlimit limit {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_LE(limit.rlim_cur, vl::test::kDesktopOpenFiles);

    for (int i = 0; i < kFolders; ++i)
        ASSERT_NO_FATAL_FAILURE(write(home() + relativeOf(i), contentOf(i)));
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    vlBackupControl_SetCopyPointHook(&countOpen, nullptr);

    EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
    const std::vector<std::wstring> backedUp = eventsUntil(L"sync_end", {}, 300000);

    int backedUpItems = 0;
    for (const std::wstring& event : backedUp) {
        if (typeOf(event) == L"sync_item" && event.find(L"<status>BACKEDUP</status>") != std::wstring::npos)
            ++backedUpItems;
        EXPECT_EQ(event.find(L"Too many open files"), std::wstring::npos) << QString::fromStdWString(event).toStdString();
    }
    EXPECT_TRUE(holds(backedUp, L"sync_end", L"COMPLETE"));
    EXPECT_EQ(backedUpItems, kFolders);
    const QString copies = drive() + QStringLiteral("/profiles/Home/files") + home();
    int onDrive = 0; // encrypted under the profile's key: the restore below reads them
    for (int i = 0; i < kFolders; ++i)
        onDrive += QFileInfo(copies + relativeOf(i)).isFile() ? 1 : 0;
    EXPECT_EQ(onDrive, kFolders);
    const int mostWhileBackingUp = g_mostOpen.exchange(0);
    EXPECT_GT(mostWhileBackingUp, 0);
    EXPECT_LT(mostWhileBackingUp, kMostOpenFiles);

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    EXPECT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + home()).c_str(), wide(out.path()).c_str()),
        kSuccessAnswer);
    const std::vector<std::wstring> restoredEvents = eventsUntil(L"copy_end", {}, 300000);
    int notCopied = 0;
    for (const std::wstring& event : restoredEvents)
        notCopied += event.find(L"NOT_COPIED") != std::wstring::npos ? 1 : 0;
    EXPECT_TRUE(holds(restoredEvents, L"copy_end", L"COMPLETE"));
    EXPECT_EQ(notCopied, 0);
    const QString restored = out.path() + QLatin1Char('/') + QFileInfo(home()).fileName();
    int whole = 0;
    for (int i = 0; i < kFolders; ++i)
        whole += read(restored + relativeOf(i)) == contentOf(i) ? 1 : 0;
    EXPECT_EQ(whole, kFolders);
    const int mostWhileRestoring = g_mostOpen.load();
    EXPECT_GT(mostWhileRestoring, 0);
    EXPECT_LT(mostWhileRestoring, kMostOpenFiles);
}

} // namespace
