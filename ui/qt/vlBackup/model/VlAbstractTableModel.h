#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSharedPointer>

#include <utility>

namespace vl::model {

// A newest-first table of shared entries, capped so that a long run or a long
// session cannot grow it without bound: the entry past the cap drops the oldest.
template <typename T> class VlAbstractTableModel : public QAbstractTableModel
{
public:
    static constexpr int kMaxRows = 50000;

    explicit VlAbstractTableModel(QObject* parent = nullptr)
        : QAbstractTableModel(parent)
    { }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        Q_UNUSED(parent)
        return static_cast<int>(m_entries.size());
    }

    virtual void clear()
    {
        if (m_entries.isEmpty())
            return;
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        m_entries.clear();
        endRemoveRows();
    }

    // Inserts the item as row 0 and answers the new row count.
    virtual int add(QSharedPointer<T> item)
    {
        beginInsertRows(QModelIndex(), 0, 0);
        m_entries.prepend(std::move(item));
        endInsertRows();
        if (rowCount() > kMaxRows)
            remove(rowCount() - 1);
        return rowCount();
    }

    // Overwrites the newest row: an item reported again with a new status.
    virtual void replace(QSharedPointer<T> item)
    {
        if (!m_entries.isEmpty())
            remove(0);
        add(std::move(item));
    }

    // The row must lie within the table.
    virtual void remove(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_entries.removeAt(row);
        endRemoveRows();
    }

    // The row must lie within the table.
    virtual QSharedPointer<T> getAt(int row) const { return m_entries.at(row); }

    // Inserts the items as the newest rows, the last one as row 0, with one
    // insertion and at most one removal of the oldest rows past the cap, so a
    // view attached relays out once per batch rather than once per row.
    virtual int addAll(QList<QSharedPointer<T>> items)
    {
        if (items.size() > kMaxRows)
            items.remove(0, items.size() - kMaxRows);
        if (!items.isEmpty()) {
            beginInsertRows(QModelIndex(), 0, int(items.size()) - 1);
            for (QSharedPointer<T>& item : items)
                m_entries.prepend(std::move(item));
            endInsertRows();
        }
        if (rowCount() > kMaxRows) {
            beginRemoveRows(QModelIndex(), kMaxRows, rowCount() - 1);
            m_entries.remove(kMaxRows, m_entries.size() - kMaxRows);
            endRemoveRows();
        }
        return rowCount();
    }

protected:
    // The entry at the row without a new reference, for loops over the whole table.
    const QSharedPointer<T>& entryAt(int row) const { return m_entries.at(row); }

    // The row of a valid index of this table, or -1.
    int rowOf(const QModelIndex& index) const
    {
        if (!index.isValid() || index.row() >= rowCount())
            return -1;
        return index.row();
    }

private:
    QList<QSharedPointer<T>> m_entries;
};

} // namespace vl::model
