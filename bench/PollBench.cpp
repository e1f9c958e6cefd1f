// One poll of the backup engine during a run: 250 item events fetched by the
// bridge and dispatched into the run model, the run log and the event log.
// One poll of the sync engine at a batch's end: the 2,048 events of 1,024
// files (an item and a progress each) taken by the sync controller into the
// run model. Baseline: one QXmlStreamReader pass over the same answer text,
// timed in turns with the poll in the same iteration.
#include "engine/BackupActionController.h"
#include "engine/SyncActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "model/SyncStartModel.h"

#include "vlBackupControl.h"
#include "vlSyncControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QXmlStreamReader>

namespace {

constexpr int kEventsPerPoll = 250;

// One event per file of a batch, each in `form` with the file's path for %1.
QString batchEvents(int files, const QString& pathForm, const QString& form, int batch)
{
    QString events;
    for (int i = 0; i < files; ++i)
        events += form.arg(pathForm.arg(batch).arg(i));
    return events;
}

// The item events of one batch, in the form the engine sends during a run.
QString runEvents(int batch)
{
    return batchEvents(kEventsPerPoll, QStringLiteral("/Users/ann/Documents/project/report-%1-%2.txt"),
        QStringLiteral("<event type=\"sync_item\"><id>device:%1</id><uri>%1</uri><status>BACKEDUP</status></event>"),
        batch);
}

constexpr int kSyncFilesPerPoll = 1024;

// A sync batch's reports, as the sync engine sends them once the batch is on the drive.
QString syncRunEvents(int batch)
{
    return batchEvents(kSyncFilesPerPoll, QStringLiteral("/home/ann/Pictures/%1/IMG_%2.jpg"),
        QStringLiteral("<event caller=\"vlSync_StartSync\"><log><action code=\"1\"><item>"
                       "<itemtype>ITEM_FILE</itemtype><id>%1</id><name>%1</name></item></action></log>"
                       "</event><event caller=\"vlSync_StartSync\"><progress>1</progress></event>"),
        batch);
}

void streamRead(const QString& answer)
{
    QXmlStreamReader reader(answer);
    int elements = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    }
    benchmark::DoNotOptimize(elements);
}

} // namespace

static void BM_PollRunBatch_vs_StreamRead(benchmark::State& state)
{
    vlBackupControl_Reset();
    const auto controller = vl::core::BackupActionController::getInstance();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    controller->startSync(QSharedPointer<vl::model::SyncStartModel>::create());
    const std::wstring batches[] = { runEvents(0).toStdWString(), runEvents(1).toStdWString() };
    const QString answer = QStringLiteral("<events>") + runEvents(0) + QStringLiteral("</events>");
    int batch = 0;
    vl::bench::Paired paired("stream_read");
    for (auto _ : state) {
        vlBackupControl_QueueEvent(batches[batch++ % 2].c_str());
        const double seconds = paired.measure(
            [&] {
                do
                    controller->slot_pollerTimer();
                while (controller->hasEventsToHandle());
            },
            [&] { streamRead(answer); });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    benchmark::DoNotOptimize(vl::model::ModelLazyFactory::getSyncLogModel()->rowCount());
    state.SetItemsProcessed(state.iterations() * kEventsPerPoll);
}
BENCHMARK(BM_PollRunBatch_vs_StreamRead)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(101);

static void BM_SyncPollBatchEnd_vs_StreamRead(benchmark::State& state)
{
    vlSyncControl_Reset();
    const auto controller = vl::core::SyncActionController::getInstance();
    const auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    vlSyncControl_QueueAnswer("vlSync_StartSync", L"");
    controller->startSync(run);
    vlSyncControl_QueueEvent(L"<events><event caller=\"vlSync_StartSync\"><sync state=\"start\" files=\"true\"/>"
                             L"</event><event caller=\"vlSync_StartSync\"><progress max=\"100000000\" "
                             L"part=\"files\"/></event></events>");
    controller->slot_pollerTimer();
    const auto document
        = [](int batch) { return QStringLiteral("<events>") + syncRunEvents(batch) + QStringLiteral("</events>"); };
    const std::wstring batches[] = { document(0).toStdWString(), document(1).toStdWString() };
    const QString answer = document(0);
    int batch = 0;
    vl::bench::Paired paired("stream_read");
    for (auto _ : state) {
        vlSyncControl_QueueEvent(batches[batch++ % 2].c_str());
        const double seconds = paired.measure([&] { controller->slot_pollerTimer(); }, [&] { streamRead(answer); });
        state.SetIterationTime(seconds);
    }
    if (vlSyncControl_PendingEvents() != 0)
        state.SkipWithError("a poll left events behind");
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * kSyncFilesPerPoll * 2);
}
BENCHMARK(BM_SyncPollBatchEnd_vs_StreamRead)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(51);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
