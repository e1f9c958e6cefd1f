/*
 * Fills an EventLoggerModel with hand-made lines and checks what a table view would read from it
 * and what its export writes to disk. Lines go in through add(), which puts the newest at row 0,
 * and the export follows the same order. Level and source texts come from the engine's
 * translations and the date format from the controller's language, so the fixture sets both before
 * each test. The remaining tests cover exports that fail, the limit on the number of rows, and the
 * factory that hands out the shared models.
 */
#include "model/EventLoggerModel.h"
#include "engine/AppActionController.h"
#include "model/ModelLazyFactory.h"
#include "model/SyncLogModel.h"

#include "EngineFixture.h"
#include "WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using vl::model::EventLoggerItemModel;
using vl::model::EventLoggerModel;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because ASSERT_TRUE needs it. A failure there leaves only this helper; the calling
// test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class EventLoggerModelTest : public vl::test::EngineFixture
{
protected:
    // Some tests switch the language to FR or change a translation and do not put it back, so
    // everything is set again here for each test.
    void SetUp() override
    {
        EngineFixture::SetUp();
        const struct {
            const wchar_t* key;
            const wchar_t* text;
        } texts[] = {
            { L"QT_BACKUP_BCKP_EVENTLOGGER_LEVEL", L"Error" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_WARNING_LEVEL", L"Warning" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_INFO_LEVEL", L"Information" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_ONLINE_TYPE", L"Online" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_LOCAL_TYPE", L"Local" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_SYSTEM_TYPE", L"System" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_HEADER_LEVEL", L"Level" },
            { L"QT_BACKUP_BCKP_EVENTLOGGER_HEADER_TYPE", L"Source" },
        };
        for (const auto& text : texts)
            vlBackupControl_SetTranslation(text.key, text.text);
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    }

    // Takes plain ints so that values outside the known levels and types can be tried. In the
    // default time the day and month differ and the hour is past noon, so 03/05 and 02 pm cannot
    // be mistaken for 05/03 and 14.
    QSharedPointer<EventLoggerItemModel> line(int level, int type, const QString& message, const QString& data,
        const QDateTime& when = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))
    {
        auto result = QSharedPointer<EventLoggerItemModel>::create(
            EventLoggerItemModel::level_t(level), EventLoggerItemModel::type_t(type), message, data);
        result->setDateTime(when);
        return result;
    }

    // Has no parent, so it is owned by the test object alone.
    EventLoggerModel model{ nullptr };
    QTemporaryDir folder;
};

TEST_F(EventLoggerModelTest, LineTextsAndIconsByLevelAndType)
{
    struct Case {
        int level;
        int type;
        const char* levelText;
        const char* icon;
        const char* typeText;
    };
    // The last case is out of range on both counts: an unknown level falls back to Information and
    // its icon, while an unknown type gives an empty text.
    const Case cases[] = {
        { 0, 0, "Error", ":res/images/icon_error.png", "Online" },
        { 1, 1, "Warning", ":res/images/icon_warning.png", "Local" },
        { 2, 2, "Information", ":res/images/icon_info.png", "System" },
        { 7, 5, "Information", ":res/images/icon_info.png", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto entry = line(c.level, c.type, QStringLiteral("m"), QString());
        EXPECT_EQ(entry->level(), c.levelText);
        EXPECT_EQ(entry->levelIcon(), c.icon);
        EXPECT_EQ(entry->type(), c.typeText);
    }
    const EventLoggerItemModel empty;
    EXPECT_TRUE(empty.dateTime().isNull());
    EXPECT_TRUE(empty.message().isNull());
}

TEST_F(EventLoggerModelTest, ColumnsHeadersAndAlignment)
{
    model.add(line(0, 1, QStringLiteral("Not copied"), QStringLiteral("/a/b.txt")));
    EXPECT_EQ(model.columnCount(), 5);
    // The columns run level, message, details, time, source. The export uses another order: level,
    // time, source, message, details.
    const QStringList expected = { "Error", "Not copied", "/a/b.txt", "03/05/2024 - 02:07:09 pm", "Local" };
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(model.data(model.index(0, column)).toString(), expected.at(column));
        EXPECT_EQ(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt(), 0x21);
        // The icon is known to the line itself, but the model does not offer it through the
        // decoration role.
        EXPECT_FALSE(model.data(model.index(0, column), Qt::DecorationRole).isValid());
    }
    // Only row 0 exists, so this index is invalid and must yield no value.
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Level");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Source");
    // Sections just past either end, 5 and -1, give nothing, as do vertical headers and roles
    // other than display.
    EXPECT_FALSE(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(EventLoggerModelTest, ExportWritesTabbedRecordsNewestFirst)
{
    // Added oldest first and expected back in reverse. The 21:30:15 line must read 09:30:15 pm,
    // and every record ends with a tab before its line break.
    model.add(line(2, 1, QStringLiteral("Backup started"), QString(), QDateTime(QDate(2024, 1, 2), QTime(9, 5, 0))));
    model.add(line(0, 2, QStringLiteral("Not copied"), QStringLiteral("/d/\u00e9t\u00e9.txt"),
        QDateTime(QDate(2024, 1, 2), QTime(21, 30, 15))));
    model.add(line(2, 0, QStringLiteral("two\tparts"), QStringLiteral("x")));
    const QString path = folder.filePath(QStringLiteral("log.txt"));

    ASSERT_TRUE(model.writeTofile(path));
    EXPECT_EQ(contentOf(path),
        QByteArray("Information\t03/05/2024 - 02:07:09 pm\tOnline\ttwo\\tparts\tx\t\n"
                   "Error\t01/02/2024 - 09:30:15 pm\tSystem\tNot copied\t/d/\xc3\xa9t\xc3\xa9.txt\t\n"
                   "Information\t01/02/2024 - 09:05:00 am\tLocal\tBackup started\t\t\n"));

    // French puts the day first and uses a 24-hour clock. The level still reads Warning, because
    // the translated texts were not changed.
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("FR"));
    model.clear();
    model.add(line(1, 5, QStringLiteral("m"), QStringLiteral("d")));
    ASSERT_TRUE(model.writeTofile(path));
    // The unknown type leaves an empty field between two tabs, so the later fields keep their
    // places. The earlier records are gone: an export replaces the file.
    EXPECT_EQ(contentOf(path), QByteArray("Warning\t05/03/2024 - 14:07:09\t\tm\td\t\n"));
}

// Engine texts may hold tabs and line breaks; each record stays one line of
// five fields, and the marks read back to the original text.
TEST_F(EventLoggerModelTest, ExportEscapesTabsLineBreaksAndBackslashes)
{
    struct Case {
        const char* name;
        QString message;
        QString data;
        QByteArray fields; // message and data as written
    };
    // A backslash is doubled so that the marks can be read back without doubt: otherwise the path
    // C:\temp would look like "C:", a tab and "emp". Carriage return and line feed each get a mark
    // of their own.
    const Case cases[] = {
        { "line break", QStringLiteral("one\ntwo"), QStringLiteral("x"), "one\\ntwo\tx" },
        { "windows line break", QStringLiteral("a\r\nb"), QString(), "a\\r\\nb\t" },
        { "tab in the details", QStringLiteral("m"), QStringLiteral("C:\\dir\tname"), "m\tC:\\\\dir\\tname" },
        { "beyond ASCII", QStringLiteral("\u00e9t\u00e9\tou\nhiver"), QStringLiteral("\u00fc"),
            "\xc3\xa9t\xc3\xa9\\tou\\nhiver\t\xc3\xbc" },
        { "nothing to escape", QStringLiteral("plain"), QStringLiteral("text"), "plain\ttext" },
    };
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.clear();
        model.add(line(2, 1, c.message, c.data));
        ASSERT_TRUE(model.writeTofile(path));
        // The expected fields already include the tab between message and details; everything
        // around them is the same in each case.
        EXPECT_EQ(contentOf(path), "Information\t03/05/2024 - 02:07:09 pm\tLocal\t" + c.fields + "\t\n");
    }
    // The engine's own words too.
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_EVENTLOGGER_INFO_LEVEL", L"Info\tnote");
    model.clear();
    model.add(line(2, 1, QStringLiteral("m"), QStringLiteral("d")));
    ASSERT_TRUE(model.writeTofile(path));
    // The tab inside the translated level is escaped as well; left as it is, it would add a field
    // to the record.
    EXPECT_EQ(contentOf(path), QByteArray("Info\\tnote\t03/05/2024 - 02:07:09 pm\tLocal\tm\td\t\n"));
}

TEST_F(EventLoggerModelTest, ExportOfAnEmptyTableEmptiesTheFile)
{
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    // Old content is needed here: without it the test could not tell an emptied file from one that
    // was never written.
    writeFile(path, "old records\n");
    ASSERT_TRUE(model.writeTofile(path));
    EXPECT_EQ(contentOf(path), QByteArray());
}

TEST_F(EventLoggerModelTest, UnwritablePathIsAFailureAndLeavesWhatWasThere)
{
    model.add(line(2, 1, QStringLiteral("m"), QStringLiteral("d")));
    const QString missingFolder = folder.filePath(QStringLiteral("missing/log.txt"));
    EXPECT_FALSE(model.writeTofile(missingFolder));
    // The export does not create the missing folder or leave a file behind.
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A folder where the file should be: neither it nor what it holds changes.
    const QString busy = folder.filePath(QStringLiteral("busy"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("busy")));
    writeFile(busy + QStringLiteral("/old.txt"), "old");
    EXPECT_FALSE(model.writeTofile(busy));
    EXPECT_EQ(contentOf(busy + QStringLiteral("/old.txt")), QByteArray("old"));
    // Lists files only, so the folder "busy" does not show up; a partly written export left beside
    // it would.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());

    // Without write access to the folder an existing export is kept whole;
    // also as root, whose thread gives up the rights to write past permissions.
    const QString locked = folder.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("locked")));
    writeFile(locked + QStringLiteral("/log.txt"), "previous export\n");
    // Reading and entering stay allowed, but no entry can be added or replaced. The file itself
    // may still be written to, so the expected failure rules out a plain overwrite in place.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    {
        // Kept to this block so that the rights are back before the content is read and the
        // permissions are restored. The check of given() makes sure they were really dropped, as
        // the export could otherwise succeed for root.
        const vl::test::WithoutFileRights unprivileged;
        ASSERT_TRUE(unprivileged.given());
        EXPECT_FALSE(model.writeTofile(locked + QStringLiteral("/log.txt")));
    }
    EXPECT_EQ(contentOf(locked + QStringLiteral("/log.txt")), QByteArray("previous export\n"));
    // Without write access the temporary folder could not delete the file in here when it cleans
    // up.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(EventLoggerModelTest, CapDropsTheOldestBlockOfLines)
{
    for (int i = 0; i < 50000; ++i)
        model.add(line(2, 1, QString::number(i), QString()));
    // Exactly 50000 lines still fit, with the very first at the bottom.
    EXPECT_EQ(model.rowCount(), 50000);
    EXPECT_EQ(model.getAt(49999)->message(), "0");
    model.add(line(2, 1, QStringLiteral("50000"), QString()));
    EXPECT_EQ(model.rowCount(), 47500);
    EXPECT_EQ(model.getAt(0)->message(), "50000");
    EXPECT_EQ(model.getAt(47499)->message(), "2501");
}

// Each getter is called twice and must hand back the same object, so that separate callers share
// one model. The local and online logs have the same interface but must not be the same object.
TEST(ModelLazyFactory, RunModelsAreMadeOnceAndTheTwoLogsAreDistinct)
{
    using vl::model::ModelLazyFactory;
    EXPECT_EQ(ModelLazyFactory::getSyncLogModel(), ModelLazyFactory::getSyncLogModel());
    EXPECT_EQ(ModelLazyFactory::getSyncStartModel(), ModelLazyFactory::getSyncStartModel());
    EXPECT_EQ(ModelLazyFactory::getLocalEventLoggerModel(), ModelLazyFactory::getLocalEventLoggerModel());
    EXPECT_EQ(ModelLazyFactory::getOnlineEventLoggerModel(), ModelLazyFactory::getOnlineEventLoggerModel());
    EXPECT_NE(ModelLazyFactory::getLocalEventLoggerModel(), ModelLazyFactory::getOnlineEventLoggerModel());
    // Without a parent, no other QObject deletes the model along with itself.
    EXPECT_EQ(ModelLazyFactory::getSyncLogModel()->parent(), nullptr);
}

} // namespace
