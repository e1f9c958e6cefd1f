#pragma once

#include "model/AbstractTreeModel.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace vl::core {
class SyncActionController;
}

namespace vl::model {

// Base of the sync line's trees: children come from the sync engine one level
// ahead of what is shown, each folder's selection is read back from it, and a
// long walk can be stopped from the please-wait overlay.
class AbstractPIMTreeModel : public AbstractTreeModel
{
    Q_OBJECT

public:
    AbstractPIMTreeModel();
    ~AbstractPIMTreeModel() override;

    void stopAction() override;
    void expandToDepth(int, TreeItem*, bool) override { }
    void checked(const QModelIndex& index) override;
    // Fetches the children of `item` once.
    void getChildren(TreeItem* item, QString id) override;
    // Loads `item`, its children's states and their children.
    void getInfo(TreeItem* item) override;
    virtual void recursifDeleteItem(TreeItem* item);

    // Reads the item's selection from the engine.
    void retrieveState(TreeItem* item);

    [[nodiscard]] const QString& getSource() const { return m_source; }
    [[nodiscard]] bool mayGoOn() const { return m_mayGoOn; }

public slots:
    void slot_expanded(const QModelIndex& index) override;
    // States of every row below `pItem` and of `pItem` itself; the whole tree for null.
    virtual void refreshFolder(vl::model::TreeItem* pItem = nullptr);

protected:
    // Loads let the event loop run, and whatever runs then may rebuild or
    // destroy the tree: work resumed after a load checks `holds()` first.
    class LoadGuard
    {
    public:
        explicit LoadGuard(AbstractPIMTreeModel* model)
            : m_model(model)
            , m_generation(model->m_generation)
        { }
        [[nodiscard]] bool holds() const { return m_model && m_model->m_generation == m_generation; }

    private:
        QPointer<AbstractPIMTreeModel> m_model;
        quint64 m_generation;
    };

    // Items that loads in progress may hold are about to go.
    void invalidateLoads() { ++m_generation; }
    // Empties the tree; loads under way stop.
    void removeAllRows();
    void setMayGoOn() { m_mayGoOn = true; }
    // The index of an item shown in this model; invalid for one still being built.
    [[nodiscard]] QModelIndex shownIndex(const TreeItem* item) const;

    QSharedPointer<vl::core::SyncActionController> m_actionController;
    QString m_source;
    int m_itemType = 0;

private:
    // The children of an item not yet populated, without a turn of the event loop.
    void fetchChildren(TreeItem* item, const QString& id);
    // The item's selection as the engine answers it, without telling the view.
    void readState(TreeItem* item);

    bool m_mayGoOn = false;
    quint64 m_generation = 0;
};

} // namespace vl::model
