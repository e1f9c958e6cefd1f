/*
 * Feeds the parser XML payloads of the kind the engine sends and checks two results: the calls
 * made on the start model, which RunRecorder turns into lines such as "max(3,1)", and the rows
 * that land in the run log. Parts are numbered as bits, 1 for mailer, 2 for favorites and 4 for
 * files, so a start with mailer and files reads "start(5)". The current part and the progress
 * count carry over from one payload to the next, which makes the order of payloads matter. Whether
 * any part was ever announced outlasts a run, so the test of an end without parts runs in a
 * process of its own.
 */
#include "parser/SyncStartEventParser.h"

#include "RunLogFixture.h"
#include "engine/AppActionController.h"

#include <gtest/gtest.h>

using vl::parser::SyncStartEventParser;

namespace {

class SyncStartEventParserTest : public vl::test::RunLogFixture
{
protected:
    // Parses the payloads in order and returns only the calls they caused. The recorder is new on
    // each call but the model is not, so a later run() in the same test continues from the state
    // the earlier one left.
    QStringList run(const QStringList& payloads)
    {
        vl::test::RunRecorder recorder(model.data());
        for (const QString& payload : payloads)
            SyncStartEventParser::parseEvent(model, payload);
        return recorder.lines;
    }

    QSharedPointer<vl::model::SyncStartModel> model = QSharedPointer<vl::model::SyncStartModel>::create();
};

TEST_F(SyncStartEventParserTest, SyncRunWithMailAndFiles)
{
    // The entry with action code 16 gives neither a row nor an itemAdded. The second max starts
    // the count again: the progress after it reads 2, not 1 + 2 = 3.
    const QStringList calls = run({
        "<sync state=\"start\" mailer=\"true\" favorites=\"false\" files=\"true\"/>",
        "<progress max=\"3\" part=\"mailer\"/>",
        "<progress>1</progress>",
        "<log><action code=\"1\"><item><itemtype>ITEM_MAIL</itemtype><subject>Hello</subject></item></action></log>",
        "<log><action code=\"16\"><item><itemtype>ITEM_MAIL</itemtype><subject>Found</subject></item></action></log>",
        "<progress max=\"2\" part=\"files\"/>",
        "<progress>2</progress>",
        "<log><error code=\"28\"/><action code=\"2\"><item><itemtype>ITEM_FILE</itemtype><id>/f.txt</id></item>"
        "</action></log>",
        "<sync state=\"end\"/>",
    });
    EXPECT_EQ(calls,
        QStringList({ "start(5)", "max(3,1)", "progress(1,1)", "itemAdded", "max(2,4)", "progress(2,4)", "itemAdded",
            "end()" }));
    // Each row reads name, action code, error code, newest first. The file's error element comes
    // before its action and still ends up in the same row.
    EXPECT_EQ(logRows(), QStringList({ "/f.txt|2|28", "Hello|1|0" }));

    // Once a run has announced a part, every later end is a plain end, even after an empty start.
    EXPECT_EQ(run({ "<sync state=\"start\" mailer=\"TRUE\"/>", "<sync/>" }), QStringList({ "start(0)", "end()" }));
}

TEST_F(SyncStartEventParserTest, PassWhoseDriveWentEndsAsAStoppedRunDoes)
{
    // The failed entry is logged like any other, and the status word on the end is what turns
    // "end()" into "end(INTERRUPTED)". Action code 264 is 0x108, the failed action used further
    // down.
    EXPECT_EQ(run({ "<sync state=\"start\" files=\"true\"/>",
                  "<log><error code=\"19\" cause=\"DRIVE_UNPLUGGED\">Gone</error><action code=\"264\"><item>"
                  "<itemtype>ITEM_FILE</itemtype><id>/media/drive</id><name>/media/drive</name></item></action></log>",
                  "<sync state=\"end\" status=\"INTERRUPTED\"/>" }),
        QStringList({ "start(4)", "itemAdded", "end(INTERRUPTED)" }));
    // Any other word on an end is a plain end.
    EXPECT_EQ(run({ "<sync state=\"start\" files=\"true\"/>", "<sync state=\"end\" status=\"DONE\"/>" }),
        QStringList({ "start(4)", "end()" }));
}

TEST_F(SyncStartEventParserTest, TotalsAndIncrementsAreTheDigitsOfThePayload)
{
    struct Case {
        const char* payload;
        const char* call;
    };
    // The cases share one model and build on each other, so their order matters: the part set by
    // "favorites" is still 2 for the four cases after it. When several parts are named, as in
    // "mailer file", mailer wins. An empty max falls back to the element's text.
    const Case cases[] = {
        { "<progress max=\"250\" part=\"mailer file\"/>", "max(250,1)" },
        { "<progress max=\"\" part=\"favorites\">4</progress>", "max(4,2)" },
        { "<progress max=\"7\"/>", "max(7,2)" }, // no part named: the last one stays
        { "<progress>1a2<b>3</b></progress>", "progress(123,2)" },
        { "<progress>none</progress>", "progress(123,2)" }, // increments add up
        { "<progress>99999999999</progress>", "progress(123,2)" },
        { "<progress max=\"-5\" part=\"file\"/>", "max(5,4)" },
    };
    // Digits are gathered across nested elements, so 1a2 and 3 give 123. A text without digits, or
    // a number too large for an int, adds 0 and the count stays at 123. A minus sign is dropped,
    // so -5 becomes 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(run({ QString::fromLatin1(c.payload) }), QStringList{ c.call });
    }
}

TEST_F(SyncStartEventParserTest, ItemNamesByKindWithTranslatedFallbacks)
{
    vlBackupControl_SetTranslation(L"QT_ITEM_CONTACT", L"Contact");
    vlBackupControl_SetTranslation(L"QT_ITEM_FILE", L"File");
    struct Case {
        const char* item;
        const char* name;
    };
    // A mail shows its subject even when it has a name, and a file its id. A percent-encoded id
    // gives way to the name if there is one, and is shown undecoded if not. Contacts and files
    // with nothing to show fall back to their translated type, while a folder stays blank.
    const Case cases[] = {
        { "<itemtype>ITEM_MAIL</itemtype><subject>Re: hi</subject><name>no</name>", "Re: hi" },
        { "<itemtype>ITEM_CONTACT</itemtype><lastname>Lee</lastname><firstname>Ann</firstname>", "Lee, Ann" },
        { "<itemtype>ITEM_CONTACT</itemtype><firstname>Ann</firstname>", "Ann" },
        { "<itemtype>ITEM_CONTACT</itemtype><lastname>Lee</lastname>", "Lee" },
        { "<itemtype>ITEM_CONTACT</itemtype>", "Contact" },
        { "<itemtype>ITEM_NOTES</itemtype><subject>Note</subject>", "Note" },
        { "<itemtype>ITEM_CALENDAR</itemtype><subject>Meeting</subject>", "Meeting" },
        { "<itemtype>ITEM_TASK</itemtype><subject>Do</subject>", "Do" },
        { "<itemtype>ITEM_FILE</itemtype><name>no</name><id>/a/b</id>", "/a/b" },
        { "<itemtype>ITEM_FILE</itemtype><id>%2Fa/caf%E9</id><name>/a/caf\xef\xbf\xbd</name>", "/a/caf\xef\xbf\xbd" },
        { "<itemtype>ITEM_FILE</itemtype><id>%2Fa/caf%E9</id>", "%2Fa/caf%E9" },
        { "<itemtype>ITEM_FILE</itemtype>", "File" },
        { "<itemtype>ITEM_BOOKMARK</itemtype><name>Site</name>", "Site" },
        { "<itemtype>ITEM_POST</itemtype><name>Post</name>", "Post" },
        { "<itemtype>ITEM_FOLDER</itemtype>", "" },
        { "<itemtype>SOMETHING</itemtype><name>&lt;b&gt;x&lt;/b&gt;</name>", "<b>x</b>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        log->clear();
        // A single arg call does not scan the text it inserts, so the "%2F" in some of the items
        // is not taken for a placeholder.
        run({ QStringLiteral("<log><action code=\"1\"><item>%1</item></action></log>").arg(QString::fromUtf8(c.item)) });
        // Stops the test here if no row was made, since getAt(0) below needs one.
        ASSERT_EQ(log->rowCount(), 1);
        EXPECT_EQ(log->getAt(0)->getDiplayName(), c.name);
    }
}

// A file the engine could not take reads with its reason before its name,
// under the action that says it failed: it was never a restore.
TEST_F(SyncStartEventParserTest, FailedFileSaysWhyUnderItsOwnAction)
{
    struct Case {
        const char* error;
        int action;
        const char* cause;
        const char* key;
        const char* english;
    };
    // Spaces around a cause are trimmed. Without a cause the error code decides: 28 gives
    // DISK_FULL and 456 gives UNKNOWN. A cause with no text of its own is kept as it came, but the
    // row shows the text for UNKNOWN.
    const Case cases[] = {
        { "code=\"2\" cause=\"VANISHED\"", 0x108, "VANISHED", "QT_SYNC_CAUSE_VANISHED",
            "Deleted before it was copied" },
        { "code=\"21\" cause=\" FOLDER_IN_THE_WAY \"", 0x108, "FOLDER_IN_THE_WAY", "QT_SYNC_CAUSE_FOLDER_IN_THE_WAY",
            "A folder in its place on the drive" },
        // The one row a restore whose drive went gives, for the drive's folder.
        { "code=\"19\" cause=\"DRIVE_UNPLUGGED\"", 0x108, "DRIVE_UNPLUGGED",
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE", "Device unplugged" },
        { "code=\"28\"", 0x109, "DISK_FULL", "QT_BACKUP_BCKP_RESTORE_CAUSE_DISK_FULL", "No room left" },
        { "code=\"456\"", 0x108, "UNKNOWN", "QT_BACKUP_BCKP_RESTORE_CAUSE_UNKNOWN", "Not copied" },
        { "code=\"456\" cause=\"&lt;b&gt;\"", 0x108, "<b>", "QT_BACKUP_BCKP_RESTORE_CAUSE_UNKNOWN", "Not copied" },
    };
    const auto texts = vl::core::AppActionController::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        log->clear();
        // The action is written in decimal, so 0x108 goes out as 264. The second arg call scans
        // the result of the first, so an error text in the table must not contain a marker such as
        // %1.
        run({ QStringLiteral("<log><error %1/><action code=\"%2\"><item><itemtype>ITEM_FILE</itemtype>"
                             "<id>/home/f.txt</id></item></action></log>")
                  .arg(QString::fromUtf8(c.error))
                  .arg(c.action) });
        ASSERT_EQ(log->rowCount(), 1);
        EXPECT_EQ(log->getAt(0)->getFailureCause(), QString::fromUtf8(c.cause));
        // Built with the same fallback rule as the row, so the check holds whether or not the
        // engine has a text for the key.
        const QString why
            = texts->translateOr(QLatin1String(c.key), QString::fromUtf8(c.english)) + QStringLiteral(": /home/f.txt");
        EXPECT_EQ(log->index(0, 2).data().toString(), why);
        EXPECT_EQ(log->index(0, 2).data(Qt::ToolTipRole).toString(), why);
        EXPECT_EQ(log->index(0, 0).data().toString(), texts->translate(log->getAt(0)->getTranslatableActionType()));
        // The not-restored wording belongs to a failed entry with a copy's action code; these
        // carry 0x108 or 0x109 and keep their own action's text.
        EXPECT_NE(log->index(0, 0).data().toString(), vl::model::SyncLogModel::notRestoredText());
    }
}

TEST_F(SyncStartEventParserTest, BrokenAndPartialPayloads)
{
    struct Case {
        const char* payload;
        QStringList calls;
        QStringList rows;
    };
    // A log element without an action or an item still gives a row, with the name "NoName" and 0
    // for a code that is missing, not a number or too large. XML that is cut off gives nothing,
    // even though its action code 1 came before the cut.
    const Case cases[] = {
        { "<log><error code=\"456\"/></log>", { "itemAdded" }, { "NoName|0|456" } },
        { "<log><error code=\"x\"/><action code=\"99999999999\"/></log>", { "itemAdded" }, { "NoName|0|0" } },
        { "<log><action code=\"4\"><other/></action></log>", { "itemAdded" }, { "NoName|4|0" } },
        { "<log><action code=\"1\"><item><itemtype>ITEM_MAIL", {}, {} },
        { "<sync start", {}, {} },
        { "<status>start</status>", {}, {} },
        { "", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        log->clear();
        EXPECT_EQ(run({ QString::fromLatin1(c.payload) }), c.calls);
        EXPECT_EQ(logRows(), c.rows);
    }
}

TEST(SyncStartEventParserFreshProcess, AnEndWithoutAnnouncedPartsIsNotASync)
{
    // In this style the child process runs the test program again from its start, for this test
    // only, so no part announced by an earlier test is remembered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks made in the child would not reach the parent's results, so the comparison is passed
    // back as an exit code. The first start names files="false" and so announces no part: progress
    // reports part 0 and the end reads "end(notSync)". After files="true" announces part 4, an end
    // is plain.
    EXPECT_EXIT(
        {
            auto model = QSharedPointer<vl::model::SyncStartModel>::create();
            vl::test::RunRecorder recorder(model.data());
            for (const char* payload : { "<sync state=\"start\" files=\"false\"/>", "<progress>2</progress>",
                     "<sync state=\"stop\"/>", "<sync state=\"start\" files=\"true\"/>", "<sync/>" })
                SyncStartEventParser::parseEvent(model, QString::fromLatin1(payload));
            const bool expected
                = recorder.lines == QStringList({ "start(0)", "progress(2,0)", "end(notSync)", "start(4)", "end()" });
            std::exit(expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
