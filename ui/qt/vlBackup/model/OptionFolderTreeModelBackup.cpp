/*
 * Fills a folder tree from the engine and passes ticks back to it. Expanding a row fetches its
 * children into a detached batch, reads their inclusion states and only then appends them to the
 * tree. A tick goes to the engine first; the state is then read back or set, and the views are
 * told. Engine calls and signals may run code that rebuilds or destroys the tree, so each such
 * step is followed by a check of a generation counter before any item is touched again. A rebuild
 * sets aside the top-level row that contains the selected item.
 */
#include "model/OptionFolderTreeModelBackup.h"

#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/TreeItem.h"

#include <QPointer>

#include <memory>

namespace vl::model {

namespace {

// Whether `wanted` is `under` or below it; pointers are only compared.
bool holds(const QStandardItem* under, const TreeItem* wanted)
{
    // A null `wanted` is refused here, otherwise an absent selection could match nothing useful
    // further down.
    if (!under || !wanted)
        return false;
    if (under == wanted)
        return true;
    for (int row = 0; row < under->rowCount(); ++row) {
        if (holds(under->child(row), wanted))
            return true;
    }
    return false;
}

} // namespace

// Remembers the generation at its creation, so it must be made before the risky call and asked
// after it. Once it fails it stays failed, and the caller must return without using its item
// pointers or members.
class OptionFolderTreeModelBackup::Guard
{
public:
    explicit Guard(OptionFolderTreeModelBackup* model)
        : m_model(model)
        , m_generation(model->m_generation)
    { }
    // The pointer is tested first, so the counter is not read from a destroyed model.
    [[nodiscard]] bool holds() const { return m_model && m_model->m_generation == m_generation; }

private:
    QPointer<OptionFolderTreeModelBackup> m_model;
    quint64 m_generation;
};

// Items are named by id only in a checkable tree over ETREE_SRC_DEVICE; the same source without
// ticks uses uris.
OptionFolderTreeModelBackup::OptionFolderTreeModelBackup(
    ETREE_SRC source, QSharedPointer<BackupOptionsModel> options, bool checkable, bool eagerLoading)
    : m_source(source)
    , m_controller(vl::core::BackupActionController::getInstance())
    , m_options(std::move(options))
    , m_checkable(checkable)
    , m_eagerLoading(eagerLoading)
    , m_useItemIds(checkable && source == ETREE_SRC_DEVICE)
{
    // Lets the item pointer in signal_itemSelected travel through queued connections.
    qRegisterMetaType<vl::model::TreeItem*>();
    connect(
        this, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& parent, int first, int last) {
            // An invalid parent index stands for the top level, whose rows hang below the root
            // item.
            const QStandardItem* holder = parent.isValid() ? itemFromIndex(parent) : m_rootItem;
            for (int row = first; row <= last; ++row) {
                // Placeholders do not count, since expanding a row removes one while the row
                // itself stays valid. Removing three rows of which one is a placeholder adds 2.
                const auto* item = dynamic_cast<const TreeItem*>(holder->child(row));
                if (!item || !item->isPlaceholder())
                    ++m_generation;
            }
        });
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_generation; });
}

// A guard's QPointer is cleared only later, in the QObject destructor; raising the counter makes
// guards fail from here on.
OptionFolderTreeModelBackup::~OptionFolderTreeModelBackup() { ++m_generation; }

QString OptionFolderTreeModelBackup::target(const TreeItem* item) const
{
    return m_useItemIds ? item->getId() : item->getUri();
}

QString OptionFolderTreeModelBackup::inclusionRequest(const QStringList& targets)
{
    QString request = QStringLiteral("<uris>\n");
    for (const QString& text : targets) {
        QString escaped = text;
        // The ampersand goes first: replaced last, it would also hit the ampersands that the other
        // two replacements bring in.
        escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        request += QStringLiteral("  <uri>") + escaped + QStringLiteral("</uri>\n");
    }
    return request + QStringLiteral("</uris>\n");
}

void OptionFolderTreeModelBackup::InitAllFolderDisplay()
{
    auto top = std::make_unique<TreeItem>(QStringLiteral("ROOT"), true);
    const QPointer<OptionFolderTreeModelBackup> self(this);
    keepSelectionAside();
    // A plain existence check is used up to here because the method's own removals raise the
    // generation.
    if (!self)
        return;
    m_rootItem->removeRows(0, m_rootItem->rowCount());
    if (!self)
        return;
    // Taken after the old rows are gone; an earlier guard would be outdated by that removal.
    const Guard rebuilt(this);
    // The id must be set before the fetch, which falls back on it when given an empty id.
    top->setId(m_controller->getRootId(QString(), m_source));
    getChildren(top.get(), QString());
    if (!rebuilt.holds())
        return;
    // The children leave the temporary root without an owner, and appending them gives them to the
    // model.
    const QList<TreeItem*> moved = top->takeChildren();
    if (!moved.isEmpty())
        m_rootItem->appendRows({ moved.cbegin(), moved.cend() });
    if (!m_useItemIds)
        return;
    // The restore tree starts with every top-level item selected.
    for (TreeItem* item : moved) {
        // Ticking one item emits signals, and a listener may rebuild the tree and free the
        // remaining items of this list.
        if (!rebuilt.holds())
            return;
        // checked() toggles, so calling it on an item already ticked would exclude that item.
        if (item->data(Qt::CheckStateRole).toInt() == Qt::Unchecked)
            checked(indexFromItem(item));
    }
}

void OptionFolderTreeModelBackup::slot_expanded(const QModelIndex& index)
{
    TreeItem* item = treeItem(index);
    if (!item)
        return;
    // Done before the fetch, so that the placeholder does not remain beside the real children.
    if (const TreeItem* first = item->child(0); first && first->isPlaceholder())
        item->removeRow(0);
    getChildren(item, QString());
}

void OptionFolderTreeModelBackup::getChildren(TreeItem* item, QString id)
{
    if (!item || item->isPlaceholder() || item->isPopulated())
        return;
    // Marked first, so that a nested expansion of the same item fetches nothing.
    item->setPopulated();
    const Guard guard(this);
    // Callers with an item that knows its own id can pass an empty one.
    const QString nodeId = id.isEmpty() ? item->getId() : id;

    // The children are gathered away from the model and handed over at the
    // end: whatever runs meanwhile, the batch has one owner, this call.
    auto batch = std::make_unique<TreeItem>(QString(), false);
    m_controller->getChildren(batch.get(), QString(), m_source, nodeId, 0, 2, m_useItemIds ? 1 : 0);
    // On failure the item may be freed already; the batch is released with everything it holds.
    if (!guard.holds())
        return;

    QStringList targets;
    for (int row = 0; row < batch->rowCount(); ++row) {
        TreeItem* child = batch->child(row);
        // Without ticks no targets are gathered, so the inclusion request below is skipped.
        if (!m_checkable)
            child->setCheckableItem(false);
        else
            targets << target(child);
        if (m_eagerLoading) {
            // Clears the first row before the recursion, which then loads the whole subtree
            // depth-first while it is still detached.
            if (child->hasChildren() && child->child(0))
                child->removeRow(0);
            getChildren(child, child->getId());
            if (!guard.holds())
                return;
        }
    }
    if (m_checkable && !targets.isEmpty()) {
        // One request covers all the siblings. With true the item passed is the parent of the
        // targets; readState passes the target itself with false.
        m_controller->getUriInclusionState(batch.get(), m_options, inclusionRequest(targets), true);
        if (!guard.holds())
            return;
    }
    const QList<TreeItem*> rows = batch->takeChildren();
    if (!rows.isEmpty())
        item->appendRows({ rows.cbegin(), rows.cend() });
}

void OptionFolderTreeModelBackup::populateItem(TreeItem* item)
{
    if (!item || item->isLoaded())
        return;
    const Guard guard(this);
    // Returns at once for an item that an expansion has already populated; the item is then still
    // marked loaded.
    getChildren(item, QString());
    if (guard.holds())
        item->setLoaded();
}

void OptionFolderTreeModelBackup::readState(TreeItem* item)
{
    // The engine call may free the item, so callers check their guard afterwards.
    m_controller->getUriInclusionState(item, m_options, inclusionRequest({ target(item) }), false);
}

void OptionFolderTreeModelBackup::checked(const QModelIndex& index)
{
    TreeItem* item = treeItem(index);
    if (!item || item->isPlaceholder())
        return;
    const Guard guard(this);
    // Read before the engine call, which may change it. Unchecked (0) leads to inclusion; partly
    // checked (1) and checked (2) both lead to exclusion.
    const bool wasUnchecked = item->data(Qt::CheckStateRole).toInt() == Qt::Unchecked;
    if (wasUnchecked)
        m_controller->includeTargetFolder(item, m_options, target(item));
    else
        m_controller->excludeTargetFolder(item, m_options, target(item));
    if (!guard.holds())
        return;
    readState(item);
    if (!guard.holds())
        return;
    item->setIncluded(wasUnchecked);
    const QModelIndex changed = indexFromItem(item);
    emit dataChanged(changed, changed);
    if (!guard.holds())
        return;
    emit signal_folderChecked();
    if (!guard.holds())
        return;
    // Rereads the whole tree, not just this branch, with one engine request per row.
    refreshFolder(nullptr);
}

// Sets the state asked for instead of toggling, and neither reads it back nor refreshes other
// rows.
void OptionFolderTreeModelBackup::itemChecked(TreeItem* item, bool included)
{
    if (!item || item->isPlaceholder())
        return;
    const Guard guard(this);
    if (included)
        m_controller->includeTargetFolder(item, m_options, target(item));
    else
        m_controller->excludeTargetFolder(item, m_options, target(item));
    if (!guard.holds())
        return;
    item->setIncluded(included);
    const QModelIndex changed = indexFromItem(item);
    emit dataChanged(changed, changed);
    if (guard.holds())
        emit signal_folderChecked();
}

void OptionFolderTreeModelBackup::refreshFolder(TreeItem* item)
{
    const Guard guard(this);
    QStandardItem* start = item ? static_cast<QStandardItem*>(item) : m_rootItem;
    // Children are handled before their parent. A null item starts at the root item, which has no
    // state of its own to read.
    for (int row = 0; row < start->rowCount(); ++row) {
        refreshFolder(static_cast<TreeItem*>(start->child(row)));
        if (!guard.holds())
            return;
    }
    if (!item)
        return;
    readState(item);
    if (!guard.holds())
        return;
    const QModelIndex changed = indexFromItem(item);
    emit dataChanged(changed, changed);
}

void OptionFolderTreeModelBackup::itemClicked(TreeItem* item)
{
    if (!item || item->isPlaceholder())
        return;
    // Recorded first: a listener may have the tree rebuilt at once.
    m_selected = item;
    // A rebuild during the signal may delete the model or move the clicked item's row into
    // m_keptSelection, in which case that row must stay.
    const QPointer<OptionFolderTreeModelBackup> self(this);
    emit signal_itemSelected(item);
    // The row kept for an earlier selection is nobody's any more.
    if (self && !keepsSelection())
        m_keptSelection.reset();
}

bool OptionFolderTreeModelBackup::keepsSelection() const { return holds(m_keptSelection.get(), m_selected); }

void OptionFolderTreeModelBackup::keepSelectionAside()
{
    for (int row = 0; m_selected && row < m_rootItem->rowCount(); ++row) {
        if (!holds(m_rootItem->child(row), m_selected))
            continue;
        // takeRow hands over one item per column without deleting them. The first is kept with its
        // whole subtree, the others are freed here.
        const QList<QStandardItem*> taken = m_rootItem->takeRow(row);
        m_keptSelection.reset(taken.value(0));
        qDeleteAll(taken.mid(1));
        return;
    }
    // Neither in the tree nor kept: it went with rows removed some other way.
    if (!keepsSelection()) {
        // The pointer may dangle by now, so it is cleared without being read.
        m_selected = nullptr;
        m_keptSelection.reset();
    }
}

void OptionFolderTreeModelBackup::expandToDepth(int depth, TreeItem* item, bool fromRoot)
{
    QStandardItem* start = fromRoot ? m_rootItem : item;
    if (!start || depth < 2)
        return;
    const Guard guard(this);
    // Depth 2 expands the direct children once. Depth 3 makes two passes over them, recursing with
    // depth 2 and then 1, so the grandchildren are expanded in the first pass.
    for (int k = 0; k < depth - 1; ++k) {
        const int levels = depth - 1 - k;
        // The row count is read anew each time, as expanding may change it.
        for (int row = 0; row < start->rowCount(); ++row) {
            auto* child = static_cast<TreeItem*>(start->child(row));
            emit signal_expandItem(indexFromItem(child), true);
            if (!guard.holds())
                return;
            expandToDepth(levels, child, false);
            if (!guard.holds())
                return;
        }
    }
}

} // namespace vl::model
