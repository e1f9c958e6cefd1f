#pragma once

#include "model/SyncedItem.h"
#include "model/VlAbstractTableModel.h"

namespace vl::model {

// The run log: the items the runs handled, newest first, with an action, a
// type and a name column. It remembers that an item failed until told to forget.
class SyncLogModel : public VlAbstractTableModel<SyncedItem>
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncLogModel)

public:
    // The two parts of a failed row's name cell, for a view that keeps the
    // reason whole and lets the name give way.
    enum Role {
        FailureReasonRole = Qt::UserRole + 1,
        ItemNameRole,
    };

    explicit SyncLogModel(QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int add(QSharedPointer<SyncedItem> item) override;
    // The items of one poll at once; the disk-full notice still comes before
    // the rows exist and the first-item notice after them.
    int addAll(QList<QSharedPointer<SyncedItem>> items) override;

    // Rows that were under way now hold how they ended (changed in place):
    // the views are told, and a failed one counts as add() counts it.
    void itemsSettled(const QList<QSharedPointer<SyncedItem>>& items);

    // The action text of a file a restore did not write.
    [[nodiscard]] static QString notRestoredText();
    // The action text of a file its run's end found still being copied: not backed up.
    [[nodiscard]] static QString notCopiedText();

    void setError(bool error) { m_error = error; }
    [[nodiscard]] bool isError() const { return m_error; }

signals:
    void signal_fistItemAdded();
    void signal_diskFull();

private:
    bool m_error = false;
};

} // namespace vl::model
