// Copies made durable a batch at a time: an engine stopped at any point of a
// batch (in a program of its own, killed there) leaves every copy whole, the new
// one or the one before, and has reported only what was in place; the drive
// alone still restores everything. A drive swapped during a pass, and a
// versions folder swapped for a link, take nothing of the pass.

#include "DriveAndHome.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace {

using vl::test::wide;

// One version of the person's files: content, mode and date of each.
struct Version {
    QByteArray content;
    mode_t mode = 0644;
    qint64 modifiedSeconds = 0;
};

constexpr int kFiles = 260;
constexpr int kBatch = 100; // three batches (100, 100, 60), unless one takes a second
// A backup answers for a batch's copies with the flush of the batch after:
// six batches (five of 50, then 10), so that some are answered before the point.
constexpr int kBackupBatch = 50;

Version versionOf(int file, int round)
{
    const mode_t modes[] = { 0600, 0644, 0755, 0640 };
    Version version;
    version.content = QByteArray("round ") + QByteArray::number(round) + " of file " + QByteArray::number(file) + ' '
        + QByteArray((file * 37 + round * 11) % 3000, char('a' + (file + round) % 26));
    version.mode = modes[(file + round) % 4];
    version.modifiedSeconds = 1500000000 + round * 100000 + file;
    return version;
}

QString relativeOf(int file) { return QStringLiteral("/Docs/d%1/f%2.txt").arg(file % 3).arg(file); }

// What the engine reported before the child died, one event a line.
struct Stop {
    const char* point = nullptr;
    int occurrence = 0;
    int seen = 0;
    int pipe = -1;
};

void tellEvents(int pipe)
{
    for (;;) {
        const std::wstring answer = vlBackup_GetEvents(250);
        if (answer.find(L"<event ") == std::wstring::npos)
            return;
        for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos;
             at = answer.find(L"<event ", at + 1)) {
            const QByteArray line
                = QString::fromStdWString(answer.substr(at, answer.find(L"<event ", at + 1) - at)).toUtf8() + '\n';
            if (::write(pipe, line.constData(), size_t(line.size())) != line.size())
                ::_exit(4);
        }
    }
}

// Where the child's arguments begin, after those of GoogleTest.
constexpr char kChildMark[] = "--batched-copies-child";

// At the chosen point, what was posted before it goes out, then the engine dies.
void stopThere(const char* point, void* user)
{
    auto* stop = static_cast<Stop*>(user);
    if (std::strcmp(point, stop->point) != 0 || ++stop->seen < stop->occurrence)
        return;
    tellEvents(stop->pipe);
    ::kill(::getpid(), SIGKILL);
}

class BatchedCopiesTest : public vl::test::DriveAndHomeTest
{
protected:
    // The round's files below `folder`, the home unless said otherwise.
    void writeRound(int round, const QString& folder = {})
    {
        for (int i = 0; i < kFiles; ++i) {
            const Version version = versionOf(i, round);
            const QString path = (folder.isEmpty() ? home() : folder) + relativeOf(i);
            write(path, version.content);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), version.mode), 0);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(
                QDateTime::fromSecsSinceEpoch(version.modifiedSeconds), QFileDevice::FileModificationTime));
        }
    }

    // Runs `job` ("sync", or "restore" from `from` into `into`) on this
    // profile in an engine of its own program, which the engine's reaching
    // `point` for the `occurrence`th time kills; answers the events it sent
    // before. This engine is stopped meanwhile, and started again after.
    std::vector<QString> runUntilKilled(const char* point, int occurrence, const QString& job,
        const QString& from = {}, const QString& into = {}, int batch = kBatch)
    {
        vlBackup_LogOffCurrentProfile();
        backupEvents();
        vlBackupControl_Reset();
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        EXPECT_GE(quiet, 0);
        // Made before the fork: between the fork and the exec the child only
        // calls what is safe there.
        std::vector<std::string> arguments = { std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_also_run_disabled_tests", "--gtest_filter=BatchedCopiesChild.DISABLED_RunsUntilKilled", kChildMark,
            point, std::to_string(occurrence), std::to_string(batch), std::to_string(ends[1]),
            QString::fromStdWString(dataFolder()).toStdString(), home().toStdString(), drive().toStdString(),
            job.toStdString(), from.toStdString(), into.toStdString() };
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // A run split in shards would find the child's one test in another shard.
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "GTEST_SHARD_INDEX=", 18) != 0 && std::strncmp(*variable, "GTEST_TOTAL_SHARDS=", 19) != 0)
                environment.push_back(*variable);
        environment.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::fcntl(ends[1], F_SETFD, 0); // kept across the exec
            ::dup2(quiet, STDOUT_FILENO); // its test's report is not this one's
            ::execve(argv[0], argv.data(), environment.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        ::close(quiet);
        QByteArray said;
        char buffer[65536];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            said.append(buffer, int(got));
        }
        ::close(ends[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the engine did not stop at " << point << " (exit " << WEXITSTATUS(status) << ")";
        std::vector<QString> events;
        for (const QByteArray& line : said.split('\n'))
            if (!line.isEmpty())
                events.push_back(QString::fromUtf8(line));
        restart();
        EXPECT_TRUE(holds(open(kPassword), L"profile_loaded"));
        return events;
    }

    static QString uriOf(const QString& event)
    {
        const int start = event.indexOf(QStringLiteral("<uri>"));
        const int end = event.indexOf(QStringLiteral("</uri>"));
        return start < 0 || end < start ? QString() : event.mid(start + 5, end - start - 5);
    }

    // Which round each restored file below `out` is whole in (0: none).
    std::map<int, int> roundsIn(const QString& out, const QString& oldHome)
    {
        std::map<int, int> rounds;
        const QString restored = out + QLatin1Char('/') + QFileInfo(oldHome).fileName();
        for (int i = 0; i < kFiles; ++i) {
            const QString path = restored + relativeOf(i);
            struct stat info {
            };
            if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
                rounds[i] = -1;
                continue;
            }
            const QByteArray content = read(path);
            rounds[i] = 0;
            for (int round : { 1, 2 }) {
                const Version version = versionOf(i, round);
                if (content == version.content && (info.st_mode & 07777) == version.mode
                    && info.st_mtim.tv_sec == version.modifiedSeconds)
                    rounds[i] = round;
            }
        }
        return rounds;
    }
};

// Where a child is killed: the point, in the batch of that rank. A batch is
// put in place while the next is written, and the last when the writing ends.
struct KillCase {
    const char* point;
    int batch;
};

void PrintTo(const KillCase& stop, std::ostream* out) { *out << stop.point << " of batch " << stop.batch; }

// "batch_written_in_batch_3": the case's name in the test's.
std::string nameOf(const ::testing::TestParamInfo<KillCase>& info)
{
    std::string name = info.param.point;
    std::replace(name.begin(), name.end(), '-', '_');
    return name + "_in_batch_" + std::to_string(info.param.batch);
}

class BatchedBackupKilled
    : public BatchedCopiesTest
    , public ::testing::WithParamInterface<KillCase>
{
};

// A backup killed before its batch is durable, between the batch's flush and
// its renames, and after them, while the next batch is written or with the
// last one: every copy on the drive is whole (the file as it was, or as it
// is), every file reported backed up has its new copy, and the drive alone,
// on a new computer, restores everything byte for byte with dates and modes.
TEST_P(BatchedBackupKilled, LeavesWholeCopiesAndReportsOnlyWhatIsInPlace)
{
    const auto [point, batch] = GetParam();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    writeRound(1);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    writeRound(2);

    // A batch of the second round is where it dies: the ones before are reported.
    const std::vector<QString> events = runUntilKilled(point, batch, QStringLiteral("sync"), {}, {}, kBackupBatch);
    std::set<QString> reported;
    for (const QString& event : events) {
        if (event.contains(QStringLiteral("type=\"sync_item\"")) && event.contains(QStringLiteral("UPDATED")))
            reported.insert(uriOf(event));
        EXPECT_FALSE(event.contains(QStringLiteral("type=\"sync_end\""))) << event.toStdString();
    }
    EXPECT_FALSE(reported.empty());
    EXPECT_LT(reported.size(), std::size_t(kFiles));

    // What the drive holds now, as this computer restores it.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    restore(QStringLiteral("device:") + home(), out.path());
    const std::map<int, int> rounds = roundsIn(out.path(), home());
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(relativeOf(i).toStdString());
        EXPECT_GE(rounds.at(i), 1) << "no whole copy";
        if (reported.count(home() + relativeOf(i))) {
            EXPECT_EQ(rounds.at(i), 2) << "reported before it was in place";
        }
    }

    // The next backup completes the drive, and leaves nothing of the dead one
    // in either folder of the engine's own, whichever its batches were written
    // in, nor in the folders of its writers there.
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    for (const char* own : { "partial", "partial-next" }) {
        QStringList left;
        QDirIterator files(drive() + QStringLiteral("/profiles/Home/") + QLatin1String(own),
            QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            left << files.next();
        EXPECT_EQ(left, QStringList()) << own;
    }
    vlBackup_LogOffCurrentProfile();
    const QString oldHome = home();
    QTemporaryDir newData;
    QTemporaryDir newHome;
    ASSERT_TRUE(newData.isValid() && newHome.isValid());
    vlBackupControl_Reset();
    startOn(newData.path(), newHome.path());
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    const QString restored = newHome.path() + QStringLiteral("/restored");
    EXPECT_TRUE(holds(restore(QStringLiteral("device:") + oldHome, restored), L"copy_end", L"COMPLETE"));
    const std::map<int, int> now = roundsIn(restored, oldHome);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(now.at(i), 2) << relativeOf(i).toStdString();
    vlBackup_LogOffCurrentProfile();
    backupEvents();
}

INSTANTIATE_TEST_SUITE_P(Points, BatchedBackupKilled,
    ::testing::Values(KillCase { "batch-written", 3 }, KillCase { "batch-durable", 3 },
        KillCase { "batch-renamed", 3 }, KillCase { "batch-written", 6 }, KillCase { "batch-durable", 6 },
        KillCase { "batch-renamed", 6 }),
    nameOf);

class BatchedRestoreKilled
    : public BatchedCopiesTest
    , public ::testing::WithParamInterface<KillCase>
{
};

// A restore killed anywhere in a batch leaves each of the person's files
// whole, as it was or as restored, and reports only files in their place.
TEST_P(BatchedRestoreKilled, LeavesWholeFilesAndReportsOnlyWhatIsInPlace)
{
    const auto [point, batch] = GetParam();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    writeRound(2);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // What the person has there before: the first round.
    const QString restored = out.path() + QLatin1Char('/') + QFileInfo(home()).fileName();
    ASSERT_NO_FATAL_FAILURE(writeRound(1, restored));
    const QString from = QStringLiteral("device:") + home();
    const QString into = out.path();
    const std::vector<QString> events = runUntilKilled(point, batch, QStringLiteral("restore"), from, into);
    std::set<QString> reported;
    for (const QString& event : events) {
        if (event.contains(QStringLiteral("type=\"fs_event\"")) && event.contains(QStringLiteral("COPIED"))
            && !event.contains(QStringLiteral("NOT_COPIED")))
            reported.insert(uriOf(event));
        EXPECT_FALSE(event.contains(QStringLiteral("type=\"copy_end\""))) << event.toStdString();
    }
    EXPECT_FALSE(reported.empty());
    EXPECT_LT(reported.size(), std::size_t(kFiles));
    const std::map<int, int> rounds = roundsIn(out.path(), home());
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(relativeOf(i).toStdString());
        EXPECT_GE(rounds.at(i), 1) << "not whole";
        if (reported.count(home() + relativeOf(i))) {
            EXPECT_EQ(rounds.at(i), 2) << "reported before it was in place";
        }
    }
    // The next restore there clears what the dead one left and puts every file in place.
    EXPECT_TRUE(holds(restore(from, into), L"copy_end", L"COMPLETE"));
    for (const auto& [file, round] : roundsIn(out.path(), home()))
        EXPECT_EQ(round, 2) << relativeOf(file).toStdString();
    QDirIterator left(restored, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (left.hasNext()) {
        const QString name = QFileInfo(left.next()).fileName();
        EXPECT_FALSE(name.startsWith(QStringLiteral(".vltmp-"))) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Points, BatchedRestoreKilled,
    ::testing::Values(KillCase { "restore-written", 2 }, KillCase { "restore-durable", 2 },
        KillCase { "restore-renamed", 2 }, KillCase { "restore-written", 3 }, KillCase { "restore-durable", 3 },
        KillCase { "restore-renamed", 3 }),
    nameOf);

// The engine a case kills, in a program of its own (started by runUntilKilled,
// never by itself): the case's engine started again on its data folder, home
// and drive, the profile opened, the job started with the point's hook set.
class BatchedCopiesChild : public BatchedCopiesTest
{
protected:
    // A fresh engine only: the case's own is started below.
    void SetUp() override { StandInEngineTest::SetUp(); }
};

TEST_F(BatchedCopiesChild, DISABLED_RunsUntilKilled)
{
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    const QList<QByteArray> all = commandLine.readAll().split('\0');
    const qsizetype mark = all.indexOf(QByteArray(kChildMark));
    ASSERT_GE(mark, 0);
    ASSERT_GE(all.size(), mark + 11);
    const auto argument = [&all, mark](int at) { return QString::fromUtf8(all.at(mark + at)); };
    static const QByteArray point = all.at(mark + 1);
    static Stop stop;
    stop = { point.constData(), argument(2).toInt(), 0, argument(4).toInt() };
    startOn(argument(5), argument(6), argument(7));
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    // Batches smaller than the engine's own, so that some are reported before the point.
    vlBackupControl_SetCopyBatch(argument(3).toInt());
    vlBackupControl_SetCopyPointHook(&stopThere, &stop);
    if (argument(8) == QStringLiteral("sync"))
        vlBackup_StartSync(L"sync");
    else
        vlBackup_StartRestore(wide(argument(9)).c_str(), wide(argument(10)).c_str());
    vlBackupControl_WaitForWork(600000);
    tellEvents(stop.pipe);
    ::_exit(3); // the point was never reached
}

} // namespace
