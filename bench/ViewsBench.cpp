// The views with their models: the folder tree view over a 100,000-folder
// backup folder tree (expandToDepth, then scrolling through it), and the run
// log dialog receiving 100,000 items as the poller delivers a run. Each case
// runs with the view (view:1) and against the same model work with no view
// attached (view:0); the goal is a view costing at most twice the model work.

#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/ModelLazyFactory.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncLogModel.h"
#include "model/SyncRule.h"
#include "model/SyncStartModel.h"
#include "view/shell/PreSyncAnimWidget.h"
#include "view/shell/SyncLogDialog.h"
#include "view/shell/TreeViewWidget.h"

#include "vlBackupControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace {

using vl::model::OptionFolderTreeModelBackup;

constexpr int kTopFolders = 100;
constexpr int kFoldersEach = 1000; // 100 + 100,000 folders in all
constexpr int kRunItems = 100000;
constexpr int kItemsPerPoll = 250; // what the application asks of each poll

std::wstring wide(const QString& text) { return text.toStdWString(); }

// <local>/t000/s0000 ...: made once, shown by the stand-in's local tree.
const QString& folderTree()
{
    static QTemporaryDir temp;
    static bool made = false;
    if (!made) {
        for (int top = 0; top < kTopFolders; ++top)
            for (int sub = 0; sub < kFoldersEach; ++sub)
                QDir().mkpath(QStringLiteral("%1/local/t%2/s%3")
                                  .arg(temp.path())
                                  .arg(top, 3, 10, QLatin1Char('0'))
                                  .arg(sub, 4, 10, QLatin1Char('0')));
        made = true;
    }
    static const QString local = temp.path() + QStringLiteral("/local");
    return local;
}

QSharedPointer<vl::model::BackupOptionsModel> selection()
{
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    return options;
}

QSharedPointer<OptionFolderTreeModelBackup> loadedTree()
{
    vlBackupControl_Reset();
    vlBackupControl_SetTreeFolders(wide(folderTree()).c_str(), nullptr);
    auto tree = QSharedPointer<OptionFolderTreeModelBackup>::create(
        vl::model::ETREE_SRC_LOCAL_HOST, selection(), true, false);
    tree->InitAllFolderDisplay();
    return tree;
}

// Without a view, the model's expansion requests are answered the way the
// view's expansions would answer them: by the model's expand slot.
void expandWithoutView(OptionFolderTreeModelBackup& tree, int depth)
{
    const QMetaObject::Connection answer = QObject::connect(
        &tree, &vl::model::AbstractTreeModel::signal_expandItem, &tree, [&tree](const QModelIndex& index, bool expand) {
            if (expand)
                tree.slot_expanded(index);
        });
    tree.expandToDepth(depth, nullptr, true);
    QObject::disconnect(answer);
}

// What a painted row asks of the model.
void readRow(const QModelIndex& index)
{
    benchmark::DoNotOptimize(index.data(Qt::DisplayRole));
    benchmark::DoNotOptimize(index.data(Qt::CheckStateRole));
    benchmark::DoNotOptimize(index.data(Qt::DecorationRole));
    benchmark::DoNotOptimize(index.flags());
}

} // namespace

static void BM_TreeExpandToDepth(benchmark::State& state)
{
    const bool withView = state.range(0) != 0;
    folderTree();
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = loadedTree();
        state.ResumeTiming();
        if (withView) {
            vl::view::TreeViewWidget view(tree, nullptr);
            view.resize(400, 600);
            view.show();
            view.expandToDepth(2);
            QCoreApplication::processEvents();
        } else {
            expandWithoutView(*tree, 2);
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTopFolders * kFoldersEach);
}
BENCHMARK(BM_TreeExpandToDepth)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_TreeScrollThrough(benchmark::State& state)
{
    const bool withView = state.range(0) != 0;
    folderTree();
    const auto tree = loadedTree();
    std::unique_ptr<vl::view::TreeViewWidget> view;
    int page = 30;
    if (withView) {
        view = std::make_unique<vl::view::TreeViewWidget>(tree, nullptr);
        view->resize(400, 600);
        view->show();
        view->expandToDepth(2);
        QCoreApplication::processEvents();
        page = view->verticalScrollBar()->pageStep();
    } else {
        expandWithoutView(*tree, 2);
    }
    for (auto _ : state) {
        if (withView) {
            QScrollBar* bar = view->verticalScrollBar();
            for (int value = 0; value <= bar->maximum(); value += page) {
                bar->setValue(value);
                view->viewport()->repaint();
            }
        } else {
            // The same rows, page by page, read as painting reads them.
            int shown = 0;
            for (int top = 0; top < tree->rowCount(); ++top) {
                const QModelIndex parent = tree->index(top, 0);
                readRow(parent);
                for (int row = 0; row < tree->rowCount(parent); ++row, ++shown)
                    readRow(tree->index(row, 0, parent));
            }
            benchmark::DoNotOptimize(shown);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTopFolders * kFoldersEach);
}
BENCHMARK(BM_TreeScrollThrough)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace {

// The run progress panel's parts that follow the run log: the please-wait
// strip and a table laid out as the run's item list is.
QSharedPointer<QWidget> runPanel()
{
    auto panel = QSharedPointer<QWidget>::create();
    auto* layout = new QVBoxLayout(panel.data());
    auto* strip = new vl::view::PreSyncAnimWidget(nullptr);
    layout->addWidget(strip);
    strip->start();
    auto* table = new QTableView;
    table->setModel(vl::model::ModelLazyFactory::getSyncLogModel().data());
    table->setColumnWidth(0, 130);
    table->setColumnWidth(1, 0);
    table->setColumnWidth(2, 650);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
    layout->addWidget(table);
    panel->resize(746, 480);
    return panel;
}

// A run of `items` files as the stand-in engine reports it, one poll's worth
// of events per entry. The stand-in hands every queued event to the next poll,
// so the run is queued poll by poll, as a running engine would report it.
std::vector<std::wstring> runPolls(int items, int perPoll)
{
    std::vector<std::wstring> polls;
    std::wstring events = L"<event type=\"presync_end\" kind=\"sync\"/><event type=\"sync_begin\" kind=\"sync\"/>";
    for (int i = 0; i < items; ++i) {
        const std::wstring path = L"/Users/ann/Documents/report-" + std::to_wstring(i) + L".txt";
        events += L"<event type=\"sync_item\"><id>device:" + path + L"</id><uri>" + path
            + L"</uri><status>BACKEDUP</status></event>";
        if (i % perPoll == perPoll - 1) {
            polls.push_back(std::move(events));
            events.clear();
        }
    }
    events += L"<event type=\"sync_end\"><status>COMPLETE</status></event>";
    polls.push_back(std::move(events));
    return polls;
}

} // namespace

static void BM_RunLogDelivery(benchmark::State& state)
{
    const bool withView = state.range(0) != 0;
    vlBackupControl_Reset();
    const auto controller = vl::core::BackupActionController::getInstance();
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    std::unique_ptr<vl::view::SyncLogDialog> dialog;
    if (withView) {
        dialog = std::make_unique<vl::view::SyncLogDialog>(runPanel(), nullptr);
        dialog->show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        state.PauseTiming();
        log->clear();
        vlBackupControl_Reset();
        const std::vector<std::wstring> polls = runPolls(kRunItems, kItemsPerPoll);
        // The run is under way: the engine took the start without a word.
        vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
        controller->startSync(vl::model::ModelLazyFactory::getSyncStartModel());
        state.ResumeTiming();
        // One poll per timer turn, the event loop running in between.
        for (const std::wstring& poll : polls) {
            vlBackupControl_QueueEvent(poll.c_str());
            controller->slot_pollerTimer();
            QCoreApplication::processEvents();
        }
    }
    benchmark::DoNotOptimize(log->rowCount());
    state.SetItemsProcessed(state.iterations() * kRunItems);
}
BENCHMARK(BM_RunLogDelivery)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(backup);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
