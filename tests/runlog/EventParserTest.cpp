#include "parser/EventParser.h"
#include "parser/EventElement.h"

#include "EngineFixture.h"

#include <gtest/gtest.h>

using vl::model::EventLoggerItemModel;
using vl::parser::EventParser;

namespace {

class EventParserTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Each key reads back as itself, so the message shows which key was used.
        for (const char* key :
            { "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM", "BCKP_BACKUP_PANEL_STATUS_ERROR",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_INFO", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_BEGIN",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_REPLUGGED_DEVICE",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_BEGIN", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_FS_EVENT", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED", "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_FAILED",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED",
                "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_FAILED" })
            vlBackupControl_SetTranslation(wide(QLatin1String(key)).c_str(), wide(QLatin1String(key)).c_str());
        vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_EVENTLOGGER_FILE_BACKED_UP", L"backed up");
        vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_EVENTLOGGER_FILE_REMAINING", L"remaining");
    }

    // "level|source|message|data", or "none".
    static QString lineOf(const QString& event)
    {
        const auto line = EventParser::parse(event);
        if (!line)
            return QStringLiteral("none");
        return QStringLiteral("%1|%2|%3|%4")
            .arg(int(line->getLevel()))
            .arg(int(line->getType()))
            .arg(line->message(), line->data());
    }
};

QString event(const char* type, const char* status, const char* uri = "/u")
{
    return QStringLiteral("<event type=\"%1\"><status>%2</status><uri>%3</uri></event>")
        .arg(QLatin1String(type), QLatin1String(status), QLatin1String(uri));
}

TEST_F(EventParserTest, EventsWorthTellingBecomeOneLine)
{
    struct Case {
        QString event;
        const char* line;
    };
    const Case cases[] = {
        { event("sync_item", "BACKEDUP"), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM|/u" },
        { event("sync_item", "UPDATED"), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM|/u" },
        { event("sync_item", "MOVED"), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_ITEM|/u" },
        { event("sync_item", "ERROR"), "0|1|BCKP_BACKUP_PANEL_STATUS_ERROR|/u" },
        { event("sync_item", "BACKINGUP"), "none" },
        { event("sync_item", "UPDATING"), "none" },
        { event("sync_item", "ERROR_DISK_FULL"), "none" },
        { "<event type=\"sync_item\"><uri>/u</uri></event>", "none" },
        { event("sync_begin", "X"), "none" },
        { "<event type=\"sync_end\"><status>COMPLETE</status></event>",
            "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END|" },
        // Only a complete backup "finished": the end row says how it ended.
        { "<event type=\"sync_end\"><status>INTERRUPTED</status></event>",
            "1|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED|" },
        { "<event type=\"sync_end\"><status>ABORTED</status></event>",
            "0|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_FAILED|" },
        { "<event type=\"sync_end\"/>", "0|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_FAILED|" },
        { event("sys_event", ""), "0|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_EVENT|/u" },
        // What the engine tells that is no fault is information, not an error.
        { event("sys_info", ""), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYS_INFO|/u" },
        { event("presync_begin", ""), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_PRESYNC_BEGIN|/u" },
        { event("online_backup_begin", ""), "2|0|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_BEGIN|/u" },
        { event("online_backup_end", ""), "2|0|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END|/u" },
        { event("replugged_device", ""), "2|2|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_REPLUGGED_DEVICE|/u" },
        { event("unplugged_device", ""), "2|2|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_UNREPLUGGED_DEVICE|/u" },
        { event("copy_begin", ""), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_BEGIN|/u" },
        // A restore's end row says how it ended too.
        { event("copy_end", "COMPLETE"), "2|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_END|/u" },
        { event("copy_end", "INTERRUPTED"), "1|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED|/u" },
        { event("copy_end", "ABORTED"), "0|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_FAILED|/u" },
        { "<event type=\"copy_end\"/>", "0|1|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_FAILED|" },
        { event("fs_event", "COPIED"), "2|2|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_FS_EVENT|/u" },
        { event("fs_event", "FILE_NOT_FOUND"), "0|2|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED|/u" },
        { event("fs_event", "NOT_COPIED"), "0|2|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_NOT_COPIED|/u" },
        { event("fs_event", "FOLDER_NOP"), "none" },
        // A file's status is read as its row in the run log reads it: the one
        // status word below the event, wherever it stands; two are none.
        { "<event type=\"fs_event\"><x><status>COPIED</status></x><uri>/u</uri></event>",
            "2|2|QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_FS_EVENT|/u" },
        { "<event type=\"fs_event\"><status>NOT_COPIED</status><status>COPIED</status><uri>/u</uri></event>", "none" },
        { "<event type=\"sync_item\"><status>ERROR</status><status>BACKEDUP</status><uri>/u</uri></event>", "none" },
        { "<event type=\"online_backup_info\"><bytesCompleted>10</bytesCompleted>"
          "<bytesToTransfer>20</bytesToTransfer><fileName>/f</fileName></event>",
            "2|0|10 backed up, 20 remaining|/f" },
        { "<event type=\"online_backup_info\"/>", "2|0| backed up,  remaining|" },
        { event("presync_info", ""), "none" },
        { event("copy_info", ""), "none" },
        { event("Sync_End", ""), "none" },
        { "<event><uri>/u</uri></event>", "none" },
        { "<notevent type=\"sync_end\"/>", "none" },
        { "<event type=\"sync_end\"><uri>/u", "none" },
        { "", "none" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        EXPECT_EQ(lineOf(c.event), c.line);
    }
}

// A file the online run could not send is an error of the online log that
// names the file and says why, in the engine's words or, from an engine that
// does not know the program's keys, in English.
TEST_F(EventParserTest, FileNotSentOnlineIsAnOnlineErrorWithItsReason)
{
    const auto notSent = [](const char* cause) {
        return QStringLiteral("<event type=\"online_backup_info\"><uri>/d/b.txt</uri><fileName>/d/b.txt</fileName>"
                              "<status>NOT_SENT</status><cause>%1</cause><bytesCompleted>300</bytesCompleted>"
                              "<bytesToTransfer>200</bytesToTransfer></event>")
            .arg(QLatin1String(cause));
    };
    vlBackupControl_SetTranslation(L"QT_OB_FILE_NOT_SENT", L"Not sent (%1)");
    vlBackupControl_SetTranslation(L"QT_OB_NOT_SENT_CAUSE_READ_FAILED", L"unreadable");
    struct Case {
        const char* name;
        QString event;
        const char* line;
    };
    const Case cases[] = {
        { "engine's words", notSent("READ_FAILED"), "0|0|Not sent (unreadable)|/d/b.txt" },
        { "a cause the program does not know", notSent("ODD"), "0|0|Not sent (it could not be sent)|/d/b.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineOf(c.event), c.line);
    }
    vlBackupControl_SetTranslation(L"QT_OB_FILE_NOT_SENT", L"");
    vlBackupControl_SetTranslation(L"QT_OB_NOT_SENT_CAUSE_NOT_A_FILE", L"");
    EXPECT_EQ(lineOf(notSent("NOT_A_FILE")),
        "0|0|Not sent to the online account: something that is not a file stands where its online copy goes|/d/b.txt");
}

TEST_F(EventParserTest, NoCredentialOfThePayloadReachesALine)
{
    struct Case {
        const char* name;
        const char* event;
        const char* data;
    };
    const Case cases[] = {
        { "password in a uri", "<event type=\"sys_event\"><uri>webdav://ann:s3cret@host/dav/a.txt</uri></event>",
            "webdav://ann@host/dav/a.txt" },
        { "password in a file name",
            "<event type=\"online_backup_info\"><fileName>https://bob:pw%40x@example.com/f</fileName></event>",
            "https://bob@example.com/f" },
        { "profile inside a uri",
            "<event type=\"sys_event\"><uri>/a<profile><online login=\"l\" password=\"s3cret\"/>"
            "<exchange><passwd>s3cret</passwd></exchange></profile>/b</uri></event>",
            "/a/b" },
        { "user without password", "<event type=\"copy_end\"><uri>ftp://ann@host/x:y</uri></event>",
            "ftp://ann@host/x:y" },
        { "plain path with colon", "<event type=\"copy_end\"><uri>/Volumes/a:b@c</uri></event>", "/Volumes/a:b@c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = EventParser::parse(QString::fromLatin1(c.event));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->data(), c.data);
        EXPECT_FALSE(line->message().contains("s3cret"));
    }
}

// An engine that does not know the program's own end texts still gets a
// row that says how the backup or the restore ended, in English.
TEST_F(EventParserTest, EndRowsOfAnEngineWithoutTheirTextsAreInEnglish)
{
    for (const wchar_t* key :
        { L"QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_INTERRUPTED", L"QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_FAILED",
            L"QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_INTERRUPTED", L"QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_COPY_FAILED" })
        vlBackupControl_SetTranslation(key, L"");
    EXPECT_EQ(lineOf("<event type=\"sync_end\"><status>INTERRUPTED</status></event>"), "1|1|Backup interrupted|");
    EXPECT_EQ(lineOf("<event type=\"sync_end\"><status>ABORTED</status></event>"), "0|1|Backup failed|");
    EXPECT_EQ(lineOf("<event type=\"copy_end\"><status>INTERRUPTED</status></event>"), "1|1|Restore interrupted|");
    EXPECT_EQ(lineOf("<event type=\"copy_end\"><status>ABORTED</status></event>"), "0|1|Restore failed|");
}

TEST_F(EventParserTest, ProfileLoadedEventsMakeNoLine)
{
    EXPECT_FALSE(EventParser::parse("<event type=\"profile_loaded\"><profile><profileinfo><online login=\"a\" "
                                    "password=\"s3cret\"/></profileinfo></profile></event>"));
}



// What an event says of the last run: the engine's word at opening that a
// run was killed, and the end of a complete run; a run the person stopped
// ends "INTERRUPTED" too but is no killed run.
TEST_F(EventParserTest, RunOutcomeIsTheEnginesWordOfAKilledRunOrACompleteEnd)
{
    using Outcome = EventParser::RunOutcome;
    const struct {
        const char* name;
        const char* event;
        Outcome outcome;
    } cases[] = {
        { "killed run told at opening",
            "<event type=\"sys_event\"><status>INTERRUPTED</status><uri>The backup started on ...</uri></event>",
            Outcome::Interrupted },
        { "other system event", "<event type=\"sys_event\"><uri>Nothing was backed up.</uri></event>", Outcome::None },
        { "complete end", "<event type=\"sync_end\"><status>COMPLETE</status></event>", Outcome::Complete },
        { "stopped or unfinished end", "<event type=\"sync_end\"><status>INTERRUPTED</status></event>", Outcome::None },
        { "item named like a status", "<event type=\"sync_item\"><uri>INTERRUPTED</uri><status>BACKEDUP</status></event>",
            Outcome::None },
        { "not an event", "<events><status>COMPLETE</status></events>", Outcome::None },
        { "garbage", "<event type=\"sync_end\"><status>COMPL", Outcome::None },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventParser::runOutcome(vl::parser::EventElement(QString::fromLatin1(c.event))), c.outcome);
    }
}

} // namespace
