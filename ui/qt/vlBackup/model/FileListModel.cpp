#include "model/FileListModel.h"

#include "core/FileUtils.h"
#include "core/XmlDocument.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/ItemTypeFlag.h"
#include "model/TreeItem.h"
#include "parser/BackupStartEventParser.h"
#include "parser/GetChildrenParser.h"

namespace vl::model {

namespace {

const QString kPlaceholderName = QStringLiteral("FOO");

} // namespace

FileListModel::FileListModel(ETREE_SRC source, QObject* parent)
    : QAbstractItemModel(parent)
    , m_controller(vl::core::BackupActionController::getInstance())
    , m_source(source)
{
    qRegisterMetaType<vl::model::TreeItem*>();
    const auto app = vl::core::AppActionController::getInstance();
    m_root = std::make_unique<TreeItem>(
        QList<QVariant>{ app->translate(QStringLiteral("QT_BACKUP_BCKP_INSTALL_PANEL_NAME")),
            app->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_MODIF_DATE")),
            app->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_SIZE")) },
        nullptr, true);
}

FileListModel::~FileListModel() = default;

void FileListModel::init(TreeItem* folder) { slot_getFileList(folder); }

TreeItem* FileListModel::itemAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TreeItem*>(index.internalPointer()) : m_root.get();
}

void FileListModel::slot_getFileList(TreeItem* folder)
{
    if (!folder)
        return;
    // Cloned before the rows go: the folder may be one of them (a double-click).
    std::unique_ptr<TreeItem> clone(folder->clone());
    const QString folderId = folder->getId();

    if (const int count = m_root->childCountFileList(); count > 0) {
        beginRemoveRows(QModelIndex(), 0, count - 1);
        QList<TreeItem*> old;
        for (int i = 0; i < count; ++i)
            old << m_root->childFileList(i);
        m_root->removeChildren();
        endRemoveRows();
        qDeleteAll(old);
    }

    m_controller->getChildren(
        clone.get(), QString(), m_source, folderId, vl::model::ITEM_FILE | vl::model::ITEM_FOLDER, 0, 0);
    const int count = clone->rowCount();
    if (count == 0)
        return;
    beginInsertRows(QModelIndex(), 0, count - 1);
    for (TreeItem* item : clone->takeChildren()) {
        item->setParent(m_root.get());
        processParsedChildren(item, QModelIndex(), false);
        m_root->addChildren(item, -1);
    }
    endInsertRows();
}

void FileListModel::processParsedChildren(TreeItem* item, const QModelIndex& index, bool announce)
{
    const int count = item->rowCount();
    if (count == 0)
        return;
    const int first = item->childCountFileList();
    if (announce)
        beginInsertRows(index, first, first + count - 1);
    // Out of the item's rows and into its file list: one owner each.
    for (TreeItem* child : item->takeChildren()) {
        child->setParent(item);
        item->addChildren(child, -1);
    }
    if (announce)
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

void FileListModel::readVersions(TreeItem* item, const QStringList& ids)
{
    const QString answer
        = m_controller->readItems(vl::parser::BackupStartEventParser::serializeReadItemRequest(ids), 0, QString());
    vl::parser::GetChildrenParser::parseFS(item, answer, true, false);
}

void FileListModel::slot_expanded(QModelIndex index)
{
    TreeItem* item = index.isValid() ? itemAt(index) : nullptr;
    if (!item)
        return;
    // Until read, the versions are placeholders in the row's file list.
    QStringList ids;
    for (int i = 0; i < item->childCountFileList(); ++i)
        if (item->childFileList(i)->getName() == kPlaceholderName)
            ids << item->childFileList(i)->getId();
    if (ids.isEmpty())
        return;
    QList<TreeItem*> placeholders;
    for (int i = 0; i < item->childCountFileList(); ++i)
        placeholders << item->childFileList(i);
    beginRemoveRows(index, 0, placeholders.size() - 1);
    item->removeChildren();
    endRemoveRows();
    qDeleteAll(placeholders);

    readVersions(item, ids);
    processParsedChildren(item, index, true);
}

void FileListModel::slot_addSyncedItem(QString& answer)
{
    const QDomElement items = vl::core::parseXmlOrEmpty(answer).documentElement();
    const QDomElement first = items.firstChildElement(QStringLiteral("item"));
    if (items.tagName() != QLatin1String("items") || first.isNull() || m_root->childCountFileList() == 0)
        return;
    const QString id = first.firstChildElement(QStringLiteral("id")).text();
    int row = 0;
    while (row < m_root->childCountFileList() && m_root->childFileList(row)->getId() != id)
        ++row;
    if (row == m_root->childCountFileList())
        return;
    TreeItem* old = m_root->childFileList(row);

    vl::parser::GetChildrenParser::parseFS(old, answer, true, false);
    int chosen = -1;
    for (int i = 0; i < old->rowCount(); ++i)
        if (const TreeItem* first = old->child(i)->child(0); first && first->getName() == kPlaceholderName)
            chosen = i;
    if (chosen < 0) {
        old->removeRows(0, old->rowCount());
        return;
    }
    TreeItem* fresh = static_cast<TreeItem*>(old->takeRow(chosen).constFirst());
    old->removeRows(0, old->rowCount());
    const QStringList ids = getUnparsedVersionFile(fresh);

    fresh->setParent(m_root.get());
    beginRemoveRows(QModelIndex(), row, row);
    m_root->removeChild(row);
    endRemoveRows();
    delete old;
    beginInsertRows(QModelIndex(), row, row);
    m_root->addChildren(fresh, row);
    endInsertRows();

    if (!ids.isEmpty())
        readVersions(fresh, ids);
    processParsedChildren(fresh, index(row, 0), true);
}

void FileListModel::slot_fileSelected(QModelIndex index)
{
    emit signal_fileSelected(index.isValid() ? itemAt(index) : nullptr);
}

void FileListModel::slot_doubleClicked(QModelIndex index)
{
    TreeItem* item = index.isValid() ? itemAt(index) : nullptr;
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
    TreeItem* child = itemAt(parent)->childFileList(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex FileListModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    TreeItem* parentItem = itemAt(index)->parent();
    if (!parentItem || parentItem == m_root.get())
        return {};
    return createIndex(parentItem->row(), 0, parentItem);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemAt(parent)->childCountFileList();
}

int FileListModel::columnCount(const QModelIndex& parent) const { return itemAt(parent)->columnCount(); }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    TreeItem* item = itemAt(index);
    if (role == Qt::DisplayRole)
        return item->getItemData(index.column());
    if (role == Qt::DecorationRole && index.column() == 0)
        return item->isFile() ? vl::core::FileUtils::getIconFromFileExtension(item->getName())
                              : vl::core::FileUtils::getIconFromFileType(vl::core::FILE_TYPE_FOLDER);
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_root->getItemData(section);
    return {};
}

} // namespace vl::model
