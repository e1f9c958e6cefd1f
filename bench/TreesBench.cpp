// Expanding a large folder in the backup folder tree, and showing a large
// restore file list with versions, on the stand-in engine over a temporary
// folder. Baselines: the file system's own floor for the same folder (a
// listing, a stat of each entry and, for the tree, opening each child folder
// to see whether it has entries).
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

#include <algorithm>
#include <fstream>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstring>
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

// One temporary tree per size and kind, made once: <local>/big with n
// folders, or on the drive <files>/list with n files, each with one older version.
struct Fixture {
    QTemporaryDir temp;
    QString local;
    QString drive;
};

Fixture& fixture(int entries, bool restoreList)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> made;
    auto& slot = made[{ entries, restoreList }];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        slot->local = slot->temp.filePath(QStringLiteral("local"));
        slot->drive = slot->temp.filePath(QStringLiteral("drive"));
        QDir().mkpath(slot->local + QStringLiteral("/big"));
        QDir().mkpath(slot->drive + QStringLiteral("/files/list"));
        for (int i = 0; i < entries; ++i) {
            const QString number = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            if (!restoreList) {
                QDir().mkpath(QStringLiteral("%1/big/folder%2").arg(slot->local, number));
                continue;
            }
            const QString file = QStringLiteral("%1/files/list/file%2.txt").arg(slot->drive, number);
            const QString old = QStringLiteral("%1/versions/list/file%2.txt/20240101T100000").arg(slot->drive, number);
            QDir().mkpath(QFileInfo(old).path());
            QFile(file).open(QIODevice::WriteOnly);
            QFile(old).open(QIODevice::WriteOnly);
        }
    }
    vlBackupControl_Reset();
    vlBackupControl_SetTreeFolders(slot->local.toStdWString().c_str(), slot->drive.toStdWString().c_str());
    return *slot;
}

// The floor under any listing of `folder`: its entries, a stat of each and,
// when asked, opening each child folder to see whether it has entries.
int filesystemFloor(const QString& folder, bool openChildren)
{
    int seen = 0;
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QByteArray path = base + QFile::encodeName(name);
        struct stat status {
        };
        if (::stat(path.constData(), &status) != 0)
            continue;
        ++seen;
        if (!openChildren || !S_ISDIR(status.st_mode))
            continue;
        if (DIR* dir = ::opendir(path.constData())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    ++seen;
                    break;
                }
            }
            ::closedir(dir);
        }
    }
    return seen;
}

QSharedPointer<vl::model::BackupOptionsModel> selection()
{
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    return options;
}

} // namespace

static void BM_FolderFloor(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)), false);
    const QString folder = made.local + QStringLiteral("/big");
    for (auto _ : state)
        benchmark::DoNotOptimize(filesystemFloor(folder, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
// Growth is fitted over four sizes, each measured several times.
BENCHMARK(BM_FolderFloor)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

static void BM_ExpandFolderInTree(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)), false);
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
BENCHMARK(BM_ExpandFolderInTree)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

static void BM_RestoreListFloor(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)), true);
    const QString folder = made.drive + QStringLiteral("/files/list");
    for (auto _ : state)
        benchmark::DoNotOptimize(filesystemFloor(folder, false));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RestoreListFloor)->Arg(10000)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The time until the list has its rows, and memory: what the shown list
// holds (resident with it, less resident once it is gone) and how far the
// process grew while it was shown (stand-in engine included).
static void BM_RestoreListWithVersions(benchmark::State& state)
{
    fixture(int(state.range(0)), true);
    vl::model::TreeItem folder(QStringLiteral("list"), true);
    folder.setId(QStringLiteral("device:/list"));
    malloc_trim(0);
    const long start = residentKiB();
    long held = 0;
    long grown = 0;
    for (auto _ : state) {
        auto list = std::make_unique<vl::model::FileListModel>(vl::model::ETREE_SRC_DEVICE, nullptr);
        list->init(&folder);
        benchmark::DoNotOptimize(list->rowCount());
        state.PauseTiming();
        malloc_trim(0);
        const long with = residentKiB();
        list.reset();
        malloc_trim(0);
        held = with - residentKiB();
        grown = std::max(grown, with - start);
        vlBackupControl_ClearJournal();
        state.ResumeTiming();
    }
    state.counters["list_held_KiB"] = double(held);
    state.counters["rss_growth_KiB"] = double(grown);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RestoreListWithVersions)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
