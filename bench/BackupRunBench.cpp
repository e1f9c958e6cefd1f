// A backup run through the stand-in engine (walk, copy, events, poll) of
// 20,000 small files and of one large file (VL_BENCH_BIG_MIB, default 2048),
// each against `cp -r` of the same data on the same disk: the physical floor.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

struct Data {
    QTemporaryDir root;
    QString source() const { return root.path() + "/source"; }
};

void makeSmallFiles(const QString& folder, int count)
{
    const QByteArray content(2048, 'x');
    for (int i = 0; i < count; ++i) {
        const QString dir = folder + QStringLiteral("/d%1").arg(i / 500);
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

void runThroughEngine(benchmark::State& state, const Data& data)
{
    const QString engineData = data.root.path() + "/engine";
    for (auto _ : state) {
        state.PauseTiming();
        const QString drive = data.root.path() + "/drive";
        QDir(drive).removeRecursively();
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(engineData).c_str());
        vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(drive).c_str());
        vlBackup_CreateProfile(L"Bench", L"pw", L"");
        vlBackup_SetCurrentProfile(L"Bench", L"pw");
        const QString xml = "<profile><options><syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
            + data.source() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
        vlBackup_GetEvents(250);
        state.ResumeTiming();
        vlBackup_StartSync(L"sync");
        // The application's poll: 250 events a call until the run's end.
        for (bool ended = false; !ended;) {
            const std::wstring events = vlBackup_GetEvents(250);
            ended = events.find(L"\"sync_end\"") != std::wstring::npos;
        }
    }
}

void copyWithCp(benchmark::State& state, const Data& data)
{
    const QString target = data.root.path() + "/cp";
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
        QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), data.source(), target });
    }
}

Data& smallData()
{
    static Data data;
    static const bool made = (makeSmallFiles(data.source(), 20000), true);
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

void BM_Run_20000SmallFiles(benchmark::State& state) { runThroughEngine(state, smallData()); }
void BM_CpBaseline_20000SmallFiles(benchmark::State& state) { copyWithCp(state, smallData()); }
void BM_Run_OneBigFile(benchmark::State& state) { runThroughEngine(state, bigData()); }
void BM_CpBaseline_OneBigFile(benchmark::State& state) { copyWithCp(state, bigData()); }

BENCHMARK(BM_Run_20000SmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpBaseline_20000SmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Run_OneBigFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CpBaseline_OneBigFile)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
