#pragma once

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace vl::test {

// Where a row's check box is drawn in the view's viewport, as the style lays
// out a checkable item with its text and icon.
inline QRect checkBoxRect(const QAbstractItemView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay
        | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = view->iconSize();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

} // namespace vl::test
