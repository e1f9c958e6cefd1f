#pragma once

#include <QAbstractItemView>

namespace vl::view {

// An item view with inert answers: the tray agent's panels are views of the
// profile manager but never hold an item model.
class DefaultView : public QAbstractItemView
{
    Q_OBJECT
    Q_DISABLE_COPY(DefaultView)

public:
    explicit DefaultView(QWidget* parent = nullptr);
    ~DefaultView() override;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // The panels lay their controls out on the view itself, not in a viewport.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
};

} // namespace vl::view
