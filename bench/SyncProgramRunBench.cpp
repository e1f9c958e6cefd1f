// A first synchronisation of a home of 5,000 small files (3,000 folders of
// one file, 2,000 files in 200 folders) as the person waits for it: started
// through the program's sync controller and followed through its own 50 ms
// poll into the run model, to the end the run page hears. Against `cp -a` of
// the same home followed by `sync`, in turns in the same iteration (goal: at
// most 1.5 times), on a quiet disk, beside another program that has been
// rewriting a 2 GiB file on the same file system since before the run, and
// beside one that starts as each side begins.

#include "engine/SyncActionController.h"
#include "model/SyncStartModel.h"

#include "vlSync.h"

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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    ::sync();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    state.counters["files"] = kFiles;
    std::printf("first synchronisation of %d files as the program hears it, %s: %.3f s, cp -a then sync %.3f s, "
                "ratio %.2f\n",
        kFiles, what, double(state.counters["median_ms"]) / 1000, double(state.counters["baseline_cp_a_sync_ms"]) / 1000,
        double(state.counters["ratio_vs_cp_a_sync"]));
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
