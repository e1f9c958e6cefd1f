// The views with their models: the folder tree view over a 100,000-folder
// backup folder tree (expandToDepth against the model alone, page-by-page
// scrolling against the same rows as plain labels), and the run log dialog
// receiving 100,000 items as the poller delivers a run, against the same run
// with no dialog. Each case and its baseline run in turns within an
// iteration; the goal is a view costing at most twice its baseline.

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

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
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

} // namespace

// expandToDepth(2) of the 100,000-folder tree in the folder tree view,
// against the same expansions answered by the model with no view, in turns.
static void BM_TreeExpandToDepth_vs_NoView(benchmark::State& state)
{
    folderTree();
    vl::bench::Paired paired("no_view");
    for (auto _ : state) {
        auto shown = loadedTree();
        auto unseen = loadedTree();
        std::unique_ptr<vl::view::TreeViewWidget> view;
        const double seconds = paired.measure(
            [&] {
                view = std::make_unique<vl::view::TreeViewWidget>(shown, nullptr);
                view->resize(400, 600);
                view->show();
                view->expandToDepth(2);
                QCoreApplication::processEvents();
            },
            [&] {
                expandWithoutView(*unseen, 2);
                QCoreApplication::processEvents();
            });
        state.SetIterationTime(seconds);
        view.reset();
    }
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * kTopFolders * kFoldersEach);
}
BENCHMARK(BM_TreeExpandToDepth_vs_NoView)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Scrolls the view page by page through all its rows, painting each page.
void scrollThrough(QTreeView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    for (int value = 0; value <= bar->maximum(); value += page) {
        bar->setValue(value);
        view.viewport()->repaint();
    }
}

// The same two levels of rows as plain labels: text only, no icon, no box.
std::unique_ptr<QStandardItemModel> plainLabels(const QAbstractItemModel& tree)
{
    auto labels = std::make_unique<QStandardItemModel>();
    for (int top = 0; top < tree.rowCount(); ++top) {
        const QModelIndex parent = tree.index(top, 0);
        auto* item = new QStandardItem(parent.data().toString());
        QList<QStandardItem*> children;
        for (int row = 0; row < tree.rowCount(parent); ++row)
            children.append(new QStandardItem(tree.index(row, 0, parent).data().toString()));
        item->appendRows(children);
        labels->appendRow(item);
    }
    return labels;
}

// Page-by-page scrolling through the expanded 100,000-folder tree in the
// folder tree view, against the same rows as plain labels in a plain tree
// view of the same size, in turns (goal: at most 2 times).
static void BM_TreeScroll_vs_PlainLabels(benchmark::State& state)
{
    folderTree();
    const auto tree = loadedTree();
    vl::view::TreeViewWidget view(tree, nullptr);
    view.resize(400, 600);
    view.show();
    view.expandToDepth(2);
    QCoreApplication::processEvents();
    const auto labels = plainLabels(*tree);
    QTreeView plain;
    plain.setModel(labels.get());
    plain.resize(400, 600);
    plain.show();
    plain.expandAll();
    QCoreApplication::processEvents();
    vl::bench::Paired paired("plain_labels");
    for (auto _ : state)
        state.SetIterationTime(paired.measure([&] { scrollThrough(view); }, [&] { scrollThrough(plain); }));
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * kTopFolders * kFoldersEach);
}
BENCHMARK(BM_TreeScroll_vs_PlainLabels)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// One poll of the run after another, the event loop running in between.
void deliverRun(const std::vector<std::wstring>& polls)
{
    const auto controller = vl::core::BackupActionController::getInstance();
    vl::model::ModelLazyFactory::getSyncLogModel()->clear();
    vlBackupControl_Reset();
    // The run is under way: the engine took the start without a word.
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    controller->startSync(vl::model::ModelLazyFactory::getSyncStartModel());
    for (const std::wstring& poll : polls) {
        vlBackupControl_QueueEvent(poll.c_str());
        do
            controller->slot_pollerTimer();
        while (controller->hasEventsToHandle());
        QCoreApplication::processEvents();
    }
}

// A run of 100,000 items polled through the backup bridge with the run log
// dialog open, against the same run with no dialog, in turns.
static void BM_RunLogDelivery_vs_NoView(benchmark::State& state)
{
    const std::vector<std::wstring> polls = runPolls(kRunItems, kItemsPerPoll);
    vl::bench::Paired paired("no_view");
    for (auto _ : state) {
        auto dialog = std::make_unique<vl::view::SyncLogDialog>(runPanel(), nullptr);
        dialog->show();
        QCoreApplication::processEvents();
        const double seconds = paired.measure([&] { deliverRun(polls); },
            [&] {
                dialog->hide();
                const auto closed = std::move(dialog);
                deliverRun(polls);
            });
        state.SetIterationTime(seconds);
        dialog.reset();
        QCoreApplication::processEvents();
    }
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * kRunItems);
}
BENCHMARK(BM_RunLogDelivery_vs_NoView)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
