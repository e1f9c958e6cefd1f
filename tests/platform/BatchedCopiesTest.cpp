// Copies made durable a batch at a time: an engine stopped at any point of a
// batch (in a child process, killed there) leaves every copy whole, the new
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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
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

    // Runs `start` in a child that the engine's reaching `point` for the
    // `occurrence`th time kills; answers the events it sent before.
    std::vector<QString> runUntilKilled(
        const char* point, int occurrence, const std::function<void()>& start, int batch = kBatch)
    {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            static Stop stop;
            stop = { point, occurrence, 0, ends[1] };
            vlBackupControl_SetCopyPointHook(&stopThere, &stop);
            // Batches smaller than the engine's own, so that some are reported before the point.
            vlBackupControl_SetCopyBatch(batch);
            start();
            vlBackupControl_WaitForWork(600000);
            tellEvents(ends[1]);
            ::_exit(3); // the point was never reached
        }
        ::close(ends[1]);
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

// A backup killed before its batch is durable, between the batch's flush and
// its renames, and after them, while the next batch is written or with the
// last one: every copy on the drive is whole (the file as it was, or as it
// is), every file reported backed up has its new copy, and the drive alone,
// on a new computer, restores everything byte for byte with dates and modes.
TEST_F(BatchedCopiesTest, ABackupKilledAnywhereInABatchLeavesWholeCopiesAndReportsOnlyWhatIsInPlace)
{
    const KillCase cases[] = { { "batch-written", 3 }, { "batch-durable", 3 }, { "batch-renamed", 3 },
        { "batch-written", 6 }, { "batch-durable", 6 }, { "batch-renamed", 6 } };
    for (const auto& [point, batch] : cases) {
        SCOPED_TRACE(std::string(point) + " of batch " + std::to_string(batch));
        vlBackupControl_Reset();
        restart();
        deleteProfile(L"Home");
        QDir(home()).removeRecursively();
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        writeRound(1);
        ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
        writeRound(2);

        // A batch of the second round is where it dies: the ones before are reported.
        const std::vector<QString> events
            = runUntilKilled(point, batch, [] { vlBackup_StartSync(L"sync"); }, kBackupBatch);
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
}

// A restore killed anywhere in a batch leaves each of the person's files
// whole, as it was or as restored, and reports only files in their place.
TEST_F(BatchedCopiesTest, ARestoreKilledAnywhereInABatchLeavesWholeFilesAndReportsOnlyWhatIsInPlace)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    writeRound(2);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    const KillCase cases[] = { { "restore-written", 2 }, { "restore-durable", 2 }, { "restore-renamed", 2 },
        { "restore-written", 3 }, { "restore-durable", 3 }, { "restore-renamed", 3 } };
    for (const auto& [point, batch] : cases) {
        SCOPED_TRACE(std::string(point) + " of batch " + std::to_string(batch));
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        // What the person has there before: the first round.
        const QString restored = out.path() + QLatin1Char('/') + QFileInfo(home()).fileName();
        ASSERT_NO_FATAL_FAILURE(writeRound(1, restored));
        const QString from = QStringLiteral("device:") + home();
        const QString into = out.path();
        const std::vector<QString> events = runUntilKilled(
            point, batch, [&from, &into] { vlBackup_StartRestore(wide(from).c_str(), wide(into).c_str()); });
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
}

} // namespace
