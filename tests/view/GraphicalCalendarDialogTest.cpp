// The calendar popup: today at first, a clicked day announced once, the
// round trip with a date field that ends after one pass, and month names in
// the interface language.

#include "ViewFixture.h"

#include "engine/AppActionController.h"
#include "view/shell/GraphicalCalendarDialog.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using vl::view::GraphicalCalendarDialog;

// Drives the calendar popup through the QCalendarWidget inside it and counts signal_dateChanged
// with a QSignalSpy. calendarOf finds that calendar by its object name, and clickDay turns a day
// number into a mouse click on the matching cell, so a test acts as a person would. The tests go
// from a fresh popup, through clicks and dates set by slot, to a two-way wiring with a QDateEdit
// and a change of language. The language lives in the shared AppActionController, so TearDown sets
// it back to EN for the tests that follow.
class GraphicalCalendarDialogTest : public vl::test::ViewTest
{
protected:
    void TearDown() override
    {
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        ViewTest::TearDown();
    }

    static QCalendarWidget* calendarOf(const GraphicalCalendarDialog& popup)
    {
        return popup.findChild<QCalendarWidget*>(QStringLiteral("calendarWidget"));
    }
    // Clicks the cell of a day of the month shown; days 13 to 20 appear once.
    static void clickDay(const GraphicalCalendarDialog& popup, int day)
    {
        // QCalendarWidget has no call that tells where a day is drawn, so the table view inside it
        // is used; the text of its cells is the day number.
        auto* view = calendarOf(popup)->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* cells = view->model();
        // The first match from the top wins: a day such as 30 could hit the end of the month
        // before, shown in the first row.
        for (int row = 0; row < cells->rowCount(); ++row)
            for (int column = 0; column < cells->columnCount(); ++column)
                if (cells->index(row, column).data().toString() == QString::number(day)) {
                    const QRect cell = view->visualRect(cells->index(row, column));
                    // An item view takes its mouse events on the viewport, and visualRect()
                    // answers in viewport coordinates.
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                    return;
                }
        ADD_FAILURE() << "no cell for day " << day;
    }
};

TEST_F(GraphicalCalendarDialogTest, FreshPopupShowsToday)
{
    GraphicalCalendarDialog popup(nullptr);
    const QCalendarWidget* calendar = calendarOf(popup);
    ASSERT_NE(calendar, nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar->selectedDate(), today);
    EXPECT_EQ(calendar->monthShown(), today.month());
    EXPECT_EQ(calendar->yearShown(), today.year());
    EXPECT_EQ(calendar->locale(), QLocale());
    // The mask drops the hint bits, so just the window type is compared.
    EXPECT_EQ(popup.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_EQ(popup.size(), QSize(295, 185));
}

TEST_F(GraphicalCalendarDialogTest, ClickedDayIsAnnouncedOnceAndThePopupStays)
{
    GraphicalCalendarDialog popup(nullptr);
    popup.show();
    QSignalSpy changed(&popup, &GraphicalCalendarDialog::signal_dateChanged);
    const QDate today = QDate::currentDate();
    // Today is already selected, and selecting it again is no change. On the 15th the click goes
    // to 16, on other days to 15.
    const int day = today.day() == 15 ? 16 : 15;
    clickDay(popup, day);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(today.year(), today.month(), day));
    EXPECT_TRUE(popup.isVisible());
}

TEST_F(GraphicalCalendarDialogTest, SettingTheSelectedDateEmitsNothing)
{
    GraphicalCalendarDialog popup(nullptr);
    QSignalSpy changed(&popup, &GraphicalCalendarDialog::signal_dateChanged);
    popup.slot_changeDate(QDate::currentDate());
    EXPECT_EQ(changed.count(), 0);
    // Even while another month is shown.
    calendarOf(popup)->showNextMonth();
    popup.slot_changeDate(QDate::currentDate());
    EXPECT_EQ(changed.count(), 0);

    // No month has 40 days, so this date lies in another month than today.
    const QDate other = QDate::currentDate().addDays(40);
    popup.slot_changeDate(other);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), other);
}

TEST_F(GraphicalCalendarDialogTest, DateFieldAndPopupFollowEachOtherOnce)
{
    // Wired as the advanced settings' date field wires them.
    QDateEdit field(QDate::currentDate());
    // The field is the popup's parent. Declared after it, the popup is destroyed first, so the
    // field never deletes an object on the stack.
    GraphicalCalendarDialog popup(&field);
    // These two connections form a loop. It ends because a date that is already set is not
    // announced again.
    QObject::connect(&popup, &GraphicalCalendarDialog::signal_dateChanged, &field, &QDateEdit::setDate);
    QObject::connect(&field, &QDateEdit::dateChanged, &popup, &GraphicalCalendarDialog::slot_changeDate);
    QSignalSpy fromPopup(&popup, &GraphicalCalendarDialog::signal_dateChanged);
    QSignalSpy fromField(&field, &QDateEdit::dateChanged);

    popup.show();
    calendarOf(popup)->showNextMonth();
    clickDay(popup, 14);
    // addMonths() shortens a day the next month lacks (31 January gives the end of February), so
    // only year and month are taken from it.
    const QDate picked = QDate::currentDate().addMonths(1);
    const QDate expected(picked.year(), picked.month(), 14);
    EXPECT_EQ(field.date(), expected);
    EXPECT_EQ(fromPopup.count(), 1);
    EXPECT_EQ(fromField.count(), 1);

    // This pass starts at the field: 14 becomes 17, the popup follows and announces 17, and the
    // field already holds it. Each count rises by one.
    field.setDate(expected.addDays(3));
    EXPECT_EQ(calendarOf(popup)->selectedDate(), expected.addDays(3));
    EXPECT_EQ(fromPopup.count(), 2);
    EXPECT_EQ(fromField.count(), 2);
}

TEST_F(GraphicalCalendarDialogTest, LocalizeFollowsTheInterfaceLanguage)
{
    GraphicalCalendarDialog popup(nullptr);
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("GE"));
    popup.slot_localize();
    const QCalendarWidget* calendar = calendarOf(popup);
    EXPECT_EQ(calendar->locale().language(), QLocale::German);
    const QLocale german(QLocale::German);
    // This is Qt's own object name for the month button, whose text shows that the locale reached
    // the navigation bar.
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), german.standaloneMonthName(calendar->monthShown()));
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
}

} // namespace
