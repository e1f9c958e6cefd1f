// A profile deleted while another engine on this computer (the tray agent
// beside the program) holds it open stays deleted: the deletion takes the
// profiles' lock before it removes anything, and a save that finds neither
// of the profile's records writes nothing and ends that session's profile,
// saying why.

#include "DriveAndHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using vl::test::wide;

class DeletedProfileTest : public vl::test::DriveAndHomeTest
{
protected:
    QString onComputer() const { return QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Home"); }
    QString onDrive() const { return drive() + QStringLiteral("/profiles/Home"); }

    // What the other engine's deletion leaves: neither record, nor the copies.
    void deletedByTheOtherEngine()
    {
        ASSERT_TRUE(QDir(onDrive()).removeRecursively());
        ASSERT_TRUE(QDir(onComputer()).removeRecursively());
    }

    static bool listed(const std::wstring& list) { return list.find(L"Home") != std::wstring::npos; }
};

TEST_F(DeletedProfileTest, SaveOfAProfileDeletedBesideItWritesNothingAndEndsTheSession)
{
    struct Case {
        const char* name;
        std::function<void()> save;
        bool refused; // the call's answer says it was not done
    };
    const Case cases[] = {
        { "its settings", [] {
             const std::wstring xml = L"<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                      L"<engine isSetupDone=\"true\" nbRevisionToKeep=\"2\"/></options></profile>";
             const std::wstring answer = vlBackup_UpdateCurrentProfile(xml.c_str());
             EXPECT_NE(answer.find(L"deleted"), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
         },
            true },
        { "its password", [] {
             const std::wstring answer = vlBackup_ChangeCurrentProfilePassword(L"another password", L"");
             EXPECT_NE(answer.find(L"deleted"), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
         },
            true },
        { "the default choice", [] { vlBackup_SetDefaultProfile(L"Home"); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        profileWithALetter();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        deletedByTheOtherEngine();

        c.save();
        EXPECT_FALSE(QFileInfo::exists(onComputer()));
        EXPECT_FALSE(QFileInfo::exists(onDrive()));
        // The session's profile ended: nothing runs on it, and the list says why it went.
        const std::wstring run = vlBackup_StartSync(L"sync");
        EXPECT_NE(run.find(L"No profile is open"), std::wstring::npos) << QString::fromStdWString(run).toStdString();
        EXPECT_FALSE(listed(vlBackup_ListProfiles()));
        EXPECT_TRUE(holds(backupEvents(), L"sys_event", L"was deleted while it was open here"));
        EXPECT_FALSE(QFileInfo::exists(onComputer()));
        EXPECT_FALSE(QFileInfo::exists(onDrive()));
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// The id of the calling thread, and the system call a thread of this process
// is in now (-1 when running or unknown).
long threadId() { return long(::syscall(SYS_gettid)); }
long systemCallOf(long thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long call = file.readLine().split(' ').value(0).trimmed().toLong(&ok);
    return ok ? call : -1;
}

// While another engine holds the profiles' lock (saving the profile it has
// open), a deletion here waits for it before it removes anything: neither
// the copies on the drive nor the records go from under that save.
TEST_F(DeletedProfileTest, DeletionRemovesNothingBeforeItHasTheProfilesLock)
{
    profileWithALetter();
    ASSERT_TRUE(QFileInfo(onDrive() + QStringLiteral("/files")).isDir());
    const QByteArray lockFile = QFile::encodeName(QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles.lock"));
    const int held = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::atomic_long deleter{ 0 };
    std::wstring answer;
    std::thread deletion([&] {
        deleter = threadId();
        answer = vlBackup_DeleteProfile(L"Home");
    });
    // Waits until the deletion waits for the lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline
        && (deleter.load() == 0 || systemCallOf(deleter.load()) != SYS_flock))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool waiting = deleter.load() != 0 && systemCallOf(deleter.load()) == SYS_flock;
    EXPECT_TRUE(waiting) << "the deletion never waited for the profiles' lock";
    EXPECT_TRUE(QFileInfo(onDrive() + QStringLiteral("/files")).isDir());
    EXPECT_TRUE(QFileInfo::exists(onDrive() + QStringLiteral("/account.xml")));
    EXPECT_TRUE(QFileInfo::exists(onComputer() + QStringLiteral("/account.xml")));

    ::close(held); // the other engine's save is done
    deletion.join();
    EXPECT_STREQ(answer.c_str(), kSuccessAnswer);
    EXPECT_FALSE(QFileInfo::exists(onDrive()));
    EXPECT_FALSE(QFileInfo::exists(onComputer()));
}

} // namespace
