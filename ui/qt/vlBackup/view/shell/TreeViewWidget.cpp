#include "view/shell/TreeViewWidget.h"

#include "model/AbstractTreeModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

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

void TreeViewWidget::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTreeView::scrollTo(index, hint);
    // QTreeView shows the near edge of a column wider than the view, where a
    // row deep in the tree is out of sight: show the row's own part instead,
    // from its arrow across its check box and name, as much as fits.
    if (!index.isValid() || isIndexHidden(index))
        return;
    const QRect row = visualRect(index);
    if (row.isEmpty())
        return;
    const bool mirrored = isRightToLeft();
    const int own = std::min(sizeHintForIndex(index).width(), row.width());
    const int left = mirrored ? row.right() + 1 - own : row.left() - indentation();
    const int right = mirrored ? row.right() + 1 + indentation() : row.left() + own;
    const int room = viewport()->width();
    // How far the view moves to the right over the rows.
    int shift = 0;
    if (right - left > room)
        shift = mirrored ? right - room : left;
    else if (left < 0)
        shift = left;
    else if (right > room)
        shift = right - room;
    if (shift != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (mirrored ? -shift : shift));
}

void TreeViewWidget::slot_expandItem(QModelIndex index, bool expanded) { setExpanded(index, expanded); }

void TreeViewWidget::expandToDepth(int pDepth)
{
    if (m_model)
        m_model->expandToDepth(pDepth, nullptr, true);
}

} // namespace vl::view
