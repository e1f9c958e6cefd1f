#include "view/shell/TreeViewWidget.h"

#include "model/AbstractTreeModel.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vl::view {

TreeViewWidget::TreeViewWidget(QSharedPointer<vl::model::AbstractTreeModel> model, QWidget* parent)
    : QTreeView(parent)
    , m_model(std::move(model))
{
    setModel(m_model.data());
    setHeaderHidden(true);
    // Every row is one line with a check box and an icon: measuring one row
    // instead of each keeps large trees quick to lay out and scroll.
    setUniformRowHeights(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The header's own scroll mode: the tree keeps scrolling by pixels, so a
    // single column wider than the view still gets its scroll bar.
    header()->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    if (!m_model)
        return;
    connect(this, &QTreeView::clicked, m_model.data(), &vl::model::AbstractTreeModel::slot_clicked);
    connect(this, &QTreeView::expanded, m_model.data(), &vl::model::AbstractTreeModel::slot_expanded);
    connect(m_model.data(), &vl::model::AbstractTreeModel::signal_expandItem, this, &TreeViewWidget::slot_expandItem);
}

TreeViewWidget::~TreeViewWidget()
{
    // The view lets go of the model before the model may go with this share.
    setModel(nullptr);
    m_model.reset();
}

void TreeViewWidget::keyPressEvent(QKeyEvent* event)
{
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (m_model && now.isValid() && now != before)
        m_model->slot_clicked(now);
}

void TreeViewWidget::slot_expandItem(QModelIndex index, bool expanded) { setExpanded(index, expanded); }

void TreeViewWidget::expandToDepth(int pDepth)
{
    if (m_model)
        m_model->expandToDepth(pDepth, nullptr, true);
}

} // namespace vl::view
