#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QFontMetrics;

namespace vl::view {

// Draws the name cell of the run log: a failed row's reason stays whole and
// the file's path gives way from its start, so that a narrow panel still says
// why a file failed and which one it was; its tool tip reads the row whole.
class SyncLogItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncLogItemDelegate)

public:
    explicit SyncLogItemDelegate(QObject* parent = nullptr);

    // "reason: path" within `width` pixels: the path gives way from its
    // start, keeping the file's name; only a reason wider than the cell
    // loses its end.
    [[nodiscard]] static QString fitted(
        const QString& reason, const QString& name, const QFontMetrics& metrics, int width);

    // The text the cell at `index` shows in `view` as it stands.
    [[nodiscard]] QString shownText(const QAbstractItemView& view, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace vl::view
