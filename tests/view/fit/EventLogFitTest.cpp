// The backup main window's event log on a 1024 x 600 screen, in the
// application's style, fed by the stand-in engine's events: a long detail is
// read whole in its row, and the top row stands clear of the column headers.

#include "LongPaths.h"
#include "ViewFixture.h"

#include "controller/IWindowFactory.h"
#include "core/VelmoraBackupBranding.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/EventLoggerModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/backup/EventLoggerTableView.h"
#include "view/backup/MainWindowBackup.h"
#include "view/shell/AppWindowFactory.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using vl::view::EventLoggerTableView;
using vl::view::MainWindowBackup;

// What the engine says of a backup it refused: longer than the Details
// column is wide on this screen.
const QString kRefusal
    = QStringLiteral("Nothing was backed up. The drive holds the record of another profile named \"Home\" in "
                     "/media/ann/BACKUP KEY/VelmoraData/profiles/Home: this profile's copies are not put beside it.");

class EventLogFitTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        useBackupLine();
        log = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
        log->clear();
        ASSERT_TRUE(folder.isValid());
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        QDir().mkpath(folder.filePath(QStringLiteral("home")));
        QDir().mkpath(folder.filePath(QStringLiteral("drive")));
        vlBackupControl_SetTreeFolders(wide(folder.filePath(QStringLiteral("home"))).c_str(),
            wide(folder.filePath(QStringLiteral("drive"))).c_str());
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().height(), 600);
        qApp->setStyleSheet(
            vl::branding::VelmoraBackupBranding(QStringLiteral("/Applications/VelmoraBackup.app")).getStyleSheet());
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Home", L"");
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(QStringLiteral("Home"));
        // This computer's profile, whatever computer an earlier test left known.
        profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
        profile->getOptionModel()->setSetupDone(true);
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    }
    void TearDown() override
    {
        window.reset();
        log->clear();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::controller::IWindowFactory::setInstance({});
        qApp->setStyleSheet(QString());
        ViewTest::TearDown();
    }

    // The main window as the person has it, on its Summary tab.
    EventLoggerTableView* openWindow()
    {
        window = std::make_unique<MainWindowBackup>(true);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
        return window->findChild<EventLoggerTableView*>(QStringLiteral("eventLoggerTableView"));
    }

    // The engine's events, read by the poller as the program reads them,
    // until the log holds `rows` lines, then until the table was painted
    // with its rows as high as they now are: it fits them from the event
    // loop too, and the person sees the table only once it is painted.
    bool engineSays(const QString& events, int rows)
    {
        auto* table
            = window ? window->findChild<EventLoggerTableView*>(QStringLiteral("eventLoggerTableView")) : nullptr;
        if (!table)
            return false;
        const PaintedRows painted(table);
        vlBackupControl_QueueEvent(events.toStdWString().c_str());
        const auto engine = vl::core::BackupActionController::getInstance();
        QElapsedTimer clock;
        clock.start();
        while (log->rowCount() < rows && clock.elapsed() < kWaitMs) {
            engine->slot_pollerTimer();
            QTest::qWait(5);
        }
        if (log->rowCount() != rows)
            return false;
        const bool shown = QTest::qWaitFor([&] { return painted.heights() == PaintedRows::heightsOf(table); }, kWaitMs);
        EXPECT_TRUE(shown) << "the table was not painted with its rows laid out";
        return shown;
    }

    // The heights of a table's rows at its latest paint.
    class PaintedRows : public QObject
    {
    public:
        explicit PaintedRows(QTableView* table)
            : m_table(table)
        {
            table->viewport()->installEventFilter(this);
        }
        ~PaintedRows() override
        {
            if (m_table)
                m_table->viewport()->removeEventFilter(this);
        }

        const QList<int>& heights() const { return m_heights; }

        static QList<int> heightsOf(const QTableView* table)
        {
            QList<int> heights;
            for (int row = 0; row < table->model()->rowCount(); ++row)
                heights << table->rowHeight(row);
            return heights;
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (m_table && watched == m_table->viewport() && event->type() == QEvent::Paint)
                m_heights = heightsOf(m_table);
            return QObject::eventFilter(watched, event);
        }

    private:
        QPointer<QTableView> m_table;
        // None until the first paint: an empty table is never awaited.
        QList<int> m_heights{ -1 };
    };

    // Generous: the sanitizer build on a busy machine is slow, and a wait
    // ends as soon as what it waits for is there.
    static constexpr int kWaitMs = 120000;

    QTemporaryDir folder;
    QSharedPointer<vl::model::EventLoggerModel> log;
    std::unique_ptr<MainWindowBackup> window;
};

// Pixel rows of `image`, between `top` and `bottom` (excluded), whose pixels
// between `left` and `right` differ from the ground of the cell: the first
// and the last, or none for a blank cell.
std::optional<std::pair<int, int>> inkRows(const QImage& image, int left, int right, int top, int bottom)
{
    const QColor ground = image.pixelColor(right - 1, top);
    std::optional<std::pair<int, int>> found;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (qAbs(colour.red() - ground.red()) + qAbs(colour.green() - ground.green())
                    + qAbs(colour.blue() - ground.blue())
                > 120) {
                found = std::make_pair(found ? found->first : y, y);
                break;
            }
        }
    }
    return found;
}

// Ink lines drawn in `cell` of `image`: runs of pixel rows with ink,
// between blank ones.
int inkLines(const QImage& image, const QRect& cell)
{
    int lines = 0;
    bool inLine = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const bool ink = inkRows(image, cell.left(), cell.right(), y, y + 1).has_value();
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

// A detail longer than its column goes on over as many lines as it takes in
// its row, which grows for it, a sentence at its spaces and a path after its
// folders; the rows around keep to one line and nothing overlaps.
TEST_F(EventLogFitTest, ALongDetailIsReadWholeInItsRow)
{
    EventLoggerTableView* table = openWindow();
    ASSERT_NE(table, nullptr);
    ASSERT_LE(window->frameGeometry().bottom(), 600);
    struct Case {
        const char* name;
        QString detail;
    };
    const Case cases[] = {
        { "a sentence", kRefusal },
        { "a path",
            QStringLiteral("Could not read /media/ann/BACKUP-KEY/VelmoraData/profiles/Home/files/home/ann/"
                           "Projects/garden-planner/documentation/drafts/2026/a-very-long-plan-name.md") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        ASSERT_TRUE(engineSays(QStringLiteral("<event type=\"presync_begin\"/><event type=\"sys_event\"><uri>%1</uri>"
                                              "</event><event type=\"sync_end\"><status>INTERRUPTED</status></event>")
                                   .arg(c.detail.toHtmlEscaped()),
            3));

        // Newest first: the end, the engine's reason, the start.
        const QModelIndex detail = log->index(1, 2);
        ASSERT_EQ(detail.data().toString(), c.detail);
        const QRect cell = table->visualRect(detail);
        const QFontMetrics metrics(table->font());
        // The room the cell gives its text, less the style's margins on each side.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        const int room = cell.width() - 2 * margin;
        // Read whole, the detail takes at least as many lines as its width
        // is times the room; cut short, it would take fewer.
        const int fewest = (metrics.horizontalAdvance(c.detail) + room - 1) / room;
        ASSERT_GE(fewest, 3) << "the detail must need three lines or more";
        const QImage drawn = table->viewport()->grab().toImage();
        EXPECT_GE(inkLines(drawn, cell), fewest);
        EXPECT_GE(cell.height(), fewest * metrics.height()) << "the row holds every line of the detail";

        // The rows above and below keep to a line, one under another.
        const QRect end = table->visualRect(log->index(0, 2));
        const QRect start = table->visualRect(log->index(2, 1));
        EXPECT_LT(end.height(), 2 * metrics.height());
        EXPECT_EQ(inkLines(drawn, table->visualRect(log->index(0, 1))), 1);
        EXPECT_EQ(end.bottom() + 1, cell.top());
        EXPECT_EQ(cell.bottom() + 1, start.top());
    }
}

// A row follows the width of its Details column: narrowed by the person,
// the column takes a detail over more lines and the row grows; widened
// again, the row is one line high again.
TEST_F(EventLogFitTest, ARowFollowsTheWidthOfItsColumn)
{
    EventLoggerTableView* table = openWindow();
    ASSERT_NE(table, nullptr);
    const QString detail = QStringLiteral("Nothing was backed up. There is no home folder to back up.");
    ASSERT_TRUE(engineSays(
        QStringLiteral("<event type=\"sys_event\"><uri>%1</uri></event><event type=\"presync_begin\"/>").arg(detail),
        2));
    const QFontMetrics metrics(table->font());
    const int oneLine = table->rowHeight(1);
    ASSERT_LT(oneLine, 2 * metrics.height());
    const int wide = table->columnWidth(2);
    ASSERT_GT(wide, metrics.horizontalAdvance(detail) + 8);

    table->horizontalHeader()->resizeSection(2, wide / 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->rowHeight(1) >= 3 * metrics.height(); }))
        << table->rowHeight(1) << " px";
    EXPECT_EQ(table->rowHeight(0), oneLine);

    table->horizontalHeader()->resizeSection(2, wide);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->rowHeight(1) == oneLine; })) << table->rowHeight(1) << " px";
}

// The top row lies below the column headers, and its text stands clear of
// them: each row's text sits in the middle of its row, as much room above it
// as below, the first row's as every other.
TEST_F(EventLogFitTest, TheTopRowStandsClearOfTheHeaders)
{
    EventLoggerTableView* table = openWindow();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(engineSays(QStringLiteral("<event type=\"presync_begin\"/><event type=\"sync_end\">"
                                          "<status>COMPLETE</status></event><event type=\"presync_begin\"/>"),
        3));
    const QHeaderView* header = table->horizontalHeader();
    const QRect first = table->visualRect(log->index(0, 1));
    const QRect inTable(table->viewport()->mapTo(table, first.topLeft()), first.size());
    EXPECT_GE(inTable.top(), header->geometry().bottom() + 1);
    EXPECT_TRUE(table->viewport()->rect().contains(first));

    const QImage drawn = table->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect cell = table->visualRect(log->index(row, 1));
        const auto ink = inkRows(drawn, cell.left(), cell.right(), cell.top(), cell.bottom() + 1);
        ASSERT_TRUE(ink.has_value());
        const int above = ink->first - cell.top();
        const int below = cell.bottom() - ink->second;
        EXPECT_GE(above, 3) << "the text touches the edge above it";
        EXPECT_LE(qAbs(above - below), 3) << above << " px above the text, " << below << " below";
    }
}

} // namespace

namespace {

// A detail naming a file on a drive mounted deep, a name of 255, a path as
// long as the system allows: the row keeps within its column and the
// table, the window on the screen, and the tool tip reads the detail whole.
TEST_F(EventLogFitTest, ADetailNamingADeepPathIsReadWhole)
{
    EventLoggerTableView* table = openWindow();
    ASSERT_NE(table, nullptr);
    const QString drive = vl::test::deepPath(QString(), 200);
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        { "a drive at 200 characters", drive + QStringLiteral("/VelmoraData/profiles/Home/notes.txt") },
        { "a name of 255", drive + QLatin1Char('/') + vl::test::longName(255) },
        { "4,096 bytes", vl::test::deepPath(drive, 3800, 255) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        const QString detail = QStringLiteral("Could not read ") + c.path;
        ASSERT_TRUE(engineSays(QStringLiteral("<event type=\"presync_begin\"/><event type=\"sys_event\"><uri>%1</uri>"
                                              "</event><event type=\"sync_end\"><status>INTERRUPTED</status></event>")
                                   .arg(detail.toHtmlEscaped()),
            3));
        ASSERT_EQ(log->index(1, 2).data().toString(), detail);
        const QRect cell = table->visualRect(log->index(1, 2));
        EXPECT_LE(cell.right(), table->viewport()->width()) << "the column grew past the table";
        EXPECT_LE(cell.height(), table->viewport()->height()) << "the row is higher than the table";
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()));
        EXPECT_EQ(vl::test::tipOver(*table->viewport(), cell.center()), detail);
    }
}

} // namespace
