#include "view/shell/GraphicalCalendarDialog.h"

#include "ui_GraphicalCalendarDialog.h"

#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"

namespace vl::view {

GraphicalCalendarDialog::GraphicalCalendarDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
    , m_ui(std::make_unique<Ui::GraphicalCalendarDialog>())
{
    m_ui->setupUi(this);
    // Closes by itself when the user clicks elsewhere.
    setWindowFlags(Qt::Popup);
    m_ui->calendarWidget->setSelectedDate(QDate::currentDate());
    connect(m_ui->calendarWidget, &QCalendarWidget::selectionChanged, this, &GraphicalCalendarDialog::slot_dateChanged);
}

GraphicalCalendarDialog::~GraphicalCalendarDialog() = default;

void GraphicalCalendarDialog::slot_dateChanged() { emit signal_dateChanged(m_ui->calendarWidget->selectedDate()); }

void GraphicalCalendarDialog::slot_changeDate(QDate date)
{
    // The calendar would announce the same date again when another month is
    // shown; the date field would then hear its own change come back.
    if (date == m_ui->calendarWidget->selectedDate())
        return;
    m_ui->calendarWidget->setSelectedDate(date);
}

void GraphicalCalendarDialog::slot_localize()
{
    m_ui->calendarWidget->setLocale(
        vl::core::LanguageUtils::stringToLocale(vl::core::AppActionController::getInstance()->getLanguage()));
}

} // namespace vl::view
