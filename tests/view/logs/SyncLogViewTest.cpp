// The run's item table: newest item on top, the picture by error code, the
// columns it shows, one shared log for every view, nothing to select or sort.

#include "LogsFixture.h"

#include "view/backup/SyncLogView.h"

#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>

#include <iterator>

namespace {

using vl::model::SyncedItem;
using vl::view::SyncLogView;

class SyncLogViewTest : public vl::test::LogsTest
{
protected:
    void add(const QString& name, int errorCode = 0)
    {
        auto item = QSharedPointer<SyncedItem>::create();
        item->setName(name);
        item->setActionType(0x101);
        item->setType(QStringLiteral("ITEM_FILE"));
        item->setErrorCode(errorCode);
        log->add(item);
    }
    static QString nameAt(const SyncLogView& view, int row) { return view.model()->index(row, 2).data().toString(); }
    static QImage picture(const char* path) { return QPixmap(QLatin1String(path)).scaled(20, 20).toImage(); }
    static QImage pictureAt(const SyncLogView& view, int row)
    {
        return view.model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    }
};

TEST_F(SyncLogViewTest, NewestFirstWithThePictureOfItsErrorCode)
{
    SyncLogView view;
    view.resize(800, 300);
    view.show();
    const struct {
        const char* name;
        int code;
        const char* picture;
    } items[] = {
        { "/a.txt", 0, ":/res/images/backup-valid.png" },
        { "/b.txt", 1, ":/res/images/error.png" },
        { "/c.txt", 28, ":/res/images/error.png" },
    };
    for (const auto& item : items)
        add(QLatin1String(item.name), item.code);
    ASSERT_EQ(view.model()->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& item = items[2 - i];
        SCOPED_TRACE(item.name);
        EXPECT_EQ(nameAt(view, i), QLatin1String(item.name));
        EXPECT_EQ(pictureAt(view, i), picture(item.picture));
    }
    // The top row on screen is the newest item.
    EXPECT_EQ(view.indexAt(QPoint(300, 2)).row(), 0);
}

TEST_F(SyncLogViewTest, ColumnsHeadersAndNothingToSelectOrSort)
{
    SyncLogView view;
    view.resize(800, 300);
    view.show();
    add(QStringLiteral("/a.txt"));
    add(QStringLiteral("/b.txt"));
    EXPECT_EQ(view.objectName(), "syncView");
    EXPECT_GE(view.columnWidth(0), 130);
    EXPECT_EQ(view.columnWidth(1), 0);
    EXPECT_EQ(view.columnWidth(0) + view.columnWidth(2), view.viewport()->width());
    EXPECT_FALSE(view.verticalHeader()->isVisible());
    EXPECT_FALSE(view.model()->headerData(0, Qt::Horizontal).isValid());
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);

    const QRect row = view.visualRect(view.model()->index(1, 2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(view.horizontalHeader()->sectionViewportPosition(2) + 10, 5));
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(nameAt(view, 0), "/b.txt");
    EXPECT_EQ(nameAt(view, 1), "/a.txt");
    EXPECT_FALSE(view.isSortingEnabled());
}

// In the run log dialog the table is about 580 pixels wide: every action
// text, the longest error included, is read whole, and the rows never scroll
// sideways, whatever the names' length.
TEST_F(SyncLogViewTest, ActionTextsFitAndNothingScrollsSideways)
{
    for (const int width : { 576, 800 }) {
        SCOPED_TRACE(width);
        SyncLogView view;
        view.resize(width, 300);
        view.show();
        const int actions[] = { 0x101, 0x108, 0x109, 0x107 };
        for (const int action : actions) {
            auto item = QSharedPointer<SyncedItem>::create();
            item->setName(QStringLiteral("/Users/ann/Projects/garden-planner/docs/drafts/2026/very-long-plan-name.md"));
            item->setActionType(action);
            item->setErrorCode(action == 0x109 ? 28 : 0);
            log->add(item);
        }
        QApplication::processEvents();
        for (int row = 0; row < int(std::size(actions)); ++row) {
            const QString text = view.model()->index(row, 0).data().toString();
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(view.fontMetrics().horizontalAdvance(text) + 20, view.columnWidth(0));
        }
        EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
        EXPECT_LE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2), view.viewport()->width());
        view.initializeLog();
    }
}

// Paths need the room, not the status word: however long the action texts
// come out in the font and language, the action column keeps within a
// quarter of the table (never below its 130 pixels) and the name takes the rest.
TEST_F(SyncLogViewTest, NameColumnGetsTheRoom)
{
    for (const int pixels : { 12, 40 }) {
        for (const int width : { 576, 800 }) {
            SCOPED_TRACE(QStringLiteral("%1 px font, %2 px wide").arg(pixels).arg(width).toStdString());
            SyncLogView view;
            view.setStyleSheet(QStringLiteral("font-size: %1px").arg(pixels));
            view.resize(width, 300);
            view.show();
            add(QStringLiteral("/Users/ann/Projects/garden-planner/docs/drafts/2026/plan.md"));
            QApplication::processEvents();
            const int room = view.viewport()->width();
            EXPECT_LE(view.columnWidth(0), qMax(130, room / 4));
            EXPECT_GE(view.columnWidth(2), room - qMax(130, room / 4));
            view.initializeLog();
        }
    }
}

TEST_F(SyncLogViewTest, EveryViewShowsTheOneLogAndEmptiesItForAll)
{
    SyncLogView first;
    add(QStringLiteral("/a.txt"));
    SyncLogView second;
    add(QStringLiteral("/b.txt"));
    EXPECT_EQ(first.model(), second.model());
    EXPECT_EQ(second.model()->rowCount(), 2);
    first.initializeLog();
    EXPECT_EQ(second.model()->rowCount(), 0);
    first.initializeLog(); // already empty
    EXPECT_EQ(first.model()->rowCount(), 0);
}

TEST_F(SyncLogViewTest, PastFiftyThousandRowsTheOldestBlockGoes)
{
    SyncLogView view;
    QList<QSharedPointer<SyncedItem>> batch;
    for (int i = 0; i < 50000; ++i) {
        auto item = QSharedPointer<SyncedItem>::create();
        item->setName(QString::number(i));
        batch.append(item);
    }
    log->addAll(batch);
    add(QStringLiteral("newest"));
    EXPECT_EQ(view.model()->rowCount(), 47500);
    EXPECT_EQ(nameAt(view, 0), "newest");
    EXPECT_EQ(nameAt(view, 47499), "2501");
}

} // namespace
