// The sync file tree through the scripted sync engine: a 10,000-folder level
// loaded (children, states, their own children), against a raw read of the
// same engine answer measured in the same iteration (goal: at most 5 times);
// and one check click on a folder among 1,000 loaded ones, with the engine
// calls it costs.

#include "engine/SyncActionController.h"
#include "model/FileOptionTreeModel.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"
#include "vlBackupControl.h"
#include "vlSyncControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QXmlStreamReader>

namespace {

const QString kHome = QStringLiteral("/home/u");

QString childrenAnswer(int count)
{
    QString xml = QStringLiteral("<as_xml><children>");
    for (int i = 0; i < count; ++i) {
        xml += QStringLiteral("<child itemtype=\"ITEM_FOLDER\" id=\"%1/f%2\" idParent=\"%1\" name=\"f%2\" "
                              "childType=\"ITEM_FOLDER\"/>")
                   .arg(kHome)
                   .arg(i);
    }
    return xml + QStringLiteral("</children></as_xml>");
}

// A built file tree whose home folder lists `count` folders when expanded.
std::unique_ptr<vl::model::FileOptionTreeModel> builtTree(int count)
{
    vlSyncControl_Reset();
    vlSyncControl_SetApiResultDefaults(L"", 0, 0);
    vlSyncControl_QueueApiResult("vlSync_GetRootID", L"<as_xml>/home/u</as_xml>", 0, 0);
    auto tree = std::make_unique<vl::model::FileOptionTreeModel>();
    tree->setSyncrule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    tree->InitAllFolderDisplay();
    vlSyncControl_QueueApiResult("vlSync_GetChildren", childrenAnswer(count).toStdWString().c_str(), 0, 0);
    return tree;
}

// The same answer read once with a streaming reader, nothing built.
int rawRead(const QString& answer)
{
    int children = 0;
    QXmlStreamReader reader(answer);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("child")) {
            benchmark::DoNotOptimize(reader.attributes().value(QLatin1String("id")));
            ++children;
        }
    }
    return children;
}

// The level loaded in the tree, against the raw read, in turns.
void BM_LoadFolderLevel_vs_RawRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString answer = childrenAnswer(count);
    vl::bench::Paired paired("raw_read");
    std::size_t calls = 0;
    for (auto _ : state) {
        auto tree = builtTree(count);
        vlSyncControl_ClearJournal();
        const double seconds = paired.measure([&] { tree->slot_expanded(tree->index(0, 0)); },
            [&] { benchmark::DoNotOptimize(rawRead(answer)); });
        calls = vlSyncControl_JournalSize();
        tree.reset();
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    // The Part's calls per folder of the level are kept; each is made cheap.
    state.counters["engine_calls_per_folder"] = double(calls) / count;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadFolderLevel_vs_RawRead)
    ->Arg(10000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CheckClick(benchmark::State& state)
{
    const int count = int(state.range(0));
    auto tree = builtTree(count);
    tree->slot_expanded(tree->index(0, 0));
    const QModelIndex folder = tree->index(0, 0, tree->index(0, 0));
    std::size_t calls = 0;
    bool include = true;
    for (auto _ : state) {
        state.PauseTiming();
        vlSyncControl_ClearJournal();
        vlBackupControl_Reset();
        state.ResumeTiming();
        tree->setData(folder, include ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        include = !include;
        state.PauseTiming();
        calls = vlSyncControl_JournalSize() + vlBackupControl_JournalSize();
        state.ResumeTiming();
    }
    state.counters["engine_calls_per_click"] = double(calls);
}
BENCHMARK(BM_CheckClick)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    vl::core::SyncActionController::getInstance()->tearDownEngine();
    return 0;
}
