#pragma once

#include "model/TreeSource.h"

#include <QAbstractItemModel>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

namespace vl::core {
class BackupActionController;
}

namespace vl::model {

class TreeItem;

// The restore file list: the entries of one folder, folders first, each file
// row expandable to its backed-up versions (read on first expansion).
// The list owns its root and every row and version below it.
class FileListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    FileListModel(ETREE_SRC source, QObject* parent = nullptr);
    ~FileListModel() override;

    void init(vl::model::TreeItem* folder);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes the version placeholders out of the item's own rows; their ids, in order.
    static QStringList getUnparsedVersionFile(TreeItem* item);

signals:
    void signal_fileSelected(vl::model::TreeItem* item);
    void signal_openFileOnDevice();

public slots:
    void slot_getFileList(vl::model::TreeItem* folder);
    void slot_addSyncedItem(QString& answer);
    void slot_expanded(QModelIndex index);
    void slot_fileSelected(QModelIndex index);
    void slot_doubleClicked(QModelIndex index);

private:
    [[nodiscard]] TreeItem* itemAt(const QModelIndex& index) const;
    // Moves the item's parsed rows into its file-list children.
    void processParsedChildren(TreeItem* item, const QModelIndex& index, bool announce);
    void readVersions(TreeItem* item, const QStringList& ids);

    std::unique_ptr<TreeItem> m_root;
    QSharedPointer<vl::core::BackupActionController> m_controller;
    ETREE_SRC m_source;
};

} // namespace vl::model
