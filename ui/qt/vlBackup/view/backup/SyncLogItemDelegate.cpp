#include "view/backup/SyncLogItemDelegate.h"

#include "model/SyncLogModel.h"
#include "view/shell/PathText.h"
#include "view/shell/ViewText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QStyle>

namespace vl::view {

namespace {

// The room the style leaves for the text of an item cell.
int textWidth(const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The style keeps a margin on each side of the text inside that rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return text.width() - 2 * margin;
}

} // namespace

SyncLogItemDelegate::SyncLogItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

QString SyncLogItemDelegate::fitted(const QString& reason, const QString& name, const QFontMetrics& metrics, int width)
{
    const QString head = reason + QStringLiteral(": ");
    const QString whole = head + name;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // A pixel kept back for the joint between the two measured pieces.
    const int room = width - metrics.horizontalAdvance(head) - 1;
    if (room < metrics.horizontalAdvance(QStringLiteral("\u2026x")))
        return metrics.elidedText(whole, Qt::ElideRight, width);
    // The path gives way from its start: the file's name and the folders
    // nearest to it say most.
    return head + metrics.elidedText(name, Qt::ElideLeft, room);
}

QString SyncLogItemDelegate::shownText(const QAbstractItemView& view, const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = view.visualRect(index);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.textElideMode = view.textElideMode();
    option.widget = &view;
    initStyleOption(&option, index);
    return option.text;
}

void SyncLogItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString reason = index.data(vl::model::SyncLogModel::FailureReasonRole).toString();
    if (reason.isEmpty())
        return;
    const QString name = index.data(vl::model::SyncLogModel::ItemNameRole).toString();
    option->text = fitted(reason, name, QFontMetrics(option->font), textWidth(*option));
}

bool SyncLogItemDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The path gives way in the cell; here it is whole, wrapped, never read as markup.
    const QVariant tip = index.data(Qt::ToolTipRole);
    const QString whole = tip.isValid() ? tip.toString() : index.data(Qt::DisplayRole).toString();
    if (whole.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(
            event->globalPos(), richToolTip(breakableWhole(whole)), view->viewport(), view->visualRect(index));
    return true;
}

} // namespace vl::view
