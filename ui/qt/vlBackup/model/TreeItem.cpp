/*
 * Answers what a view asks of a tree node from the item's own fields: the inclusion flag and the
 * children's state together give check mark and backup tooltip, the type gives the icon. A
 * placeholder shows no text, icon, tooltip or check box. The file-list children live in a separate
 * list that keeps a count of its leading folders, so that a folder added without a position lands
 * before the files. Their parent pointer is set apart from that list, and row() needs both to
 * agree.
 */
#include "model/TreeItem.h"

#include "core/BrandingSingleton.h"
#include "core/FileUtils.h"
#include "engine/AppActionController.h"
#include "model/ItemTypeFlag.h"

#include <QFont>

namespace vl::model {

namespace {

const QString kPlaceholder = QStringLiteral("FOO");

// Words the same two inputs as checkState(), but more finely: an excluded item with some children
// included and one with all of them included share a text, as do an included item with none and
// one with some.
const char* backupToolTipKey(int childrenState, bool included)
{
    switch (childrenState) {
    case TreeItem::NO_CHILD_INCLUDED:
        return included ? "QT_BACKUP_BCKP_INCLUDE_SELF_NOT_CHILDREN" : "QT_BACKUP_BCKP_EXCLUDE";
    case TreeItem::SOME_CHILDREN_INCLUDED:
        return included ? "QT_BACKUP_BCKP_INCLUDE_SELF_NOT_CHILDREN" : "QT_BACKUP_BCKP_EXCLUDE_SELF_INCLUDE_CHILDREN";
    case TreeItem::ALL_CHILDREN_INCLUDED:
        return included ? "QT_BACKUP_BCKP_INCLUDE_SELF_AND_CHILDREN" : "QT_BACKUP_BCKP_EXCLUDE_SELF_INCLUDE_CHILDREN";
    default: return "QT_BACKUP_BCKP_EXCLUDE";
    }
}

} // namespace

TreeItem::TreeItem(const QString& text, bool checkable)
    : QStandardItem(text)
{
    init(checkable);
}

TreeItem::TreeItem(const QIcon& icon, const QString& text, bool checkable)
    : QStandardItem(icon, text)
{
    init(checkable);
}

// Only stores the parent: the new item joins the parent's list through addChildren().
TreeItem::TreeItem(const QList<QVariant>& columns, TreeItem* parent, bool checkable)
    : m_columns(columns)
    , m_fileParent(parent)
{
    init(checkable);
}

TreeItem::~TreeItem() { qDeleteAll(m_fileChildren); }

void TreeItem::init(bool checkable)
{
    setEditable(false);
    QStandardItem::setCheckable(checkable);
    m_checkable = checkable;
    // Without branding the product line keeps its initial value, the backup one, which decides the
    // kind of tooltip.
    if (const auto branding = vl::branding::BrandingSingleton::getBranding())
        m_productLine = branding->getProductLine();
}

bool TreeItem::isPlaceholder() const { return m_id == kPlaceholder && m_name == kPlaceholder; }

// Fully checked needs both the item and all its children included. An included folder with no
// child included is partial, and so is an excluded one whose children are all in.
Qt::CheckState TreeItem::checkState() const
{
    switch (m_childrenIncluded) {
    case NO_CHILD_INCLUDED: return m_included ? Qt::PartiallyChecked : Qt::Unchecked;
    case SOME_CHILDREN_INCLUDED: return Qt::PartiallyChecked;
    case ALL_CHILDREN_INCLUDED: return m_included ? Qt::Checked : Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}

QVariant TreeItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole: return isPlaceholder() ? QVariant() : QStandardItem::data(role);
    case Qt::DecorationRole: return isPlaceholder() ? QVariant() : QVariant(typeIcon());
    case Qt::ToolTipRole: return isPlaceholder() ? QVariant() : toolTip();
    case Qt::FontRole: {
        if (!m_included)
            return {};
        QFont font;
        font.setWeight(QFont::Bold);
        return font;
    }
    case Qt::CheckStateRole:
        // An invalid value makes the view draw no check box at all, where Unchecked would draw an
        // empty one.
        if (m_root || !m_checkable || isPlaceholder())
            return {};
        return static_cast<int>(checkState());
    default: return QStandardItem::data(role);
    }
}

QVariant TreeItem::toolTip() const
{
    QString part;
    if (m_productLine == vl::branding::IBranding::PRODUCT_LINE_BACKUP) {
        if (m_checkable)
            part = vl::core::AppActionController::getInstance()->translate(
                QLatin1String(backupToolTipKey(m_childrenIncluded, m_included)));
    } else {
        // Folder and mail-folder names are the user's own: shown as text, never as markup.
        part = (m_itemType == ITEM_FILE ? m_id : m_name).toHtmlEscaped();
    }
    if (part.isEmpty())
        return {};
    return QStringLiteral("<html>") + part + QStringLiteral("</html>");
}

QIcon TreeItem::typeIcon() const
{
    // Answered before the cache, since a file's icon depends on its name and not on the item type
    // alone.
    if (m_itemType == ITEM_FILE)
        return m_isFile ? vl::core::FileUtils::getIconFromFileExtension(m_name)
                        : vl::core::FileUtils::getIconFromFileType(vl::core::FILE_TYPE_FOLDER);
    // Asked on every paint: one shared icon per item type.
    static QHash<int, QIcon> icons;
    auto icon = icons.constFind(m_itemType);
    if (icon != icons.constEnd())
        return *icon;
    QString path;
    switch (m_itemType) {
    case ITEM_NOTES: path = QStringLiteral(":/res/images/note.png"); break;
    case ITEM_MAIL: path = QStringLiteral(":/res/images/mail.png"); break;
    case ITEM_CONTACT: path = QStringLiteral(":/res/images/contact.png"); break;
    case ITEM_BOOKMARK: path = QStringLiteral(":/res/images/bookmark.png"); break;
    case ITEM_CALENDAR: path = QStringLiteral(":/res/images/calendar.png"); break;
    default: path = QStringLiteral(":/res/images/hard_drive_small.png"); break;
    }
    return *icons.insert(m_itemType, QIcon(path));
}

TreeItem* TreeItem::clone() const
{
    // Neither tree rows nor file-list children are copied: the latter are deleted by the item that
    // lists them, so sharing them would delete them twice.
    auto* copy = new TreeItem(data(Qt::DisplayRole).toString(), true);
    copy->m_id = m_id;
    copy->m_idParent = m_idParent;
    copy->m_itemType = m_itemType;
    copy->m_name = m_name;
    copy->m_hasChildren = m_hasChildren;
    copy->m_included = m_included;
    copy->m_childrenIncluded = m_childrenIncluded;
    copy->m_root = m_root;
    return copy;
}

void TreeItem::appendChild(TreeItem* child) { appendRow(child); }

QList<TreeItem*> TreeItem::takeChildren()
{
    QList<TreeItem*> children;
    children.reserve(rowCount());
    // takeChild() empties the cell but leaves the row, so the indexes hold during the loop; the
    // emptied rows go together afterwards. The caller then owns the items.
    for (int row = 0; row < rowCount(); ++row)
        children << static_cast<TreeItem*>(takeChild(row));
    setRowCount(0);
    return children;
}

TreeItem* TreeItem::child(int row) const { return static_cast<TreeItem*>(QStandardItem::child(row, 0)); }

// The child's isFile() must be set beforehand, as it decides the place and the count. With 2
// folders and 3 files, a folder at position -1 goes to index 2 and the count becomes 3; a folder
// at position 4 lands among the files and leaves the count at 2.
void TreeItem::addChildren(TreeItem* child, int position)
{
    if (position >= 0) {
        const int at = qMin(position, int(m_fileChildren.size()));
        if (!child->isFile() && at <= m_folderCount)
            ++m_folderCount;
        m_fileChildren.insert(at, child);
    } else if (child->isFile()) {
        m_fileChildren.append(child);
    } else {
        m_fileChildren.insert(qMin(m_folderCount, int(m_fileChildren.size())), child);
        ++m_folderCount;
    }
}

TreeItem* TreeItem::childFileList(int i) const
{
    return i >= 0 && i < m_fileChildren.size() ? m_fileChildren.at(i) : nullptr;
}

// Takes the child off the list without deleting it; the destructor no longer reaches it, so the
// caller must hold it.
void TreeItem::removeChild(int i)
{
    if (i < 0 || i >= m_fileChildren.size())
        return;
    // Keep the folder count pointing at the first file.
    if (i < m_folderCount && !m_fileChildren.at(i)->isFile())
        --m_folderCount;
    m_fileChildren.removeAt(i);
}

void TreeItem::removeChildren()
{
    m_fileChildren.clear();
    m_folderCount = 0;
}

// Searches the parent's list, so the cost grows with the number of siblings. Gives 0 without a
// parent and -1 when the parent does not list this item.
int TreeItem::row() const { return m_fileParent ? m_fileParent->m_fileChildren.indexOf(this) : 0; }

QVariant TreeItem::getItemData(int column)
{
    // Filled on the first request and then kept: a name, date or size set later does not show here
    // unless setItemData() replaces the columns.
    if (m_columns.isEmpty())
        m_columns = { m_name, m_date, m_size };
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : QVariant();
}

void TreeItem::setSize(const QString& bytes)
{
    m_size = bytes.isEmpty() ? QString() : vl::core::FileUtils::getConvertedSizeWithUnit(bytes, true);
}

} // namespace vl::model
