// A profile deleted while another engine on this computer (the tray agent
// beside the program) holds it open stays deleted: the deletion takes the
// profiles' lock before it removes anything, and a save that finds neither
// of the profile's records writes nothing and ends that session's profile,
// saying why.

#include "DriveAndHome.h"
#include "PointHold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The system call a thread of this process is in now (-1 when running or unknown).
long systemCallOf(const QString& thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long call = file.readLine().split(' ').value(0).trimmed().toLong(&ok);
    return ok ? call : -1;
}

// A thread of this process waits for a file lock.
bool oneWaitsForALock()
{
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(threads.begin(), threads.end(), [](const QString& thread) { return systemCallOf(thread) == SYS_flock; });
}

// While another engine holds the profiles' lock (saving the profile it has
// open), a deletion here waits for it before it removes anything: neither
// the copies on the drive nor the records go from under that save. The call
// answers at once all the same: the engine's job is what waits.
TEST_F(DeletedProfileTest, DeletionRemovesNothingBeforeItHasTheProfilesLock)
{
    profileWithALetter();
    ASSERT_TRUE(QFileInfo(onDrive() + QStringLiteral("/files")).isDir());
    const QByteArray lockFile = QFile::encodeName(QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles.lock"));
    const int held = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccessAnswer);
    waitFor(oneWaitsForALock, "the deletion to wait for the profiles' lock");
    EXPECT_TRUE(QFileInfo(onDrive() + QStringLiteral("/files")).isDir());
    EXPECT_TRUE(QFileInfo::exists(onDrive() + QStringLiteral("/account.xml")));
    EXPECT_TRUE(QFileInfo::exists(onComputer() + QStringLiteral("/account.xml")));

    ::close(held); // the other engine's save is done
    eventsUntil(L"deleteprofile_end");
    EXPECT_FALSE(QFileInfo::exists(onDrive()));
    EXPECT_FALSE(QFileInfo::exists(onComputer()));
}

// The profile's drive folder holds many files: deleting it is the engine's
// job, not the call's. Held where it begins to remove them, every call of the
// window answers at once: the poll, the lists, the last error, a backup and a
// restore refused with the reason. Let go, it ends with its event and nothing
// of the profile is left.
TEST_F(DeletedProfileTest, CallsAnswerAtOnceWhileADeletionRemovesManyFiles)
{
    profileWithALetter();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    constexpr int kFolders = 100;
    constexpr int kFilesEach = 200;
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString path = onDrive() + QStringLiteral("/files/many/d%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(path));
        for (int file = 0; file < kFilesEach; ++file) {
            QFile small(path + QStringLiteral("/f%1.txt").arg(file));
            ASSERT_TRUE(small.open(QIODevice::WriteOnly));
            small.write("a small file");
        }
    }
    // A call that waited for the deletion would never answer while it is
    // held; this bound, far above what a busy machine takes for a call that
    // reads a few records, catches one that removes the files itself.
    constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);
    struct Call {
        const char* name;
        std::function<std::wstring()> call;
        const wchar_t* said; // part of the answer
    };
    const QString out = home() + QStringLiteral("/out");
    const Call calls[] = {
        { "GetEvents", [] { return std::wstring(vlBackup_GetEvents(250)); }, L"<events" },
        { "ListProfiles", [] { return std::wstring(vlBackup_ListProfiles()); }, L"<profiles>" },
        { "ListProfilesExt", [] { return std::wstring(vlBackup_ListProfilesExt(L"")); }, L"<profiles>" },
        { "GetLastError", [] { return std::wstring(vlBackup_GetLastError()); }, L"" },
        { "StartSync", [] { return std::wstring(vlBackup_StartSync(L"sync")); }, L"being deleted" },
        { "StartRestore",
            [this, out] {
                return std::wstring(vlBackup_StartRestore(
                    wide(QStringLiteral("device:") + home()).c_str(), wide(out).c_str()));
            },
            L"being deleted" },
    };
    std::vector<std::future<std::pair<std::wstring, std::chrono::steady_clock::duration>>> pending;
    std::chrono::steady_clock::duration deleting{};
    {
        vl::test::PointHold hold("profile-delete");
        const auto began = std::chrono::steady_clock::now();
        EXPECT_STREQ(vlBackup_DeleteProfile(L"Home"), kSuccessAnswer);
        deleting = std::chrono::steady_clock::now() - began;
        ASSERT_FALSE(hold.reachedOnCaller()) << "the call removed the profile's folders itself";
        ASSERT_TRUE(hold.waitReached(kEventWaitMs)) << "the deletion never began";
        for (const Call& call : calls) {
            pending.push_back(std::async(std::launch::async, [&call] {
                const auto began = std::chrono::steady_clock::now();
                std::wstring answer = call.call();
                return std::make_pair(std::move(answer), std::chrono::steady_clock::now() - began);
            }));
            EXPECT_EQ(pending.back().wait_for(std::chrono::seconds(20)), std::future_status::ready)
                << call.name << " waited for the deletion";
        }
        EXPECT_TRUE(QFileInfo(onDrive() + QStringLiteral("/files/many")).isDir()) << "removed before the hold";
        hold.release();
    }
    const auto ms = [](std::chrono::steady_clock::duration took) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    };
    EXPECT_LT(deleting, kAnswerLimit) << "DeleteProfile took " << ms(deleting) << " ms";
    std::vector<std::wstring> events;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto [answer, took] = pending[i].get();
        SCOPED_TRACE(calls[i].name);
        EXPECT_LT(took, kAnswerLimit) << calls[i].name << " took " << ms(took) << " ms";
        EXPECT_NE(answer.find(calls[i].said), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
        if (std::string(calls[i].name) == "GetEvents")
            for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos; at = answer.find(L"<event ", at + 1))
                events.push_back(answer.substr(at, answer.find(L"<event ", at + 1) - at));
    }
    for (auto& event : eventsUntil(L"deleteprofile_end"))
        events.push_back(std::move(event));
    EXPECT_FALSE(holds(events, L"deleteprofile_error"));
    EXPECT_FALSE(QFileInfo::exists(onDrive()));
    EXPECT_FALSE(QFileInfo::exists(onComputer()));
    EXPECT_FALSE(listed(vlBackup_ListProfiles()));
}

} // namespace
