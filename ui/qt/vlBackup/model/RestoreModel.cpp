/*
 * Edits an ordered list of item ids.
 */
#include "model/RestoreModel.h"

namespace vl::model {

void RestoreModel::addItemId(QString id)
{
    // Adding an id again moves it to the end: A, B, A leaves B, A.
    m_itemIds.removeAll(id);
    m_itemIds.append(id);
}

void RestoreModel::removeItemId(QString id) { m_itemIds.removeAll(id); }

QString RestoreModel::getItemAt(int index) const
{
    return index >= 0 && index < m_itemIds.size() ? m_itemIds.at(index) : QString();
}

} // namespace vl::model
