// The run log with a table view attached, against the same items into the
// same model with no view; the export of a full event log, against a durable
// write of the same bytes.
#include "engine/AppActionController.h"
#include "model/EventLoggerModel.h"
#include "model/SyncLogModel.h"
#include "view/shell/RepaintThrottle.h"

#include "vlBackupControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

using vl::model::EventLoggerItemModel;
using vl::model::EventLoggerModel;
using vl::model::SyncedItem;
using vl::model::SyncLogModel;

SyncedItem runItem(int i)
{
    SyncedItem item;
    item.setName(QStringLiteral("/Users/ann/Documents/report-%1.txt").arg(i));
    item.setActionType(0x101);
    item.setType(QStringLiteral("ITEM_FILE"));
    item.setErrorCode(i % 97 == 0 ? 456 : 0);
    return item;
}

void fillEventLog(EventLoggerModel& log, int lines)
{
    for (int i = 0; i < lines; ++i) {
        log.add(QSharedPointer<EventLoggerItemModel>::create(EventLoggerItemModel::level_t(i % 3),
            EventLoggerItemModel::type_t(i % 3), QStringLiteral("File backed up"),
            QStringLiteral("/Users/ann/Documents/report-%1.txt").arg(i)));
    }
}

constexpr int kRunItems = 100000;
constexpr int kItemsPerPoll = 250;
constexpr int kEventLines = 50000;

// The run items as the engine poller hands them over: one batch per poll,
// the event loop getting a turn after each. A throttled view's last repaint,
// due within a tenth of a second, is one paint and is left out.
void feedRunLog(SyncLogModel& log)
{
    for (int first = 0; first < kRunItems; first += kItemsPerPoll) {
        QList<QSharedPointer<SyncedItem>> batch;
        batch.reserve(kItemsPerPoll);
        for (int i = first; i < first + kItemsPerPoll; ++i)
            batch.append(QSharedPointer<SyncedItem>::create(runItem(i)));
        log.addAll(std::move(batch));
        QCoreApplication::processEvents();
    }
}

} // namespace

static void runLogWithTableView(benchmark::State& state, bool asRunLogView)
{
    vlBackupControl_Reset();
    for (auto _ : state) {
        SyncLogModel log(nullptr);
        QTableView view;
        view.setModel(&log);
        if (asRunLogView) {
            // Set up as the run-log view sets itself up: fixed sections, no row
            // header, no selection, no focus.
            view.setColumnWidth(0, 130);
            view.setColumnWidth(1, 0);
            view.setColumnWidth(2, 650);
            view.horizontalHeader()->setSectionsClickable(false);
            view.horizontalHeader()->setSectionsMovable(false);
            view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            view.verticalHeader()->hide();
            view.setSelectionMode(QAbstractItemView::NoSelection);
            view.setShowGrid(false);
            view.setFocusPolicy(Qt::NoFocus);
            vl::view::RepaintThrottle::attach(&view);
        }
        view.resize(600, 400);
        view.show();
        feedRunLog(log);
        benchmark::DoNotOptimize(log.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRunItems);
}

// A plain table view, repainting after every poll's batch.
static void BM_RunLogAddWithTableView(benchmark::State& state) { runLogWithTableView(state, false); }
BENCHMARK(BM_RunLogAddWithTableView)->Unit(benchmark::kMillisecond);

// The table view set up as the run-log view (fixed sections, row header
// hidden, no selection) and throttled as the run log dialog throttles it.
static void BM_RunLogAddWithRunLogTableView(benchmark::State& state) { runLogWithTableView(state, true); }
BENCHMARK(BM_RunLogAddWithRunLogTableView)->Unit(benchmark::kMillisecond);

// Baseline: the same items into the same model, with no view attached.
static void BM_RunLogBaselineNoView(benchmark::State& state)
{
    vlBackupControl_Reset();
    for (auto _ : state) {
        SyncLogModel log(nullptr);
        feedRunLog(log);
        benchmark::DoNotOptimize(log.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRunItems);
}
BENCHMARK(BM_RunLogBaselineNoView)->Unit(benchmark::kMillisecond);

static void BM_EventLogExport(benchmark::State& state)
{
    vlBackupControl_Reset();
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    QTemporaryDir folder;
    EventLoggerModel log(nullptr);
    fillEventLog(log, kEventLines);
    const QString path = folder.filePath(QStringLiteral("events.txt"));
    for (auto _ : state) {
        if (!log.writeTofile(path))
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * kEventLines);
}
BENCHMARK(BM_EventLogExport)->Unit(benchmark::kMillisecond);

// Baseline: the bytes of the same export written durably (temporary file in
// the same folder, fsync, rename), with nothing formatted.
static void BM_EventLogBaselineDurableWrite(benchmark::State& state)
{
    vlBackupControl_Reset();
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    QTemporaryDir folder;
    EventLoggerModel log(nullptr);
    fillEventLog(log, kEventLines);
    const QString path = folder.filePath(QStringLiteral("events.txt"));
    if (!log.writeTofile(path))
        state.SkipWithError("export failed");
    QFile exported(path);
    exported.open(QIODevice::ReadOnly);
    const QByteArray bytes = exported.readAll();
    const QByteArray temporary = QFile::encodeName(folder.filePath(QStringLiteral("events.txt.part")));
    const QByteArray target = QFile::encodeName(path);
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
        if (::rename(temporary.constData(), target.constData()) != 0)
            state.SkipWithError("rename failed");
    }
    state.SetItemsProcessed(state.iterations() * kEventLines);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_EventLogBaselineDurableWrite)->Unit(benchmark::kMillisecond);

// Pictures of a static library are registered from outside any namespace.
static void registerPictures() { Q_INIT_RESOURCE(common); }

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    registerPictures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
