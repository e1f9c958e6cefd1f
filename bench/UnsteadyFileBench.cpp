// Live backup of one large file (VL_BENCH_UNSTEADY_MIB, default 1024) that a
// program rewrites all the time, block after block from its start to its
// end and again (a virtual disk, a mail box), for VL_BENCH_UNSTEADY_SECONDS
// (default 60), live backup looking every second: how soon a copy of it is on
// the drive (ms_to_first_copy; the drive's copy appears whole, by a rename),
// how many whole copies live backup reads of it a minute (copies_per_minute)
// and the bytes those copies write to the drive (bytes_written). A file
// never still is copied a bounded number of times in a pass and then at
// longer and longer intervals: the counters show the work stays bounded.
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

void countCopies(const char* point, void*)
{
    if (std::strcmp(point, "copy-read") == 0)
        ++g_copiesRead;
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

void BM_LiveBackupOfAFileRewrittenAllTheTime(benchmark::State& state)
{
    const qint64 mib = fromEnvironment("VL_BENCH_UNSTEADY_MIB", 1024);
    const qint64 seconds = fromEnvironment("VL_BENCH_UNSTEADY_SECONDS", 60);
    QTemporaryDir root;
    const QString source = root.path() + "/source";
    const QString drive = root.path() + "/drive";
    const QString file = source + "/disk.img";
    QDir().mkpath(source);
    QDir().mkpath(drive);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the file could not be made");
            return;
        }
        const QByteArray chunk(1 << 20, 'z');
        for (qint64 i = 0; i < mib; ++i)
            out.write(chunk);
    }
    const QString copy = drive + "/profiles/Bench/files" + file;
    for (auto _ : state) {
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(root.path() + "/engine").c_str());
        vlBackupControl_SetTreeFolders(wide(source).c_str(), wide(drive).c_str());
        vlBackupControl_SetLiveInterval(1000);
        vlBackup_CreateProfile(L"Bench", L"", L"");
        vlBackup_SetCurrentProfile(L"Bench", L"");
        const QString xml = "<profile><options><engine nbRevisionToKeep=\"0\"/><syncRules><syncRule type=\"FILE\" "
                            "location=\"LOCAL\"><targets><target>"
            + source + "</target></targets><filters/></syncRule></syncRules></options></profile>";
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
        vlBackup_GetEvents(250);
        g_copiesRead = 0;
        vlBackupControl_SetCopyPointHook(&countCopies, nullptr);
        double firstCopyMs = -1;
        {
            Rewriter rewriter(file, mib << 20);
            QElapsedTimer clock;
            clock.start();
            vlBackup_StartSync(L"live");
            while (clock.elapsed() < seconds * 1000) {
                vlBackup_GetEvents(250); // as the application polls
                if (firstCopyMs < 0 && QFileInfo::exists(copy))
                    firstCopyMs = double(clock.elapsed());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            vlBackup_StopSync(L"live");
            vlBackupControl_WaitForWork(600000);
        }
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        vlBackup_GetEvents(250);
        const double copies = double(g_copiesRead.load());
        state.counters["file_mib"] = double(mib);
        state.counters["ms_to_first_copy"] = firstCopyMs;
        state.counters["copies_read"] = copies;
        state.counters["copies_per_minute"] = copies * 60.0 / double(seconds);
        state.counters["bytes_written"] = copies * double(mib << 20);
        // Said also when no copy came, which a skipped benchmark's counters do not show.
        std::fprintf(stderr, "%lld MiB for %lld s: %.0f copies read, first copy on the drive after %s\n", mib, seconds,
            copies, firstCopyMs < 0 ? "none came" : (QByteArray::number(firstCopyMs, 'f', 0) + " ms").constData());
        if (firstCopyMs < 0)
            state.SkipWithError("no copy of the file was on the drive: nothing was measured");
    }
}

BENCHMARK(BM_LiveBackupOfAFileRewrittenAllTheTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
