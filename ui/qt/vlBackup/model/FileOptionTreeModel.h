#pragma once

#include "model/AbstractPIMTreeModel.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

namespace vl::model {

class SyncRule;

// The sync line's folder tree for the file options: the home folder and My
// computer. Its selection is the FILE rule's target list: built, the tree
// sets it to the home's Documents, then to the folders the engine says it
// synchronises (and those it leaves out inside them) when it names any, so
// that the estimate sizes what a run takes.
class FileOptionTreeModel : public AbstractPIMTreeModel
{
    Q_OBJECT
    Q_DISABLE_COPY(FileOptionTreeModel)

public:
    FileOptionTreeModel();
    ~FileOptionTreeModel() override;

    // Must be set before the tree is built: building writes the default target.
    void setSyncrule(QSharedPointer<SyncRule> rule);
    [[nodiscard]] QSharedPointer<SyncRule> getSyncrule() const { return m_rule; }

    void itemClicked(TreeItem*) override { }
    void itemChecked(TreeItem* item, bool include) override;
    void itemExpanded(TreeItem*) override { }

    // The home item's text: the last part of the root id's path, either separator.
    [[nodiscard]] static QString homeText(const QString& rootId);

public slots:
    void InitAllFolderDisplay() override;

private:
    // A folder of the selection: chosen, or left out inside a chosen one.
    struct Target {
        QString folder;
        bool excluded = false;
    };

    void setDefaultTarget(const QString& homeId);
    // The folders at and below `folder` whose choice differs from the one
    // above them (`aboveTaken`), found by asking the engine down the branches
    // that hold one; false when the tree went away meanwhile.
    bool collectTargets(TreeItem* folder, bool aboveTaken, QList<Target>& targets);
    void setTargets(const QList<Target>& targets);

    QSharedPointer<SyncRule> m_rule;
};

} // namespace vl::model
