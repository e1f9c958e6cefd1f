/*
 * Drives the process-wide sync controller against a scripted sync engine and checks both what it
 * answers and which engine calls it makes. A test queues answers or sets defaults, calls the
 * controller, then compares the engine's journal as text, so argument and call order are part of
 * the expectation. Tests that pass a rule also use the backup engine, which works out the new
 * target list. Queue and journal are shared state, so the table-driven tests reset the sync engine
 * at the start of a case.
 */
#include "SyncTreeFixture.h"

#include "model/SyncRule.h"
#include "model/TreeItem.h"

namespace {

using vl::model::SyncRule;
using vl::model::TreeItem;
using vl::test::Folder;
using vl::test::SyncTreeFixture;

// On this answer getChildren and getRootId ask again, while a text beginning with "fatal" ends the
// request at once.
const QString kBusy = QStringLiteral("<error>Another action is still runing</error>");

using SyncTreeBridgeTest = SyncTreeFixture;

// The source name picks the family of engine functions. The three mail sources pass on folder and
// parent id, while "file" goes to the vlSync_File calls, which get the folder id without "p".
TEST_F(SyncTreeBridgeTest, FolderCalls_GoToTheSourcesEngineFunctions)
{
    struct Case {
        const char* source;
        QStringList expected;
    };
    // Another letter case asks nothing: the answers are the engine's last ones.
    const Case cases[] = {
        { "outlook",
            { "vlSync_Mailer_AddFolderToSync(f,p,-1)", "vlSync_Mailer_RemoveFolderToSync(f,p,-1)",
                "vlSync_Mailer_IsFolderToSync(f,p,-1)", "vlSync_Mailer_HasChildrenIncludedToSync(f,p,-1)" } },
        { "exchange",
            { "vlSync_Mailer_AddFolderToSync(f,p,-1)", "vlSync_Mailer_RemoveFolderToSync(f,p,-1)",
                "vlSync_Mailer_IsFolderToSync(f,p,-1)", "vlSync_Mailer_HasChildrenIncludedToSync(f,p,-1)" } },
        { "windows_mail",
            { "vlSync_Mailer_AddFolderToSync(f,p,-1)", "vlSync_Mailer_RemoveFolderToSync(f,p,-1)",
                "vlSync_Mailer_IsFolderToSync(f,p,-1)", "vlSync_Mailer_HasChildrenIncludedToSync(f,p,-1)" } },
        { "file",
            { "vlSync_File_AddFolderToSync(f,-1)", "vlSync_File_RemoveFolderToSync(f,-1)",
                "vlSync_File_IsFolderToSync(f,-1)", "vlSync_File_HasChildrenIncludedToSync(f,-1)" } },
        { "Outlook", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        vlSyncControl_Reset();
        vlSyncControl_SetApiResultDefaults(L"", 1, 0);
        const QString source = QString::fromLatin1(c.source);
        m_controller->includeTargetFolder(source, "f", "p", false);
        m_controller->excludeTargetFolder(source, "f", "p", false);
        // Both families get a queued 0, so the loop need not know which one the source uses. If
        // the engine is asked, the 0 is taken and the answer is false. For "Outlook" nothing takes
        // it and the default 1 stands, hence the comparison with c.expected.isEmpty().
        queueResult("vlSync_Mailer_HasChildrenIncludedToSync", QString(), 0);
        queueResult("vlSync_File_HasChildrenIncludedToSync", QString(), 0);
        EXPECT_TRUE(m_controller->isFolderInTargets(source, "f", "p"));
        EXPECT_EQ(m_controller->hasChidlrenIncluded(source, "f", "p"), c.expected.isEmpty());
        QStringList calls = engineCalls();
        calls.removeAll(QStringLiteral("vlSync_ClearLastError()"));
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(SyncTreeBridgeTest, GetChildren_BusyEngineIsAskedAgainThenGivenUp)
{
    struct Case {
        const char* name;
        QStringList answers;
        int expectedRequests;
        int expectedChildren;
        bool xmlRead;
    };
    // Eight busy answers are more than the five requests made, so the stop comes from the
    // controller's own limit and not from an exhausted queue. With a single busy answer the second
    // request succeeds, which gives 2 requests and 1 child.
    const Case cases[] = {
        { "busy once", { kBusy }, 2, 1, true },
        { "busy for ever", QStringList(8, kBusy), 5, 0, false },
        { "fatal", { QStringLiteral("fatal: no store") }, 1, 0, false },
        { "busy, then fatal", { kBusy, QStringLiteral("fatal") }, 2, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Reset();
        for (const QString& answer : c.answers)
            queueAnswer("vlSync_GetChildren", answer);
        // Every request leaves the same child list, so a parse shows in the item.
        vlSyncControl_SetApiResultDefaults(childrenXml("P", { { "a", "ITEM_MAIL" } }).toStdWString().c_str(), 0, 0);
        TreeItem item(QStringLiteral("P"), true);
        item.setId(QStringLiteral("P"));
        m_controller->getChildren(&item, "outlook", 1, "P", 0, 2, 0);
        EXPECT_EQ(int(vlSyncControl_CallCount("vlSync_GetChildren")), c.expectedRequests);
        EXPECT_EQ(item.rowCount(), c.expectedChildren);
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_GetLastAPIResult_XML") > 0, c.xmlRead);
    }
}

TEST_F(SyncTreeBridgeTest, GetChildren_ErrorResultOrForeignSourceAddsNothing)
{
    struct Case {
        const char* source;
        QString xml;
        int expectedChildren;
    };
    // For "Outlook" the request still goes out, unlike in the folder calls, but the child in its
    // answer is discarded. An error element counts as no children. The call is checked in these
    // rows too, so a count of 0 cannot come from a missing request.
    const Case cases[] = {
        { "file", childrenXml("P", { { "a", "ITEM_FOLDER" }, { "b", "ITEM_FOLDER" } }), 2 },
        { "outlook_express", childrenXml("P", { { "a", "ITEM_MAIL" } }), 1 },
        { "Outlook", childrenXml("P", { { "a", "ITEM_MAIL" } }), 0 },
        { "file", QStringLiteral("<as_xml><error code=\"4\" criticity=\"ERROR\">gone</error></as_xml>"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        vlSyncControl_Reset();
        queueResult("vlSync_GetChildren", c.xml);
        TreeItem item(QStringLiteral("P"), true);
        item.setId(QStringLiteral("P"));
        m_controller->getChildren(&item, QString::fromLatin1(c.source), 1, "P", 0, 2, 0);
        EXPECT_EQ(item.rowCount(), c.expectedChildren);
        EXPECT_EQ(engineCalls("vlSync_GetChildren"),
            QStringList{ "vlSync_GetChildren(P," + QString::fromLatin1(c.source)
                + ",1,<items><item>ITEM_FOLDER</item></items>,-1)" });
    }
}

TEST_F(SyncTreeBridgeTest, GetRootId_AnswersTheRootOrNothing)
{
    struct Case {
        const char* name;
        QStringList answers;
        QString xml;
        QString expected;
    };
    // Blanks around the root id are trimmed. The "fatal" and "busy for ever" rows have a usable R
    // waiting in the result, so an empty answer shows that it was not used. Callers cannot tell
    // the three kinds of failure apart, as they all give an empty string.
    const Case cases[] = {
        { "plain", {}, QStringLiteral("<as_xml> /home/guest </as_xml>"), QStringLiteral("/home/guest") },
        { "busy once", { kBusy }, QStringLiteral("<as_xml>R</as_xml>"), QStringLiteral("R") },
        { "fatal", { QStringLiteral("fatal") }, QStringLiteral("<as_xml>R</as_xml>"), QString() },
        { "busy for ever", QStringList(8, kBusy), QStringLiteral("<as_xml>R</as_xml>"), QString() },
        { "error result", {}, QStringLiteral("<as_xml><error code=\"1\" criticity=\"ERROR\">x</error></as_xml>"),
            QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Reset();
        for (const QString& answer : c.answers)
            queueAnswer("vlSync_GetRootID", answer);
        vlSyncControl_SetApiResultDefaults(c.xml.toStdWString().c_str(), 0, 0);
        EXPECT_EQ(m_controller->getRootId("file", 1), c.expected);
        EXPECT_EQ(engineCalls("vlSync_GetRootID").value(0), QStringLiteral("vlSync_GetRootID(file,1,-1)"));
    }
}

// The overloads that take a rule do two things per step: the backup engine turns the rule's
// targets and the folder into a new list for the rule, and the sync engine gets the plain folder
// call.
TEST_F(SyncTreeBridgeTest, RuleTargets_AreRecomputedByTheBackupEngine)
{
    struct Step {
        bool include;
        const char* id;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QString expected;
    };
    // Excluding a folder below an included one adds an entry marked as excluded. Excluding the
    // included folder itself removes its entry, so /data in and then out leaves an empty list and
    // no exclude entry.
    const Case cases[] = {
        { "one folder in", { { true, "/home/u/Music" } },
            QStringLiteral("<targets><target>/home/u/Music</target></targets>") },
        { "two folders in", { { true, "/home/u/Music" }, { true, "/data" } },
            QStringLiteral("<targets><target>/home/u/Music</target><target>/data</target></targets>") },
        { "a folder out below one in", { { true, "/home/u" }, { false, "/home/u/tmp" } },
            QStringLiteral(
                "<targets><target>/home/u</target><target exclude=\"true\">/home/u/tmp</target></targets>") },
        { "in, then out again", { { true, "/data" }, { false, "/data" } }, QStringLiteral("<targets/>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Reset();
        auto shared = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
        for (const Step& step : c.steps) {
            if (step.include)
                m_controller->includeTargetFolder("file", step.id, "p", shared, false);
            else
                m_controller->excludeTargetFolder("file", step.id, "p", shared, false);
        }
        EXPECT_EQ(targetsOf(*shared), c.expected);
        // Each change also tells the sync engine, with the id as given.
        EXPECT_EQ(engineCalls().filter(QStringLiteral("FolderToSync")).size(), int(c.steps.size()));
    }
}

TEST_F(SyncTreeBridgeTest, RuleTargets_SentAsTheirOwnElementEvenWhenEmpty)
{
    auto rule = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    m_controller->includeTargetFolder("file", "/a", "p", rule, false);
    m_controller->excludeTargetFolder("file", "/a/b", "p", rule, false);

    const auto calls = vl::engine::control::journal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "vlBackup_IncludeTargetUri");
    EXPECT_EQ(journalArgument(calls[0], 0), QStringLiteral("<targets/>\n"));
    EXPECT_EQ(journalArgument(calls[0], 1), QStringLiteral("/a"));
    EXPECT_EQ(calls[1].function, "vlBackup_ExcludeTargetUri");
    // The second request already carries /a, so the answer to the first one was stored in the rule
    // before the exclude was sent.
    EXPECT_EQ(journalArgument(calls[1], 0), QStringLiteral("<targets>\n  <target>/a</target>\n</targets>\n"));
    EXPECT_EQ(engineCalls(),
        (QStringList{ "vlSync_ClearLastError()", "vlSync_File_AddFolderToSync(/a,-1)", "vlSync_ClearLastError()",
            "vlSync_File_RemoveFolderToSync(/a/b,-1)" }));
}

TEST_F(SyncTreeBridgeTest, RuleTargets_KeptWhenTheAnswerIsNoTargetList)
{
    auto rule = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    m_controller->includeTargetFolder("file", "/a", "p", rule, false);
    // The unusable answers are an error element, XML cut off in the middle and nothing at all. The
    // rounds share one rule, so damage done by one answer would still show in the next.
    for (const wchar_t* answer : { L"<error code=\"1\">no</error>", L"<targets><target>/x", L"" }) {
        vlBackupControl_QueueAnswer("vlBackup_IncludeTargetUri", answer);
        m_controller->includeTargetFolder("file", "/b", "p", rule, false);
        EXPECT_EQ(targetsOf(*rule), QStringLiteral("<targets><target>/a</target></targets>"));
    }
}

TEST_F(SyncTreeBridgeTest, MailFolderSlots_AskAndChangeTheEngine)
{
    // Only one answer is queued, so the second question falls back to the fixture's default of
    // false. selected still holds true by then, which means the slot has to write false and cannot
    // just leave the variable alone.
    queueResult("vlSync_Mailer_IsFolderToSync", QString(), 1);
    bool selected = false;
    m_controller->slot_isFolderSelected("f", "p", selected);
    EXPECT_TRUE(selected);
    m_controller->slot_isFolderSelected("f", "p", selected);
    EXPECT_FALSE(selected);
    m_controller->slot_setFolderSelected("f", "p", true);
    m_controller->slot_setFolderSelected("f", "p", false);
    // The list is unfiltered, so it also shows that these slots do not call vlSync_ClearLastError,
    // unlike the rule overloads.
    EXPECT_EQ(engineCalls(),
        (QStringList{ "vlSync_Mailer_IsFolderToSync(f,p,-1)", "vlSync_Mailer_IsFolderToSync(f,p,-1)",
            "vlSync_Mailer_AddFolderToSync(f,p,-1)", "vlSync_Mailer_RemoveFolderToSync(f,p,-1)" }));
}

} // namespace
