// A first backup, and the restore of it, of a ~500 MiB tree (10,000 files of
// 4 KiB, 2,000 of 128 KiB and 7 of 32 MiB; VL_BENCH_TREE_SCALE divides the
// counts) through the stand-in engine for a profile with a password (its
// copies encrypted), against the same run for a profile without one (plain
// copies), with a sync before each. Each iteration runs both in turns (the
// order swaps), so that a loaded machine weighs on both alike; the encrypted
// run's time is the iteration time, the medians and their ratio are
// counters. The goal: encrypted at most 1.3 times plain.
#include "vlBackup.h"
#include "vlBackupControl.h"

#include "Paired.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

#include <unistd.h>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

struct Tree {
    QTemporaryDir root;
    QString source() const { return root.path() + QStringLiteral("/source"); }
    QString engine(bool encrypted) const { return root.path() + (encrypted ? "/engine-sealed" : "/engine-plain"); }
    QString drive(bool encrypted) const { return root.path() + (encrypted ? "/drive-sealed" : "/drive-plain"); }
    QString restored(bool encrypted) const { return root.path() + (encrypted ? "/out-sealed" : "/out-plain"); }
};

void makeFiles(const QString& folder, int count, int bytes, int seed)
{
    QByteArray content(bytes, Qt::Uninitialized);
    char* at = content.data();
    for (unsigned i = 0; i < unsigned(bytes); ++i)
        at[i] = char((i * 131u + unsigned(seed) * 17u) >> 3);
    for (int i = 0; i < count; ++i) {
        const QString dir = folder + QStringLiteral("/d%1").arg(i / 500);
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/f%1.bin").arg(i));
        file.open(QIODevice::WriteOnly);
        content[0] = char(i);
        file.write(content);
    }
}

Tree& tree()
{
    static Tree made;
    static const bool filled = [] {
        const int scale = qMax(1, qEnvironmentVariableIntValue("VL_BENCH_TREE_SCALE"));
        makeFiles(made.source() + QStringLiteral("/small"), 10000 / scale, 4 << 10, 1);
        makeFiles(made.source() + QStringLiteral("/medium"), 2000 / scale, 128 << 10, 2);
        makeFiles(made.source() + QStringLiteral("/large"), qMax(1, 7 / scale), 32 << 20, 3);
        return true;
    }();
    (void)filled;
    return made;
}

// The engine on the tree's own data folder and drive for that kind of profile, the profile open.
void openProfile(const Tree& data, bool encrypted)
{
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(data.engine(encrypted)).c_str());
    vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(data.drive(encrypted)).c_str());
    const wchar_t* password = encrypted ? L"Bench!pass1" : L"";
    vlBackup_CreateProfile(L"Bench", password, L"");
    vlBackup_SetCurrentProfile(L"Bench", password);
    const QString xml = QStringLiteral("<profile><options><engine isSetupDone=\"true\" nbRevisionToKeep=\"0\"/>"
                                       "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1"
                                       "</target></targets><filters/></syncRule></syncRules></options></profile>")
                            .arg(data.source());
    vlBackup_UpdateCurrentProfile(wide(xml).c_str());
    vlBackup_GetEvents(250);
}

// Seconds from the start of the work until the engine is idle again; its events are then let go.
template <typename Start> double timed(Start&& start)
{
    ::sync();
    QElapsedTimer clock;
    clock.start();
    start();
    vlBackupControl_WaitForWork(3600000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    vlBackup_GetEvents(250);
    return seconds;
}

double firstBackup(const Tree& data, bool encrypted)
{
    QDir(data.drive(encrypted)).removeRecursively();
    QDir(data.engine(encrypted)).removeRecursively();
    openProfile(data, encrypted);
    return timed([] { vlBackup_StartSync(L"sync"); });
}

double restoreAll(const Tree& data, bool encrypted)
{
    openProfile(data, encrypted);
    if (!QDir(data.drive(encrypted)).exists())
        timed([] { vlBackup_StartSync(L"sync"); });
    QDir(data.restored(encrypted)).removeRecursively();
    const std::wstring id = L"device:" + wide(data.source());
    const std::wstring out = wide(data.restored(encrypted));
    return timed([&] { vlBackup_StartRestore(id.c_str(), out.c_str()); });
}

void BM_EncryptedFirstBackup_vs_Plain(benchmark::State& state)
{
    Tree& data = tree();
    vl::bench::Paired paired("plain");
    for (auto _ : state)
        state.SetIterationTime(
            paired.measureTimed([&] { return firstBackup(data, true); }, [&] { return firstBackup(data, false); }));
    paired.report(state);
}

void BM_EncryptedRestore_vs_Plain(benchmark::State& state)
{
    Tree& data = tree();
    vl::bench::Paired paired("plain");
    for (auto _ : state)
        state.SetIterationTime(
            paired.measureTimed([&] { return restoreAll(data, true); }, [&] { return restoreAll(data, false); }));
    paired.report(state);
}

BENCHMARK(BM_EncryptedFirstBackup_vs_Plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_EncryptedRestore_vs_Plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vlBackupControl_Reset();
    return 0;
}
