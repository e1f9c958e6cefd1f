// A synchronisation or a restore stopped at any moment (the machine off, the
// drive pulled, the engine killed) leaves every copy whole, the new one or
// the one it replaces, and the program was never told of a file that was not
// on the disk to stay.

#include "SyncMachineFixture.h"

#include <QDirIterator>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vl::test::SyncMachineTest;

// The steps of a batch, in the order the engine takes them.
const char* const kBatchSteps[] = { "written", "durable", "renamed", "flushed" };

bool isBatchStep(const char* step)
{
    return std::any_of(std::begin(kBatchSteps), std::end(kBatchSteps),
        [step](const char* known) { return std::strcmp(step, known) == 0; });
}

// Everything the program was told, and every batch step, in the order they
// happened: at each step the events queued before it are taken first.
struct Trail {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::wstring>> entries; // step and its files, or "" and events
};
Trail* g_trail = nullptr;

void followSteps(const char* step, const char* detail)
{
    if (!g_trail || !isBatchStep(step))
        return;
    std::lock_guard lock(g_trail->mutex);
    g_trail->entries.emplace_back(std::string(), vlSync_GetEvents(0));
    g_trail->entries.emplace_back(step, QString::fromUtf8(detail).toStdWString());
}

class SyncDurableCopies : public SyncMachineTest
{
protected:
    void SetUp() override
    {
        SyncMachineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openTravelForEveryFile());
    }

    void TearDown() override
    {
        vlSyncControl_SetStepHook(nullptr);
        SyncMachineTest::TearDown();
    }

    [[nodiscard]] QString copies() const { return profileFolder(QStringLiteral("Travel")) + QStringLiteral("/files"); }

    // `count` files in folders of fifty, each saying which it is and which `version`.
    void writeHome(int files, const QByteArray& version)
    {
        for (int i = 0; i < files; ++i)
            ASSERT_TRUE(write(path("home/") + name(i), content(i, version)));
    }
    static QString name(int i) { return QStringLiteral("d%1/f%2.txt").arg(i / 50).arg(i); }
    static QByteArray content(int i, const QByteArray& version)
    {
        return version + ' ' + QByteArray::number(i) + ' ' + QByteArray(100 + i * 7 % 300, version.at(0));
    }

    // The engine's temporaries (".vltmp-..." files) anywhere below `folder`.
    [[nodiscard]] static std::set<QString> temporariesBelow(const QString& folder)
    {
        std::set<QString> found;
        QDirIterator it(folder, { QStringLiteral(".vltmp-*") }, QDir::Files | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            found.insert(QDir(folder).relativeFilePath(it.next()));
        return found;
    }

    // Every copy's path below the copies folder.
    [[nodiscard]] std::set<QString> copiesOnDrive() const
    {
        std::set<QString> found;
        QDirIterator it(copies(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.insert(QDir(copies()).relativeFilePath(it.next()));
        return found;
    }
};

// A pass whose files are followed step by step: what it is, how many files
// it takes, how many of the first of them are large, and how it is started
// on a drive that already has their copies (a restore) or not (a
// synchronisation).
struct FollowedPass {
    const char* name;
    int files;
    int large;
    bool restore;
};

// A batch takes at most 64 MiB: two of these fill one, whatever its count of
// files.
constexpr int kLargeBytes = 33 << 20;

// Synchronisation: more than one batch takes, also where the disk is busy
// with other programs' data and a batch of small files grows to eight
// thousand: two of three large files fill a batch before the third is taken;
// over a thousand small ones beside them fill one more on a quiet disk.
// Restore: a batch writes beside the person's files in at most 32 folders,
// so forty folders of fifty take more than one.
const FollowedPass kFollowedPasses[] = {
    { "synchronisation", 1100, 3, false },
    { "restore", 2000, 0, true },
};

void PrintTo(const FollowedPass& pass, std::ostream* out)
{
    *out << pass.name << ", " << pass.files << " files, " << pass.large << " of them large";
}

class SyncDurableCopiesFollowed
    : public SyncDurableCopies
    , public ::testing::WithParamInterface<FollowedPass>
{
};

// Each file reported as copied or restored was made durable, renamed into
// place and its folder flushed before the report; over several batches.
TEST_P(SyncDurableCopiesFollowed, NothingIsReportedBeforeItsBatchIsOnTheDisk)
{
    const FollowedPass& pass = GetParam();
    writeHome(pass.files, "new");
    for (int i = 0; i < pass.large; ++i)
        ASSERT_TRUE(write(path("home/") + name(i), content(i, "new") + QByteArray(kLargeBytes, 'L')));
    if (pass.restore) {
        ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), pass.files);
    }
    Trail trail;
    g_trail = &trail;
    const auto unhook = qScopeGuard([] {
        vlSyncControl_SetStepHook(nullptr);
        g_trail = nullptr;
    });
    vlSyncControl_SetStepHook(followSteps);

    const std::wstring end = pass.restore ? L"<restore state=\"end\"/>" : L"<sync state=\"end\"/>";
    const std::wstring done = pass.restore ? L"<log><action code=\"2\">" : L"<log><action code=\"1\">"; // the row of a file taken
    if (pass.restore)
        vlSync_File_StartRestore(path("restored").toStdWString().c_str());
    else
        vlSync_StartSync(0);
    // Polled as the program polls, in turn with the steps: one caller of
    // the engine's events at a time, each keeping its place in the trail.
    std::wstring rest;
    QElapsedTimer clock;
    clock.start();
    while (rest.find(end) == std::wstring::npos && clock.elapsed() < kEventWaitMs) {
        {
            std::lock_guard lock(trail.mutex);
            const std::wstring events = vlSync_GetEvents(0);
            trail.entries.emplace_back(std::string(), events);
            rest += events;
        }
        QThread::msleep(2);
    }
    // The events' end is enough to tell how far the run came.
    ASSERT_NE(rest.find(end), std::wstring::npos)
        << "timed out after " << kEventWaitMs / 1000 << " s waiting for "
        << QString::fromStdWString(end).toStdString() << "; saw, at the end: "
        << QString::fromStdWString(rest.substr(rest.size() > 4000 ? rest.size() - 4000 : 0)).toStdString();
    std::lock_guard lock(trail.mutex);
    int flushed = 0;
    int reported = 0;
    int errors = 0;
    int batches = 0;
    // The batches under way: the files each counted, and its step expected
    // next. A batch's folders are flushed with the next batch's files, so
    // the next may be written before the one before it is flushed.
    std::deque<std::pair<std::wstring, std::size_t>> underWay;
    for (const auto& [step, text] : trail.entries) {
        if (step.empty()) {
            errors += occurrences(text, L"<error");
            reported += occurrences(text, done);
            ASSERT_LE(reported, flushed) << "a file was reported before its batch was on the disk";
            continue;
        }
        if (step == kBatchSteps[0]) {
            // The one before is in place, waiting for its folders' flush, before the next is written.
            ASSERT_TRUE(underWay.empty() || (underWay.size() == 1 && underWay.front().second == 3))
                << "a batch written before the one before it was in place";
            underWay.emplace_back(text, 1);
            continue;
        }
        const auto batch = std::find_if(underWay.begin(), underWay.end(),
            [&step = step](const auto& under) { return step == kBatchSteps[under.second]; });
        ASSERT_NE(batch, underWay.end()) << "a batch's steps out of order at " << step;
        ASSERT_EQ(text, batch->first) << "a step of a batch counted other files";
        if (++batch->second < std::size(kBatchSteps))
            continue;
        ASSERT_EQ(batch, underWay.begin()) << "a batch flushed before the one before it";
        flushed += std::stoi(text);
        ++batches;
        underWay.pop_front();
    }
    EXPECT_TRUE(underWay.empty()) << "a batch was not flushed";
    EXPECT_EQ(reported, pass.files);
    EXPECT_EQ(flushed, pass.files);
    EXPECT_GE(batches, 2) << "the files should have taken more than one batch";
    EXPECT_EQ(errors, 0);
    if (pass.restore) {
        EXPECT_EQ(read(path("restored/") + name(pass.files - 1)), content(pass.files - 1, "new"));
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, SyncDurableCopiesFollowed, ::testing::ValuesIn(kFollowedPasses),
    [](const ::testing::TestParamInfo<FollowedPass>& info) { return std::string(info.param.name); });

// The child's side: the engine stopped at the first batch's `step`, by
// _exit or by the parent's kill, with what it told the program sent first.
struct Stop {
    int pipe = -1;
    const char* step = nullptr;
    bool killed = false;
    std::mutex mutex; // one writer of the pipe at a time
};
Stop* g_stop = nullptr;

void sendAll(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t sent = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (sent <= 0)
            ::_exit(4);
        at += std::size_t(sent);
    }
}

std::string eventsAsBytes(const wchar_t* events) { return QString::fromWCharArray(events).toStdString(); }

const char kStopped[] = "\n#stopped\n";

void stopAtStep(const char* step, const char* files)
{
    if (!g_stop || std::strcmp(step, g_stop->step) != 0)
        return;
    g_stop->mutex.lock(); // held to the end: the child's poller sends nothing more
    sendAll(g_stop->pipe, eventsAsBytes(vlSync_GetEvents(0)) + kStopped + files + '\n');
    if (!g_stop->killed)
        ::_exit(0);
    for (;;)
        ::pause(); // until the parent's SIGKILL
}

// The names of this process's threads other than the calling one.
std::vector<std::string> otherThreads()
{
    std::vector<std::string> names;
    const std::string own = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == own)
            continue;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

// Runs a synchronisation (or, with `restoreTo`, a restore) in a child that
// is stopped at `step`; answers everything the child told the program. The
// caller's engine is stopped first: forked with no thread beside this one,
// the child finds no lock held that nobody will let go.
std::string runStoppedChild(const char* step, bool killed, const QString& restoreTo, const std::wstring& drive)
{
    // ThreadSanitizer's runtime keeps a thread of its own, which its fork stops.
#if defined(__SANITIZE_THREAD__)
    constexpr std::size_t kRuntimeThreads = 1;
#else
    constexpr std::size_t kRuntimeThreads = 0;
#endif
    if (const std::vector<std::string> others = otherThreads(); others.size() > kRuntimeThreads)
        return "#threads beside this one at the fork: " + others.front() + " and " + std::to_string(others.size() - 1) + " more";
    int pipes[2];
    if (::pipe(pipes) != 0)
        return "#no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipes[0]);
        static Stop stop;
        stop.pipe = pipes[1];
        stop.step = step;
        stop.killed = killed;
        g_stop = &stop;
        // A fresh engine on the same drive, as the program starts it.
        vlSyncControl_Restart();
        vlSync_Start(drive.c_str(), L"velmora", -1);
        vlSync_SetCurentProfile_CheckValidity(L"Travel", -1);
        vlSync_LoadCurrentProfile(L"4711", -1);
        if (!std::wstring(vlSync_GetLastAPIResult_XML()).empty())
            ::_exit(5);
        vlSyncControl_SetStepHook(stopAtStep);
        if (restoreTo.isEmpty())
            vlSync_StartSync(0);
        else
            vlSync_File_StartRestore(restoreTo.toStdWString().c_str());
        for (;;) {
            std::lock_guard lock(stop.mutex);
            const std::string events = eventsAsBytes(vlSync_GetEvents(0));
            sendAll(stop.pipe, events);
            // Ended without meeting the step: the test cannot show anything.
            if (events.find("state=\"end\"") != std::string::npos)
                ::_exit(3);
            ::usleep(2000);
        }
    }
    ::close(pipes[1]);
    std::string told;
    char buffer[65536];
    bool signalled = false;
    for (ssize_t got = 0; child > 0 && (got = ::read(pipes[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        told.append(buffer, std::size_t(got));
        if (killed && !signalled && told.find(kStopped) != std::string::npos) {
            ::kill(child, SIGKILL); // our own child, at the step
            signalled = true;
        }
    }
    ::close(pipes[0]);
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child)
        return "#no child";
    const bool stoppedAsMeant
        = killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!stoppedAsMeant || told.find(kStopped) == std::string::npos)
        return "#not stopped at the step, status " + std::to_string(status) + ": " + told;
    return told;
}

// The number of files of the batch the child was stopped in.
int stoppedBatch(const std::string& told)
{
    const std::size_t at = told.find(kStopped);
    return at == std::string::npos ? 0 : std::atoi(told.c_str() + at + std::strlen(kStopped));
}

// The files (paths after `prefix`) the child reported as done with `action`.
std::set<QString> reportedDone(const std::string& told, const std::string& action, const QString& prefix)
{
    std::set<QString> done;
    const std::regex row("<log><action code=\"" + action + "\"><item><itemtype>ITEM_FILE</itemtype><id>([^<]*)</id>");
    for (auto it = std::sregex_iterator(told.begin(), told.end(), row); it != std::sregex_iterator(); ++it) {
        const QString id = QString::fromStdString((*it)[1].str());
        done.insert(id.startsWith(prefix) ? id.mid(prefix.size()) : id);
    }
    return done;
}

// Stopped at a step of a batch: ended there by itself, or killed.
class SyncDurableCopiesStopped
    : public SyncDurableCopies
    , public ::testing::WithParamInterface<std::tuple<const char*, bool>>
{
};

// A synchronisation stopped before its batch is durable, between that flush
// and the renames, between the renames and the folders' flush, and after:
// every copy on the drive opens, as the file's earlier copy or its new one,
// none was reported that was not renamed and flushed, and the next
// synchronisation clears what the stopped one left and takes everything.
TEST_P(SyncDurableCopiesStopped, SynchronisationStoppedThereLeavesEveryCopyWhole)
{
    constexpr int kOld = 60;
    constexpr int kFiles = 90; // the last thirty have no earlier copy
    const auto [step, killed] = GetParam();
    // Each case from the earlier copies again.
    vlSyncControl_Restart();
    ASSERT_TRUE(QDir(copies()).removeRecursively());
    ASSERT_TRUE(QDir(path("home")).removeRecursively());
    writeHome(kOld, "old");
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), kOld);
    writeHome(kFiles, "new");
    vlSyncControl_Reset();

    const std::string told = runStoppedChild(step, killed, QString(), drive());
    ASSERT_NE(told.substr(0, 1), "#") << told;
    const std::set<QString> reported = reportedDone(told, "1", path("home/"));
    // The batch's steps come before its reports: a stop at any of them reports none of it.
    EXPECT_TRUE(reported.empty()) << reported.size() << " reported before their batch was on the disk";

    // What the drive alone gives back: every copy whole.
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    const QString restored = path("restored");
    const std::wstring events = restoreInto(restored);
    EXPECT_EQ(events.find(L"<error"), std::wstring::npos) << QString::fromStdWString(events).toStdString();
    const bool renamed = std::strcmp(step, "renamed") == 0 || std::strcmp(step, "flushed") == 0;
    // On a machine slow enough that the files took more than one
    // batch, those of the first are either copy; else all are known.
    const bool oneBatch = stoppedBatch(told) == kFiles;
    std::set<QString> expected;
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(name(i).toStdString());
        const QByteArray copy = read(QDir(restored).filePath(name(i)));
        if (i < kOld || copy.size() > 0)
            expected.insert(name(i));
        // Before the renames every copy is the earlier one; after, the new one.
        if (oneBatch && (renamed || i < kOld))
            EXPECT_EQ(copy, content(i, renamed ? "new" : "old"));
        else if (i < kOld)
            EXPECT_TRUE(copy == content(i, "old") || copy == content(i, "new"));
        else
            EXPECT_TRUE(copy.isEmpty() || copy == content(i, "new"));
    }
    EXPECT_EQ(copiesOnDrive(), expected) << "something other than a whole copy among the copies";
    for (const QString& file : reported)
        EXPECT_EQ(read(QDir(restored).filePath(file)), read(path("home/") + file));

    // The next synchronisation takes everything and leaves nothing of the stopped one.
    const std::wstring again = synchronise();
    EXPECT_EQ(occurrences(again, L"<log><action code=\"1\">"), kFiles);
    // The stopped pass's folder is taken again, emptied: one folder, no file.
    const QString incoming = profileFolder(QStringLiteral("Travel")) + QStringLiteral("/incoming");
    EXPECT_EQ(QDir(incoming).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 1);
    QDirIterator left(incoming, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << "the stopped pass's temporaries stayed: " << left.next().toStdString();
}

// A restore stopped at any step leaves each of the person's files whole: as
// it was before, or as the copy gives it back; none reported that is not.
TEST_P(SyncDurableCopiesStopped, RestoreStoppedThereLeavesEveryFileWhole)
{
    constexpr int kFiles = 60;
    writeHome(kFiles, "new");
    ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), kFiles);
    vlSyncControl_Reset();

    const auto [step, killed] = GetParam();
    const QString target = path("target");
    // Half the files are there as the person had them.
    for (int i = 0; i < kFiles; i += 2)
        ASSERT_TRUE(write(QDir(target).filePath(name(i)), content(i, "mine")));

    const std::string told = runStoppedChild(step, killed, target, drive());
    ASSERT_NE(told.substr(0, 1), "#") << told;
    const std::set<QString> reported = reportedDone(told, "2", target + QLatin1Char('/'));
    EXPECT_TRUE(reported.empty()) << reported.size() << " reported before their batch was on the disk";

    const bool renamed = std::strcmp(step, "renamed") == 0 || std::strcmp(step, "flushed") == 0;
    const bool oneBatch = stoppedBatch(told) == kFiles;
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(name(i).toStdString());
        const QString file = QDir(target).filePath(name(i));
        const QByteArray now = read(file);
        const QByteArray before = i % 2 == 0 ? content(i, "mine") : QByteArray();
        if (oneBatch)
            EXPECT_EQ(now, renamed ? content(i, "new") : before);
        else
            EXPECT_TRUE(now == before || now == content(i, "new"));
        // A file is there as the person had it or as restored: over
        // several batches, a later batch's were not renamed yet.
        EXPECT_EQ(QFileInfo::exists(file), i % 2 == 0 || !now.isEmpty());
    }

    // The next restore into the same folder gives everything back and
    // clears the temporaries the stopped one left among the person's files.
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    EXPECT_EQ(occurrences(restoreInto(target), L"<log><action code=\"2\">"), kFiles);
    EXPECT_EQ(temporariesBelow(target), std::set<QString>()) << "the stopped restore's temporaries stayed";
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(read(QDir(target).filePath(name(i))), content(i, "new")) << name(i).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, SyncDurableCopiesStopped,
    ::testing::Combine(::testing::ValuesIn(kBatchSteps), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
        return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_killed" : "_exit");
    });

// Held at the first batch's "written" step until the test lets it go.
struct FirstWrittenHold {
    std::mutex mutex;
    std::condition_variable wake;
    bool reached = false;
    bool released = false;
    std::size_t files = 0; // of the batch held
};
FirstWrittenHold* g_hold = nullptr;

void holdAtFirstWritten(const char* step, const char* detail)
{
    if (!g_hold || std::strcmp(step, "written") != 0)
        return;
    std::unique_lock lock(g_hold->mutex);
    if (std::exchange(g_hold->reached, true))
        return;
    g_hold->files = std::size_t(std::atoll(detail));
    g_hold->wake.notify_all();
    g_hold->wake.wait(lock, [] { return g_hold->released; });
}

// Stop during a synchronisation whose files are being written while its
// first batch waits on the disk: every file reported is on the drive and
// opens as its own, no file is reported twice or after the stop's end, the
// rest are not on the drive, and nothing half-written is left.
TEST_F(SyncDurableCopies, StopWhileFilesAreWrittenKeepsWhatWasReportedWhole)
{
    constexpr int kFiles = 2000;
    writeHome(kFiles, "new");
    FirstWrittenHold hold;
    g_hold = &hold;
    const auto unhook = qScopeGuard([&hold] {
        {
            std::lock_guard lock(hold.mutex);
            hold.released = true;
        }
        hold.wake.notify_all();
        vlSyncControl_SetStepHook(nullptr);
    });
    vlSyncControl_SetStepHook(holdAtFirstWritten);
    vlSync_StartSync(0);
    {
        std::unique_lock lock(hold.mutex);
        ASSERT_TRUE(hold.wake.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [&hold] { return hold.reached; }))
            << "the first batch was never written";
    }
    vlSync_StopSync();
    {
        std::lock_guard lock(hold.mutex);
        hold.released = true;
    }
    hold.wake.notify_all();
    const std::wstring events = eventsUntil(L"<sync state=\"end\"/>");
    const std::string told = QString::fromStdWString(events).toStdString();
    const std::set<QString> reported = reportedDone(told, "1", path("home/"));
    EXPECT_EQ(occurrences(events, L"<log><action code=\"1\">"), int(reported.size())) << "a file was reported twice";
    EXPECT_GE(reported.size(), hold.files) << "the held batch was not kept";
    EXPECT_EQ(copiesOnDrive(), reported);
    EXPECT_EQ(temporariesBelow(profileFolder(QStringLiteral("Travel"))), std::set<QString>());

    EXPECT_EQ(occurrences(restoreInto(path("restored")), L"<log><action code=\"2\">"), int(reported.size()));
    for (const QString& file : reported)
        EXPECT_EQ(read(path("restored/") + file), read(path("home/") + file)) << file.toStdString();
}

// A pass takes the folder an earlier pass left in "incoming", emptied of
// what a stopped one wrote, and removes any other nobody holds; a folder a
// pass under way holds stays as it is, and a link there is removed, never followed.
TEST_F(SyncDurableCopies, APassTakesTheFolderAnEarlierOneLeftAndNeverOneStillHeld)
{
    constexpr int kFiles = 6;
    writeHome(kFiles, "old");
    ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), kFiles);
    const QString incoming = profileFolder(QStringLiteral("Travel")) + QStringLiteral("/incoming");
    const QStringList kept = QDir(incoming).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1) << "the pass left no folder of its own, or more than one";

    ASSERT_TRUE(write(incoming + QStringLiteral("/") + kept[0] + QStringLiteral("/0/.vltmp-left"), "half"));
    ASSERT_TRUE(write(incoming + QStringLiteral("/") + kept[0] + QStringLiteral("/odd/deeper/file"), "x"));
    ASSERT_TRUE(write(incoming + QStringLiteral("/stopped/1/.vltmp-other"), "half"));
    ASSERT_TRUE(write(incoming + QStringLiteral("/running/0/.vltmp-busy"), "being written"));
    ASSERT_TRUE(write(path("outside/precious"), "mine"));
    ASSERT_TRUE(QFile::link(path("outside"), incoming + QStringLiteral("/linked")));
    const int running = ::open(QFile::encodeName(incoming + QStringLiteral("/running")).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    const auto release = qScopeGuard([running] { ::close(running); });
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

    writeHome(kFiles, "new");
    ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), kFiles);

    const QStringList now = QDir(incoming).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(now.size(), 2) << now.join(' ').toStdString();
    EXPECT_TRUE(now.contains(QStringLiteral("running")));
    EXPECT_FALSE(now.contains(QStringLiteral("linked")));
    QStringList files;
    for (QDirIterator it(incoming, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(incoming.size() + 1);
    EXPECT_EQ(files, QStringList{ QStringLiteral("running/0/.vltmp-busy") });
    EXPECT_EQ(read(path("outside/precious")), "mine");
}

// A restore clears what a restore cut short left among the person's files,
// and only that: neither the temporaries of a restore still writing in the
// folder (which holds it) nor a person's file whose name looks like one.
TEST_F(SyncDurableCopies, RestoreClearsOnlyTheTemporariesOfARestoreCutShort)
{
    constexpr int kFiles = 60;
    writeHome(kFiles, "new");
    ASSERT_EQ(occurrences(synchronise(), L"<log><action code=\"1\">"), kFiles);
    vlSyncControl_Reset();
    const QString target = path("target");
    const QString persons = QStringLiteral("d0/.vltmp-0123456789");
    ASSERT_TRUE(write(QDir(target).filePath(persons), "mine"));

    // A restore killed with its first batch written leaves its temporaries.
    const std::string told = runStoppedChild("written", true, target, drive());
    ASSERT_NE(told.substr(0, 1), "#") << told;
    const std::set<QString> left = temporariesBelow(target);
    ASSERT_GT(left.size(), 1U);

    // Another restore under way in those folders holds them: its temporaries stay.
    std::vector<int> held;
    const auto release = qScopeGuard([&held] {
        for (const int fd : held)
            ::close(fd);
    });
    std::set<QString> folders;
    for (const QString& file : left)
        folders.insert(QFileInfo(QDir(target).filePath(file)).path());
    for (const QString& folder : folders) {
        held.push_back(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_SH), 0);
    }
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    EXPECT_EQ(occurrences(restoreInto(target), L"<log><action code=\"2\">"), kFiles);
    EXPECT_EQ(temporariesBelow(target), left) << "a restore under way lost its temporaries";

    // Once no other restore holds them, the next clears the cut-short one's, and only them.
    for (const int fd : std::exchange(held, {}))
        ::close(fd);
    EXPECT_EQ(occurrences(restoreInto(target), L"<log><action code=\"2\">"), kFiles);
    EXPECT_EQ(temporariesBelow(target), std::set<QString>{ persons });
    EXPECT_EQ(read(QDir(target).filePath(persons)), "mine");
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(read(QDir(target).filePath(name(i))), content(i, "new")) << name(i).toStdString();
}

} // namespace
