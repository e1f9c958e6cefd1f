#pragma once

#include "model/AbstractTreeModel.h"
#include "model/TreeSource.h"

#include <QSharedPointer>
#include <QStringList>

#include <memory>

namespace vl::core {
class BackupActionController;
}

namespace vl::model {

class BackupOptionsModel;

// The backup line's folder tree of one file system. The selection lives in
// the options' target list; the items' states are read back from the engine.
class OptionFolderTreeModelBackup : public AbstractTreeModel
{
    Q_OBJECT

public:
    OptionFolderTreeModelBackup(
        ETREE_SRC source, QSharedPointer<BackupOptionsModel> options, bool checkable, bool eagerLoading);
    ~OptionFolderTreeModelBackup() override;

    [[nodiscard]] QStandardItem* getRootItem() const { return m_rootItem; }
    // The selection the tree's ticks stand for.
    [[nodiscard]] QSharedPointer<BackupOptionsModel> getOptionsModel() const { return m_options; }

    void itemClicked(TreeItem* item) override;
    void itemChecked(TreeItem* item, bool included) override;
    void itemExpanded(TreeItem*) override { }
    void stopAction() override { }
    void expandToDepth(int depth, TreeItem* item, bool fromRoot) override;
    void checked(const QModelIndex& index) override;
    void getChildren(TreeItem* item, QString id) override;
    void getInfo(TreeItem*) override { }
    virtual void refreshFolder(TreeItem* item);
    virtual void populateItem(TreeItem* item);

    // The "uris" request naming these targets.
    [[nodiscard]] static QString inclusionRequest(const QStringList& targets);
    // How the tree names an item to the engine: its id in the restore tree, its uri elsewhere.
    [[nodiscard]] QString target(const TreeItem* item) const;

signals:
    void signal_folderChecked();
    void signal_itemSelected(vl::model::TreeItem* pSelectedItem);

public slots:
    void slot_expanded(const QModelIndex& index) override;
    void InitAllFolderDisplay() override;

private:
    // Work that may run foreign code (the bridge, signals) checks this
    // afterwards: false when the model or the items it held are gone.
    class Guard;
    void readState(TreeItem* item);
    // A rebuild keeps the top-level row holding the handed-out item aside, so
    // that whoever keeps that item can still read it.
    void keepSelectionAside();
    [[nodiscard]] bool keepsSelection() const;

    ETREE_SRC m_source;
    QSharedPointer<vl::core::BackupActionController> m_controller;
    QSharedPointer<BackupOptionsModel> m_options;
    bool m_checkable;
    bool m_eagerLoading;
    bool m_useItemIds;
    // Grows whenever items that may be in use are freed (rebuild, reset, removal).
    quint64 m_generation = 0;
    // The item last handed out by signal_itemSelected; only compared, never
    // followed, until it is found in the tree or in the kept row.
    const TreeItem* m_selected = nullptr;
    std::unique_ptr<QStandardItem> m_keptSelection;
};

} // namespace vl::model
