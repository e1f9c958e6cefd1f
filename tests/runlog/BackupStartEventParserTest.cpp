/*
 * Feeds event XML to the static functions of the parser and checks two results: the calls made on
 * a SyncStartModel, which a RunRecorder writes down as text, and the rows that turn up in the
 * fixture's log. The parser keeps state between calls, such as the last item, the total, the part
 * and whether a restore already gave its notice, so the order of events matters even across tests.
 * The fixture therefore ends a restore before each test, and one test looks at the untouched state
 * in a child process. The last tests check the request strings and EventElement, the XML reader,
 * without the fixture.
 */
#include "parser/BackupStartEventParser.h"
#include "parser/EventElement.h"

#include "RunLogFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using vl::parser::BackupStartEventParser;

namespace {

// Nothing is escaped here, so callers pass text that is already valid inside XML. All three values
// go into one arg() call, which fills the markers in a single pass; with chained calls a uri
// holding "%1" would be taken for another marker.
QString item(const char* event, const char* uri, const char* status)
{
    return QStringLiteral("<event type=\"%1\"><uri>%2</uri><status>%3</status></event>")
        .arg(QLatin1String(event), QLatin1String(uri), QLatin1String(status));
}
QString syncItem(const char* uri, const char* status) { return item("sync_item", uri, status); }
QString fsEvent(const char* uri, const char* status) { return item("fs_event", uri, status); }

// Each test gets a new start model, but the parser's state is static and outlives the test object.
// A new model alone therefore does not give a new start.
class BackupStartEventParserTest : public vl::test::RunLogFixture
{
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so the base has to be called by hand.
        RunLogFixture::SetUp();
        // Forget the previous item and the restore's notice left by earlier tests.
        BackupStartEventParser::parseRestoreEnd(model, QStringLiteral("copy_end"));
    }

    // The recorder lives for one call, so the returned lines cover just these events, while the
    // parser and the log still hold what earlier calls left. Tests use this to compare a second
    // run on its own.
    QStringList run(const QStringList& events)
    {
        vl::test::RunRecorder recorder(model.data());
        for (const QString& event : events)
            BackupStartEventParser::parseEvent(model, event);
        return recorder.lines;
    }

    QSharedPointer<vl::model::SyncStartModel> model = QSharedPointer<vl::model::SyncStartModel>::create();
};

// presync_info only stores its count; presync_end announces it, which is why max comes directly
// before preSyncEnd. sync_begin gives no call at all.
TEST_F(BackupStartEventParserTest, ScriptedRunsGiveTheirCallsAndRows)
{
    struct Case {
        const char* name;
        QStringList events;
        // In the order they were made. In max and progress the total or the count comes first and
        // the part second: three files in part 4 read max(3,4).
        QStringList calls;
        // Newest first, as the name followed by two numbers that depend on the event and its
        // status.
        QStringList rows;
    };
    // In the first case BACKINGUP adds the row for /a and counts 1; BACKEDUP changes that same
    // row, so progress stays at 1. FOLDER_NOP counts 2 without a row, /c makes 3 and /d makes 4.
    // The count is not held at the announced total of 3. In the restore, failed copies add rows
    // but no progress: /a is 1, /e is 2 and /f is 3, and the repeated /f changes nothing.
    const Case cases[] = {
        { "backup run",
            { "<event type=\"presync_begin\"/>", "<event type=\"presync_info\"><count>3</count></event>",
                "<event type=\"presync_end\"/>", "<event type=\"sync_begin\"/>", syncItem("/a", "BACKINGUP"),
                syncItem("/a", "BACKEDUP"), syncItem("/b", "FOLDER_NOP"), syncItem("/c", "ERROR"),
                syncItem("/d", "UPDATED"), "<event type=\"sync_end\"><status>COMPLETE</status></event>" },
            { "start(4)", "max(3,4)", "preSyncEnd", "itemAdded", "progress(1,4)", "progress(1,4)", "progress(2,4)",
                "itemAdded", "progress(3,4)", "itemAdded", "progress(4,4)", "end(COMPLETE)" },
            { "/d|102|0", "/c|108|456", "/a|101|0" } },
        // A batch's files said under way as they are written, then how each
        // ended once the batch is durable: one row and one step each.
        { "backup run reported a batch at a time",
            { "<event type=\"presync_begin\"/>", "<event type=\"presync_info\"><count>2</count></event>",
                "<event type=\"presync_end\"/>", syncItem("/a", "BACKINGUP"), syncItem("/b", "UPDATING"),
                syncItem("/a", "BACKEDUP"), syncItem("/b", "ERROR"),
                "<event type=\"sync_end\"><status>COMPLETE</status></event>" },
            { "start(4)", "max(2,4)", "preSyncEnd", "itemAdded", "progress(1,4)", "itemAdded", "progress(2,4)",
                "progress(2,4)", "progress(2,4)", "end(COMPLETE)" },
            { "/b|108|456", "/a|101|0" } },
        // A file written to while it was copied is said under way once more
        // as it is copied again: its one row ends as its last word says.
        { "backup run copying a file again",
            { "<event type=\"presync_begin\"/>", "<event type=\"presync_info\"><count>2</count></event>",
                "<event type=\"presync_end\"/>", syncItem("/m", "UPDATING"), syncItem("/n", "BACKINGUP"),
                syncItem("/m", "UPDATING"), syncItem("/n", "BACKEDUP"), syncItem("/m", "UPDATED"),
                "<event type=\"sync_end\"><status>COMPLETE</status></event>" },
            { "start(4)", "max(2,4)", "preSyncEnd", "itemAdded", "progress(1,4)", "itemAdded", "progress(2,4)",
                "progress(2,4)", "progress(2,4)", "progress(2,4)", "end(COMPLETE)" },
            { "/n|101|0", "/m|102|0" } },
        { "restore with copy failures",
            { "<event type=\"copy_begin\"/>", "<event type=\"copy_info\"><count>5</count></event>",
                fsEvent("/a", "COPIED"), fsEvent("/b", "NOT_COPIED"), fsEvent("/c", "NOT_COPIED"),
                fsEvent("/d", "FILE_NOT_FOUND"), fsEvent("/e", "FOLDER_NOP"), fsEvent("/f", "COPIED"),
                fsEvent("/f", "COPIED"), "<event type=\"copy_end\"><status>SUCCESS</status></event>" },
            { "preSyncEnd", "start(4)", "max(5,4)", "itemAdded", "progress(1,4)", "itemAdded", "itemAdded", "itemAdded",
                "progress(2,4)", "itemAdded", "progress(3,4)", "progress(3,4)", "end(SUCCESS)" },
            { "/f|1|0", "/d|1|123", "/c|1|123", "/b|1|28", "/a|1|0" } },
        { "words that are not events",
            { "<event type=\"Sync_Item\"><uri>x</uri><status>COPIED</status></event>", "<event><uri>x</uri></event>",
                "<other type=\"sync_end\"><status>S</status></other>", "<event type=\"sync_end\"><status>S", "sync_end",
                "", "<event type=\"presync_info\"><count>7</count></event>" },
            {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the rows only. The parser is not reset between cases, so the restore case relies
        // on SetUp for its first failed copy to count as the first.
        log->clear();
        // The run has to come before the row check, because it is what fills the log.
        EXPECT_EQ(run(c.events), c.calls);
        EXPECT_EQ(logRows(), c.rows);
    }
}

// Unlike a restore, which gives its notice once, a backup signals for each such item: two items,
// two signals.
TEST_F(BackupStartEventParserTest, EveryDiskFullItemIsAFailureThatRaisesTheNotice)
{
    QSignalSpy diskFull(log.data(), &vl::model::SyncLogModel::signal_diskFull);
    run({ syncItem("/x", "ERROR_DISK_FULL"), syncItem("/y", "ERROR_DISK_FULL") });
    EXPECT_EQ(diskFull.count(), 2);
    EXPECT_EQ(logRows(), QStringList({ "/y|109|28", "/x|109|28" }));
    EXPECT_TRUE(log->isError());
}

// An element that occurs twice counts as absent. Two statuses give the same 0 as none, and two
// uris give the name NoName. Depth does not matter: a uri inside another element is still found.
TEST_F(BackupStartEventParserTest, ItemElementsAreReadOnlyWhenAlone)
{
    struct Case {
        const char* name;
        const char* event;
        const char* row;
    };
    // The name is the element's whole text after unescaping, so "a<b>b</b>" becomes "ab" while
    // "&lt;img" keeps its bracket as plain text.
    const Case cases[] = {
        { "no status", "<event type=\"sync_item\"><uri>/n</uri></event>", "/n|0|0" },
        { "two statuses", "<event type=\"sync_item\"><uri>/t</uri><status>ERROR</status><status>MOVED</status></event>",
            "/t|0|0" },
        { "two uris", "<event type=\"sync_item\"><uri>/1</uri><uri>/2</uri><status>MOVED</status></event>",
            "NoName|107|0" },
        { "nested uri", "<event type=\"sync_item\"><x><uri>/deep</uri></x><status>MOVED</status></event>",
            "/deep|107|0" },
        { "escaped markup", "<event type=\"sync_item\"><uri>&lt;img src=x&gt;</uri><status>MOVED</status></event>",
            "<img src=x>|107|0" },
        { "markup in the name", "<event type=\"sync_item\"><uri>a<b>b</b></uri><status>MOVED</status></event>",
            "ab|107|0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // Makes the parser forget the item of the previous case, so that each case starts a row of
        // its own.
        BackupStartEventParser::parseRestoreEnd(model, QStringLiteral("copy_end"));
        run({ QString::fromLatin1(c.event) });
        EXPECT_EQ(logRows(), QStringList{ c.row });
        // The type is the same for all cases, so it comes from the event being a sync_item and not
        // from its status or uri.
        EXPECT_EQ(log->getAt(0)->getType(), 0x200);
    }
}

TEST_F(BackupStartEventParserTest, StateCarriesFromOneRunToTheNext)
{
    // The count is too large for a 32-bit int and ends up as a total of 0, which the next run then
    // reports as max(0,4).
    run({ "<event type=\"presync_begin\"/>", "<event type=\"presync_info\"><count>99999999999</count></event>",
        "<event type=\"presync_end\"/>", syncItem("/same", "BACKEDUP"), "<event type=\"sync_end\"/>" });
    // The next run has no total of its own and reports the last item of the previous one again.
    EXPECT_EQ(run({ "<event type=\"presync_end\"/>", syncItem("/same", "UPDATED") }),
        QStringList({ "max(0,4)", "preSyncEnd", "progress(0,4)" }));
    // Still one row: /same was the last item, so its second report turned 101 into 102 in place
    // and did not count, leaving progress at 0.
    EXPECT_EQ(logRows(), QStringList{ "/same|102|0" });

    // The end of a restore forgets its last file: the same name makes a new row afterwards.
    run({ fsEvent("/other", "NOT_COPIED"), "<event type=\"copy_end\"/>" });
    run({ syncItem("/other", "BACKEDUP") });
    EXPECT_EQ(logRows(), QStringList({ "/other|101|0", "/other|1|28", "/same|102|0" }));
    // And the next restore's first failed copy raises the notice again.
    run({ fsEvent("/r", "NOT_COPIED"), fsEvent("/s", "NOT_COPIED") });
    // Just the two newest rows are compared. /r gets 28 because copy_end cleared the notice; /s
    // follows it and gets 123.
    EXPECT_EQ(logRows().mid(0, 2), QStringList({ "/s|1|123", "/r|1|28" }));
}

// A restore copy that failed with its cause named, as "fs_event" carries it.
QString failedCopy(const char* uri, const char* cause)
{
    // As in item(), the values are inserted unescaped in one pass. An empty cause still writes the
    // element, which one case below depends on.
    return QStringLiteral("<event type=\"fs_event\"><uri>%1</uri><status>NOT_COPIED</status><cause>%2</cause></event>")
        .arg(QLatin1String(uri), QLatin1String(cause));
}

// A failed copy counts as out of room when its cause is DISK_FULL, empty or not given. The first
// such copy of a restore gets 28 and the signal; later ones get 123, as does a copy with another
// cause, known or not.
TEST_F(BackupStartEventParserTest, OnlyARestoreOutOfRoomRaisesTheDestinationFullNotice)
{
    struct Case {
        const char* name;
        QStringList events;
        QStringList rows;
        int notices;
    };
    // In the third case /a is DAMAGED and does not use up the notice, so /b still gets 28 and /c
    // then gets 123: one signal for two full-disk failures.
    const Case cases[] = {
        { "a damaged copy first, then three restored",
            { failedCopy("/a", "DAMAGED"), fsEvent("/b", "COPIED"), fsEvent("/c", "COPIED"), fsEvent("/d", "COPIED") },
            { "/d|1|0", "/c|1|0", "/b|1|0", "/a|1|123" }, 0 },
        { "every cause that is not room",
            { failedCopy("/n", "NOT_A_FILE"), failedCopy("/w", "WRITE_FAILED"), failedCopy("/x", "SOMETHING_NEW") },
            { "/x|1|123", "/w|1|123", "/n|1|123" }, 0 },
        { "a full destination after a refused copy still warns once",
            { failedCopy("/a", "DAMAGED"), failedCopy("/b", "DISK_FULL"), failedCopy("/c", "DISK_FULL") },
            { "/c|1|123", "/b|1|28", "/a|1|123" }, 1 },
        { "an engine that names no cause",
            { fsEvent("/a", "NOT_COPIED"), fsEvent("/b", "NOT_COPIED") }, { "/b|1|123", "/a|1|28" }, 1 },
        { "an empty cause names none",
            { failedCopy("/a", ""), failedCopy("/b", "DAMAGED") }, { "/b|1|123", "/a|1|28" }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // Cleared so that the check at the end of the loop shows this case's own failure and not
        // one left by the case before.
        log->setError(false);
        // Without this the notice given in one case would still count as given in the next, and
        // its first row would read 123 instead of 28.
        BackupStartEventParser::parseRestoreEnd(model, QStringLiteral("copy_end"));
        // Made after the reset, so it counts only the signals of this case's events.
        QSignalSpy diskFull(log.data(), &vl::model::SyncLogModel::signal_diskFull);
        run(c.events);
        EXPECT_EQ(logRows(), c.rows);
        EXPECT_EQ(diskFull.count(), c.notices);
        // Every failed copy is a failed row, whatever its cause.
        EXPECT_TRUE(log->isError());
    }
}

// Each file a restore did not write carries why, for its row to say; a
// restored file carries none.
TEST_F(BackupStartEventParserTest, FilesARestoreDidNotWriteCarryTheirCause)
{
    log->clear();
    BackupStartEventParser::parseRestoreEnd(model, QStringLiteral("copy_end"));
    run({ failedCopy("/a", "DAMAGED"), fsEvent("/b", "NOT_COPIED"), fsEvent("/c", "FILE_NOT_FOUND"),
        "<event type=\"fs_event\"><uri>/d</uri><status>FILE_NOT_FOUND</status><cause>NOT_FOUND</cause></event>",
        fsEvent("/e", "COPIED") });
    QStringList causes;
    // Rows are newest first, so walking from the last row up gives the causes in the order of the
    // events.
    for (int row = log->rowCount() - 1; row >= 0; --row)
        causes << log->getAt(row)->getDiplayName() + QLatin1Char('|') + log->getAt(row)->getFailureCause();
    // An engine that names no cause: a failed copy had no room, a missing file is not on the drive.
    EXPECT_EQ(causes, QStringList({ "/a|DAMAGED", "/b|DISK_FULL", "/c|NOT_FOUND", "/d|NOT_FOUND", "/e|" }));
}

// The type attribute picks the kind of event, but inside a kind the text of the whole event is
// searched again. A uri that contains another event's word can therefore change the outcome.
TEST_F(BackupStartEventParserTest, SubstringRetestDecidesWithinAKind)
{
    // A sync_begin whose uri contains "sync_end" is handled as the end, with its status passed on.
    EXPECT_EQ(run({ "<event type=\"sync_begin\"><uri>/x/sync_end</uri><status>DONE</status></event>" }),
        QStringList{ "end(DONE)" });
    EXPECT_EQ(run({ "<event type=\"presync_end\"><uri>presync_begin</uri></event>" }), QStringList{ "start(4)" });
}

TEST(BackupStartEventParserFreshProcess, BeforeAnyRunThePartIsZeroAndTheTotalOne)
{
    // The threadsafe style starts the test program anew for the child, so no earlier test has
    // touched the parser there. presync_begin is left out on purpose, since it would set the part
    // to 4. FOLDER_NOP is used because it counts without adding a row.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child process of its own sees the parser's state as the program starts.
    EXPECT_EXIT(
        {
            auto model = QSharedPointer<vl::model::SyncStartModel>::create();
            vl::test::RunRecorder recorder(model.data());
            BackupStartEventParser::parseEvent(model, QStringLiteral("<event type=\"presync_end\"/>"));
            BackupStartEventParser::parseEvent(model, syncItem("/z", "FOLDER_NOP"));
            const bool fresh = recorder.lines == QStringList({ "max(1,0)", "preSyncEnd", "progress(1,0)" });
            std::exit(fresh ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BackupStartEventParserRequests, ReadItemRequestsEscapeTheIds)
{
    EXPECT_EQ(BackupStartEventParser::serializeReadItemRequest({ "a<b", "c&\"d" }),
        "<children><id>a&lt;b</id><id>c&amp;&quot;d</id></children>");
    EXPECT_EQ(BackupStartEventParser::serializeReadItemRequest({}), "<children></children>");

    // The marker value shows whether the call wrote to the status: a readable event replaces it, a
    // broken one leaves it alone and yields a single empty id.
    QString status = QStringLiteral("kept");
    EXPECT_EQ(BackupStartEventParser::serializeReadItemRequestAndGetStatus(
                  "<event type=\"live\"><id>i&lt;1</id><status>UPDATED</status></event>", status),
        "<children><id>i&lt;1</id></children>");
    EXPECT_EQ(status, "UPDATED");
    status = QStringLiteral("kept");
    EXPECT_EQ(BackupStartEventParser::serializeReadItemRequestAndGetStatus("<event><id>j</id>", status),
        "<children><id></id></children>");
    EXPECT_EQ(status, "kept");

    // Only the first item is read, so "no" is missing from the result. Each node under versions
    // gives one id, and the bare text between the two elements gives an empty one.
    EXPECT_EQ(BackupStartEventParser::extractVersionnedId(
                  "<items><item><versions><v>v1</v>text<v>v2</v></versions></item><item><versions><v>no</v>"
                  "</versions></item></items>"),
        "<children><id>v1</id><id></id><id>v2</id></children>");
    // With no versions, or with XML that is cut off, the list is empty but still a complete
    // element.
    EXPECT_EQ(BackupStartEventParser::extractVersionnedId("<items><item/></items>"), "<children></children>");
    EXPECT_EQ(BackupStartEventParser::extractVersionnedId("<items><item><versions>"), "<children></children>");
}

} // namespace

TEST(EventElement, ReadsTextsAsTheDocumentHoldsThem)
{
    // Holds the awkward forms together: CDATA, an entity, a nested element, a repeated child and a
    // grandchild.
    const vl::parser::EventElement event(QStringLiteral(
        "<event type=\"sync_item\">\n  <status> <![CDATA[BACKED]]>UP</status>\n  <uri>a&amp;b<i>nested</i></uri>\n"
        "  <status>second</status>\n  <detail><count>7</count></detail>\n</event>"));
    ASSERT_TRUE(event.isEvent());
    EXPECT_TRUE(event.hasType());
    EXPECT_EQ(event.type(), "sync_item");
    // The first of the two status children wins; CDATA and plain text are joined.
    EXPECT_EQ(event.childText(QLatin1String("status")), "BACKEDUP"); // white space alone is no text
    EXPECT_EQ(event.childText(QLatin1String("uri")), "a&bnested");
    // Leaves out the text of nested elements, which childText includes.
    EXPECT_EQ(event.childOwnText(QLatin1String("uri")), "a&b");
    EXPECT_FALSE(event.hasChild(QLatin1String("count"))); // a grandchild, not a child
    QString text;
    EXPECT_TRUE(event.singleDescendantText(QLatin1String("count"), text));
    EXPECT_EQ(text, "7");
    EXPECT_FALSE(event.singleDescendantText(QLatin1String("status"), text)); // two of them

    struct Case {
        const char* name;
        const char* text;
    };
    // The second and third texts do carry a type attribute, yet hasType() must be false: nothing
    // is read unless the whole text is one event element.
    const Case notEvents[] = {
        { "not well formed", "<event type=\"sync_item\"><status>x</event>" },
        { "other root", "<item type=\"sync_item\"/>" },
        { "trailing content", "<event type=\"a\"/><event type=\"b\"/>" },
        { "empty", "" },
    };
    for (const Case& c : notEvents) {
        SCOPED_TRACE(c.name);
        const vl::parser::EventElement read{ QString::fromUtf8(c.text) };
        EXPECT_FALSE(read.isEvent());
        EXPECT_FALSE(read.hasType());
        EXPECT_TRUE(read.childText(QLatin1String("status")).isEmpty());
    }
    EXPECT_FALSE(vl::parser::EventElement(QStringLiteral("<event/>")).hasType());
}
