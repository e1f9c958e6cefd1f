// One poll of the backup engine during a run: 250 item events fetched by the
// bridge and dispatched into the run model, the run log and the event log.
// Baseline: one QXmlStreamReader pass over the same answer text, timed in
// turns with the poll in the same iteration.
#include "engine/BackupActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"
#include "model/SyncStartModel.h"

#include "vlBackupControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QXmlStreamReader>

namespace {

constexpr int kEventsPerPoll = 250;

// The item events of one batch, in the form the engine sends during a run.
QString runEvents(int batch)
{
    QString events;
    for (int i = 0; i < kEventsPerPoll; ++i) {
        const QString path = QStringLiteral("/Users/ann/Documents/project/report-%1-%2.txt").arg(batch).arg(i);
        events += QStringLiteral("<event type=\"sync_item\"><id>device:%1</id><uri>%1</uri>"
                                 "<status>BACKEDUP</status></event>")
                      .arg(path);
    }
    return events;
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
            [&] {
                QXmlStreamReader reader(answer);
                int elements = 0;
                while (!reader.atEnd()) {
                    if (reader.readNext() == QXmlStreamReader::StartElement)
                        ++elements;
                }
                benchmark::DoNotOptimize(elements);
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    benchmark::DoNotOptimize(vl::model::ModelLazyFactory::getSyncLogModel()->rowCount());
    state.SetItemsProcessed(state.iterations() * kEventsPerPoll);
}
BENCHMARK(BM_PollRunBatch_vs_StreamRead)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(101);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
