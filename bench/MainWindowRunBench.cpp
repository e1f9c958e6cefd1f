// A backup run of 20,000 small files through the stand-in engine, started
// from the main window's Back up button and followed there (run progress
// dialog and its item log open), against two baselines measured in turns in
// the same iteration: the same run started through the engine bridge with no
// window at all (goal: at most 1.3), and `cp -r` of the same files.
#include "controller/IWindowFactory.h"
#include "core/BrandingSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncRule.h"
#include "model/SyncLogModel.h"
#include "model/SyncStartModel.h"
#include "view/backup/MainWindowBackup.h"
#include "view/shell/AppWindowFactory.h"

#include "vlBackup.h"
#include "vlBackupControl.h"

#include "CopyBaseline.h"
#include "Paired.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

struct Data {
    QTemporaryDir root;
    QString source() const { return root.path() + "/source"; }
};

Data& smallData()
{
    static Data data;
    static const bool made = [] {
        const QByteArray content(2048, 'x');
        for (int i = 0; i < 20000; ++i) {
            const QString dir = data.source() + QStringLiteral("/d%1").arg(i / 500);
            QDir().mkpath(dir);
            QFile file(dir + QStringLiteral("/f%1.txt").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        return true;
    }();
    (void)made;
    return data;
}

// A fresh engine with the profile "Bench" open and its drive emptied.
void prepareEngine(const Data& data)
{
    const QString drive = data.root.path() + "/drive";
    const QString engineData = data.root.path() + "/engine";
    // A new profile each time, on an empty drive: one left by the run before
    // would be opened without its drive folder, as a drive unplugged.
    QDir(drive).removeRecursively();
    QDir(engineData).removeRecursively();
    QDir().mkpath(drive);
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(engineData).c_str());
    vlBackupControl_SetTreeFolders(wide(data.source()).c_str(), wide(drive).c_str());
    vlBackup_CreateProfile(L"Bench", L"", L"");
    vlBackup_SetCurrentProfile(L"Bench", L"");
    const QString xml = "<profile><options><syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
        + data.source() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
    vlBackup_UpdateCurrentProfile(wide(xml).c_str());
    vlBackup_GetEvents(250);
    vl::model::ModelLazyFactory::getSyncLogModel()->clear();
    ::sync();
}

// Runs the event loop until the process-wide run model reports the end.
double followUntilEnded(const std::function<void()>& start)
{
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    QEventLoop loop;
    const auto ended
        = QObject::connect(run.data(), &vl::model::SyncStartModel::signal_syncEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit); // a run that never ends must not hang the bench
    QElapsedTimer clock;
    clock.start();
    start();
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(ended);
    return seconds;
}

double runWithoutWindow(const Data& data)
{
    prepareEngine(data);
    const auto controller = vl::core::BackupActionController::getInstance();
    const double seconds = followUntilEnded([&] {
        controller->setupEngine(); // the 20 ms poll
        controller->startSync(vl::model::ModelLazyFactory::getSyncStartModel());
    });
    controller->stopEngine();
    return seconds;
}

// The rows of the open run dialog's item log; -1 when no run dialog shows.
int itemsShown()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("vl::view::SyncLogDialog") && top->isVisible())
            for (const QTableView* table : top->findChildren<QTableView*>())
                return table->model() ? table->model()->rowCount() : 0;
    return -1;
}

double runInMainWindow(const Data& data, int& shown)
{
    prepareEngine(data);
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setProfileName(QStringLiteral("Bench"));
    profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
    profile->getOptionModel()->addSyncRule(
        QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    const auto controller = vl::core::BackupActionController::getInstance();
    controller->setupEngine();
    auto window = std::make_unique<vl::view::MainWindowBackup>(true);
    window->show();
    QAction* backup = window->findChild<QAction*>(QStringLiteral("actionBackup"));
    const double seconds = followUntilEnded([&] { backup->trigger(); });
    shown = itemsShown();
    controller->stopEngine();
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
    return seconds;
}

// Each iteration runs the three in turns (the order rotates), so that a
// loaded machine weighs on all alike: the run followed in the main window
// (the iteration time), the same run with no window (baseline: what the
// window adds; it shares the engine, the poll and the models) and `cp -r` of
// the same files (baseline: the copy's floor).
void BM_RunFollowedInMainWindow_20000SmallFiles(benchmark::State& state)
{
    const Data& data = smallData();
    std::vector<double> window;
    std::vector<double> bare;
    std::vector<double> copy;
    int shown = 0;
    int turn = 0;
    for (auto _ : state) {
        double inWindow = 0;
        const std::function<void()> sides[] = {
            [&] { inWindow = runInMainWindow(data, shown); },
            [&] { bare.push_back(runWithoutWindow(data)); },
            [&] { copy.push_back(vl::bench::copyWithCp(data.source(), data.root.path() + "/cp")); },
        };
        for (int i = 0; i < 3; ++i)
            sides[(turn + i) % 3]();
        ++turn;
        if (shown <= 0) {
            state.SkipWithError("the run was not followed in a run dialog");
            return;
        }
        state.SetIterationTime(inWindow);
        window.push_back(inWindow);
    }
    state.counters["items_in_log"] = benchmark::Counter(shown);
    using vl::bench::Paired;
    const double windowMedian = Paired::median(window);
    const double bareMedian = Paired::median(bare);
    const double copyMedian = Paired::median(copy);
    state.counters["median_ms"] = 1000 * windowMedian;
    state.counters["baseline_no_window_ms"] = 1000 * bareMedian;
    state.counters["baseline_cp_r_ms"] = 1000 * copyMedian;
    state.counters["ratio_vs_no_window"] = bareMedian > 0 ? windowMedian / bareMedian : 0;
    state.counters["ratio_vs_cp_r"] = copyMedian > 0 ? windowMedian / copyMedian : 0;
}

BENCHMARK(BM_RunFollowedInMainWindow_20000SmallFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    vl::branding::BrandingSingleton::init(QStringLiteral("VELMORAONLINE"), QStringLiteral("/Applications/VelmoraBackup.app"));
    vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vl::controller::IWindowFactory::setInstance({});
    vl::core::ActionControllerLazyFactory::release();
    return 0;
}
