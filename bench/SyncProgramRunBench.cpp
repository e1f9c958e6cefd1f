// A first synchronisation of a home of 5,000 small files (3,000 folders of
// one file, 2,000 files in 200 folders) as the person waits for it: started
// through the program's sync controller and followed through its own 50 ms
// poll into the run model, to the end the run page hears. Against `cp -a` of
// the same home followed by `sync`, in turns in the same iteration (goal: at
// most 1.5 times), on a quiet disk, beside another program that has been
// rewriting a 2 GiB file on the same file system since before the run, and
// beside one that starts as each side begins.
//
// Beside the writer, a flush of the file system costs what the writer has
// left unwritten at that moment, which swings with its cycle: the last case
// times one flush at fixed moments after a writer starts. Each side's runs
// are printed; with VL_BENCH_STEPS set, each of the run's steps too (written,
// made durable, renamed, flushed), in seconds from its start.

#include "engine/SyncActionController.h"
#include "model/SyncStartModel.h"

#include "vlSync.h"
#include "vlSyncControl.h"

#include "CopyBaseline.h"
#include "OtherWriter.h"
#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kOneFileFolders = 3000;
constexpr int kSharedFolders = 200;
constexpr int kFilesPerSharedFolder = 10;
constexpr int kFiles = kOneFileFolders + kSharedFolders * kFilesPerSharedFolder;
constexpr std::int64_t kOtherProgramBytes = std::int64_t(2) << 30;

// The home, a data folder and a drive with one open profile taking the home, made once.
class World
{
public:
    World()
    {
        for (int i = 0; i < kOneFileFolders; ++i)
            add(QStringLiteral("home/Pictures/%1/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), i);
        for (int i = 0; i < kSharedFolders * kFilesPerSharedFolder; ++i)
            add(QStringLiteral("home/Documents/%1/note-%2.txt").arg(i / kFilesPerSharedFolder).arg(i), i);
        QDir().mkpath(path("data"));
        QDir().mkpath(path("drive"));
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        vlSync_Start(path("drive").toStdWString().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Bench", L"4711", L"", 1, -1);
        vlSync_SetCurentProfile_CheckValidity(L"Bench", -1);
        vlSync_LoadCurrentProfile(L"4711", -1);
        m_ok = m_ok && m_root.isValid() && std::wstring(vlSync_GetLastAPIResult_XML()).empty();
        vlSync_File_SetFileTypeToSync(0x1000, true, -1);
        vlSync_File_AddFolderToSync(path("home").toStdWString().c_str(), -1);
        vlSync_Option_Save(-1);
    }

    [[nodiscard]] QString path(const char* relative) const { return m_root.filePath(QString::fromLatin1(relative)); }
    [[nodiscard]] QString path(const QString& relative) const { return m_root.filePath(relative); }
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    void add(const QString& relative, int i)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        const QByteArray bytes = QByteArray::number(i) + QByteArray(512 + (i * 37) % 3584, 'h');
        m_ok = m_ok && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }

    QTemporaryDir m_root;
    bool m_ok = true;
};

// The steps of the run under way, when asked for.
std::chrono::steady_clock::time_point g_runStart;

void printStep(const char* name, const char* detail)
{
    if (std::string(name) == "reached")
        return; // one for each folder: too many to read
    std::fprintf(stderr, "  %.3f s %s %s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - g_runStart).count(), name, detail);
}

bool printingSteps() { return qEnvironmentVariableIsSet("VL_BENCH_STEPS"); }

World& world()
{
    static World made;
    return made;
}

// One first synchronisation as the program runs it, from a synced disk with
// no copy on the drive: started through the controller, its end heard
// through the controller's poll. Seconds, and the files the run counted.
double synchroniseAsTheProgram(const std::function<void()>& atStart, int* progressed)
{
    QDir(world().path("drive/VelmoraData/profiles/Bench/files")).removeRecursively();
    ::sync();
    const auto controller = vl::core::SyncActionController::getInstance();
    const auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    int progress = 0;
    QEventLoop loop;
    QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncProgressed,
        [&progress](int value, vl::model::SSEP_syncType_t) { progress = value; });
    QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    g_runStart = start;
    if (printingSteps())
        vlSyncControl_SetStepHook(printStep);
    atStart();
    controller->startSync(run);
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *progressed = progress;
    return seconds;
}

double copyAsTheFloor(const std::function<void()>& atStart)
{
    QDir(world().path("plain")).removeRecursively();
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    atStart();
    QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), world().path("home"), world().path("plain") });
    const auto copied = std::chrono::steady_clock::now();
    ::sync();
    const auto synced = std::chrono::steady_clock::now();
    if (printingSteps())
        std::fprintf(stderr, "  cp -a %.3f s, then sync to %.3f s\n",
            std::chrono::duration<double>(copied - start).count(), std::chrono::duration<double>(synced - start).count());
    return std::chrono::duration<double>(synced - start).count();
}

enum class Beside { Nothing, WriterBefore, WriterAtStart };

void firstSynchronisation(benchmark::State& state, Beside beside, const char* what)
{
    if (!world().ok()) {
        state.SkipWithError("the home or the profile could not be made");
        return;
    }
    const QString otherFile = world().path("other-program.bin");
    // A writer running since before the run: it has filled the system's
    // unwritten data when the clock starts.
    std::optional<vl::bench::OtherWriter> before;
    if (beside == Beside::WriterBefore) {
        before.emplace(otherFile, kOtherProgramBytes);
        ::sleep(3);
    }
    // A writer that starts with each side, and ends with it.
    std::unique_ptr<vl::bench::OtherWriter> atStart;
    const auto startWriter = [&] {
        if (beside == Beside::WriterAtStart)
            atStart = std::make_unique<vl::bench::OtherWriter>(otherFile, kOtherProgramBytes);
    };
    vl::bench::Paired paired("cp_a_sync");
    int progressed = 0;
    bool writing = true;
    for (auto _ : state) {
        const double subject = paired.measureTimed(
            [&] {
                const double seconds = synchroniseAsTheProgram(startWriter, &progressed);
                writing = writing && (beside == Beside::Nothing || (before ? before->running() : atStart->running()));
                atStart.reset();
                return seconds;
            },
            [&] {
                const double seconds = copyAsTheFloor(startWriter);
                atStart.reset();
                return seconds;
            });
        state.SetIterationTime(subject);
    }
    if (progressed != kFiles)
        state.SkipWithError("the synchronisation did not count every file");
    if (!writing)
        state.SkipWithError("the other program stopped writing");
    paired.report(state);
    paired.reportSpread(state);
    state.counters["files"] = kFiles;
    std::printf("first synchronisation of %d files as the program hears it, %s: %.3f s, cp -a then sync %.3f s, "
                "ratio %.2f\n",
        kFiles, what, double(state.counters["median_ms"]) / 1000, double(state.counters["baseline_cp_a_sync_ms"]) / 1000,
        double(state.counters["ratio_vs_cp_a_sync"]));
    std::printf("  each run, the synchronisation then cp -a and sync:");
    for (std::size_t i = 0; i < paired.subjectTimes().size(); ++i)
        std::printf(" %.2f/%.2f", paired.subjectTimes()[i], paired.baselineTimes()[i]);
    std::printf(" s\n");
}

void BM_FirstSynchronisationAsTheProgramHearsIt_QuietDisk(benchmark::State& state)
{
    firstSynchronisation(state, Beside::Nothing, "quiet disk");
}
BENCHMARK(BM_FirstSynchronisationAsTheProgramHearsIt_QuietDisk)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_FirstSynchronisationAsTheProgramHearsIt_BesideAWriter(benchmark::State& state)
{
    firstSynchronisation(state, Beside::WriterBefore, "beside a writer running before it");
}
BENCHMARK(BM_FirstSynchronisationAsTheProgramHearsIt_BesideAWriter)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_FirstSynchronisationAsTheProgramHearsIt_AsAWriterStarts(benchmark::State& state)
{
    firstSynchronisation(state, Beside::WriterAtStart, "beside a writer starting with it");
}
BENCHMARK(BM_FirstSynchronisationAsTheProgramHearsIt_AsAWriterStarts)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// One flush of the file system (as the engine makes its copies durable)
// `state.range(0)` ms after another program starts rewriting a 2 GiB file.
void BM_FileSystemFlushAfterAWriterStarts(benchmark::State& state)
{
    const QString otherFile = world().path("other-program.bin");
    const int folder = ::open(QFile::encodeName(world().path("drive")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        state.SkipWithError("the drive's folder could not be opened");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        ::sync();
        double seconds = 0;
        {
            const vl::bench::OtherWriter writer(otherFile, kOtherProgramBytes);
            ::usleep(useconds_t(state.range(0)) * 1000);
            const auto start = std::chrono::steady_clock::now();
            ::syncfs(folder);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    ::close(folder);
    std::sort(times.begin(), times.end());
    std::printf("one flush of the file system %lld ms after a writer starts: %.3f s to %.3f s, median %.3f s\n",
        static_cast<long long>(state.range(0)), times.front(), times.back(), vl::bench::Paired::median(times));
}
BENCHMARK(BM_FileSystemFlushAfterAWriterStarts)
    ->DenseRange(200, 1200, 100)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    vlSync_TearDown(-1);
    benchmark::Shutdown();
    return 0;
}
