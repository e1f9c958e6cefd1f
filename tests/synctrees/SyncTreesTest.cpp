/*
 * Exercises the file tree and the mail folder tree on top of the sync controller, with scripted
 * engine answers. The file tree loads folders on expansion, while the mail tree loads completely
 * once a mail program is selected. A check in a tree goes to the engine and on to the rule or the
 * mail options, and a kind switched in the mail options goes down into the tree. Answers are
 * consumed in request order, so they are queued before the call that starts a load. Loads let
 * queued events run, which the last tests use to rebuild or destroy a tree halfway.
 */
#include "SyncTreeFixture.h"

#include "model/EmailOptionTreeModel.h"
#include "model/FileOptionTreeModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using vl::model::EmailOptionTreeModel;
using vl::model::FileOptionTreeModel;
using vl::model::SyncFileOptionModel;
using vl::model::SyncMailOptionsModel;
using vl::model::SyncRule;
using vl::model::TreeItem;
using vl::test::Folder;
using vl::test::SyncTreeFixture;

// The first item with this id, anywhere in the tree.
TreeItem* find(const QStandardItemModel& model, const QString& id)
{
    // childrenXml writes the id as the name too, so matching the displayed text finds loaded
    // folders by id. The top items show other texts, such as "My computer" or "Outlook", and are
    // reached by row instead. Without a hit the result is nullptr.
    const QModelIndexList hits
        = model.match(model.index(0, 0), Qt::DisplayRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : dynamic_cast<TreeItem*>(model.itemFromIndex(hits.first()));
}

class FileTreeTest : public SyncTreeFixture
{
protected:
    // The rule has to be set before the build, because building writes the Documents target into
    // it. A second call on the same tree starts over with the new root id.
    void build(const QString& rootId)
    {
        queueResult("vlSync_GetRootID", QStringLiteral("<as_xml>%1</as_xml>").arg(rootId));
        m_tree.setSyncrule(m_rule);
        m_tree.InitAllFolderDisplay();
    }

    QSharedPointer<SyncRule> m_rule = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    FileOptionTreeModel m_tree;
};

TEST_F(FileTreeTest, Build_HomeAndMyComputerWithTheDocumentsTarget)
{
    struct Case {
        QString rootId;
        QString homeText;
    };
    // A closing backslash is left out of the text but kept in the id. Tree and rule are not reset
    // between rows, so finding two top items and one target also shows that a rebuild replaces
    // what the previous one left.
    const Case cases[] = {
        { QStringLiteral("/Users/guest"), QStringLiteral("guest") },
        { QStringLiteral("C:\\Users\\guest"), QStringLiteral("guest") },
        { QStringLiteral("C:\\Users\\guest\\"), QStringLiteral("guest") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rootId.toStdString());
        QSignalSpy expand(&m_tree, &FileOptionTreeModel::signal_expandItem);
        QSignalSpy ended(&m_tree, &FileOptionTreeModel::signal_actionEnded);
        build(c.rootId);
        ASSERT_EQ(m_tree.rowCount(), 2);
        const auto* home = dynamic_cast<TreeItem*>(m_tree.item(0));
        const auto* computer = dynamic_cast<TreeItem*>(m_tree.item(1));
        EXPECT_EQ(home->text(), c.homeText);
        EXPECT_EQ(home->getId(), c.rootId);
        EXPECT_EQ(computer->text(), QStringLiteral("My computer"));
        EXPECT_EQ(computer->getId(), QStringLiteral("ROOT"));
        EXPECT_EQ(targetsOf(*m_rule),
            QStringLiteral("<targets><target>%1/Documents</target></targets>").arg(c.rootId.toHtmlEscaped()));
        ASSERT_EQ(expand.size(), 2);
        EXPECT_EQ(expand[1].at(0).toModelIndex(), m_tree.index(1, 0));
        EXPECT_EQ(ended.size(), 1);
    }
}

// The check is first sent as an Add call, then the states of the loaded items are read again, so
// the final marks come from the engine. Only one answer of 1 is queued, and a is read first and
// takes it.
TEST_F(FileTreeTest, Check_IncludesThroughTheRuleAndReadsStatesBack)
{
    build(QStringLiteral("/home/u"));
    queueResult("vlSync_GetChildren", childrenXml("/home/u", { { "/home/u/a", "" }, { "/home/u/b", "" } }));
    m_tree.slot_expanded(m_tree.index(0, 0));
    TreeItem* a = find(m_tree, "/home/u/a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(m_tree.item(0)->hasChildren());

    vlSyncControl_Reset();
    vlSyncControl_SetApiResultDefaults(L"", 0, 0);
    // The refresh reads children before their parent: a, b, home, then My computer.
    queueResult("vlSync_File_IsFolderToSync", QString(), 1);
    QSignalSpy started(&m_tree, &FileOptionTreeModel::signal_actionStarted);
    QSignalSpy ended(&m_tree, &FileOptionTreeModel::signal_actionEnded);
    EXPECT_TRUE(m_tree.setData(m_tree.indexFromItem(a), Qt::Checked, Qt::CheckStateRole));

    EXPECT_EQ(targetsOf(*m_rule),
        QStringLiteral("<targets><target>/home/u/Documents</target><target>/home/u/a</target></targets>"));
    EXPECT_EQ(engineCalls().filter(QStringLiteral("FolderToSync")),
        (QStringList{ "vlSync_File_AddFolderToSync(/home/u/a,-1)", "vlSync_File_IsFolderToSync(/home/u/a,-1)",
            "vlSync_File_IsFolderToSync(/home/u/b,-1)", "vlSync_File_IsFolderToSync(/home/u,-1)",
            "vlSync_File_IsFolderToSync(ROOT,-1)" }));
    EXPECT_TRUE(a->isIncluded());
    EXPECT_EQ(a->data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(find(m_tree, "/home/u/b")->isIncluded());
    // One check runs as two actions, the change and then the refresh. The signal carries true for
    // the first and false for the second, and both must end.
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(started[0].at(0).toBool());
    EXPECT_FALSE(started[1].at(0).toBool());
    EXPECT_EQ(ended.size(), 2);
}

// The engine is asked folder by folder, but the view is told in ranges: at most 3 signals for 450
// rows, so at least 150 rows per signal on average.
TEST_F(FileTreeTest, Expand_AsksPerFolderButTellsTheViewPerBlock)
{
    build(QStringLiteral("/home/u"));
    QList<Folder> level;
    for (int i = 0; i < 450; ++i)
        level.append({ QStringLiteral("/home/u/f%1").arg(i), QString() });
    vlSyncControl_ClearJournal();
    queueResult("vlSync_GetChildren", childrenXml("/home/u", level));
    // The engine counts the 8th and the last folder as selected.
    for (int i = 0; i < 450; ++i)
        queueResult("vlSync_File_IsFolderToSync", QString(), i == 7 || i == 449 ? 1 : 0);
    QSignalSpy changed(&m_tree, &QAbstractItemModel::dataChanged);

    m_tree.slot_expanded(m_tree.index(0, 0));

    ASSERT_EQ(m_tree.item(0)->rowCount(), 450);
    // One request for /home/u and one for each of its 450 folders make 451, as the expansion looks
    // one level ahead. The state of /home/u itself is not read again, hence 450 state reads.
    EXPECT_EQ(engineCalls("vlSync_GetChildren").size(), 451);
    EXPECT_EQ(engineCalls("vlSync_File_IsFolderToSync").size(), 450);
    EXPECT_EQ(engineCalls("vlSync_File_IsFolderToSync").at(7), "vlSync_File_IsFolderToSync(/home/u/f7,-1)");
    const QModelIndex home = m_tree.index(0, 0);
    // Counts how often a row lies in a signal's range. Expecting exactly 1 catches a row left out
    // between two blocks as well as one told twice where they meet.
    QList<int> rowsTold(450, 0);
    for (const auto& signal : changed) {
        const auto top = signal.at(0).toModelIndex();
        const auto bottom = signal.at(1).toModelIndex();
        if (top.parent() == home)
            for (int row = top.row(); row <= bottom.row(); ++row)
                ++rowsTold[row];
    }
    EXPECT_EQ(rowsTold, QList<int>(450, 1));
    EXPECT_LE(changed.size(), 3);
    // Rows 6 and 8 lie beside the selected row 7, so an answer shifted by one folder would show.
    for (int row : { 6, 7, 8, 449 }) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dynamic_cast<TreeItem*>(m_tree.item(0)->child(row))->isIncluded(), row == 7 || row == 449);
    }
}

TEST_F(FileTreeTest, OptionsModel_InitialisedOnceTheRootsAreBuilt)
{
    SyncFileOptionModel options;
    auto tree = QSharedPointer<FileOptionTreeModel>::create();
    options.setTreeModel(tree);
    QSignalSpy initialised(&options, &SyncFileOptionModel::signal_modelInitialized);
    queueResult("vlSync_GetRootID", QStringLiteral("<as_xml>/home/u</as_xml>"));
    options.initializeData();
    EXPECT_EQ(initialised.size(), 1);
    EXPECT_EQ(tree->rowCount(), 2);
    EXPECT_EQ(tree->getSyncrule(), options.getSyncRule());

    // Later tree actions are not taken for a second initialisation; a cancel re-reads the marks.
    tree->slot_expanded(tree->index(1, 0));
    vlSyncControl_Reset();
    options.cancelModifications();
    EXPECT_EQ(initialised.size(), 1);
    EXPECT_EQ(engineCalls("vlSync_File_IsFolderToSync"),
        (QStringList{ "vlSync_File_IsFolderToSync(/home/u,-1)", "vlSync_File_IsFolderToSync(ROOT,-1)" }));
}

TEST_F(FileTreeTest, Build_WithoutAHomeFolderNamesNoTarget)
{
    *m_rule = SyncRule(vl::model::LOCAL, vl::model::FILE);
    build(QStringLiteral("/home/u"));
    // Makes sure there is a target to lose, so the empty list at the end shows a removal and not a
    // rule that was never filled. Joining an empty root id with "/Documents" would name a folder
    // at the top of the disk.
    ASSERT_NE(targetsOf(*m_rule), QStringLiteral("<targets/>"));
    // The engine knows no home folder: nothing at the top of the disk is selected for it.
    build(QString());
    EXPECT_FALSE(targetsOf(*m_rule).contains(QStringLiteral("Documents")));
    EXPECT_EQ(m_rule->getTargets().count(), 0);
}

TEST_F(FileTreeTest, OptionsModel_WithoutATreeReportsFailure)
{
    SyncFileOptionModel options;
    QSignalSpy initialised(&options, &SyncFileOptionModel::signal_modelInitialized);
    // A failed attempt leaves the model usable: the same object succeeds once it has a tree, and
    // the single signal counted at the end belongs to that second attempt.
    EXPECT_FALSE(options.initializeData());
    EXPECT_EQ(initialised.size(), 0);

    auto tree = QSharedPointer<FileOptionTreeModel>::create();
    options.setTreeModel(tree);
    queueResult("vlSync_GetRootID", QStringLiteral("<as_xml>/home/u</as_xml>"));
    EXPECT_TRUE(options.initializeData());
    EXPECT_EQ(initialised.size(), 1);
}

TEST_F(FileTreeTest, Refresh_EndsItsActionWhenTheTreeIsRebuiltMeanwhile)
{
    build(QStringLiteral("/home/u"));
    m_tree.slot_expanded(m_tree.index(0, 0));
    QSignalSpy started(&m_tree, &FileOptionTreeModel::signal_actionStarted);
    QSignalSpy ended(&m_tree, &FileOptionTreeModel::signal_actionEnded);
    // Whatever answers the first state read empties the tree under the walk.
    QObject context;
    QObject::connect(&m_tree, &QAbstractItemModel::dataChanged, &context, [this, &context] {
        // Disconnecting first keeps later dataChanged signals from running the lambda again. The
        // rows then vanish while the refresh is walking over them, and it must still emit its one
        // end signal.
        QObject::disconnect(&m_tree, nullptr, &context, nullptr);
        m_tree.removeRows(0, m_tree.rowCount());
    });
    m_tree.refreshFolder(nullptr);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(ended.size(), 1);
}

// Mail folders of "outlook": calendars, contacts at two depths, one below the inbox.
const QMap<QString, QList<Folder>> kMailFolders = {
    { "R",
        { { "inbox", "ITEM_MAIL" }, { "contacts", "ITEM_CONTACT" }, { "cal1", "ITEM_CALENDAR" },
            { "cal2", "ITEM_CALENDAR" } } },
    { "inbox", { { "people", "ITEM_CONTACT" } } },
    { "contacts", { { "friends", "ITEM_CONTACT" } } },
};

// Options and tree are linked both ways: the tree takes the options in its constructor, and the
// options get the tree through setTreeModel. The constructor link alone makes a tree follow the
// chosen program, as the test with a second tree shows.
class MailTreeTest : public SyncTreeFixture
{
protected:
    void SetUp() override
    {
        SyncTreeFixture::SetUp();
        m_options = QSharedPointer<SyncMailOptionsModel>::create();
        m_tree = QSharedPointer<EmailOptionTreeModel>::create(m_options);
        m_options->setTreeModel(m_tree);
    }

    // Selecting the program builds the tree for it.
    void selectOutlook(int builds = 1)
    {
        // setSelectedSource builds before it returns, so the answers must already be waiting. One
        // build takes one root id and seven child lists: R, its four folders, people and friends.
        // The builds argument is the number of trees that follow m_options.
        queueResult("vlSync_Mailer_GetMailerSupportedItems",
            QStringLiteral("<as_xml><mail>true</mail><contact>true</contact><calendar>true</calendar></as_xml>"));
        for (int i = 0; i < builds; ++i) {
            queueResult("vlSync_GetRootID", QStringLiteral("<as_xml>R</as_xml>"));
            queueTree("R", kMailFolders);
        }
        m_options->setSelectedSource(QStringLiteral("outlook"));
    }

    QStringList selectionCalls() const
    {
        QStringList calls = engineCalls();
        return calls.filter(QRegularExpression(QStringLiteral("(Add|Remove)FolderToSync")));
    }

    QSharedPointer<SyncMailOptionsModel> m_options;
    QSharedPointer<EmailOptionTreeModel> m_tree;
};

TEST_F(MailTreeTest, SelectedProgram_BuildsTheWholeTree)
{
    QSignalSpy expand(m_tree.data(), &EmailOptionTreeModel::signal_expandItem);
    selectOutlook();
    ASSERT_EQ(m_tree->rowCount(), 1);
    const auto* root = dynamic_cast<TreeItem*>(m_tree->item(0));
    EXPECT_TRUE(root->isRoot());
    EXPECT_EQ(root->text(), QStringLiteral("Outlook"));
    EXPECT_EQ(root->rowCount(), 4);
    ASSERT_NE(find(*m_tree, "people"), nullptr);
    EXPECT_EQ(find(*m_tree, "people")->getChildItemType(), 4u);
    EXPECT_EQ(expand.size(), 5);
    // An empty queue means that the build fetched all seven child lists by itself, without any
    // folder being expanded.
    EXPECT_EQ(vlSyncControl_PendingAnswers("vlSync_GetChildren"), 0u);
}

TEST_F(MailTreeTest, SecondTreeForTheSameProgram_IsBuiltToo)
{
    auto second = QSharedPointer<EmailOptionTreeModel>::create(m_options);
    selectOutlook(2);
    EXPECT_EQ(m_tree->rowCount(), 1);
    ASSERT_EQ(second->rowCount(), 1);
    EXPECT_EQ(second->item(0)->rowCount(), 4);
}

// The calendar switch stands for the kind, not for one folder. It stays on while cal2 is still
// checked and goes off only when that one is unchecked too.
TEST_F(MailTreeTest, UncheckingTheLastFolderOfAKind_SwitchesTheKindOff)
{
    selectOutlook();
    vlSyncControl_Reset();
    m_tree->itemChecked(find(*m_tree, "cal1"), true);
    m_tree->itemChecked(find(*m_tree, "cal2"), true);
    EXPECT_TRUE(m_options->isCalendarToSync());
    m_tree->itemChecked(find(*m_tree, "cal1"), false);
    EXPECT_TRUE(m_options->isCalendarToSync());
    m_tree->itemChecked(find(*m_tree, "cal2"), false);
    EXPECT_FALSE(m_options->isCalendarToSync());
    // The switches made by the tree do not come back to it as selections.
    EXPECT_EQ(selectionCalls(),
        (QStringList{ "vlSync_Mailer_AddFolderToSync(cal1,R,-1)", "vlSync_Mailer_AddFolderToSync(cal2,R,-1)",
            "vlSync_Mailer_RemoveFolderToSync(cal1,R,-1)", "vlSync_Mailer_RemoveFolderToSync(cal2,R,-1)" }));
}

TEST_F(MailTreeTest, KindSwitchedInTheOptions_SelectsItsFoldersAtEveryDepth)
{
    selectOutlook();
    vlSyncControl_Reset();
    QSignalSpy changes(m_options.data(), &SyncMailOptionsModel::signal_modelChanged);
    m_options->syncContact(true);
    for (const char* id : { "contacts", "friends", "people" })
        EXPECT_TRUE(find(*m_tree, id)->isIncluded()) << id;
    EXPECT_FALSE(find(*m_tree, "inbox")->isIncluded());
    m_options->syncContact(false);
    for (const char* id : { "contacts", "friends", "people" })
        EXPECT_FALSE(find(*m_tree, id)->isIncluded()) << id;
    // The walk goes parent first and in the engine's order: people below inbox, then contacts,
    // then friends. The inbox is of another kind, so it is passed through without a call of its
    // own.
    EXPECT_EQ(selectionCalls(),
        (QStringList{ "vlSync_Mailer_AddFolderToSync(people,inbox,-1)", "vlSync_Mailer_AddFolderToSync(contacts,R,-1)",
            "vlSync_Mailer_AddFolderToSync(friends,contacts,-1)", "vlSync_Mailer_RemoveFolderToSync(people,inbox,-1)",
            "vlSync_Mailer_RemoveFolderToSync(contacts,R,-1)",
            "vlSync_Mailer_RemoveFolderToSync(friends,contacts,-1)" }));
    // Only the options' own two changes: the tree wrote no switch back.
    EXPECT_EQ(changes.size(), 2);
}

// signal_actionEnded fires while the tree is still handling the new program, so itemChecked is
// called from inside that work. Such a check is dropped whole: no engine call, no mark and no kind
// switched on.
TEST_F(MailTreeTest, CheckWhileFollowingTheOptions_ChangesNothing)
{
    // A check that arrives while the tree rebuilds for a newly chosen program.
    QObject context;
    QObject::connect(m_tree.data(), &EmailOptionTreeModel::signal_actionEnded, &context,
        [this] { m_tree->itemChecked(find(*m_tree, "cal1"), true); });
    selectOutlook();
    EXPECT_TRUE(selectionCalls().isEmpty());
    EXPECT_FALSE(find(*m_tree, "cal1")->isIncluded());
    EXPECT_FALSE(m_options->isCalendarToSync());
}

TEST_F(MailTreeTest, SavingWithTheSameProgram_RefreshesInsteadOfRebuilding)
{
    selectOutlook();
    const TreeItem* root = dynamic_cast<TreeItem*>(m_tree->item(0));
    m_tree->slot_expanded(m_tree->indexFromItem(root));
    vlSyncControl_Reset();
    m_options->setSupportedItems(0x46);
    // The root keeps its address and no child list is requested, so the items survived. Only
    // states are read again, 7 in all for the root and the six folders below it.
    EXPECT_EQ(m_tree->item(0), root);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_GetChildren"), 0u);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_IsFolderToSync"), 7u);
}

TEST_F(MailTreeTest, StopDuringACheck_EndsThePushDownAfterTheCurrentChild)
{
    selectOutlook();
    vlSyncControl_Reset();
    m_tree->slot_expanded(m_tree->indexFromItem(find(*m_tree, "contacts")));
    // The stop is given before the check starts and still counts for it, so friends, the child of
    // contacts, gets no call.
    m_options->stopAction();
    m_tree->itemChecked(find(*m_tree, "contacts"), true);
    // Stopped before the children: only the folder itself changes.
    EXPECT_EQ(selectionCalls(), QStringList{ "vlSync_Mailer_AddFolderToSync(contacts,R,-1)" });
}

// Loads let the event loop run; the owner may rebuild or drop the tree then.
TEST_F(MailTreeTest, RebuildDuringALoad_LeavesOnlyTheNewTree)
{
    // This extra root id and first level feed the load that gets interrupted. The queued rebuild
    // runs in the middle of it and uses the full set from selectOutlook. The interrupted load must
    // add nothing afterwards, so the root has four children and not eight.
    queueResult("vlSync_GetRootID", QStringLiteral("<as_xml>R</as_xml>"));
    queueResult("vlSync_GetChildren", childrenXml("R", kMailFolders.value("R")));
    QMetaObject::invokeMethod(
        m_tree.data(), [this] { m_tree->InitAllFolderDisplay(); }, Qt::QueuedConnection);
    selectOutlook();
    ASSERT_EQ(m_tree->rowCount(), 1);
    EXPECT_EQ(m_tree->item(0)->rowCount(), 4);
    EXPECT_NE(find(*m_tree, "friends"), nullptr);
}

TEST_F(MailTreeTest, DestructionDuringALoad_StopsTheLoad)
{
    QObject context;
    // The context is a separate object, because the lambda destroys the tree itself.
    QMetaObject::invokeMethod(
        &context, [this] { m_tree.reset(); }, Qt::QueuedConnection);
    selectOutlook();
    // A null pointer here shows that the lambda ran during the load. The one request was for the
    // children of R, where a full load makes seven.
    EXPECT_TRUE(m_tree.isNull());
    // The load asked nothing more once the tree was gone.
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_GetChildren"), 1u);
}

// The lambda deletes the tree, so the test must not touch it after slot_expanded. A finished
// expansion would have asked for three child lists, those of /home/u, a and b, and read two
// states.
TEST_F(FileTreeTest, DestructionDuringAnExpansion_StopsTheLoad)
{
    auto* tree = new FileOptionTreeModel;
    queueResult("vlSync_GetRootID", QStringLiteral("<as_xml>/home/u</as_xml>"));
    tree->InitAllFolderDisplay();
    queueResult("vlSync_GetChildren", childrenXml("/home/u", { { "/home/u/a", "" }, { "/home/u/b", "" } }));
    QObject context;
    QMetaObject::invokeMethod(
        &context, [tree] { delete tree; }, Qt::QueuedConnection);
    tree->slot_expanded(tree->index(0, 0));
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_GetChildren"), 1u);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_File_IsFolderToSync"), 0u);
}

} // namespace
