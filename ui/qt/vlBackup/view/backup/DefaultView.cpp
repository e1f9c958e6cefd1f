/*
 * Answers QAbstractItemView's pure virtual functions with empty rectangles, invalid indexes and
 * zero offsets, so that a panel can derive from an item view without showing items. The
 * constructor strips the frame, the scroll bars, the viewport's fill and the focus, which leaves
 * the panel's own layout to decide the size.
 */
#include "view/backup/DefaultView.h"

#include <QLayout>

namespace vl::view {

DefaultView::DefaultView(QWidget* parent)
    : QAbstractItemView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The panels' own controls take the focus, not the empty view around them.
    setFocusPolicy(Qt::NoFocus);
}

DefaultView::~DefaultView() = default;

QRect DefaultView::visualRect(const QModelIndex&) const { return {}; }

void DefaultView::scrollTo(const QModelIndex&, ScrollHint) { }

QModelIndex DefaultView::indexAt(const QPoint&) const { return {}; }

// A layout set on the view itself decides; until one is set, the base class's hint stands in.
QSize DefaultView::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractItemView::sizeHint(); }

QSize DefaultView::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractItemView::minimumSizeHint();
}

QModelIndex DefaultView::moveCursor(CursorAction, Qt::KeyboardModifiers) { return {}; }

int DefaultView::horizontalOffset() const { return 0; }

int DefaultView::verticalOffset() const { return 0; }

bool DefaultView::isIndexHidden(const QModelIndex&) const { return false; }

void DefaultView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) { }

QRegion DefaultView::visualRegionForSelection(const QItemSelection&) const { return {}; }

} // namespace vl::view
