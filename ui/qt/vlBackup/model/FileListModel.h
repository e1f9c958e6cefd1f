#pragma once

#include "model/TreeSource.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace vl::core {
class BackupActionController;
}

namespace vl::parser {
struct ListedItem;
}

namespace vl::model {

class TreeItem;

// The restore file list: the entries of one folder, folders first, each file
// row expandable to its backed-up versions (read on first expansion).
// Rows are kept compact, not as tree items: a backed-up folder may hold a
// hundred thousand files. Its entries' details are read a part at a time:
// the first screen before the folder is shown, the rest one part per turn of
// the event loop, or at once when a view scrolled to the end fetches more.
// Items handed out by signal_fileSelected belong to the list and stay valid
// until a folder is shown after the one that follows their hand-out, or the
// list goes: whoever remembers the last selection may still use it while the
// folder it opened is shown.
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
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Whether entries of the shown folder are still to be read.
    [[nodiscard]] bool isLoading() const { return !m_unreadIds.isEmpty(); }

    // Takes the version placeholders out of the item's own rows; their ids, in order.
    static QStringList getUnparsedVersionFile(TreeItem* item);

signals:
    void signal_fileSelected(vl::model::TreeItem* item);
    void signal_openFileOnDevice();
    // Every entry of the shown folder has been read, or reading stopped on an engine error.
    void signal_listLoaded();

public slots:
    void slot_getFileList(vl::model::TreeItem* folder);
    void slot_addSyncedItem(QString& answer);
    void slot_expanded(QModelIndex index);
    void slot_fileSelected(QModelIndex index);
    void slot_doubleClicked(QModelIndex index);

private:
    // One entry of the list, or one version of a file entry.
    struct Row {
        QString id;
        QString name;
        QString date;
        QString size;
        bool isFile = false;
        // Ids of versions not read yet; shown as placeholder rows until then.
        QStringList unreadVersions;
        std::vector<Row> versions;
    };

    static Row rowOf(vl::parser::ListedItem&& entry);
    [[nodiscard]] const Row* rowAt(const QModelIndex& index) const;
    [[nodiscard]] int childCount(const Row& row) const;
    // The versions the ids name, read from the engine.
    [[nodiscard]] std::vector<Row> readVersions(const QStringList& ids) const;
    // Reads the next `count` entries of the shown folder and adds them.
    void readNextEntries(int count);
    void addEntries(std::vector<Row>&& folders, std::vector<Row>&& files);
    void stopLoading();
    [[nodiscard]] int folderCount() const;
    // A tree item standing for the row, owned by the list.
    [[nodiscard]] TreeItem* handOut(const QModelIndex& index);

    QStringList m_header;
    QSharedPointer<vl::core::BackupActionController> m_controller;
    ETREE_SRC m_source;
    std::vector<Row> m_rows;
    // The shown folder's entries not read yet, in the engine's order.
    QStringList m_unreadIds;
    // Ids of the shown folder's rows.
    QSet<QString> m_shownIds;
    // A part is being read and its rows added.
    bool m_reading = false;
    QTimer m_loadTimer;
    std::vector<std::unique_ptr<TreeItem>> m_handedOut;
    std::vector<std::unique_ptr<TreeItem>> m_handedOutBefore;
};

} // namespace vl::model
