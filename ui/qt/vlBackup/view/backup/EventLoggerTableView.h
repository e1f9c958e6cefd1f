#pragma once

#include <QFontMetrics>
#include <QSharedPointer>
#include <QTableView>
#include <QTimer>

namespace vl::model {
class EventLoggerModel;
}

namespace vl::view {

// An event log as a read-only table: five columns of fixed first widths,
// the last one stretching, nothing to select, sort or focus. A row is as
// high as its message and detail need, wrapped to their columns, so that a
// long one is read whole.
class EventLoggerTableView : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLoggerTableView)

public:
    EventLoggerTableView(QSharedPointer<vl::model::EventLoggerModel> model, QWidget* parent);
    ~EventLoggerTableView() override;

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void slot_doubleClicked(const QModelIndex& index);

private:
    // The height of a row of one line, in the table's font.
    [[nodiscard]] int lineHeight() const;
    // The height `row` needs for its whole message and detail, in the
    // table's font, with the style's margins on either side of a text.
    [[nodiscard]] int neededHeight(int row, const QFontMetrics& metrics, int textMargins) const;
    // Gives the rows from `first` to `last` the height their texts need.
    void fitRows(int first, int last);
    // Every row anew, once the font or a text column's width changed.
    void fitAllRows();

    QSharedPointer<vl::model::EventLoggerModel> m_model;
    // Fits every row again, soon after a change of font or column width.
    QTimer m_refit;
};

} // namespace vl::view
