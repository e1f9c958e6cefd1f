/*
 * Routes view events to the subclass's hooks: a check-role edit passes its index to checked, a
 * click passes the resolved TreeItem, possibly null, to itemClicked.
 */
#include "model/AbstractTreeModel.h"

#include "model/TreeItem.h"

namespace vl::model {

AbstractTreeModel::AbstractTreeModel()
    : m_rootItem(invisibleRootItem())
{ }

bool AbstractTreeModel::setData(const QModelIndex& index, const QVariant& /*value*/, int role)
{
    if (role == Qt::CheckStateRole)
        checked(index);
    return true;
}

// A repeated id replaces its entry. Plain indexes don't follow row changes, so re-add them after
// any.
void AbstractTreeModel::addIdIndex(QString id, QModelIndex index) { m_idIndex.insert(id, index); }

QModelIndex AbstractTreeModel::getIndexFromId(QString id) { return m_idIndex.value(id); }

void AbstractTreeModel::expandToDepth(int, TreeItem*, bool) { }

TreeItem* AbstractTreeModel::treeItem(const QModelIndex& index) const
{
    return index.isValid() ? dynamic_cast<TreeItem*>(itemFromIndex(index)) : nullptr;
}

void AbstractTreeModel::slot_clicked(QModelIndex index) { itemClicked(treeItem(index)); }

} // namespace vl::model
