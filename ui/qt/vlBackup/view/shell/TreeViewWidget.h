#pragma once

#include <QSharedPointer>
#include <QTreeView>

namespace vl::model {
class AbstractTreeModel;
}

namespace vl::view {

// The one view of every checkable folder and item tree. All logic stays in
// the model: clicks and expansions go to it, and it says what to expand.
class TreeViewWidget : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY(TreeViewWidget)

public:
    TreeViewWidget(QSharedPointer<vl::model::AbstractTreeModel> model, QWidget* parent);
    ~TreeViewWidget() override;

public slots:
    void slot_expandItem(QModelIndex index, bool expanded);
    // The model walks its tree and answers with signal_expandItem per item.
    void expandToDepth(int pDepth);

    // As QTreeView's, and across: the row's own start (its arrow, check box
    // and name) comes into view, not the left edge of a column wider than
    // the view.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    // A row reached by keyboard is chosen as a click would choose it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSharedPointer<vl::model::AbstractTreeModel> m_model;
};

} // namespace vl::view
