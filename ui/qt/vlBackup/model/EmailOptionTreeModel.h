#pragma once

#include "model/AbstractPIMTreeModel.h"
#include "model/SyncMailOptionsModel.h"

#include <QList>
#include <QSharedPointer>

namespace vl::model {

// The folders of the selected mail program. A check selects a folder and
// everything below it, then switches its item kind on or off in the mail
// options; a kind switched in the options selects or deselects its folders.
// Two flags keep the two directions from feeding each other.
class EmailOptionTreeModel : public AbstractPIMTreeModel
{
    Q_OBJECT
    Q_DISABLE_COPY(EmailOptionTreeModel)

public:
    explicit EmailOptionTreeModel(QSharedPointer<SyncMailOptionsModel> mailOptions);
    ~EmailOptionTreeModel() override;

    void itemClicked(TreeItem* item) override;
    void itemChecked(TreeItem* item, bool include) override;
    void itemExpanded(TreeItem*) override { }
    using AbstractPIMTreeModel::expandToDepth;
    virtual void expandToDepth(int, QList<TreeItem*>, bool) { }

    // Follows a change of the selected mail program: rebuilds for a new one, refreshes otherwise.
    void mailerChanged();
    // Loads every level below `item`, with states.
    void recursifTreeLoading(TreeItem* item);
    // The first included item of that kind, depth first below `start` (the whole tree for null).
    [[nodiscard]] TreeItem* getFirstCheckedItemTypeFolder(unsigned long type, TreeItem* start) const;
    // Selects or deselects every item below `item` whose kind shares a bit with the mask.
    void updateFolderSelection(TreeItem* item, unsigned long mask, bool include);

public slots:
    void InitAllFolderDisplay() override;
    void slot_setMailOptions(vl::model::SMOM_changed_t pChanged);

private:
    [[nodiscard]] TreeItem* firstChecked(unsigned long type, const QStandardItem* start) const;
    void selectByKind(QStandardItem* start, unsigned long mask, bool include);
    void setSelection(TreeItem* item, bool include);

    bool m_checkHandling = true;
    bool m_followOptionUpdates = true;
    QSharedPointer<SyncMailOptionsModel> m_mailOptions;
    // The mail program this tree was last built for.
    QString m_oneShotByMailer;
};

} // namespace vl::model
