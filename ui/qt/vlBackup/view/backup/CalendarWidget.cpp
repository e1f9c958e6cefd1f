/*
 * Keeps a date edit and a month calendar dialog on the same date and reports each change through
 * one signal. The date edit holds the value: setDate() writes it, getSelectedDate() reads it, and
 * a date picked in the calendar goes into it first. From there dateChanged informs both the
 * calendar and the owner.
 */
#include "view/backup/CalendarWidget.h"

#include "ui_CalendarWidget.h"
#include "view/shell/GraphicalCalendarDialog.h"

#include <QDate>

namespace vl::view {

namespace {
const QString engineDateFormat = QStringLiteral("yyyyMMdd");
} // namespace

CalendarWidget::CalendarWidget(QWidget* parent, QWidget* referenceWidget, bool popupPlacement)
    : QWidget(parent)
    , m_ui(new Ui::CalendarWidget)
    , m_referenceWidget(referenceWidget)
    , m_calendar(new GraphicalCalendarDialog(referenceWidget))
    , m_popupPlacement(popupPlacement)
{
    m_ui->setupUi(this);
    // Set before the connections below, so the starting date is not reported as a selection.
    initDate();
    connect(m_ui->openCalButton, &QPushButton::clicked, this, &CalendarWidget::slot_openCalendar);
    // These two connections form a circle between calendar and date edit. It ends at the date
    // edit, which emits dateChanged only when its date really changes.
    connect(m_calendar, &GraphicalCalendarDialog::signal_dateChanged, m_ui->dateEdit, &QDateEdit::setDate);
    connect(m_ui->dateEdit, &QDateEdit::dateChanged, m_calendar, &GraphicalCalendarDialog::slot_changeDate);
    connect(m_ui->dateEdit, &QDateEdit::dateChanged, this, &CalendarWidget::slot_dateChanged);
    connect(this, &CalendarWidget::signal_languageChanged, m_calendar, &GraphicalCalendarDialog::slot_localize);
}

CalendarWidget::~CalendarWidget()
{
    // The calendar may already have been deleted with the reference widget; the QPointer is null
    // then and the delete does nothing.
    delete m_ui;
    delete m_calendar;
}

GraphicalCalendarDialog* CalendarWidget::calendar() const { return m_calendar; }

void CalendarWidget::initDate() { m_ui->dateEdit->setDate(QDate::currentDate()); }

void CalendarWidget::setDate(const QString& date)
{
    const QDate parsed = QDate::fromString(date, engineDateFormat);
    // The length is checked as well as the date: "20240131" is taken, while "2024-01-31" (10
    // characters) and "20240230" (no such day) leave the field alone.
    if (date.size() == engineDateFormat.size() && parsed.isValid())
        m_ui->dateEdit->setDate(parsed);
}

QString CalendarWidget::getSelectedDate() const { return m_ui->dateEdit->date().toString(engineDateFormat); }

void CalendarWidget::slot_localize() { emit signal_languageChanged(); }

// Works as a toggle: a second press hides the calendar again. It is moved before it is shown, and
// a missing widget in the parent chain counts as position 0.
void CalendarWidget::slot_openCalendar()
{
    const QWidget* reference = m_referenceWidget;
    const QWidget* field = parentWidget();
    const QWidget* grand = field ? field->parentWidget() : nullptr;
    const int rx = reference ? reference->x() : 0;
    const int ry = reference ? reference->y() : 0;
    const int gx = grand ? grand->x() : 0;
    const int gy = grand ? grand->y() : 0;
    const int py = field ? field->y() : 0;
    QPoint corner;
    // With rx 100, gx 10, a width of 200 and a calendar 250 wide, the popup rule gives x = 540;
    // the other rule, with a button 30 wide, gives 640.
    if (m_popupPlacement)
        corner = QPoint(rx + gx + width() + m_calendar->width() - 20, ry + gy + py + 80);
    else
        corner = QPoint(rx + gx + width() + m_calendar->width() + m_ui->openCalButton->width() + 50, ry + gy + py + 120);
    m_calendar->move(corner);
    m_calendar->setVisible(!m_calendar->isVisible());
    emit signal_calendarSelected();
}

void CalendarWidget::slot_dateChanged() { emit signal_calendarSelected(); }

} // namespace vl::view
