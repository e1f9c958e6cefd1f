// Time from starting the program to its first window shown, for both
// product lines on the stand-in engine, against a bare Qt program that shows
// one window with a line of text, measured alternately in the same run. The
// ratios are of the means (goal: at most 1.5).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Timing {
    double firstWindow = -1; // the first window of any kind (the splash screen)
    double named = -1; // the window the case names
};

// Seconds from the start of `program` to its first "window shown:" line and
// to the one naming `window`; the program is then asked to quit (not timed).
// Negative when a window never shows.
Timing timeWindows(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    const QByteArray& window)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    Timing timing;
    const QByteArray named = "window shown: " + window;
    while (timing.named < 0 && clock.elapsed() < 30000) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        output += process.readAllStandardError();
        const double now = clock.nsecsElapsed() / 1e9;
        if (timing.firstWindow < 0 && output.contains("window shown:"))
            timing.firstWindow = now;
        if (output.contains(named))
            timing.named = now;
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(1000);
    return timing;
}

// Manual time: to the application's first real window (setup wizard or
// login). Counters: the bare program's time, and the application's ratios
// for its first window of all (the splash screen) and for the real one.
void firstWindow(benchmark::State& state, const char* program, const char* window)
{
    QTemporaryDir folder;
    const QString drive = folder.filePath(QStringLiteral("drive"));
    QDir().mkpath(drive);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vl.windows.info=true"));

    double splash = 0;
    double real = 0;
    double bare = 0;
    for (auto _ : state) {
        const Timing yardstick
            = timeWindows(QStringLiteral(VL_BARE_WINDOW_PROGRAM), {}, environment, QByteArrayLiteral("QWidget"));
        const Timing timing = timeWindows(
            QString::fromLocal8Bit(program), { QStringLiteral("--datapath=") + drive }, environment, window);
        if (timing.named < 0 || yardstick.named < 0) {
            state.SkipWithError("no window shown");
            break;
        }
        state.SetIterationTime(timing.named);
        splash += timing.firstWindow;
        real += timing.named;
        bare += yardstick.named;
    }
    if (bare > 0) {
        state.counters["bare_qt_ms"] = 1000.0 * bare / double(state.iterations());
        state.counters["splash_ms"] = 1000.0 * splash / double(state.iterations());
        state.counters["splash_vs_bare"] = splash / bare;
        state.counters["window_vs_bare"] = real / bare;
    }
}

void BM_BackupFirstWindow(benchmark::State& state) { firstWindow(state, VL_BACKUP_PROGRAM, "vl::view::BackupSetupWindow"); }
void BM_SyncFirstWindow(benchmark::State& state) { firstWindow(state, VL_SYNC_PROGRAM, "vl::view::LoginWindow"); }

BENCHMARK(BM_BackupFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SyncFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
