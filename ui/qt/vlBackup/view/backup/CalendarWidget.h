#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace Ui {
class CalendarWidget;
}

namespace vl::view {

class GraphicalCalendarDialog;

// The date of the options editor's date filter: a date edit and a button that
// drops a month calendar beside it. Dates travel as "yyyyMMdd" text.
class CalendarWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CalendarWidget)

public:
    // The calendar is placed from referenceWidget, which also owns it as a Qt
    // child; popupPlacement chooses the rule for the options popup or the wizard.
    CalendarWidget(QWidget* parent, QWidget* referenceWidget, bool popupPlacement);
    ~CalendarWidget() override;

    void initDate();
    // A text that is not a "yyyyMMdd" date leaves the shown date as it was.
    void setDate(const QString& date);
    [[nodiscard]] QString getSelectedDate() const;
    [[nodiscard]] GraphicalCalendarDialog* calendar() const;

signals:
    void signal_languageChanged();
    // The user typed, picked, or pressed the calendar button.
    void signal_calendarSelected();

public slots:
    void slot_localize();

private slots:
    void slot_openCalendar();
    void slot_dateChanged();

private:
    Ui::CalendarWidget* m_ui = nullptr;
    QWidget* m_referenceWidget = nullptr;
    // Ours to delete; a Qt child of the reference widget too, which may go first.
    QPointer<GraphicalCalendarDialog> m_calendar;
    bool m_popupPlacement = false;
};

} // namespace vl::view
