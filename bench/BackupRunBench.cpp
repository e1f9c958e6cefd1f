// A backup run through the stand-in engine (walk, copy, events) of 20,000
// small files (500 to a folder, and ten to a folder as in a home) and of one large file (VL_BENCH_BIG_MIB, default 2048), as the
// application follows it: the bridge's own 20 ms poll feeding the run model,
// until the run ends. The small files against `cp -r` of the same data on the
// same disk followed by `sync` (a run's copies are durable when it ends), the
// large file against `cp -r` alone, with a sync before each, and against
// `cp -r` followed by `sync`, the durable copy's floor. A restore of
// 10,000 small files from the drive, polled every 20 ms, against `cp -a` of
// them followed by `sync`. Each iteration runs both in turns
// (the order swaps), so that a loaded machine weighs on both alike; the run's
// time is the iteration time, the medians and their ratio are counters.
// A backup of one changed 100 KiB file, on a quiet disk and beside another
// process writing 2 GiB again and again to the same file system, each in
// turns with the floor for one durable copy there (write, flush, rename,
// folder flush): beside the writer it may wait for its own few flushes, never
// for the other program's data (limit_ms: its quiet time plus five floors);
// the same with the other program starting as the run begins.
#include "engine/BackupActionController.h"
#include "model/SyncStartModel.h"

#include "vlBackup.h"
#include "vlBackupControl.h"

#include "ChangedFile.h"
#include "CopyBaseline.h"
#include "Paired.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

struct Data {
    QTemporaryDir root;
    QString source() const { return root.path() + "/source"; }
};

// The drive plugged in: the engine makes no drive folder of its own, and
// refuses a run without it.
void plugDrive(const QString& root) { QDir().mkpath(root + "/drive"); }

// A run that left no copy (refused, say) measured nothing: no figure is given for it.
void requireCopy(const QString& root, const QString& original, const QDateTime& modified = {})
{
    const QFileInfo copy(root + "/drive/profiles/Bench/files" + original);
    if (!copy.exists() || (modified.isValid() && copy.lastModified() != modified)) {
        std::fprintf(stderr, "The run left no copy of %s on the drive: nothing was measured.\n", qPrintable(original));
        std::exit(1);
    }
}

void makeSmallFiles(const QString& folder, int count, int perFolder = 500)
{
    const QByteArray content(2048, 'x');
    for (int i = 0; i < count; ++i) {
        const QString dir = folder + QStringLiteral("/d%1/e%2").arg(i / perFolder / 100).arg(i / perFolder % 100);
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/f%1.txt").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
}

void makeBigFile(const QString& folder, qint64 mib)
{
    QDir().mkpath(folder);
    QFile file(folder + "/big.bin");
    file.open(QIODevice::WriteOnly);
    const QByteArray chunk(1 << 20, 'y');
    for (qint64 i = 0; i < mib; ++i)
        file.write(chunk);
}

// One run through the engine as the application polls it; its wall time in seconds.
double runThroughEngine(const Data& data)
{
    const auto controller = vl::core::BackupActionController::getInstance();
    const QString engineData = data.root.path() + "/engine";
    const QString drive = data.root.path() + "/drive";
    // A new profile each time, on an empty drive: the engine's own folder goes too.
    QDir(drive).removeRecursively();
    QDir(engineData).removeRecursively();
    plugDrive(data.root.path());
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(engineData).c_str());
    vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(drive).c_str());
    vlBackup_CreateProfile(L"Bench", L"pw", L"");
    vlBackup_SetCurrentProfile(L"Bench", L"pw");
    const QString xml = "<profile><options><syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
        + data.source() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
    vlBackup_UpdateCurrentProfile(wide(xml).c_str());
    vlBackup_GetEvents(250);
    ::sync();

    auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    QEventLoop loop;
    QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit); // a run that never ends must not hang the bench
    QElapsedTimer clock;
    clock.start();
    controller->setupEngine(); // the 20 ms poll
    controller->startSync(run);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    controller->stopEngine();
    requireCopy(data.root.path(), data.source());
    return seconds;
}

void runAgainstCp(benchmark::State& state, const Data& data)
{
    vl::bench::Paired paired("cp_r");
    for (auto _ : state) {
        state.SetIterationTime(paired.measureTimed([&] { return runThroughEngine(data); },
            [&] { return vl::bench::copyWithCp(data.source(), data.root.path() + "/cp"); }));
    }
    paired.report(state);
}

void runAgainstCpThenSync(benchmark::State& state, const Data& data)
{
    vl::bench::Paired paired("cp_r_sync");
    for (auto _ : state) {
        state.SetIterationTime(paired.measureTimed([&] { return runThroughEngine(data); },
            [&] { return vl::bench::copyWithCpThenSync({ "-r" }, data.source(), data.root.path() + "/cp"); }));
    }
    paired.report(state);
}

// Backs the data up once (off the clock), the engine left with the profile open.
void backUpForRestore(const Data& data)
{
    plugDrive(data.root.path());
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(data.root.path() + "/engine").c_str());
    vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(data.root.path() + "/drive").c_str());
    vlBackup_CreateProfile(L"Bench", L"pw", L"");
    vlBackup_SetCurrentProfile(L"Bench", L"pw");
    const QString xml = "<profile><options><syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
        + data.source() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
    vlBackup_UpdateCurrentProfile(wide(xml).c_str());
    vlBackup_StartSync(L"sync");
    vlBackupControl_WaitForWork(600000);
    while (std::wstring(vlBackup_GetEvents(250)).find(L"<event ") != std::wstring::npos) { }
    requireCopy(data.root.path(), data.source());
}

// One restore of everything into a fresh folder, polled every 20 ms until its end; its seconds.
double restoreThroughEngine(const Data& data)
{
    const QString out = data.root.path() + "/restored";
    QDir(out).removeRecursively();
    ::sync();
    QElapsedTimer clock;
    clock.start();
    vlBackup_StartRestore(wide("device:" + data.source()).c_str(), wide(out).c_str());
    while (std::wstring(vlBackup_GetEvents(250)).find(L"copy_end") == std::wstring::npos
        && clock.elapsed() < 600000)
        QThread::msleep(20);
    return double(clock.nsecsElapsed()) / 1e9;
}

Data& smallData()
{
    static Data data;
    static const bool made = (makeSmallFiles(data.source(), 20000), true);
    (void)made;
    return data;
}

// As a home is: the same files ten to a folder.
Data& spreadData()
{
    static Data data;
    static const bool made = (makeSmallFiles(data.source(), 20000, 10), true);
    (void)made;
    return data;
}

Data& restoreData()
{
    static Data data;
    static const bool made = (makeSmallFiles(data.source(), 10000), backUpForRestore(data), true);
    (void)made;
    return data;
}

Data& bigData()
{
    static Data data;
    static const bool made
        = (makeBigFile(data.source(),
               qEnvironmentVariableIntValue("VL_BENCH_BIG_MIB") > 0 ? qEnvironmentVariableIntValue("VL_BENCH_BIG_MIB")
                                                                    : 2048),
            true);
    (void)made;
    return data;
}

void BM_Run_vs_CpSync_20000SmallFiles(benchmark::State& state) { runAgainstCpThenSync(state, smallData()); }
void BM_Run_vs_CpSync_20000SmallFilesIn2000Folders(benchmark::State& state)
{
    runAgainstCpThenSync(state, spreadData());
}
void BM_Run_vs_Cp_OneBigFile(benchmark::State& state) { runAgainstCp(state, bigData()); }
void BM_Run_vs_CpSync_OneBigFile(benchmark::State& state) { runAgainstCpThenSync(state, bigData()); }
void BM_Restore_vs_CpASync_10000SmallFiles(benchmark::State& state)
{
    const Data& data = restoreData();
    vl::bench::Paired paired("cp_a_sync");
    for (auto _ : state) {
        state.SetIterationTime(paired.measureTimed([&] { return restoreThroughEngine(data); },
            [&] { return vl::bench::copyWithCpThenSync({ "-a" }, data.source(), data.root.path() + "/cp"); }));
    }
    paired.report(state);
}

// A profile backing up a folder of one 100 KiB file, backed up once (off the clock).
struct OneFile {
    QTemporaryDir root;
    int round = 0;
    QString source() const { return root.path() + "/source"; }
    QString file() const { return source() + "/notes.bin"; }
    QString floorFolder() const { return root.path() + "/floor"; }
};

// The file as the person changes it: new bytes, a new date.
void changeFile(OneFile& data)
{
    ++data.round;
    QByteArray content(100 * 1024, char('a' + data.round % 26));
    content.prepend(QByteArray::number(data.round));
    content.truncate(100 * 1024);
    QFile file(data.file());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    file.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + data.round), QFileDevice::FileModificationTime);
}

OneFile& oneFile()
{
    static OneFile data;
    static const bool made = [] {
        QDir().mkpath(data.source());
        QDir().mkpath(data.floorFolder());
        plugDrive(data.root.path());
        changeFile(data);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(data.root.path() + "/engine").c_str());
        vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(data.root.path() + "/drive").c_str());
        vlBackup_CreateProfile(L"Bench", L"pw", L"");
        vlBackup_SetCurrentProfile(L"Bench", L"pw");
        const QString xml = "<profile><options><syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
            + data.source() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
        vlBackup_StartSync(L"sync");
        vlBackupControl_WaitForWork(600000);
        while (std::wstring(vlBackup_GetEvents(250)).find(L"<event ") != std::wstring::npos) { }
        return true;
    }();
    (void)made;
    return data;
}

// The engine on that profile again, whatever bench ran before.
OneFile& useOneFile()
{
    OneFile& data = oneFile();
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(data.root.path() + "/engine").c_str());
    vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(data.root.path() + "/drive").c_str());
    vlBackup_SetCurrentProfile(L"Bench", L"pw");
    while (std::wstring(vlBackup_GetEvents(250)).find(L"<event ") != std::wstring::npos) { }
    return data;
}

// One backup run of the changed file, from its start to its end; its seconds.
double backUpChangedFile(OneFile& data)
{
    changeFile(data);
    QElapsedTimer clock;
    clock.start();
    vlBackup_StartSync(L"sync");
    vlBackupControl_WaitForWork(600000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    while (std::wstring(vlBackup_GetEvents(250)).find(L"<event ") != std::wstring::npos) { }
    requireCopy(data.root.path(), data.file(), QFileInfo(data.file()).lastModified());
    return seconds;
}

double g_quietBackupSeconds = 0;

void BM_OneChangedFile_QuietDisk(benchmark::State& state)
{
    OneFile& data = useOneFile();
    const auto times
        = vl::bench::changedFileAgainstFloor(state, data.floorFolder(), [&data] { return backUpChangedFile(data); });
    g_quietBackupSeconds = vl::bench::Paired::median(times.runs);
}

void BM_OneChangedFile_BesideAWriter(benchmark::State& state)
{
    OneFile& data = useOneFile();
    vl::bench::changedFileBesideAWriter(state, data.root.path() + "/other-program.bin", g_quietBackupSeconds,
        data.floorFolder(), [&data] { return backUpChangedFile(data); });
}

void BM_OneChangedFile_AsAWriterStarts(benchmark::State& state)
{
    OneFile& data = useOneFile();
    vl::bench::changedFileAsAWriterStarts(state, data.root.path() + "/other-program.bin", g_quietBackupSeconds,
        data.floorFolder(), [&data] { return backUpChangedFile(data); });
}

BENCHMARK(BM_OneChangedFile_QuietDisk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_OneChangedFile_BesideAWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_OneChangedFile_AsAWriterStarts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_Run_vs_CpSync_20000SmallFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Run_vs_CpSync_20000SmallFilesIn2000Folders)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Restore_vs_CpASync_10000SmallFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Run_vs_Cp_OneBigFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Run_vs_CpSync_OneBigFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
