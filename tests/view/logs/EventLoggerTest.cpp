// The event log panel: Clear and Export against the confirmation and the
// file choice (chosen, cancelled, not writable), what the file holds and
// whether the log is kept; two panels over two logs; the read-only table.

#include "LogsFixture.h"

#include "model/EventLoggerItemModel.h"
#include "model/EventLoggerModel.h"
#include "view/backup/EventLogger.h"
#include "view/backup/EventLoggerTableView.h"
#include "view/shell/FileDialogs.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using vl::model::EventLoggerItemModel;
using vl::model::EventLoggerModel;
using vl::view::EventLogger;
using vl::view::FileDialogs;

// Drives EventLogger panels by real button clicks and judges them by what is left behind: the file
// on disk, the rows in the model and the messages shown. The file choice is replaced by a function
// that notes its arguments in `asked` and `askedParent` and answers with `fileAnswer`, while a
// MessageWatcher collects the messages and holds the answers to give. Both answers have to be in
// place before the click, because the panel asks for them while the click is being handled. The
// log models are shared pointers held by each test, so they can still be counted once a panel is
// gone.
class EventLoggerTest : public vl::test::LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The export check compares with the literal word "Information", so the language is fixed
        // here.
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        FileDialogs::setSaveFileName([this](QWidget* parent, const QString& caption, const QString& proposed,
                                         const QString& filter) {
            asked << QStringList({ caption, proposed, filter });
            askedParent = parent;
            return fileAnswer;
        });
    }
    void TearDown() override
    {
        // The function set in SetUp captures this fixture and is held outside it, so it has to go
        // before the fixture does.
        FileDialogs::setSaveFileName({});
        LogsTest::TearDown();
    }

    // Record i carries /doc-i.txt and second i, so the last one added is the newest. The index is
    // used as the seconds of a QTime, which keeps `count` at 60 or fewer.
    void fill(EventLoggerModel& model, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto line = QSharedPointer<EventLoggerItemModel>::create(EventLoggerItemModel::LEVEL_INFO,
                EventLoggerItemModel::TYPE_LOCAL, QStringLiteral("File backed up"), QStringLiteral("/doc-%1.txt").arg(i));
            line->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 0, i)));
            model.add(line);
        }
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    static void click(EventLogger& panel, const char* name)
    {
        QTest::mouseClick(child<QPushButton>(panel, name), Qt::LeftButton);
    }

    QTemporaryDir folder;
    QString fileAnswer;
    QList<QStringList> asked;
    QWidget* askedParent = nullptr;
};

TEST_F(EventLoggerTest, ClearAndExportByConfirmationAndFileChoice)
{
    enum File { Chosen, Cancelled, NotWritable };
    struct Case {
        const char* name;
        const char* button;
        int confirmation; // -1: none asked
        File file;
        bool fileAsked;
        bool written;
        bool logKept;
        QStringList messages; // text keys, after the confirmation
    };
    // Confirmation 0 clears at once and 1 saves first; the log is emptied only if saving was
    // declined or succeeded. "Clear without saving" still has a writable answer ready, so a file
    // written by mistake would be found at `target`.
    const Case cases[] = {
        { "export to a file", "eventLoggerExport", -1, Chosen, true, true, true, {} },
        { "export cancelled", "eventLoggerExport", -1, Cancelled, true, false, true, {} },
        { "export to a place that cannot be written", "eventLoggerExport", -1, NotWritable, true, false, true,
            { "QT_BACKUP_BCKP_EVENTLOGGER_SAVE_FAILED" } },
        { "clear without saving", "eventLoggerClear", 0, Chosen, false, false, false, {} },
        { "clear after saving", "eventLoggerClear", 1, Chosen, true, true, false, {} },
        { "clear, saving cancelled", "eventLoggerClear", 1, Cancelled, true, false, true,
            { "QT_BACKUP_BCKP_EVENTLOGGER_KEPT_NOT_SAVED" } },
        { "clear, saving failed", "eventLoggerClear", 1, NotWritable, true, false, true,
            { "QT_BACKUP_BCKP_EVENTLOGGER_KEPT_SAVE_FAILED" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = QSharedPointer<EventLoggerModel>::create();
        fill(*model, 3);
        // Declared before the panel so that it is destroyed after it; the other way round, the
        // host would delete a child that lives on the stack.
        QWidget host;
        EventLogger panel(model, &host);
        host.show();
        // Named after the case, so a file from an earlier case cannot pass for this one's.
        const QString target = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        // Opening a file does not create its folder, so a path under "missing/" fails to open. A
        // null string is what a cancelled file dialog returns.
        fileAnswer = c.file == Chosen ? target
            : c.file == NotWritable  ? folder.filePath(QStringLiteral("missing/") + QString::fromLatin1(c.name))
                                     : QString();
        // The list belongs to the fixture and would otherwise carry the requests of earlier cases
        // into the count below.
        asked.clear();
        vl::test::MessageWatcher watcher;
        if (c.confirmation >= 0)
            watcher.results << c.confirmation;
        click(panel, c.button);

        QStringList expected;
        if (c.confirmation >= 0)
            expected << text("QT_BACKUP_BCKP_EVENTLOGGER_MSGCONFIRMCLEAR");
        for (const QString& key : c.messages)
            expected << text(key.toLatin1().constData());
        // Comparing whole lists checks the order too, and fails on a message too many as well as
        // on one missing.
        EXPECT_EQ(watcher.texts, expected);
        ASSERT_EQ(asked.size(), c.fileAsked ? 1 : 0);
        if (c.fileAsked) {
            EXPECT_EQ(asked.at(0), QStringList({ text("BCKP_EVENTLOGGER_MSGCONFIRMTITLESAVE"),
                                       text("QT_BACKUP_BCKP_EVENTLOGGER_UNTITLED"), QStringLiteral("*.txt") }));
            EXPECT_EQ(askedParent, &host);
        }
        const QByteArray content = read(target);
        if (c.written) {
            const QList<QByteArray> lines = content.split('\n');
            ASSERT_EQ(lines.size(), 4); // three records and the end
            EXPECT_TRUE(lines.at(0).startsWith("Information\t")) << content.constData();
            EXPECT_TRUE(lines.at(0).endsWith("\tFile backed up\t/doc-2.txt\t")) << content.constData();
            EXPECT_TRUE(lines.at(2).endsWith("\t/doc-0.txt\t"));
        } else {
            EXPECT_EQ(content, QByteArray("<none>"));
        }
        EXPECT_EQ(model->rowCount(), c.logKept ? 3 : 0);
    }
}

TEST_F(EventLoggerTest, ExportOfAnEmptyLogEmptiesTheChosenFile)
{
    auto model = QSharedPointer<EventLoggerModel>::create();
    EventLogger panel(model, nullptr);
    fileAnswer = folder.filePath(QStringLiteral("old.txt"));
    {
        // The inner scope closes the file, so its old text is on disk before the panel opens the
        // same path.
        QFile old(fileAnswer);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier export\n");
    }
    vl::test::MessageWatcher watcher;
    click(panel, "eventLoggerExport");
    EXPECT_EQ(read(fileAnswer), QByteArray());
    EXPECT_TRUE(watcher.texts.isEmpty());
}

TEST_F(EventLoggerTest, ClearingOnePanelLeavesTheOtherLog)
{
    auto local = QSharedPointer<EventLoggerModel>::create();
    auto online = QSharedPointer<EventLoggerModel>::create();
    fill(*local, 2);
    fill(*online, 4);
    EventLogger localPanel(local, nullptr);
    EventLogger onlinePanel(online, nullptr);
    vl::test::MessageWatcher watcher;
    watcher.results << 0;
    click(localPanel, "eventLoggerClear");
    EXPECT_EQ(local->rowCount(), 0);
    EXPECT_EQ(online->rowCount(), 4);
    // The log outlives its panel.
    {
        // Built and destroyed at once, to show that a panel's end takes no records with it.
        EventLogger another(online, nullptr);
    }
    EXPECT_EQ(online->rowCount(), 4);
}

// The panel's owner may go while the file choice waits.
TEST_F(EventLoggerTest, PanelReleasedWhileTheFileChoiceWaits)
{
    for (const int confirmation : { -1, 1 }) {
        SCOPED_TRACE(confirmation < 0 ? "export" : "clear after saving");
        auto model = QSharedPointer<EventLoggerModel>::create();
        fill(*model, 2);
        // On the heap, because the file choice below deletes it in the middle of the click.
        auto* panel = new EventLogger(model, nullptr);
        const QString target = folder.filePath(QStringLiteral("saved-%1.txt").arg(confirmation));
        // Takes the place of the fixture's function. `panel` is captured by reference so that the
        // null set here is seen after the click, while `target` is copied.
        FileDialogs::setSaveFileName([&panel, target](QWidget*, const QString&, const QString&, const QString&) {
            // The panel's own handler is still running at this point, so whatever it does after
            // the file choice must not rely on the panel's members.
            delete panel;
            panel = nullptr;
            return target;
        });
        vl::test::MessageWatcher watcher;
        if (confirmation >= 0)
            watcher.results << confirmation;
        click(*panel, confirmation < 0 ? "eventLoggerExport" : "eventLoggerClear");
        // Null only if the file choice was reached, so the checks below cannot pass on a click
        // that did nothing.
        EXPECT_EQ(panel, nullptr);
        EXPECT_EQ(read(target).count('\n'), 2);
        EXPECT_EQ(model->rowCount(), confirmation < 0 ? 2 : 0);
    }
}

TEST_F(EventLoggerTest, ReadOnlyTableAndTexts)
{
    setText("QT_BACKUP_BCKP_LH_EVENT_LOGGER_SAVE", QStringLiteral("Save <b>now</b>"));
    auto model = QSharedPointer<EventLoggerModel>::create();
    fill(*model, 3);
    EventLogger panel(model, nullptr);
    panel.resize(701, 235);
    panel.show();
    EXPECT_EQ(panel.objectName(), "EventLogger");
    EXPECT_EQ(child<QPushButton>(panel, "eventLoggerClear")->text(), text("QT_BACKUP_BCKP_EVENTLOGGER_BUTTONCLEAR"));
    EXPECT_EQ(child<QPushButton>(panel, "eventLoggerClear")->toolTip(),
        "<html>" + text("QT_BACKUP_BCKP_LH_EVENT_LOGGER_CLEAR") + "</html>");
    // The engine's words are not markup.
    EXPECT_EQ(child<QPushButton>(panel, "eventLoggerExport")->toolTip(), "<html>Save &lt;b&gt;now&lt;/b&gt;</html>");

    auto* table = child<vl::view::EventLoggerTableView>(panel, "eventLoggerTableView");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->horizontalHeader()->objectName(), "eventLoggerHeaderView");
    // Together these make 780, more than the panel's 701: the last column is expected to keep its
    // 160 rather than shrink to the 81 left beside the first three.
    const int widths[] = { 100, 160, 360, 160 };
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table->columnWidth(column), widths[column]) << column;
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_EQ(table->focusPolicy(), Qt::NoFocus);
    const QString first = model->index(0, 2).data().toString();
    // visualRect() answers in the viewport's coordinates, so the clicks go to the viewport and not
    // to the table itself.
    const QRect cell = table->visualRect(model->index(1, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // A click, a double click and a header click are the usual ways to select, edit and sort; x =
    // 20 falls within the first column, 100 wide.
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_TRUE(table->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(model->index(0, 2).data().toString(), first);
    EXPECT_EQ(model->rowCount(), 3);
}

} // namespace
