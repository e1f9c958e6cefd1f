// The run log dialog: every close request stops the run, then reports the
// close, also when the owner releases the dialog on the spot; its fixed width
// and the missing button bar; its item table repainting at most ten times a
// second while a run pours items in.

#include "ViewFixture.h"

#include "model/SyncLogModel.h"
#include "view/shell/RepaintThrottle.h"
#include "view/shell/SyncLogDialog.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

using vl::view::RepaintThrottle;
using vl::view::SyncLogDialog;

class SyncLogDialogTest : public vl::test::ViewTest
{
protected:
    static QSharedPointer<QWidget> panel(int width, int height)
    {
        auto content = QSharedPointer<QWidget>::create();
        content->resize(width, height);
        return content;
    }
};

struct CloseWay {
    const char* name;
    std::function<void(SyncLogDialog&)> close;
};

const CloseWay closeWays[] = {
    { "close()", [](SyncLogDialog& dialog) { dialog.close(); } },
    { "header close button",
        [](SyncLogDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        } },
    { "frame close slot", [](SyncLogDialog& dialog) { dialog.slot_quitApplication(); } },
};

TEST_F(SyncLogDialogTest, EveryCloseStopsTheRunThenReportsTheClose)
{
    for (const auto& way : closeWays) {
        SCOPED_TRACE(way.name);
        SyncLogDialog dialog(panel(600, 400), nullptr);
        QStringList heard;
        QObject::connect(&dialog, &SyncLogDialog::signal_stopAction, &dialog, [&] { heard << "stop"; });
        QObject::connect(&dialog, &SyncLogDialog::signal_syncLogclose, &dialog,
            [&](bool openApplication) { heard << (openApplication ? "close(true)" : "close(false)"); });
        dialog.show();
        way.close(dialog);
        EXPECT_EQ(heard, QStringList({ "stop", "close(true)" }));
        EXPECT_FALSE(dialog.isVisible());
        // Closed again after the run ended: the stop still goes first.
        heard.clear();
        dialog.show();
        way.close(dialog);
        EXPECT_EQ(heard, QStringList({ "stop", "close(true)" }));
    }
}

TEST_F(SyncLogDialogTest, OwnerMayReleaseTheDialogOnEitherSignal)
{
    for (const auto& way : closeWays) {
        for (const bool onStop : { true, false }) {
            SCOPED_TRACE(std::string(way.name) + (onStop ? ", released on the stop" : ", released on the close"));
            auto* dialog = new SyncLogDialog(panel(600, 400), nullptr);
            const QPointer<SyncLogDialog> watch(dialog);
            int closes = 0;
            const auto release = [&dialog] { delete dialog; };
            if (onStop)
                QObject::connect(dialog, &SyncLogDialog::signal_stopAction, release);
            QObject::connect(dialog, &SyncLogDialog::signal_syncLogclose, [&closes, &release, onStop] {
                ++closes;
                if (!onStop)
                    release();
            });
            dialog->show();
            way.close(*dialog);
            EXPECT_TRUE(watch.isNull());
            EXPECT_EQ(closes, onStop ? 0 : 1);
        }
    }
}

TEST_F(SyncLogDialogTest, FixedWidthAndNoButtons)
{
    for (const int contentWidth : { 400, 746, 900 }) {
        SCOPED_TRACE(contentWidth);
        SyncLogDialog dialog(panel(contentWidth, 300), nullptr);
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.width(), 750);
        EXPECT_EQ(dialog.minimumWidth(), 750);
        EXPECT_EQ(dialog.maximumWidth(), 750);
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("frameOkCancelButtons"))->isVisible());
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->isVisible());
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("rejectButton"))->isVisible());
    }
}

TEST_F(SyncLogDialogTest, ContentGoesWithTheDialog)
{
    QPointer<QWidget> content;
    {
        auto widget = panel(600, 400);
        content = widget.data();
        SyncLogDialog dialog(widget, nullptr);
        widget.reset();
        EXPECT_FALSE(content.isNull());
    }
    EXPECT_TRUE(content.isNull());
}

// Counts the paints of a table's viewport and the rows the model had at the last one.
class PaintCounter : public QObject
{
public:
    // `clock`: the throttle's clock in tests that move it, read at each paint.
    explicit PaintCounter(QTableView* table, const qint64* clock = nullptr)
        : m_table(table)
        , m_clock(clock)
    {
        table->viewport()->installEventFilter(this);
    }

    int paints = 0;
    int rowsAtLastPaint = -1;
    // The clock's readings at which the table was painted, each once: Qt may
    // paint a few times at one go, as often as the machine's pace makes it.
    QList<qint64> paintedAt;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            rowsAtLastPaint = m_table->model()->rowCount();
            if (m_clock && (paintedAt.isEmpty() || paintedAt.last() != *m_clock))
                paintedAt.append(*m_clock);
        }
        return false;
    }

private:
    QTableView* m_table;
    const qint64* m_clock;
};

class SyncLogDialogRunTest : public SyncLogDialogTest
{
protected:
    void SetUp() override
    {
        SyncLogDialogTest::SetUp();
        auto panel = QSharedPointer<QWidget>::create();
        table = new QTableView;
        table->setModel(&log);
        (new QVBoxLayout(panel.data()))->addWidget(table);
        panel->resize(746, 400);
        dialog = std::make_unique<SyncLogDialog>(panel, nullptr);
        counter = std::make_unique<PaintCounter>(table, &now);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([this] { return counter->paints > 0; }, kWaitMs))
            << "waited for the first paint of the run log's table";
    }
    void TearDown() override
    {
        dialog.reset();
        counter.reset();
        SyncLogDialogTest::TearDown();
    }

    // Far above what a busy machine takes: a wait ends as soon as its state is there.
    static constexpr int kWaitMs = 120000;

    // The throttle of the run log's table, on the clock the test moves.
    RepaintThrottle* throttleOnTestClock()
    {
        auto* throttle = table->findChild<RepaintThrottle*>();
        if (throttle)
            throttle->setClock([this] { return now; });
        return throttle;
    }

    // Runs the event loop until a timer started now, longer than any the
    // throttle keeps, has fired: whatever the throttle had pending has run.
    static bool throttlePendingRan()
    {
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(2 * RepaintThrottle::kDefaultInterval);
        const bool ran = fired.wait(kWaitMs);
        // A paint asked for by the last timer goes out with the posted events.
        QCoreApplication::sendPostedEvents();
        return ran;
    }

    static QString itemName(int i) { return QStringLiteral("/Users/ann/Documents/report-%1.txt").arg(i); }

    // One engine poll's items in one batch, then a turn of the event loop.
    void poll(int first, int count)
    {
        QList<QSharedPointer<vl::model::SyncedItem>> batch;
        for (int i = first; i < first + count; ++i) {
            auto item = QSharedPointer<vl::model::SyncedItem>::create();
            item->setName(itemName(i));
            item->setActionType(0x101);
            item->setType(QStringLiteral("ITEM_FILE"));
            batch.append(item);
        }
        log.addAll(std::move(batch));
        QCoreApplication::processEvents();
    }

    vl::model::SyncLogModel log;
    QTableView* table = nullptr;
    std::unique_ptr<SyncLogDialog> dialog;
    std::unique_ptr<PaintCounter> counter;
    // The throttle's clock in tests that move it themselves.
    qint64 now = 0;
};

TEST_F(SyncLogDialogRunTest, BurstOfPollsRepaintsAtMostTenTimesASecondAndEndsOnTheLastPoll)
{
    // The dialog's own throttle on a clock the test moves: 5 ms per poll,
    // 300 ms in all, however long the machine takes for each.
    ASSERT_NE(throttleOnTestClock(), nullptr) << "the run log's table is not throttled";
    constexpr int polls = 60;
    constexpr int perPoll = 50;
    constexpr int pollMs = 5;
    constexpr int interval = RepaintThrottle::kDefaultInterval;
    for (int p = 0; p < polls; ++p) {
        now += pollMs;
        poll(p * perPoll, perPoll);
    }
    // The first poll is painted at once, then one paint in each interval on
    // the clock: never two closer than the interval (unthrottled, every poll
    // paints), and never an interval without one while the rows keep coming.
    // A late paint of the new window itself comes before the first poll;
    // the repaints Qt queued with one paint follow it at the next poll.
    QList<qint64> painted;
    for (const qint64 at : counter->paintedAt)
        if (at > 0 && (painted.isEmpty() || at - painted.last() > pollMs))
            painted.append(at);
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_LE(painted.first(), interval + 2 * pollMs);
    for (int i = 1; i < painted.size(); ++i) {
        EXPECT_GE(painted.at(i) - painted.at(i - 1), interval) << "paint " << i;
        EXPECT_LE(painted.at(i) - painted.at(i - 1), interval + 2 * pollMs) << "paint " << i;
    }
    EXPECT_GE(painted.last(), polls * pollMs - interval);
    // The latest poll is painted once its interval is over, without any further change.
    now += RepaintThrottle::kDefaultInterval;
    EXPECT_TRUE(QTest::qWaitFor([this] { return counter->rowsAtLastPaint == polls * perPoll; }, kWaitMs))
        << "waited for the paint of the last poll's rows";
    EXPECT_EQ(log.rowCount(), polls * perPoll);
    EXPECT_EQ(table->indexAt(QPoint(200, 2)).siblingAtColumn(2).data().toString(), itemName(polls * perPoll - 1));
    // And then the table rests.
    const int paintsAtRest = counter->paints;
    now += 10 * RepaintThrottle::kDefaultInterval;
    ASSERT_TRUE(throttlePendingRan()) << "waited for a timer longer than the throttle's";
    EXPECT_EQ(counter->paints, paintsAtRest);
}

TEST_F(SyncLogDialogRunTest, PollAfterAQuietSpellIsPaintedAtOnce)
{
    ASSERT_NE(throttleOnTestClock(), nullptr) << "the run log's table is not throttled";
    poll(0, 10);
    now += RepaintThrottle::kDefaultInterval;
    ASSERT_TRUE(QTest::qWaitFor([this] { return counter->rowsAtLastPaint == 10; }, kWaitMs))
        << "waited for the paint of the first poll's rows";
    // The quiet spell: an interval on the throttle's clock without a change.
    now += RepaintThrottle::kDefaultInterval;
    const int before = counter->paints;
    poll(10, 10);
    QCoreApplication::processEvents();
    EXPECT_GT(counter->paints, before);
    EXPECT_EQ(counter->rowsAtLastPaint, 20);
}

TEST_F(SyncLogDialogRunTest, NothingIsTouchedOnceTheDialogIsGone)
{
    // Two quick polls leave the table waiting for its next paint.
    poll(0, 10);
    poll(10, 10);
    poll(20, 10);
    const QPointer<QTableView> watch(table);
    dialog.reset();
    EXPECT_TRUE(watch.isNull());
    ASSERT_TRUE(throttlePendingRan()) << "waited for a timer longer than the throttle's";
    poll(30, 10);
    ASSERT_TRUE(throttlePendingRan()) << "waited for a timer longer than the throttle's";
    SUCCEED();
}

} // namespace
