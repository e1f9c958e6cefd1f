#include "view/backup/EventLogItemDelegate.h"

namespace vl::view {

EventLogItemDelegate::EventLogItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

void EventLogItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem padded(option);
    padded.rect.adjust(0, kPadding, 0, -kPadding);
    QStyledItemDelegate::paint(painter, padded, index);
}

QSize EventLogItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * kPadding);
}

} // namespace vl::view
