#pragma once

#include <QHash>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>

namespace vl::model {

class TreeItem;

// Base of the checkable trees: a standard item model of TreeItems whose check
// clicks go to `checked` and whose children load lazily.
class AbstractTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    AbstractTreeModel();

    // Only the check role acts, and the tree decides the new state itself.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    virtual void addIdIndex(QString id, QModelIndex index);
    virtual QModelIndex getIndexFromId(QString id);
    virtual void itemClicked(TreeItem* item) = 0;
    virtual void itemChecked(TreeItem* item, bool included) = 0;
    virtual void itemExpanded(TreeItem* item) = 0;
    virtual void stopAction() = 0;
    virtual void expandToDepth(int depth, TreeItem* item, bool fromRoot);
    virtual void checked(const QModelIndex& index) = 0;
    virtual void getChildren(TreeItem* item, QString id) = 0;
    virtual void getInfo(TreeItem* item) = 0;

    // The TreeItem at the index; null for the invisible root or any other item.
    [[nodiscard]] TreeItem* treeItem(const QModelIndex& index) const;

signals:
    void signal_expandItem(QModelIndex index, bool expand);
    void signal_actionStarted(bool pWithStopAction = false);
    void signal_actionEnded();

public slots:
    virtual void InitAllFolderDisplay() = 0;
    void slot_clicked(QModelIndex index);
    virtual void slot_expanded(const QModelIndex& index) = 0;

protected:
    QStandardItem* m_rootItem;
    QHash<QString, QModelIndex> m_idIndex;
};

} // namespace vl::model
