/*
 * Keeps a checkable folder tree and the mail options in step, in both directions. A check goes
 * through itemChecked, which marks the branch, tells the action controller about each folder and
 * then updates the item kind in the options. A change in the options arrives at
 * slot_setMailOptions, which marks folders by kind or lets mailerChanged reload the tree.
 * m_followOptionUpdates is off while the tree writes to the options, m_checkHandling while the
 * options change the tree. Loading and signals can lead to a rebuild or the model's deletion, so
 * guards are tested again after them.
 */
#include "model/EmailOptionTreeModel.h"

#include "engine/AppActionController.h"
#include "engine/SyncActionController.h"
#include "model/TreeItem.h"

#include <QCoreApplication>

#include <memory>

namespace vl::model {

EmailOptionTreeModel::EmailOptionTreeModel(QSharedPointer<SyncMailOptionsModel> mailOptions)
    : m_mailOptions(std::move(mailOptions))
{
    m_itemType = 1;
    if (m_mailOptions) {
        connect(m_mailOptions.data(), &SyncMailOptionsModel::signal_modelUpdated, this,
            &EmailOptionTreeModel::slot_setMailOptions);
    }
}

EmailOptionTreeModel::~EmailOptionTreeModel() = default;

void EmailOptionTreeModel::InitAllFolderDisplay()
{
    emit signal_actionStarted(false);
    // Becomes null if the model is deleted during the load; the closing signal must not be emitted
    // from a dead object.
    const QPointer<EmailOptionTreeModel> self(this);
    removeAllRows();
    if (!m_source.isEmpty()) {
        const LoadGuard guard(this);
        // Built away from the model and shown once loaded; a rebuild meanwhile drops it.
        auto root = std::make_unique<TreeItem>(
            vl::core::AppActionController::getInstance()->translate(SyncMailOptionsModel::getSourceTag(m_source)),
            true);
        root->setId(m_actionController->getRootId(m_source, m_itemType));
        root->setRoot(true);
        getInfo(root.get());
        if (guard.holds())
            recursifTreeLoading(root.get());
        if (guard.holds()) {
            // The model takes ownership here; until then a dropped load is freed by the
            // unique_ptr. Appending comes before the signals because an item outside a model has
            // no valid index.
            TreeItem* shown = root.release();
            m_rootItem->appendRow(shown);
            emit signal_expandItem(shown->index(), true);
            // The guard is tested before the row count is read, since a listener may start a
            // rebuild that deletes the shown item.
            for (int row = 0; guard.holds() && row < shown->rowCount(); ++row)
                emit signal_expandItem(shown->child(row)->index(), true);
        }
    }
    if (self)
        emit signal_actionEnded();
}

void EmailOptionTreeModel::itemClicked(TreeItem*)
{
    // A click turns the following of option changes back on, except while such a change is being
    // applied.
    if (m_checkHandling)
        m_followOptionUpdates = true;
}

void EmailOptionTreeModel::itemChecked(TreeItem* item, bool include)
{
    if (!m_checkHandling || !item)
        return;
    const LoadGuard guard(this);
    // Runs before the loop reads the row count. Each child then goes through this whole method, so
    // for a folder A holding B and C the order is B, C, A.
    getChildren(item, QString());
    for (int row = 0; guard.holds() && mayGoOn() && row < item->rowCount(); ++row)
        itemChecked(item->child(row), include);
    if (!guard.holds())
        return;
    setSelection(item, include);
    // Keeps the interface responsive during a long branch. The handlers it runs may rebuild the
    // tree, so the item is used again only if the guard still holds.
    QCoreApplication::processEvents();
    if (!guard.holds())
        return;

    const unsigned long kind = item->getChildItemType();
    // A kind stays on while one folder of it is included: unchecking one of two mail folders keeps
    // mail on, unchecking the second turns it off.
    const bool kindSelected = getFirstCheckedItemTypeFolder(kind, nullptr) != nullptr;
    const QPointer<EmailOptionTreeModel> self(this);
    // Updates signalled during the call are ignored by slot_setMailOptions; followed, checking a
    // single mail folder could select all of them.
    m_followOptionUpdates = false;
    m_mailOptions->syncItemType(kind, kindSelected);
    if (self)
        m_followOptionUpdates = true;
}

void EmailOptionTreeModel::setSelection(TreeItem* item, bool include)
{
    if (include)
        m_actionController->includeTargetFolder(m_source, item->getId(), item->getIdParent(), false);
    else
        m_actionController->excludeTargetFolder(m_source, item->getId(), item->getIdParent(), false);
    item->setIncluded(include);
    item->setChildrenIncluded(include ? TreeItem::ALL_CHILDREN_INCLUDED : TreeItem::NO_CHILD_INCLUDED);
    // An item that is not in the shown tree has no valid index and needs no repaint.
    if (const QModelIndex index = shownIndex(item); index.isValid())
        emit dataChanged(index, index);
}

void EmailOptionTreeModel::slot_setMailOptions(SMOM_changed_t pChanged)
{
    // Ties each change to its kind bit and to the getter for its new state; another kind needs
    // another row here.
    static const struct {
        SMOM_changed_t change;
        unsigned long mask;
        bool (SyncMailOptionsModel::*selected)() const;
    } kKinds[] = {
        { SMOM_MAIL, SyncMailOptionsModel::ITEM_MAIL, &SyncMailOptionsModel::isMailToSync },
        { SMOM_CONTACT, SyncMailOptionsModel::ITEM_CONTACT, &SyncMailOptionsModel::isContactToSync },
        { SMOM_CALENDAR, SyncMailOptionsModel::ITEM_CALENDAR, &SyncMailOptionsModel::isCalendarToSync },
        { SMOM_TASK, SyncMailOptionsModel::ITEM_TASK, &SyncMailOptionsModel::isTaskToSync },
        { SMOM_NOTE, SyncMailOptionsModel::ITEM_NOTES, &SyncMailOptionsModel::isNoteToSync },
        { SMOM_POST, SyncMailOptionsModel::ITEM_POST, &SyncMailOptionsModel::isPostToSync },
    };
    const QPointer<EmailOptionTreeModel> self(this);
    m_checkHandling = false;
    if (m_followOptionUpdates) {
        if (pChanged == SMOM_SOURCE || pChanged == SMOM_SAVE)
            mailerChanged();
        for (const auto& kind : kKinds) {
            // The model may be gone after mailerChanged or an earlier selection, so self is tested
            // before any member is used.
            if (self && kind.change == pChanged)
                selectByKind(m_rootItem, kind.mask, (m_mailOptions.data()->*kind.selected)());
        }
    }
    if (self)
        m_checkHandling = true;
}

void EmailOptionTreeModel::mailerChanged()
{
    const QPointer<EmailOptionTreeModel> self(this);
    m_checkHandling = false;
    // Being off during the load, the flag also makes a nested call skip its own reload.
    if (m_followOptionUpdates) {
        m_followOptionUpdates = false;
        m_source = m_mailOptions->getSelectedSource();
        if (m_source != m_oneShotByMailer) {
            m_oneShotByMailer = m_source;
            InitAllFolderDisplay();
        } else {
            refreshFolder();
        }
        if (!self)
            return;
        m_followOptionUpdates = true;
    }
    m_checkHandling = true;
}

void EmailOptionTreeModel::recursifTreeLoading(TreeItem* item)
{
    if (!item)
        return;
    const LoadGuard guard(this);
    for (int row = 0; guard.holds() && row < item->rowCount(); ++row) {
        TreeItem* child = item->child(row);
        // Loads the child before descending, so that its row count is known. The item passed in is
        // not loaded here: InitAllFolderDisplay does that for the root.
        getInfo(child);
        if (guard.holds())
            recursifTreeLoading(child);
    }
}

TreeItem* EmailOptionTreeModel::getFirstCheckedItemTypeFolder(unsigned long type, TreeItem* start) const
{
    return firstChecked(type, start ? start : m_rootItem);
}

TreeItem* EmailOptionTreeModel::firstChecked(unsigned long type, const QStandardItem* start) const
{
    for (int row = 0; row < start->rowCount(); ++row) {
        auto* child = dynamic_cast<TreeItem*>(start->child(row));
        if (!child)
            continue;
        // Compares the whole value, unlike selectByKind, where one shared bit is enough: kind 3
        // does not match type 1 here, but matches mask 1 there.
        if (child->getChildItemType() == type && child->isIncluded())
            return child;
        if (TreeItem* found = firstChecked(type, child))
            return found;
    }
    return nullptr;
}

void EmailOptionTreeModel::updateFolderSelection(TreeItem* item, unsigned long mask, bool include)
{
    if (item)
        selectByKind(item, mask, include);
}

void EmailOptionTreeModel::selectByKind(QStandardItem* start, unsigned long mask, bool include)
{
    for (int row = 0; row < start->rowCount(); ++row) {
        auto* child = dynamic_cast<TreeItem*>(start->child(row));
        if (!child)
            continue;
        if (child->getChildItemType() & mask)
            setSelection(child, include);
        // Descends even when the child itself does not match, as a folder of another kind may hold
        // matching ones.
        selectByKind(child, mask, include);
    }
}

} // namespace vl::model
