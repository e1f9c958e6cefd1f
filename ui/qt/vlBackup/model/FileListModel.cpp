/*
 * Presents one folder's entries to a Qt view as a tree of two levels, entries and their versions.
 * Opening a folder fetches its child ids, then readNextEntries turns them part by part into rows
 * that addEntries places. Rows are plain structs, so an index carries its parent's row number in
 * the internal id, and rowAt turns it back into a row. Expanding a file swaps its placeholder rows
 * for versions read from the engine. Selecting or double-clicking makes tree items on demand, and
 * a double-clicked folder leads back to the start.
 */
#include "model/FileListModel.h"

#include "core/FileUtils.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/TreeItem.h"
#include "parser/BackupStartEventParser.h"
#include "parser/GetChildrenParser.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <iterator>
#include <utility>

namespace vl::model {

namespace {

// Marks an item as a version not read yet: handOut sets this name and getUnparsedVersionFile looks
// for it, so both must use the same constant.
const QString kPlaceholderName = QStringLiteral("FOO");

// Entries read before a folder is shown: a screen of rows and more.
constexpr int kFirstEntries = 256;
// Entries read at each turn of the event loop afterwards, and at each fetch.
constexpr int kEntriesPerTurn = 1000;

// Top-level rows carry 0; the rows below row r carry r + 1.
constexpr quintptr kTopLevel = 0;

} // namespace

FileListModel::FileListModel(ETREE_SRC source, QObject* parent)
    : QAbstractItemModel(parent)
    , m_controller(vl::core::BackupActionController::getInstance())
    , m_source(source)
{
    // Lets the item pointer travel through queued connections and variants.
    qRegisterMetaType<vl::model::TreeItem*>();
    const auto app = vl::core::AppActionController::getInstance();
    // The labels also fix the columns: columnCount returns their number, and data() answers 0, 1
    // and 2 with name, date and size, so a label added here needs a case there.
    m_header = QStringList{ app->translate(QStringLiteral("QT_BACKUP_BCKP_INSTALL_PANEL_NAME")),
        app->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_MODIF_DATE")),
        app->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_SIZE")) };
    // One part per turn, so that the window answers while a long folder is read.
    m_loadTimer.setInterval(0);
    // The timer repeats until stopLoading. A folder of 2500 ids is read as 256 at once, then 1000,
    // 1000 and 244 if no view fetches in between.
    connect(&m_loadTimer, &QTimer::timeout, this, [this] { readNextEntries(kEntriesPerTurn); });
}

// Defined here because the header only declares TreeItem, and destroying the owned items needs the
// complete type.
FileListModel::~FileListModel() = default;

void FileListModel::init(TreeItem* folder) { slot_getFileList(folder); }

// Moves the strings out of the entry, so a caller that still needs the id must copy it first. The
// entry's versions arrive as bare ids and stay unread until the row is expanded.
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

// Null means an index without a row: invalid, out of range, or a placeholder, which callers tell
// apart themselves. The pointer holds only until m_rows or the file's versions change.
const FileListModel::Row* FileListModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == kTopLevel)
        return size_t(index.row()) < m_rows.size() ? &m_rows[size_t(index.row())] : nullptr;
    // Undoes the offset of index(): versions under row 4 carry 5, and 5 - 1 gives row 4 again.
    const size_t parentRow = size_t(index.internalId() - 1);
    if (parentRow >= m_rows.size())
        return nullptr;
    const Row& parent = m_rows[parentRow];
    // Placeholders have no row of their own until the versions are read.
    return index.row() < int(parent.versions.size()) ? &parent.versions[size_t(index.row())] : nullptr;
}

// A row shows one list or the other. With three unread ids it counts 3, drops to 0 when
// slot_expanded takes them, then counts the versions that were read.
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

    stopLoading();
    // An empty list is skipped because its last row would be -1, which is no range Qt can be told
    // to remove.
    if (!m_rows.empty()) {
        beginRemoveRows(QModelIndex(), 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    }
    // clear() keeps the capacity, so without this a small folder would go on holding the memory of
    // a huge one shown before.
    m_rows.shrink_to_fit();
    // The move destroys the items of the folder before last and keeps those of the one being left,
    // among them a folder item just double-clicked. The clear() after it puts the moved-from
    // vector in a known state.
    m_handedOutBefore = std::move(m_handedOut);
    m_handedOut.clear();
    m_shownIds.clear();

    m_unreadIds = m_controller->getChildIds(folderId);
    m_unreadIds.removeDuplicates();
    m_rows.reserve(size_t(m_unreadIds.size()));
    // An empty folder tells its end too, so whoever waits for the signal is not left waiting.
    if (m_unreadIds.isEmpty()) {
        emit signal_listLoaded();
        return;
    }
    readNextEntries(kFirstEntries);
    // A folder of up to 256 ids is finished by the first read and never starts the timer.
    if (isLoading())
        m_loadTimer.start();
}

void FileListModel::readNextEntries(int count)
{
    // A view may ask for more while this part's rows go in: the next part
    // waits for its turn, so that parts go in whole and in order and the end
    // is told once.
    if (!isLoading() || m_reading)
        return;
    const QScopedValueRollback<bool> reading(m_reading, true);
    // Taken off the front: the room of ids read goes to the rows they become.
    const QStringList ids = m_unreadIds.first(std::min(qsizetype(count), m_unreadIds.size()));
    // Done before the rows go in, so that isLoading() is already false while the last part is
    // added and a view asking then is told there is no more.
    m_unreadIds.remove(0, ids.size());
    QVector<vl::parser::ListedItem> entries;
    if (!vl::parser::readListedItems(
            m_controller->readItems(vl::parser::BackupStartEventParser::serializeReadItemRequest(ids), 0, QString()),
            entries)) {
        // An engine error: the rows read so far stay, the rest is not asked for.
        stopLoading();
        emit signal_listLoaded();
        return;
    }
    // Kept apart because the two groups go to different places in the list.
    std::vector<Row> folders;
    std::vector<Row> files;
    for (auto& entry : entries) {
        // An entry the engine names twice is one row.
        if (!m_shownIds.contains(entry.id)) {
            // The id is copied into the set before rowOf moves it out of the entry.
            m_shownIds.insert(entry.id);
            (entry.isFile ? files : folders).push_back(rowOf(std::move(entry)));
        }
    }
    entries.clear();
    addEntries(std::move(folders), std::move(files));
    // True once this part took the last ids; the timer may still be running and has to be stopped.
    if (!isLoading()) {
        stopLoading();
        emit signal_listLoaded();
    }
}

// A binary search, which works only while all folders stand before all files, the order addEntries
// keeps.
int FileListModel::folderCount() const
{
    return int(std::partition_point(m_rows.begin(), m_rows.end(), [](const Row& row) { return !row.isFile; })
        - m_rows.begin());
}

// Folders go after the folders already shown, files at the end: folders
// first, each group in the engine's order, however the parts fall.
void FileListModel::addEntries(std::vector<Row>&& folders, std::vector<Row>&& files)
{
    // With 3 folders and 10 files shown, a part of 2 folders and 5 files puts the folders at rows
    // 3 and 4, moves the old files to 5 to 14 and adds the new files from 15.
    if (!folders.empty()) {
        const int at = folderCount();
        const int count = int(folders.size());
        beginInsertRows(QModelIndex(), at, at + count - 1);
        m_rows.insert(
            m_rows.begin() + at, std::make_move_iterator(folders.begin()), std::make_move_iterator(folders.end()));
        endInsertRows();
        // Version rows name their file by its row: follow the files that moved down.
        const QModelIndexList kept = persistentIndexList();
        // Qt shifts the rows under the parent it was told of, but cannot know that the internal id
        // holds a row number. After two folders go in at row 3, a version of the file once at row
        // 3 changes its id from 4 to 6, which names row 5.
        for (const QModelIndex& index : kept) {
            if (index.internalId() != kTopLevel && int(index.internalId() - 1) >= at)
                changePersistentIndex(index, createIndex(index.row(), index.column(), index.internalId() + count));
        }
    }
    if (!files.empty()) {
        // Taken after the folders went in, so that it is the true end of the list.
        const int at = int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at + int(files.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        endInsertRows();
    }
}

// Emptying the ids is what makes isLoading() false; stopping the timer alone would still let a
// view fetch more.
void FileListModel::stopLoading()
{
    m_loadTimer.stop();
    m_unreadIds.clear();
}

// Only the top level grows by fetching; versions arrive through slot_expanded.
bool FileListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && isLoading(); }

void FileListModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        readNextEntries(kEntriesPerTurn);
}

// The row advances only when nothing was removed, since a removal moves the next child into its
// place. For placeholder A, file X, placeholder B it removes row 0, keeps X at row 0, removes row
// 1 and returns A, B. A null item gives an empty list.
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

// An engine error and an answer without entries both come back as an empty vector.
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

// Acts once for each file: afterwards unreadVersions is empty, so a second expansion returns
// early, even when the read gave no versions.
void FileListModel::slot_expanded(QModelIndex index)
{
    if (!index.isValid() || index.internalId() != kTopLevel || size_t(index.row()) >= m_rows.size())
        return;
    Row& row = m_rows[size_t(index.row())];
    if (row.unreadVersions.isEmpty() || !row.versions.empty())
        return;
    // The placeholders are still rows while their removal is announced.
    beginRemoveRows(index.siblingAtColumn(0), 0, int(row.unreadVersions.size()) - 1);
    // Taken between the begin and end calls, so that the child count falls to 0 exactly where the
    // view expects it.
    const QStringList ids = std::exchange(row.unreadVersions, {});
    endRemoveRows();

    std::vector<Row> versions = readVersions(ids);
    if (versions.empty())
        return;
    // A separate insertion, because the answer may hold another number of versions than there were
    // ids.
    beginInsertRows(index.siblingAtColumn(0), 0, int(versions.size()) - 1);
    row.versions = std::move(versions);
    endInsertRows();
}

// Replaces a shown row with newer data for it. The first entry's id finds the row; the last entry
// that has versions supplies the new content.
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

    // The new row may have another id; the set must follow, or a part read later could add the
    // same entry again.
    m_shownIds.remove(found->id);
    m_shownIds.insert(fresh.id);
    const int at = int(found - m_rows.begin());
    beginRemoveRows(QModelIndex(), at, at);
    m_rows.erase(found);
    endRemoveRows();
    // The row returns at the same position, so the internal ids of versions under later files
    // still name the right file.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, std::move(fresh));
    endInsertRows();

    std::vector<Row> versions = readVersions(ids);
    if (versions.empty())
        return;
    beginInsertRows(index(at, 0), 0, int(versions.size()) - 1);
    m_rows[size_t(at)].versions = std::move(versions);
    endInsertRows();
}

// Makes new items on each call, so selecting a row twice gives two different items. A version or
// placeholder comes with an item for its file as parent.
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
        // Growing the vector moves the owning pointers, not the items, so a parent pointer taken
        // earlier stays good.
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

// Listeners receive null when the index names no row.
void FileListModel::slot_fileSelected(QModelIndex index) { emit signal_fileSelected(handOut(index)); }

void FileListModel::slot_doubleClicked(QModelIndex index)
{
    // One item serves both steps: it is announced as the selection first, then decides between
    // opening a file and showing a folder.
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
    // Column 0, because children hang below the first column whichever cell of the child was asked
    // about.
    return createIndex(int(index.internalId() - 1), 0, kTopLevel);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(m_rows.size());
    if (parent.internalId() != kTopLevel)
        return 0;
    const Row* row = rowAt(parent);
    return row ? childCount(*row) : 0;
}

// Placeholders count, so a file can be expanded before its versions are read.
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
        // A placeholder has no row, but gets here only for column 0, so cases 1 and 2 can rely on
        // the pointer.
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
