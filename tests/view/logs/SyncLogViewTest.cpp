// The run's item table: newest item on top, the picture by error code, the
// columns it shows, one shared log for every view, nothing to select or sort.

#include "LogsFixture.h"

#include "view/backup/SyncLogItemDelegate.h"
#include "model/SyncStartModel.h"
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
        // A file its run's end found still being backed up.
        auto stopped = QSharedPointer<SyncedItem>::create();
        stopped->setName(QStringLiteral("/Users/ann/plan.md"));
        stopped->setActionType(0x108);
        stopped->setErrorCode(456);
        stopped->setFailureCause(QString::fromLatin1(vl::model::SyncStartModel::kStoppedCause));
        log->add(stopped);
        QApplication::processEvents();
        for (int row = 0; row < view.model()->rowCount(); ++row) {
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

// A file that failed says why before its path. In the run page's table at
// 1024 x 600 (576 pixels), the reason stays whole and the path
// gives way from its start, keeping the file's own name; with room, all shows.
TEST_F(SyncLogViewTest, AFailedRowKeepsItsReasonWholeAndItsPathGivesWay)
{
    const QString path = QStringLiteral("/home/ann/Documents/Letters/2024/From the bank/Statements/blocked.doc");
    const QString reason = text("QT_SYNC_CAUSE_FOLDER_IN_THE_WAY");
    ASSERT_FALSE(reason.isEmpty());
    for (const int width : { 576, 1600 }) {
        SCOPED_TRACE(QStringLiteral("%1 px wide").arg(width).toStdString());
        SyncLogView view;
        view.resize(width, 300);
        view.show();
        auto item = QSharedPointer<SyncedItem>::create();
        item->setName(path);
        item->setActionType(0x108);
        item->setType(QStringLiteral("ITEM_FILE"));
        item->setErrorCode(456);
        item->setFailureCause(QStringLiteral("FOLDER_IN_THE_WAY"));
        log->add(item);
        QApplication::processEvents();
        const QModelIndex cell = view.model()->index(0, 2);
        auto* delegate = qobject_cast<vl::view::SyncLogItemDelegate*>(view.itemDelegateForColumn(2));
        ASSERT_NE(delegate, nullptr);
        const QString shown = delegate->shownText(view, cell);
        EXPECT_TRUE(shown.startsWith(reason + QStringLiteral(": "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/Statements/blocked.doc"))) << shown.toStdString();
        EXPECT_LE(QFontMetrics(view.font()).horizontalAdvance(shown), view.visualRect(cell).width())
            << shown.toStdString();
        EXPECT_EQ(shown == reason + QStringLiteral(": ") + path, width > 1000) << shown.toStdString();
        // The whole text stays at hand.
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), reason + QStringLiteral(": ") + path);
        view.initializeLog();
    }
}

// Cut to a width: the path's start goes first, then the reason's end; a row
// that fits is left whole.
TEST(SyncLogItemDelegate, FitsThePathBeforeTheReason)
{
    const QFontMetrics metrics(QApplication::font());
    const QString reason = QStringLiteral("A folder in its place on the drive");
    const QString path = QStringLiteral("/home/ann/Documents/Letters/blocked.doc");
    const int reasonWidth = metrics.horizontalAdvance(reason + QStringLiteral(": "));
    const int wholeWidth = metrics.horizontalAdvance(reason + QStringLiteral(": ") + path);
    struct Case {
        const char* name;
        int width;
        bool reasonWhole;
        bool pathWhole;
    };
    const Case cases[] = {
        { "room for all", wholeWidth, true, true },
        { "room for half the path", reasonWidth + (wholeWidth - reasonWidth) / 2, true, false },
        { "no room for the path", reasonWidth / 2, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = vl::view::SyncLogItemDelegate::fitted(reason, path, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        EXPECT_EQ(shown.startsWith(reason + QStringLiteral(": ")), c.reasonWhole) << shown.toStdString();
        EXPECT_EQ(shown.endsWith(path), c.pathWhole) << shown.toStdString();
        if (c.reasonWhole)
            EXPECT_TRUE(shown.endsWith(QStringLiteral("blocked.doc"))) << shown.toStdString();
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
