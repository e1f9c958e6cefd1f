// Live backup of one large file (VL_BENCH_UNSTEADY_MIB, default 1024) that a
// program rewrites all the time, block after block from its start to its
// end and again (a virtual disk, a mail box), live backup looking every
// second. Two measures, each counting the whole copies live backup reads of
// it (full_copies) and the bytes those copies write to the drive
// (bytes_written: each copy writes the file whole):
// - the first minute (VL_BENCH_UNSTEADY_SECONDS, default 60) in real time,
//   with how soon a copy of it is on the drive (ms_to_first_copy; the
//   drive's copy appears whole, by a rename);
// - an hour of live backup, the engine's clock moved on by the second each
//   pass would have waited (its passes 10 ms apart instead of a second),
//   where the engine can be told so (vlBackupControl_AdvanceClock and its
//   "live-pass" point); an engine without it is skipped with a word.
// A file never still is copied a bounded number of times in a pass and then
// at waits that grow in time: the counters show the work stays bounded.
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

qint64 fromEnvironment(const char* name, qint64 fallback)
{
    const char* value = std::getenv(name);
    const qint64 number = value ? QByteArray(value).toLongLong() : 0;
    return number > 0 ? number : fallback;
}

std::atomic<qint64> g_copiesRead { 0 };
std::atomic<qint64> g_passes { 0 };

void countCopies(const char* point, void*)
{
    if (std::strcmp(point, "copy-read") == 0)
        ++g_copiesRead;
}

using AdvanceClock = void (*)(long long milliseconds);
AdvanceClock g_advance = nullptr;
constexpr int kCompressedIntervalMs = 10;

// Each pass spans a second of the engine's clock: the interval it really
// waited, and the rest of the second moved on.
void countCopiesAndPasses(const char* point, void* user)
{
    countCopies(point, user);
    if (std::strcmp(point, "live-pass") == 0) {
        ++g_passes;
        g_advance(1000 - kCompressedIntervalMs);
    }
}

// Rewrites the file block after block until told to stop.
class Rewriter
{
public:
    Rewriter(const QString& path, qint64 bytes)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC))
        , m_bytes(bytes)
        , m_thread([this] { run(); })
    {
    }
    ~Rewriter()
    {
        m_going = false;
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Rewriter(const Rewriter&) = delete;
    Rewriter& operator=(const Rewriter&) = delete;

private:
    void run()
    {
        std::vector<char> block(1 << 20);
        for (qint64 round = 0; m_going.load(); ++round) {
            std::memset(block.data(), 'a' + int(round % 26), block.size());
            for (qint64 at = 0; at < m_bytes && m_going.load(); at += qint64(block.size())) {
                if (::pwrite(m_fd, block.data(), block.size(), at) < 0)
                    return;
                // A program's pace, not a disk's: a block every millisecond.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    int m_fd;
    qint64 m_bytes;
    std::atomic_bool m_going { true };
    std::thread m_thread;
};

// A temporary folder holding the file of `mib` MiB and the drive, with a
// profile "Bench" backing up the file's folder there, keeping no versions.
struct Places {
    QTemporaryDir root;
    QString source = root.path() + "/source";
    QString drive = root.path() + "/drive";
    QString file = source + "/disk.img";
    QString copy = drive + "/profiles/Bench/files" + file;

    // False when the file could not be made.
    bool prepare(qint64 mib) const
    {
        QDir().mkpath(source);
        QDir().mkpath(drive);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        const QByteArray chunk(1 << 20, 'z');
        for (qint64 i = 0; i < mib; ++i)
            out.write(chunk);
        out.close();
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(root.path() + "/engine").c_str());
        vlBackupControl_SetTreeFolders(wide(source).c_str(), wide(drive).c_str());
        vlBackup_CreateProfile(L"Bench", L"", L"");
        vlBackup_SetCurrentProfile(L"Bench", L"");
        const QString xml = "<profile><options><engine nbRevisionToKeep=\"0\"/><syncRules><syncRule type=\"FILE\" "
                            "location=\"LOCAL\"><targets><target>"
            + source + "</target></targets><filters/></syncRule></syncRules></options></profile>";
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
        vlBackup_GetEvents(250);
        return true;
    }
};

void setCounters(benchmark::State& state, qint64 mib, double copies)
{
    state.counters["file_mib"] = double(mib);
    state.counters["full_copies"] = copies;
    state.counters["bytes_written"] = copies * double(mib << 20);
}

// Live backup of `file` (`mib` MiB) looking every `intervalMs`, the file
// rewritten all along and each point of a copy's way handed to `hook`, until
// `going` answers false for the milliseconds gone by.
template <typename Going>
void liveBackup(benchmark::State& state, const QString& file, qint64 mib, int intervalMs,
    void (*hook)(const char*, void*), Going going)
{
    vlBackupControl_SetLiveInterval(intervalMs);
    g_copiesRead = 0;
    g_passes = 0;
    vlBackupControl_SetCopyPointHook(hook, nullptr);
    {
        Rewriter rewriter(file, mib << 20);
        QElapsedTimer clock;
        clock.start();
        vlBackup_StartSync(L"live");
        while (going(clock.elapsed())) {
            vlBackup_GetEvents(250); // as the application polls
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        vlBackup_StopSync(L"live");
        vlBackupControl_WaitForWork(600000);
    }
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    vlBackup_GetEvents(250);
}

void BM_LiveBackupOfAFileRewrittenAllTheTime(benchmark::State& state)
{
    const qint64 mib = fromEnvironment("VL_BENCH_UNSTEADY_MIB", 1024);
    const qint64 seconds = fromEnvironment("VL_BENCH_UNSTEADY_SECONDS", 60);
    const Places places;
    for (auto _ : state) {
        if (!places.prepare(mib)) {
            state.SkipWithError("the file could not be made");
            return;
        }
        double firstCopyMs = -1;
        liveBackup(state, places.file, mib, 1000, &countCopies, [&](qint64 elapsed) {
            if (firstCopyMs < 0 && QFileInfo::exists(places.copy))
                firstCopyMs = double(elapsed);
            return elapsed < seconds * 1000;
        });
        const double copies = double(g_copiesRead.load());
        setCounters(state, mib, copies);
        state.counters["ms_to_first_copy"] = firstCopyMs;
        state.counters["copies_per_minute"] = copies * 60.0 / double(seconds);
        // Said also when no copy came, which a skipped benchmark's counters do not show.
        std::fprintf(stderr, "%lld MiB for %lld s: %.0f full copies, %.1f GiB written to the drive, first copy on the "
                             "drive after %s\n",
            mib, seconds, copies, copies * double(mib) / 1024.0,
            firstCopyMs < 0 ? "none came" : (QByteArray::number(firstCopyMs, 'f', 0) + " ms").constData());
        if (firstCopyMs < 0)
            state.SkipWithError("no copy of the file was on the drive: nothing was measured");
    }
}

// An hour of the engine's clock (VL_BENCH_UNSTEADY_HOUR_SECONDS, default
// 3600): a second each pass, and the real time its copies took besides.
void BM_LiveBackupOfAFileRewrittenAllTheTimeForAnHour(benchmark::State& state)
{
    g_advance = reinterpret_cast<AdvanceClock>(::dlsym(RTLD_DEFAULT, "vlBackupControl_AdvanceClock"));
    if (!g_advance) {
        state.SkipWithError("this engine's clock cannot be moved on: its hour is not measured");
        return;
    }
    const qint64 mib = fromEnvironment("VL_BENCH_UNSTEADY_MIB", 1024);
    const qint64 hour = fromEnvironment("VL_BENCH_UNSTEADY_HOUR_SECONDS", 3600);
    const Places places;
    for (auto _ : state) {
        if (!places.prepare(mib)) {
            state.SkipWithError("the file could not be made");
            return;
        }
        qint64 passed = 0; // of the engine's clock, in ms
        liveBackup(state, places.file, mib, kCompressedIntervalMs, &countCopiesAndPasses, [&](qint64 elapsed) {
            passed = elapsed + g_passes.load() * (1000 - kCompressedIntervalMs);
            return passed < hour * 1000;
        });
        const double copies = double(g_copiesRead.load());
        setCounters(state, mib, copies);
        state.counters["engine_seconds"] = double(passed) / 1000.0;
        state.counters["passes"] = double(g_passes.load());
        std::fprintf(stderr, "%lld MiB for %.0f s of the engine's clock (%lld passes): %.0f full copies, %.1f GiB "
                             "written to the drive\n",
            mib, double(passed) / 1000.0, qint64(g_passes.load()), copies, copies * double(mib) / 1024.0);
    }
}

BENCHMARK(BM_LiveBackupOfAFileRewrittenAllTheTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveBackupOfAFileRewrittenAllTheTimeForAnHour)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
