#pragma once

#include <QStyledItemDelegate>

namespace vl::view {

// Draws an event log's cells with room above and below their text, so that
// a row's text stands clear of the header and of the rows around it, and
// sizes a cell for its whole text wrapped to the cell's width. A path in a
// message or detail breaks anywhere, shortened in its middle when too long
// for a few lines; its tool tip reads whole.
class EventLogItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLogItemDelegate)

public:
    // The blank room above and below a cell's text, in pixels.
    static constexpr int kPadding = 4;

    explicit EventLogItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace vl::view
