/*
 * Builds a tree with two roots, the home folder and the computer, and fills the sync rule's target
 * list from it. InitAllFolderDisplay adds the roots, writes a default target, has the view expand
 * both, then walks the home branch with collectTargets and writes the engine's own choice if there
 * is one. Later ticks go through itemChecked to the engine with the same rule. Loading folders can
 * end with the tree gone, so the guard is asked again before items are touched.
 */
#include "model/FileOptionTreeModel.h"

#include "engine/AppActionController.h"
#include "engine/SyncActionController.h"
#include "model/ItemTypeFlag.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"

#include <QDir>
#include <QDomDocument>

namespace vl::model {

namespace {

const QString kFileSource = QStringLiteral("file");
const QString kComputerId = QStringLiteral("ROOT");

} // namespace

FileOptionTreeModel::FileOptionTreeModel()
{
    m_source = kFileSource;
    m_itemType = 1;
}

FileOptionTreeModel::~FileOptionTreeModel() = default;

void FileOptionTreeModel::setSyncrule(QSharedPointer<SyncRule> rule) { m_rule = std::move(rule); }

// "C:\Users\me" and "/home/me/" both give "me". A root id without any part, such as "/", is
// returned as it is.
QString FileOptionTreeModel::homeText(const QString& rootId)
{
    // A home's path is long; its name is what the person knows it by.
    const QLatin1Char separator(rootId.contains(QLatin1Char('/')) ? '/' : '\\');
    const QStringList parts = rootId.split(separator, Qt::SkipEmptyParts);
    return parts.isEmpty() ? rootId : parts.constLast();
}

void FileOptionTreeModel::InitAllFolderDisplay()
{
    emit signal_actionStarted(false);
    // Tells whether the model itself outlived the calls below; the guard answers a narrower
    // question.
    const QPointer<FileOptionTreeModel> self(this);
    removeAllRows();
    auto* computer = new TreeItem(
        vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_FOLDER_MYCOMPUTER")), true);
    computer->setId(kComputerId);
    const QString homeId = m_actionController->getRootId(kFileSource, m_itemType);
    auto* home = new TreeItem(homeText(homeId), true);
    home->setId(homeId);
    // A folder of files, drawn as one.
    home->setChildItemType(ITEM_FILE);
    // Written before anything is loaded, so the rule has a target even if the steps below are cut
    // short.
    setDefaultTarget(homeId);
    m_rootItem->appendRows({ home, computer });

    // The view expands both, which loads their folders.
    const LoadGuard guard(this);
    // The guard comes first in the condition, so the root item is not read once the tree is gone.
    for (int row = 0; guard.holds() && row < m_rootItem->rowCount(); ++row)
        emit signal_expandItem(index(row, 0), true);
    // A profile's own choice replaces the first one; an engine that names
    // none leaves it.
    QList<Target> targets;
    // The guard is checked before home is used. A walk cut short returns false, so a partial list
    // does not replace the default.
    if (guard.holds() && !homeId.isEmpty() && m_rule && collectTargets(home, false, targets) && !targets.isEmpty())
        setTargets(targets);
    // Depends on the model and not on the guard, so an interrupted load still ends the action it
    // started.
    if (self)
        emit signal_actionEnded();
}

// Records changes only. If Documents is taken, Documents/Old is not and Old/A is not either, the
// list gets Documents as chosen and Old as excluded; A agrees with its parent and adds nothing.
bool FileOptionTreeModel::collectTargets(TreeItem* folder, bool aboveTaken, QList<Target>& targets)
{
    const bool taken = m_actionController->isFolderInTargets(kFileSource, folder->getId(), folder->getIdParent());
    if (taken != aboveTaken)
        targets << Target{ QDir::fromNativeSeparators(folder->getId()), !taken };
    // Skips branches without an included child, which spares loading the whole disk. True here
    // means the walk may go on, not that something was found.
    if (!m_actionController->hasChidlrenIncluded(kFileSource, folder->getId(), folder->getIdParent()))
        return true;
    const LoadGuard guard(this);
    getChildren(folder, QString());
    for (int row = 0; guard.holds() && row < folder->rowCount(); ++row) {
        auto* child = dynamic_cast<TreeItem*>(folder->child(row));
        // The child's own state becomes the one its children are compared with. A false result
        // passes straight up, without touching another item.
        if (child && !collectTargets(child, taken, targets))
            return false;
    }
    return guard.holds();
}

// Replaces the rule's whole list; an empty one clears it. The rule is used unchecked, so callers
// must make sure it is set.
void FileOptionTreeModel::setTargets(const QList<Target>& folders)
{
    QDomDocument document;
    QDomElement targets = document.createElement(QStringLiteral("targets"));
    document.appendChild(targets);
    for (const Target& folder : folders) {
        QDomElement target = document.createElement(QStringLiteral("target"));
        // As the engine's own target lists mark a folder left out.
        if (folder.excluded)
            target.setAttribute(QStringLiteral("exclude"), QStringLiteral("true"));
        target.appendChild(document.createTextNode(folder.folder));
        targets.appendChild(target);
    }
    m_rule->setTargets(targets.childNodes());
}

void FileOptionTreeModel::setDefaultTarget(const QString& homeId)
{
    if (!m_rule)
        return;
    // Without a home folder the default would name "/Documents" at the top of the disk.
    setTargets(homeId.isEmpty() ? QList<Target>()
                                : QList<Target> { { QDir::fromNativeSeparators(homeId) + QStringLiteral("/Documents") } });
}

void FileOptionTreeModel::itemChecked(TreeItem* item, bool include)
{
    if (!item)
        return;
    // Both loading the children and calling the engine may take the tree away, so the guard is
    // checked after each, before the item is used again.
    const LoadGuard guard(this);
    getChildren(item, QString());
    if (!guard.holds())
        return;
    if (include)
        m_actionController->includeTargetFolder(kFileSource, item->getId(), item->getIdParent(), m_rule, false);
    else
        m_actionController->excludeTargetFolder(kFileSource, item->getId(), item->getIdParent(), m_rule, false);
    if (!guard.holds())
        return;
    // The marks change after the engine was told. An item that is not shown has no valid index and
    // is updated without a signal.
    item->setIncluded(include);
    item->setChildrenIncluded(include ? TreeItem::ALL_CHILDREN_INCLUDED : TreeItem::NO_CHILD_INCLUDED);
    if (const QModelIndex index = shownIndex(item); index.isValid())
        emit dataChanged(index, index);
}

} // namespace vl::model
