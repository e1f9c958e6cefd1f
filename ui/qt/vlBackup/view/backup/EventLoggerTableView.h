#pragma once

#include <QSharedPointer>
#include <QTableView>

namespace vl::model {
class EventLoggerModel;
}

namespace vl::view {

// An event log as a read-only table: five columns of fixed first widths,
// the last one stretching, nothing to select, sort or focus.
class EventLoggerTableView : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLoggerTableView)

public:
    EventLoggerTableView(QSharedPointer<vl::model::EventLoggerModel> model, QWidget* parent);
    ~EventLoggerTableView() override;

private slots:
    void slot_doubleClicked(const QModelIndex& index);

private:
    QSharedPointer<vl::model::EventLoggerModel> m_model;
};

} // namespace vl::view
