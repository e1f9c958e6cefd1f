// The run log dialog's own table fed a long run, against the same items into
// the same model with no view, in turns; the export of a full event log,
// against a durable write of the same bytes.
#include "engine/AppActionController.h"
#include "model/EventLoggerModel.h"
#include "model/SyncLogModel.h"
#include "model/ModelLazyFactory.h"
#include "view/backup/SyncLogWidget.h"
#include "view/shell/SyncLogDialog.h"

#include "vlBackupControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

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

// The run log dialog as the main window opens it for a run (its item panel
// and the panel's own table over the process-wide run log), fed a run of
// 100,000 items, against the same items into the same model with no view, in
// turns within each iteration (goal: at most 2 times).
static void BM_RunLogDialogTable_vs_NoView(benchmark::State& state)
{
    vlBackupControl_Reset();
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    vl::bench::Paired paired("no_view");
    for (auto _ : state) {
        std::unique_ptr<vl::view::SyncLogDialog> dialog;
        const double seconds = paired.measure(
            [&] {
                log->clear();
                const QSharedPointer<vl::view::SyncLogWidget> panel(
                    new vl::view::SyncLogWidget(vl::model::ModelLazyFactory::getSyncStartModel(), nullptr),
                    &QObject::deleteLater);
                dialog = std::make_unique<vl::view::SyncLogDialog>(panel, nullptr);
                dialog->show();
                feedRunLog(*log);
            },
            [&] {
                log->clear();
                feedRunLog(*log);
            });
        state.SetIterationTime(seconds);
        dialog.reset();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(log->rowCount());
    }
    log->clear();
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * kRunItems);
}
BENCHMARK(BM_RunLogDialogTable_vs_NoView)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The export of a 50,000-line event log, against the bytes of the same export
// written durably (temporary file in the same folder, fsync, rename) with
// nothing formatted, in turns.
static void BM_EventLogExport_vs_DurableWrite(benchmark::State& state)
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
    const QByteArray temporary = QFile::encodeName(folder.filePath(QStringLiteral("copy.txt.part")));
    const QByteArray target = QFile::encodeName(folder.filePath(QStringLiteral("copy.txt")));
    vl::bench::Paired paired("durable_write");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                if (!log.writeTofile(path))
                    state.SkipWithError("export failed");
            },
            [&] {
                const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
                    state.SkipWithError("write failed");
                ::close(fd);
                if (::rename(temporary.constData(), target.constData()) != 0)
                    state.SkipWithError("rename failed");
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * kEventLines);
}
BENCHMARK(BM_EventLogExport_vs_DurableWrite)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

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
