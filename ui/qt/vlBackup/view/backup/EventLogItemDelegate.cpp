/*
 * Gives event log cells their vertical room and their breakable paths. sizeHint() and paint() both
 * go through initStyleOption() in the base class, so the text that is measured is the text that is
 * drawn.
 */
#include "view/backup/EventLogItemDelegate.h"

#include "view/shell/PathText.h"
#include "view/shell/ViewText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace vl::view {

EventLogItemDelegate::EventLogItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

void EventLogItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem padded(option);
    // Must match the room sizeHint() adds: with kPadding 4, a text 16 pixels high gets a cell of
    // 24, and 4 off each end leaves 16 to draw in.
    padded.rect.adjust(0, kPadding, 0, -kPadding);
    QStyledItemDelegate::paint(painter, padded, index);
}

QSize EventLogItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * kPadding);
}

void EventLogItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = breakablePaths(option->text);
}

bool EventLogItemDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QString whole = index.data(Qt::DisplayRole).toString();
    // A text that breakablePaths() leaves unchanged gets the base class's tip.
    if (!event || !view || event->type() != QEvent::ToolTip || breakablePaths(whole) == whole)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A path broken over lines, or shortened: its tip shows it whole, to be read in one piece.
    QToolTip::showText(event->globalPos(), richToolTip(breakableWhole(whole)), view->viewport(), view->visualRect(index));
    return true;
}

} // namespace vl::view
