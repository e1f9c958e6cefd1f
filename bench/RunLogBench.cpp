// The run log with a table view attached, and the export of a full event log.
// Baseline for both: the same records written with a plain buffered file write.
#include "engine/AppActionController.h"
#include "model/EventLoggerModel.h"
#include "model/SyncLogModel.h"

#include "vlBackupControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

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

// A plain buffered write of the given records, without a save file.
void writePlain(const QString& path, const QStringList& records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QString& record : records)
        file.write(record.toUtf8());
}

constexpr int kRunItems = 100000;
constexpr int kEventLines = 50000;

} // namespace

static void BM_RunLogAddWithTableView(benchmark::State& state)
{
    vlBackupControl_Reset();
    for (auto _ : state) {
        SyncLogModel log(nullptr);
        QTableView view;
        view.setModel(&log);
        view.resize(600, 400);
        view.show();
        for (int i = 0; i < kRunItems; ++i) {
            log.add(QSharedPointer<SyncedItem>::create(runItem(i)));
            // The engine poller yields to the event loop between batches of events.
            if (i % 20 == 19)
                QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(log.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRunItems);
}
BENCHMARK(BM_RunLogAddWithTableView)->Unit(benchmark::kMillisecond);

static void BM_RunLogBaselinePlainWrite(benchmark::State& state)
{
    vlBackupControl_Reset();
    QTemporaryDir folder;
    const auto controller = vl::core::AppActionController::getInstance();
    for (auto _ : state) {
        QStringList records;
        records.reserve(kRunItems);
        for (int i = 0; i < kRunItems; ++i) {
            const SyncedItem item = runItem(i);
            records << item.getTranslatableActionType() + QLatin1Char('\t') + item.getTranslatableType()
                    + QLatin1Char('\t') + item.getDiplayName() + QLatin1Char('\n');
        }
        writePlain(folder.filePath(QStringLiteral("run.txt")), records);
    }
    state.SetItemsProcessed(state.iterations() * kRunItems);
}
BENCHMARK(BM_RunLogBaselinePlainWrite)->Unit(benchmark::kMillisecond);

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

static void BM_EventLogBaselinePlainWrite(benchmark::State& state)
{
    vlBackupControl_Reset();
    QTemporaryDir folder;
    EventLoggerModel log(nullptr);
    fillEventLog(log, kEventLines);
    const QString path = folder.filePath(QStringLiteral("events.txt"));
    // Level and type texts looked up beforehand: only formatting and writing are timed.
    const QString levels[] = { QStringLiteral("Error"), QStringLiteral("Warning"), QStringLiteral("Information") };
    const QString types[] = { QStringLiteral("Online"), QStringLiteral("Local"), QStringLiteral("System") };
    for (auto _ : state) {
        QStringList records;
        records.reserve(kEventLines);
        for (int row = 0; row < log.rowCount(); ++row) {
            const auto line = log.getAt(row);
            records << levels[line->getLevel()] + QLatin1Char('\t')
                    + line->dateTime().toString(QStringLiteral("MM/dd/yyyy - hh:mm:ss ap")) + QLatin1Char('\t')
                    + types[line->getType()] + QLatin1Char('\t') + line->message() + QLatin1Char('\t') + line->data()
                    + QStringLiteral("\t\n");
        }
        writePlain(path, records);
    }
    state.SetItemsProcessed(state.iterations() * kEventLines);
}
BENCHMARK(BM_EventLogBaselinePlainWrite)->Unit(benchmark::kMillisecond);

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
