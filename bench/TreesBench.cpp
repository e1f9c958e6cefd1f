// Expanding a large folder in the backup folder tree, and showing a large
// restore file list with versions, on the stand-in engine over a temporary
// folder. Baseline: the engine's own answer for the same folder (GetChildren
// then ReadItems), which every expansion pays before parsing.
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/FileListModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"

#include "vlBackupControl.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>

namespace {

// Resident memory in KiB.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// One temporary tree per size, made once: <local>/big with n folders, and on
// the drive <files>/list with n files, each with one older version.
struct Fixture {
    QTemporaryDir temp;
    QString local;
    QString drive;
};

Fixture& fixture(int entries)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& slot = made[entries];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        slot->local = slot->temp.filePath(QStringLiteral("local"));
        slot->drive = slot->temp.filePath(QStringLiteral("drive"));
        for (int i = 0; i < entries; ++i) {
            QDir().mkpath(QStringLiteral("%1/big/folder%2").arg(slot->local).arg(i, 6, 10, QLatin1Char('0')));
            const QString file
                = QStringLiteral("%1/files/list/file%2.txt").arg(slot->drive).arg(i, 6, 10, QLatin1Char('0'));
            const QString old = QStringLiteral("%1/versions/list/file%2.txt/20240101T100000")
                                    .arg(slot->drive)
                                    .arg(i, 6, 10, QLatin1Char('0'));
            QDir().mkpath(QFileInfo(file).path());
            QDir().mkpath(QFileInfo(old).path());
            QFile(file).open(QIODevice::WriteOnly);
            QFile(old).open(QIODevice::WriteOnly);
        }
    }
    vlBackupControl_Reset();
    vlBackupControl_SetTreeFolders(slot->local.toStdWString().c_str(), slot->drive.toStdWString().c_str());
    return *slot;
}

QSharedPointer<vl::model::BackupOptionsModel> selection()
{
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    return options;
}

} // namespace

static void BM_EngineAnswerOfFolder(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)));
    const std::wstring id = (made.local + QStringLiteral("/big")).toStdWString();
    for (auto _ : state) {
        const std::wstring children = vlBackup_GetChildren(id.c_str(), 0);
        benchmark::DoNotOptimize(vlBackup_ReadItems(children.c_str(), 0));
        vlBackupControl_ClearJournal();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EngineAnswerOfFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

static void BM_ExpandFolderInTree(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)));
    const auto options = selection();
    long grown = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        vl::model::OptionFolderTreeModelBackup tree(vl::model::ETREE_SRC_LOCAL_HOST, options, true, false);
        auto* big = new vl::model::TreeItem(QStringLiteral("big"), true);
        big->setId(made.local + QStringLiteral("/big"));
        tree.getRootItem()->appendRow(big);
        tree.slot_expanded(tree.indexFromItem(big));
        grown = residentKiB() - before;
        benchmark::DoNotOptimize(big->childCount());
        vlBackupControl_ClearJournal();
    }
    state.counters["rss_growth_KiB"] = double(grown);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExpandFolderInTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

static void BM_RestoreListWithVersions(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)));
    vl::model::TreeItem folder(QStringLiteral("list"), true);
    folder.setId(QStringLiteral("device:/list"));
    long grown = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        vl::model::FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
        list.init(&folder);
        grown = residentKiB() - before;
        benchmark::DoNotOptimize(list.rowCount());
        vlBackupControl_ClearJournal();
    }
    state.counters["rss_growth_KiB"] = double(grown);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RestoreListWithVersions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
