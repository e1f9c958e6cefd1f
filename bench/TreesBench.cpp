// Expanding a large folder in the backup folder tree, and showing a large
// restore file list with versions, on the stand-in engine over a temporary
// folder. Baselines, measured in turns with each case in the same iteration:
// the file system's own floor for the same folder (a listing, a stat of each
// entry and, for the tree, opening each child folder to see whether it has
// entries).
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/FileListModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"

#include "vlBackupControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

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

// A 10,000-folder folder expanded in the backup folder tree, against the file
// system's floor for it (listing, a stat of each entry, opening each child
// folder to see whether it has entries), in turns.
static void BM_ExpandFolderInTree_vs_FolderFloor(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)), false);
    const QString bigFolder = made.local + QStringLiteral("/big");
    const auto options = selection();
    vl::bench::Paired paired("folder_floor");
    long grown = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        vl::model::OptionFolderTreeModelBackup tree(vl::model::ETREE_SRC_LOCAL_HOST, options, true, false);
        auto* big = new vl::model::TreeItem(QStringLiteral("big"), true);
        big->setId(bigFolder);
        tree.getRootItem()->appendRow(big);
        const double seconds = paired.measure([&] { tree.slot_expanded(tree.indexFromItem(big)); },
            [&] { benchmark::DoNotOptimize(filesystemFloor(bigFolder, true)); });
        state.SetIterationTime(seconds);
        grown = residentKiB() - before;
        benchmark::DoNotOptimize(big->childCount());
        vlBackupControl_ClearJournal();
    }
    paired.report(state);
    state.counters["rss_growth_KiB"] = double(grown);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpandFolderInTree_vs_FolderFloor)
    ->Arg(10000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak resident memory since the last reset (VmHWM), in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Starts a new peak from what is resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The time until the list shows its first screen of rows (what init returns
// with), against the file system's floor for the same folder (a listing and a
// stat of each entry), in turns. Then, on its own, the list read as the
// program reads it, the rest one part per turn of the event loop: the time
// until the whole list is in, from the start of init; the peak the process
// reached meanwhile (VmHWM above what was resident before, from a trimmed
// heap, stand-in engine included), at the first screen and over the whole
// load; and what the full list holds.
static void BM_RestoreList_vs_DirectoryListing(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)), true);
    const QString listed = made.drive + QStringLiteral("/files/list");
    vl::model::TreeItem folder(QStringLiteral("list"), true);
    folder.setId(QStringLiteral("device:/list"));
    vl::bench::Paired paired("directory_listing");
    std::vector<double> wholeSeconds;
    long peak = 0;
    long firstPeak = 0;
    long held = 0;
    int firstRows = 0;
    int rows = 0;
    for (auto _ : state) {
        std::unique_ptr<vl::model::FileListModel> list;
        const double seconds = paired.measure(
            [&] {
                list = std::make_unique<vl::model::FileListModel>(vl::model::ETREE_SRC_DEVICE, nullptr);
                list->init(&folder);
                firstRows = list->rowCount();
            },
            [&] { benchmark::DoNotOptimize(filesystemFloor(listed, false)); });
        state.SetIterationTime(seconds);
        list.reset();

        // The engine lets go of its last long answer, as at the start of a session.
        vlBackup_GetChildren(L"device:/", 0);
        vlBackupControl_ClearJournal();
        malloc_trim(0);
        const long before = residentKiB();
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        list = std::make_unique<vl::model::FileListModel>(vl::model::ETREE_SRC_DEVICE, nullptr);
        list->init(&folder);
        firstPeak = std::max(firstPeak, peakKiB() - before);
        if (list->isLoading()) {
            QEventLoop loop;
            QObject::connect(list.get(), &vl::model::FileListModel::signal_listLoaded, &loop, &QEventLoop::quit);
            loop.exec();
        }
        wholeSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rows = list->rowCount();
        peak = std::max(peak, peakKiB() - before);
        malloc_trim(0);
        const long with = residentKiB();
        list.reset();
        malloc_trim(0);
        held = with - residentKiB();
        vlBackupControl_ClearJournal();
    }
    paired.report(state);
    state.counters["first_screen_rows"] = firstRows;
    state.counters["first_screen_peak_growth_MiB"] = double(firstPeak) / 1024.0;
    state.counters["whole_list_median_ms"] = 1000.0 * vl::bench::Paired::median(wholeSeconds);
    state.counters["whole_list_rows"] = rows;
    state.counters["peak_growth_MiB"] = double(peak) / 1024.0;
    state.counters["list_held_MiB"] = double(held) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RestoreList_vs_DirectoryListing)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
