#include "model/AbstractPIMTreeModel.h"

#include "engine/SyncActionController.h"
#include "model/TreeItem.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace vl::model {

namespace {

// Children loaded between two turns of the event loop and of the view.
constexpr int kRowsPerTurn = 200;

} // namespace

AbstractPIMTreeModel::AbstractPIMTreeModel()
    : m_actionController(vl::core::SyncActionController::getInstance())
{
    // Whoever removes rows or resets the model, loads under way let go.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &AbstractPIMTreeModel::invalidateLoads);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, &AbstractPIMTreeModel::invalidateLoads);
}

AbstractPIMTreeModel::~AbstractPIMTreeModel()
{
    invalidateLoads();
    removeAllRows();
}

void AbstractPIMTreeModel::removeAllRows()
{
    invalidateLoads();
    m_rootItem->removeRows(0, m_rootItem->rowCount());
}

void AbstractPIMTreeModel::stopAction() { m_mayGoOn = false; }

QModelIndex AbstractPIMTreeModel::shownIndex(const TreeItem* item) const
{
    return item && item->model() == this ? item->index() : QModelIndex();
}

void AbstractPIMTreeModel::slot_expanded(const QModelIndex& index)
{
    TreeItem* item = treeItem(index);
    setMayGoOn();
    const LoadGuard guard(this);
    itemExpanded(item);
    if (guard.holds())
        getInfo(item);
}

void AbstractPIMTreeModel::checked(const QModelIndex& index)
{
    setMayGoOn();
    emit signal_actionStarted(true);
    const QPointer<AbstractPIMTreeModel> self(this);
    if (TreeItem* item = treeItem(index))
        itemChecked(item, !item->isIncluded());
    if (!self)
        return;
    refreshFolder(nullptr);
    if (self)
        emit signal_actionEnded();
}

void AbstractPIMTreeModel::getChildren(TreeItem* item, QString id)
{
    if (!item || item->isPopulated())
        return;
    fetchChildren(item, id);
    QCoreApplication::processEvents();
}

void AbstractPIMTreeModel::fetchChildren(TreeItem* item, const QString& id)
{
    // Marked first, so that a re-entrant load of the same item fetches nothing.
    item->setPopulated();
    const QString nodeId = id.isEmpty() ? item->getId() : id;

    // Gathered aside and handed over in one insertion; the reader matches
    // children against the item's id and may take over the engine's.
    TreeItem batch(QString(), false);
    batch.setId(item->getId());
    m_actionController->getChildren(&batch, m_source, m_itemType, nodeId, 0, 2, 0);
    item->setId(batch.getId());
    if (batch.rowCount() > 0)
        item->appendRows(batch.takeColumn(0));
    item->setChildren(item->rowCount() > 0);
}

// Each child still costs its own state and children questions; the view
// hears of the changed rows, and the event loop runs, once per block.
void AbstractPIMTreeModel::getInfo(TreeItem* item)
{
    if (!item || item->isLoaded())
        return;
    const LoadGuard guard(this);
    getChildren(item, QString());
    int first = 0;
    for (int row = 0; guard.holds() && row < item->rowCount(); ++row) {
        if (TreeItem* child = item->child(row)) {
            readState(child);
            if (!child->isPopulated())
                fetchChildren(child, QString());
        }
        if (row + 1 - first < kRowsPerTurn && row + 1 < item->rowCount())
            continue;
        const QModelIndex top = shownIndex(item->child(first));
        if (top.isValid())
            emit dataChanged(top, top.siblingAtRow(row));
        first = row + 1;
        QCoreApplication::processEvents();
    }
    if (guard.holds())
        item->setLoaded();
}

void AbstractPIMTreeModel::retrieveState(TreeItem* item)
{
    if (!item)
        return;
    readState(item);
    if (const QModelIndex index = shownIndex(item); index.isValid())
        emit dataChanged(index, index);
}

void AbstractPIMTreeModel::readState(TreeItem* item)
{
    const bool selected = m_actionController->isFolderInTargets(m_source, item->getId(), item->getIdParent());
    item->setIncluded(selected);
    item->setChildrenIncluded(selected ? TreeItem::ALL_CHILDREN_INCLUDED : TreeItem::NO_CHILD_INCLUDED);
}

void AbstractPIMTreeModel::refreshFolder(TreeItem* pItem)
{
    // Shared by every sync tree: one overlay for nested and parallel refreshes.
    static bool lOnlyOneOpenPW = false;
    const bool outermost = !lOnlyOneOpenPW;
    if (outermost) {
        emit signal_actionStarted(false);
        lOnlyOneOpenPW = true;
    }
    // The overlay comes down however the walk ends, a rebuilt tree included.
    const QPointer<AbstractPIMTreeModel> self(this);
    const auto release = qScopeGuard([outermost, self] {
        if (!outermost)
            return;
        lOnlyOneOpenPW = false;
        if (self)
            emit self->signal_actionEnded();
    });
    const LoadGuard guard(this);
    QStandardItem* start = pItem ? pItem : m_rootItem;
    for (int row = 0; m_mayGoOn && row < start->rowCount(); ++row) {
        if (auto* child = dynamic_cast<TreeItem*>(start->child(row)))
            refreshFolder(child);
        if (!guard.holds())
            return;
    }
    if (pItem)
        retrieveState(pItem);
}

void AbstractPIMTreeModel::recursifDeleteItem(TreeItem* item)
{
    if (item && item->rowCount() > 0)
        item->removeRows(0, item->rowCount());
}

} // namespace vl::model
