#pragma once

#include <QDate>
#include <QDialog>

#include <memory>

namespace Ui {
class GraphicalCalendarDialog;
}

namespace vl::view {

// The month calendar that drops down under a date field. Its selection and
// the field's date follow each other through signals; a date that is already
// selected goes no further, so a change travels once.
class GraphicalCalendarDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(GraphicalCalendarDialog)

public:
    explicit GraphicalCalendarDialog(QWidget* parent);
    ~GraphicalCalendarDialog() override;

signals:
    void signal_dateChanged(QDate date);

public slots:
    void slot_changeDate(QDate date);
    void slot_dateChanged();
    // Month and day names and the first day of the week follow the interface language.
    void slot_localize();

private:
    std::unique_ptr<Ui::GraphicalCalendarDialog> m_ui;
};

} // namespace vl::view
