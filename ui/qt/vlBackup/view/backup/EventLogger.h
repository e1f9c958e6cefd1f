#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class EventLogger;
}

namespace vl::model {
class EventLoggerModel;
}

namespace vl::view {

class EventLoggerTableView;

// One event log shown as a table, with a button that empties it (offering
// to save it first) and one that saves it as tab-separated text. The panel
// never adds lines; the log is filled elsewhere and shared.
class EventLogger : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLogger)

public:
    EventLogger(QSharedPointer<vl::model::EventLoggerModel> model, QWidget* parent);
    ~EventLogger() override;

public slots:
    void slot_localize();

private slots:
    void slot_clearButtonClicked();
    void slot_exportButtonClicked();

private:
    enum class Export { Saved, Cancelled, Failed };
    // Asks for a file and writes the log into it.
    Export exportLog();

    std::unique_ptr<Ui::EventLogger> m_ui;
    QSharedPointer<vl::model::EventLoggerModel> m_model;
    // Owned by the form's table box.
    QPointer<EventLoggerTableView> m_tableView;
};

} // namespace vl::view
