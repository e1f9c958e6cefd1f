#include "model/FileListModel.h"

#include "core/FileUtils.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/TreeItem.h"
#include "parser/BackupStartEventParser.h"
#include "parser/GetChildrenParser.h"

#include <algorithm>
#include <utility>

namespace vl::model {

namespace {

const QString kPlaceholderName = QStringLiteral("FOO");

// Rows a view gets at first and at each fetch: a screen and more, at once.
constexpr int kRowsPerFetch = 512;

// Top-level rows carry 0; the rows below row r carry r + 1.
constexpr quintptr kTopLevel = 0;

} // namespace

FileListModel::FileListModel(ETREE_SRC source, QObject* parent)
    : QAbstractItemModel(parent)
    , m_controller(vl::core::BackupActionController::getInstance())
    , m_source(source)
{
    qRegisterMetaType<vl::model::TreeItem*>();
    const auto app = vl::core::AppActionController::getInstance();
    m_header = QStringList{ app->translate(QStringLiteral("QT_BACKUP_BCKP_INSTALL_PANEL_NAME")),
        app->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_MODIF_DATE")),
        app->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_SIZE")) };
}

FileListModel::~FileListModel() = default;

void FileListModel::init(TreeItem* folder) { slot_getFileList(folder); }

FileListModel::Row FileListModel::rowOf(vl::parser::ListedItem&& entry)
{
    Row row;
    row.id = std::move(entry.id);
    row.name = std::move(entry.name);
    row.date = std::move(entry.date);
    row.size = std::move(entry.size);
    row.isFile = entry.isFile;
    row.unreadVersions = std::move(entry.versions);
    return row;
}

const FileListModel::Row* FileListModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == kTopLevel)
        return index.row() < m_shown ? &m_rows[size_t(index.row())] : nullptr;
    const size_t parentRow = size_t(index.internalId() - 1);
    if (parentRow >= m_rows.size())
        return nullptr;
    const Row& parent = m_rows[parentRow];
    // Placeholders have no row of their own until the versions are read.
    return index.row() < int(parent.versions.size()) ? &parent.versions[size_t(index.row())] : nullptr;
}

int FileListModel::childCount(const Row& row) const
{
    return row.versions.empty() ? int(row.unreadVersions.size()) : int(row.versions.size());
}

void FileListModel::slot_getFileList(TreeItem* folder)
{
    if (!folder)
        return;
    // Read first: the folder may be an item this list handed out.
    const QString folderId = folder->getId();

    if (m_shown > 0) {
        beginRemoveRows(QModelIndex(), 0, m_shown - 1);
        m_rows.clear();
        m_shown = 0;
        endRemoveRows();
    }
    m_rows.clear();
    m_handedOutBefore = std::move(m_handedOut);
    m_handedOut.clear();

    QVector<vl::parser::ListedItem> entries;
    if (!vl::parser::readListedItems(m_controller->getChildItems(folderId), entries) || entries.isEmpty())
        return;
    m_rows.reserve(size_t(entries.size()));
    for (auto& entry : entries)
        m_rows.push_back(rowOf(std::move(entry)));
    // Folders first, each group in the engine's order.
    std::stable_partition(m_rows.begin(), m_rows.end(), [](const Row& row) { return !row.isFile; });

    const int first = std::min(int(m_rows.size()), kRowsPerFetch);
    beginInsertRows(QModelIndex(), 0, first - 1);
    m_shown = first;
    endInsertRows();
}

bool FileListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_shown < int(m_rows.size());
}

void FileListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int last = std::min(int(m_rows.size()), m_shown + kRowsPerFetch) - 1;
    beginInsertRows(QModelIndex(), m_shown, last);
    m_shown = last + 1;
    endInsertRows();
}

QStringList FileListModel::getUnparsedVersionFile(TreeItem* item)
{
    QStringList ids;
    for (int row = 0; item && row < item->rowCount();) {
        TreeItem* child = item->child(row);
        if (child && child->getName() == kPlaceholderName) {
            ids << child->getId();
            item->removeRow(row);
        } else {
            ++row;
        }
    }
    return ids;
}

std::vector<FileListModel::Row> FileListModel::readVersions(const QStringList& ids) const
{
    const QString answer
        = m_controller->readItems(vl::parser::BackupStartEventParser::serializeReadItemRequest(ids), 0, QString());
    QVector<vl::parser::ListedItem> entries;
    std::vector<Row> versions;
    if (!vl::parser::readListedItems(answer, entries))
        return versions;
    versions.reserve(size_t(entries.size()));
    for (auto& entry : entries) {
        Row version = rowOf(std::move(entry));
        version.unreadVersions.clear(); // a version has no versions of its own
        versions.push_back(std::move(version));
    }
    return versions;
}

void FileListModel::slot_expanded(QModelIndex index)
{
    if (!index.isValid() || index.internalId() != kTopLevel || index.row() >= m_shown)
        return;
    Row& row = m_rows[size_t(index.row())];
    if (row.unreadVersions.isEmpty() || !row.versions.empty())
        return;
    const QStringList ids = std::exchange(row.unreadVersions, {});
    beginRemoveRows(index.siblingAtColumn(0), 0, int(ids.size()) - 1);
    endRemoveRows();

    std::vector<Row> versions = readVersions(ids);
    if (versions.empty())
        return;
    beginInsertRows(index.siblingAtColumn(0), 0, int(versions.size()) - 1);
    row.versions = std::move(versions);
    endInsertRows();
}

void FileListModel::slot_addSyncedItem(QString& answer)
{
    QVector<vl::parser::ListedItem> entries;
    if (!vl::parser::readListedItems(answer, entries) || entries.isEmpty() || m_rows.empty())
        return;
    const QString id = entries.first().id;
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&id](const Row& row) { return row.id == id; });
    if (found == m_rows.end())
        return;
    // The entry that carries versions becomes the row; without one nothing changes.
    const auto chosen = std::find_if(entries.rbegin(), entries.rend(),
        [](const vl::parser::ListedItem& entry) { return !entry.versions.isEmpty(); });
    if (chosen == entries.rend())
        return;
    Row fresh = rowOf(std::move(*chosen));
    const QStringList ids = std::exchange(fresh.unreadVersions, {});

    const int at = int(found - m_rows.begin());
    const bool shown = at < m_shown;
    if (shown)
        beginRemoveRows(QModelIndex(), at, at);
    m_rows.erase(found);
    if (shown) {
        --m_shown;
        endRemoveRows();
        beginInsertRows(QModelIndex(), at, at);
    }
    m_rows.insert(m_rows.begin() + at, Row(fresh));
    if (shown) {
        ++m_shown;
        endInsertRows();
    }

    std::vector<Row> versions = readVersions(ids);
    if (versions.empty())
        return;
    if (shown)
        beginInsertRows(index(at, 0), 0, int(versions.size()) - 1);
    m_rows[size_t(at)].versions = std::move(versions);
    if (shown)
        endInsertRows();
}

TreeItem* FileListModel::handOut(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    const auto make = [this](const Row& row, bool placeholder, TreeItem* parent) {
        QList<QVariant> columns{ row.name, row.date, row.size };
        auto item = std::make_unique<TreeItem>(columns, nullptr, true);
        item->setId(row.id);
        item->setName(placeholder ? kPlaceholderName : row.name);
        item->setDate(row.date);
        item->setIsFile(row.isFile);
        item->setParent(parent);
        m_handedOut.push_back(std::move(item));
        return m_handedOut.back().get();
    };
    if (index.internalId() == kTopLevel) {
        const Row* row = rowAt(index);
        return row ? make(*row, false, nullptr) : nullptr;
    }
    const size_t parentRow = size_t(index.internalId() - 1);
    if (parentRow >= m_rows.size())
        return nullptr;
    const Row& file = m_rows[parentRow];
    TreeItem* parent = make(file, false, nullptr);
    if (const Row* version = rowAt(index))
        return make(*version, false, parent);
    if (index.row() >= file.unreadVersions.size())
        return nullptr;
    Row placeholder;
    placeholder.id = file.unreadVersions.at(index.row());
    placeholder.name = file.name;
    return make(placeholder, true, parent);
}

void FileListModel::slot_fileSelected(QModelIndex index) { emit signal_fileSelected(handOut(index)); }

void FileListModel::slot_doubleClicked(QModelIndex index)
{
    TreeItem* item = handOut(index);
    emit signal_fileSelected(item);
    if (!item)
        return;
    if (item->isFile())
        emit signal_openFileOnDevice();
    else
        slot_getFileList(item);
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kTopLevel);
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex FileListModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kTopLevel)
        return {};
    return createIndex(int(index.internalId() - 1), 0, kTopLevel);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_shown;
    if (parent.internalId() != kTopLevel)
        return 0;
    const Row* row = rowAt(parent);
    return row ? childCount(*row) : 0;
}

bool FileListModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int FileListModel::columnCount(const QModelIndex&) const { return int(m_header.size()); }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row* row = rowAt(index);
    QString name;
    bool isFile = false;
    if (row) {
        name = row->name;
        isFile = row->isFile;
    } else if (index.internalId() != kTopLevel && size_t(index.internalId() - 1) < m_rows.size()) {
        // A placeholder shows the file's name only.
        if (role == Qt::DisplayRole && index.column() != 0)
            return {};
        name = m_rows[size_t(index.internalId() - 1)].name;
    } else {
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return name;
        case 1: return row->date;
        case 2: return row->size;
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return isFile ? vl::core::FileUtils::getIconFromFileExtension(name)
                      : vl::core::FileUtils::getIconFromFileType(vl::core::FILE_TYPE_FOLDER);
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_header.size())
        return m_header.at(section);
    return {};
}

} // namespace vl::model
