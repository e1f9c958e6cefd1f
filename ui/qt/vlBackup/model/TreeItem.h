#pragma once

#include "core/IBranding.h"

#include <QIcon>
#include <QList>
#include <QStandardItem>
#include <QString>
#include <QVariant>

namespace vl::model {

// A node of the checkable trees, and a row of the restore file list.
// Two hierarchies: the standard item's rows (the tree; the model owns them)
// and the file-list children (owned by this item, deleted with it).
class TreeItem : public QStandardItem
{
public:
    enum child_include_state_t : int { NO_CHILD_INCLUDED = 0, SOME_CHILDREN_INCLUDED = 1, ALL_CHILDREN_INCLUDED = 2 };

    TreeItem(const QString& text, bool checkable);
    TreeItem(const QIcon& icon, const QString& text, bool checkable);
    TreeItem(const QList<QVariant>& columns, TreeItem* parent, bool checkable);
    ~TreeItem() override;

    [[nodiscard]] QVariant data(int role = Qt::UserRole + 1) const override;
    [[nodiscard]] TreeItem* clone() const override;

    // The row that only draws an expander until the children are loaded.
    [[nodiscard]] bool isPlaceholder() const;

    // Tree hierarchy.
    void appendChild(TreeItem* child);
    [[nodiscard]] TreeItem* child(int row) const;
    [[nodiscard]] int childCount() const { return rowCount(); }
    // Hands over every row at once, in order; taking the first row n times would cost n².
    [[nodiscard]] QList<TreeItem*> takeChildren();

    // File-list hierarchy.
    void addChildren(TreeItem* child, int position);
    [[nodiscard]] TreeItem* childFileList(int i) const;
    [[nodiscard]] int childCountFileList() const { return m_fileChildren.size(); }
    void removeChild(int i);
    void removeChildren();
    [[nodiscard]] TreeItem* parent() const { return m_fileParent; }
    void setParent(TreeItem* parent) { m_fileParent = parent; }
    [[nodiscard]] int row() const;
    [[nodiscard]] int columnCount() const { return 3; }
    void setItemData(QList<QVariant>& columns) { m_columns = columns; }
    [[nodiscard]] QVariant getItemData(int column);

    [[nodiscard]] const QString& getId() const { return m_id; }
    void setId(const QString& id) { m_id = id; }
    [[nodiscard]] const QString& getIdParent() const { return m_idParent; }
    void setIdParent(const QString& id) { m_idParent = id; }
    [[nodiscard]] unsigned long getChildItemType() const { return m_itemType; }
    void setChildItemType(unsigned long type) { m_itemType = type; }
    [[nodiscard]] bool isRoot() const { return m_root; }
    void setRoot(bool root) { m_root = root; }
    [[nodiscard]] const QString& getName() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    [[nodiscard]] const QString& getUri() const { return m_uri; }
    void setUri(const QString& uri) { m_uri = uri; }
    [[nodiscard]] const QString& getDate() const { return m_date; }
    void setDate(const QString& date) { m_date = date; }
    [[nodiscard]] const QString& getSize() const { return m_size; }
    // Takes the engine's byte count and keeps it formatted with its unit.
    void setSize(const QString& bytes);
    [[nodiscard]] bool isIncluded() const { return m_included; }
    void setIncluded(bool included) { m_included = included; }
    [[nodiscard]] bool hasChildren() const { return m_hasChildren; }
    void setChildren(bool hasChildren) { m_hasChildren = hasChildren; }
    [[nodiscard]] bool isFile() const { return m_isFile; }
    void setIsFile(bool isFile) { m_isFile = isFile; }
    [[nodiscard]] child_include_state_t hasChildrenIncluded() const { return m_childrenIncluded; }
    void setChildrenIncluded(child_include_state_t state) { m_childrenIncluded = state; }
    [[nodiscard]] bool isPopulated() const { return m_populated; }
    void setPopulated() { m_populated = true; }
    void clearPopulated() { m_populated = false; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    void setLoaded() { m_loaded = true; }
    void clearLoaded() { m_loaded = false; }
    void setCheckableItem(bool checkable) { m_checkable = checkable; }
    [[nodiscard]] bool isCheckableItem() const { return m_checkable; }

    // The check mark the inclusion states stand for.
    [[nodiscard]] Qt::CheckState checkState() const;

private:
    void init(bool checkable);
    [[nodiscard]] QVariant toolTip() const;
    [[nodiscard]] QIcon typeIcon() const;

    QList<TreeItem*> m_fileChildren;
    QList<QVariant> m_columns;
    TreeItem* m_fileParent = nullptr;
    QString m_id;
    QString m_idParent;
    unsigned long m_itemType = 0;
    bool m_root = false;
    QString m_name;
    QString m_uri;
    QString m_date;
    QString m_size;
    int m_folderCount = 0;
    bool m_included = false;
    bool m_hasChildren = false;
    bool m_isFile = false;
    child_include_state_t m_childrenIncluded = NO_CHILD_INCLUDED;
    bool m_populated = false;
    bool m_loaded = false;
    bool m_checkable = false;
    vl::branding::IBranding::ProductLine m_productLine = vl::branding::IBranding::PRODUCT_LINE_BACKUP;
};

} // namespace vl::model

Q_DECLARE_METATYPE(vl::model::TreeItem*)
