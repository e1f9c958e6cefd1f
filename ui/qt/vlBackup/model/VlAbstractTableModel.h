#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSharedPointer>

#include <utility>

namespace vl::model {

// A newest-first table of shared entries, capped so that a long run or a long
// session cannot grow it without bound: the entry past the cap drops the
// oldest ones, a block at a time.
template <typename T> class VlAbstractTableModel : public QAbstractTableModel
{
public:
    static constexpr int kMaxRows = 50000;
    // Rows dropped at once past the cap. Each removal makes an attached view
    // walk all its rows, so a long run trims once per few polls, not per poll.
    static constexpr int kTrimBlock = 2500;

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
        trimPastCap();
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
        trimPastCap();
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
    // Past the cap, the oldest rows go in one removal down to a block below it.
    void trimPastCap()
    {
        if (rowCount() <= kMaxRows)
            return;
        const int kept = kMaxRows - kTrimBlock;
        beginRemoveRows(QModelIndex(), kept, rowCount() - 1);
        m_entries.remove(kept, m_entries.size() - kept);
        endRemoveRows();
    }

    QList<QSharedPointer<T>> m_entries;
};

} // namespace vl::model
