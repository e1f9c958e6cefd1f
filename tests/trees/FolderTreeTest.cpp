/*
 * Plays the part of a view on the folder tree: it expands and clicks rows, then checks row states,
 * signals and the requests sent to the engine. Folders start with a placeholder and get their
 * children on expansion, so a test must expand a folder before it looks for rows below it. The
 * selection is kept in the options that the trees share, not in a tree, which is how a second tree
 * can show the same states. Rebuilding replaces the rows, so items are looked up again afterwards;
 * later tests rebuild or delete the tree from inside its own signals.
 */
#include "engine/BackupActionController.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/TreeItem.h"

#include "TreeFixture.h"

#include <QSignalSpy>

#include <memory>

using vl::engine::control::callsOf;
using vl::model::OptionFolderTreeModelBackup;
using vl::model::TreeItem;

namespace {

// On disk there are docs with the subfolders a and b, music without subfolders, and a file at the
// top. A local tree therefore has two top rows, and docs is the one with something to expand.
class FolderTreeTest : public vl::test::TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        write(local, QStringLiteral("docs/a/one.txt"));
        write(local, QStringLiteral("docs/b/two.txt"));
        write(local, QStringLiteral("music/song.mp3"));
        write(local, QStringLiteral("top.txt"));
    }

    // The last constructor argument turns on eager loading and is false here, so folders keep
    // their placeholders until expanded. Trees made within one test share the options, and with
    // them the selection.
    std::unique_ptr<OptionFolderTreeModelBackup> makeTree(bool checkable = true)
    {
        auto tree
            = std::make_unique<OptionFolderTreeModelBackup>(vl::model::ETREE_SRC_LOCAL_HOST, options, checkable, false);
        tree->InitAllFolderDisplay();
        return tree;
    }
    // Looks at the direct children already in the tree and does not load more, so a folder below
    // an unexpanded one isn't found and the result is null. The cast relies on the rows being
    // TreeItem objects.
    static TreeItem* row(QStandardItem* parent, const QString& name)
    {
        for (int i = 0; i < parent->rowCount(); ++i)
            if (auto* item = static_cast<TreeItem*>(parent->child(i)); item->getName() == name)
                return item;
        return nullptr;
    }
    void expand(OptionFolderTreeModelBackup& tree, TreeItem* item) { tree.slot_expanded(tree.indexFromItem(item)); }
    // The value sent is empty because the model picks the new state from the current one: an
    // unchecked row becomes checked, and a checked or partly checked row becomes unchecked.
    void click(OptionFolderTreeModelBackup& tree, TreeItem* item)
    {
        tree.setData(tree.indexFromItem(item), QVariant(), Qt::CheckStateRole);
    }
    // A row without a check state also gives 0, the same as Qt::Unchecked. Where that difference
    // matters, a test has to ask for the data itself and check isValid.
    static int state(TreeItem* item) { return item->data(Qt::CheckStateRole).toInt(); }
};

TEST_F(FolderTreeTest, TopLevelShowsFoldersWithPlaceholdersAndStates)
{
    auto tree = makeTree();
    QStandardItem* root = tree->getRootItem();
    ASSERT_EQ(root->rowCount(), 2); // files are not listed in a folder tree
    TreeItem* docs = row(root, QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->getUri(), local + QStringLiteral("/docs"));
    ASSERT_EQ(docs->childCount(), 1);
    EXPECT_TRUE(docs->child(0)->isPlaceholder());
    EXPECT_EQ(state(docs), Qt::Unchecked);

    // One uris request naming the two new children in row order.
    const auto requests = callsOf("vlBackup_GetUriInclusionState");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(journalArgument(requests[0], 0), QStringLiteral("<targets/>\n"));
    EXPECT_EQ(journalArgument(requests[0], 1),
        OptionFolderTreeModelBackup::inclusionRequest({ local + QStringLiteral("/docs"), local + "/music" }));
}

TEST_F(FolderTreeTest, ChildrenAreFetchedOncePerNode)
{
    auto tree = makeTree();
    TreeItem* docs = row(tree->getRootItem(), QStringLiteral("docs"));
    // Building the tree has already asked for the top-level children, so the journal is cleared to
    // count the requests for docs alone.
    vlBackupControl_ClearJournal();
    expand(*tree, docs);
    expand(*tree, docs);
    // The direct call must respect the populated mark just as the expansion does: three attempts,
    // one request.
    tree->populateItem(docs);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_GetChildren"), 1u);
    ASSERT_EQ(docs->childCount(), 2);
    EXPECT_FALSE(docs->child(0)->isPlaceholder());
    EXPECT_TRUE(docs->isPopulated());
}

TEST_F(FolderTreeTest, PartlyIncludedFolderCheckedThenExcludedReadsBack)
{
    auto tree = makeTree();
    QSignalSpy checkedSpy(tree.get(), &OptionFolderTreeModelBackup::signal_folderChecked);
    TreeItem* docs = row(tree->getRootItem(), QStringLiteral("docs"));
    expand(*tree, docs);
    TreeItem* a = row(docs, QStringLiteral("a"));

    click(*tree, a); // include docs/a alone: docs is now partly included
    EXPECT_EQ(state(a), Qt::Checked);
    EXPECT_EQ(state(docs), Qt::PartiallyChecked);
    EXPECT_EQ(state(row(docs, QStringLiteral("b"))), Qt::Unchecked);

    click(*tree, docs); // partly checked: excluded
    EXPECT_EQ(state(docs), Qt::Unchecked);
    EXPECT_EQ(state(a), Qt::Unchecked);
    // Excluding the partly checked docs also removes the target docs/a below it, so no target is
    // left.
    EXPECT_EQ(options->getTargets().size(), 0);

    click(*tree, docs); // unchecked: included with everything below
    EXPECT_EQ(state(docs), Qt::Checked);
    EXPECT_EQ(state(a), Qt::Checked);
    click(*tree, a); // exclude one child
    EXPECT_EQ(state(a), Qt::Unchecked);
    EXPECT_EQ(state(docs), Qt::PartiallyChecked);
    EXPECT_EQ(state(row(tree->getRootItem(), QStringLiteral("music"))), Qt::Unchecked);
    // One signal for each click: a, docs, docs, a. The parent and child rows that change along
    // with them don't add signals.
    EXPECT_EQ(checkedSpy.count(), 4);

    // The selection lives in the options: a new tree reads the same states.
    auto again = makeTree();
    TreeItem* docsAgain = row(again->getRootItem(), QStringLiteral("docs"));
    EXPECT_EQ(state(docsAgain), Qt::PartiallyChecked);
    expand(*again, docsAgain);
    EXPECT_EQ(state(row(docsAgain, QStringLiteral("a"))), Qt::Unchecked);
    EXPECT_EQ(state(row(docsAgain, QStringLiteral("b"))), Qt::Checked);
}

TEST_F(FolderTreeTest, TargetsDocumentCarriesTheTargetNodesUnchanged)
{
    auto tree = makeTree();
    tree->itemChecked(row(tree->getRootItem(), QStringLiteral("docs")), true);
    tree->itemChecked(row(tree->getRootItem(), QStringLiteral("music")), true);
    // The two inclusions are set-up; after clearing, the journal holds just the exclusion under
    // test.
    vlBackupControl_ClearJournal();
    tree->itemChecked(row(tree->getRootItem(), QStringLiteral("music")), false);
    const auto excludes = callsOf("vlBackup_ExcludeTargetUri");
    ASSERT_EQ(excludes.size(), 1u);
    // The engine gets the targets as they were before the exclusion, both of them in the order
    // they were added, and the uri to take out as a second argument. The options then hold the one
    // that remains.
    EXPECT_EQ(journalArgument(excludes[0], 0),
        QStringLiteral("<targets>\n  <target>%1/docs</target>\n  <target>%1/music</target>\n</targets>\n").arg(local));
    EXPECT_EQ(journalArgument(excludes[0], 1), local + QStringLiteral("/music"));
    EXPECT_EQ(options->getTargets().size(), 1);
}

TEST_F(FolderTreeTest, UncheckableTreeSendsNoInclusionRequest)
{
    auto tree = makeTree(false);
    expand(*tree, row(tree->getRootItem(), QStringLiteral("docs")));
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_GetUriInclusionState"), 0u);
    // The state must be missing, not unchecked, because a view draws a check box for a valid
    // value.
    EXPECT_FALSE(row(tree->getRootItem(), QStringLiteral("docs"))->data(Qt::CheckStateRole).isValid());
}

TEST_F(FolderTreeTest, RestoreTreeStartsWithEveryTopLevelItemSelected)
{
    // The backup has to exist before the tree is built, as the tree reads its top level from the
    // drive.
    backedUp(local + QStringLiteral("/docs/a.txt"));
    OptionFolderTreeModelBackup tree(vl::model::ETREE_SRC_DEVICE, options, true, false);
    tree.InitAllFolderDisplay();
    ASSERT_EQ(tree.getRootItem()->rowCount(), 1);
    auto* top = static_cast<TreeItem*>(tree.getRootItem()->child(0));
    EXPECT_TRUE(top->getId().startsWith(QStringLiteral("device:")));
    EXPECT_EQ(state(top), Qt::Checked);
    // Files are listed too, and every folder has a placeholder.
    EXPECT_TRUE(top->child(0)->isPlaceholder());
    // Selecting the top item goes through the engine like a click would, with the item's id in
    // place of a local path.
    const auto includes = callsOf("vlBackup_IncludeTargetUri");
    ASSERT_EQ(includes.size(), 1u);
    EXPECT_EQ(journalArgument(includes[0], 1), top->getId());
}

TEST_F(FolderTreeTest, ExpandToDepthAsksForEveryLevel)
{
    auto tree = makeTree();
    QSignalSpy spy(tree.get(), &OptionFolderTreeModelBackup::signal_expandItem);
    // Depth 1 is the top level, which is already shown, so there is nothing to ask for.
    tree->expandToDepth(1, nullptr, true);
    EXPECT_EQ(spy.count(), 0);
    // The tree only asks for an expansion and leaves it to the listener. Without this handler the
    // folders below docs would not be loaded and the second sweep would find the top rows alone.
    QObject::connect(tree.get(), &OptionFolderTreeModelBackup::signal_expandItem, tree.get(),
        [&](QModelIndex index, bool) { tree->slot_expanded(index); });
    tree->expandToDepth(3, nullptr, true);
    // The two top-level items twice, the two folders below docs once.
    EXPECT_EQ(spy.count(), 2 * 2 + 2);
}

// Handlers that rebuild or drop the tree while it is working must not leave
// it touching freed items (AddressSanitizer watches).
TEST_F(FolderTreeTest, RebuildOrDestroyInTheMiddleOfWorkIsSafe)
{
    auto tree = makeTree();
    // Rebuild from inside the expansion sweep.
    auto rebuild = QObject::connect(
        tree.get(), &OptionFolderTreeModelBackup::signal_expandItem, tree.get(), [&](QModelIndex index, bool) {
            // Expanding first and rebuilding afterwards means that the rows the sweep was walking
            // are gone when the handler returns.
            tree->slot_expanded(index);
            tree->InitAllFolderDisplay();
        });
    tree->expandToDepth(3, nullptr, true);
    QObject::disconnect(rebuild);
    EXPECT_EQ(tree->getRootItem()->rowCount(), 2);

    // Rebuild when children arrive, then when a check is reported.
    auto onRows = QObject::connect(tree.get(), &QAbstractItemModel::rowsInserted, tree.get(), [&] {
        // The handler disconnects before it rebuilds, because the rebuild inserts rows itself and
        // would call the handler again without end.
        QObject::disconnect(tree.get(), &QAbstractItemModel::rowsInserted, tree.get(), nullptr);
        tree->InitAllFolderDisplay();
    });
    expand(*tree, row(tree->getRootItem(), QStringLiteral("docs")));
    // Does nothing if the handler has already disconnected itself; otherwise it keeps the rebuild
    // out of the next step.
    QObject::disconnect(onRows);
    QObject::connect(tree.get(), &OptionFolderTreeModelBackup::signal_folderChecked, tree.get(),
        [&] { tree->InitAllFolderDisplay(); });
    click(*tree, row(tree->getRootItem(), QStringLiteral("music")));
    EXPECT_EQ(tree->getRootItem()->rowCount(), 2);

    // Destroyed by a handler in the middle of a check.
    auto* doomed = new OptionFolderTreeModelBackup(vl::model::ETREE_SRC_LOCAL_HOST, options, true, false);
    doomed->InitAllFolderDisplay();
    // Connected after the tree is filled, so that the first change of data comes from the click.
    // The tree is then destroyed inside its own setData, and the test must not touch it
    // afterwards.
    QObject::connect(doomed, &QAbstractItemModel::dataChanged, doomed, [doomed] { delete doomed; });
    click(*doomed, static_cast<TreeItem*>(doomed->getRootItem()->child(0)));
}

TEST_F(FolderTreeTest, TheSelectedItemOutlivesRebuilds)
{
    auto tree = makeTree();
    TreeItem* docs = row(tree->getRootItem(), QStringLiteral("docs"));
    expand(*tree, docs);
    QSignalSpy selected(tree.get(), &OptionFolderTreeModelBackup::signal_itemSelected);
    tree->slot_clicked(tree->indexFromItem(row(docs, QStringLiteral("a"))));
    ASSERT_EQ(selected.count(), 1);
    const TreeItem* kept = selected.at(0).at(0).value<TreeItem*>();

    // Kept by whoever listens (the main window does), across new drive contents.
    tree->InitAllFolderDisplay();
    // A second rebuild shows that the item survives more than the one rebuild right after its
    // selection.
    tree->InitAllFolderDisplay();
    EXPECT_EQ(kept->getUri(), local + QStringLiteral("/docs/a"));
    EXPECT_EQ(tree->getRootItem()->rowCount(), 2);

    // A listener that has the tree rebuilt hands the item on intact.
    QString seenAfterRebuild;
    // Qt calls listeners in the order they were connected, so this one rebuilds the tree before
    // the next one reads the item it was handed.
    QObject::connect(tree.get(), &OptionFolderTreeModelBackup::signal_itemSelected, tree.get(),
        [&](TreeItem*) { tree->InitAllFolderDisplay(); });
    QObject::connect(tree.get(), &OptionFolderTreeModelBackup::signal_itemSelected, tree.get(),
        [&](TreeItem* item) { seenAfterRebuild = item->getUri(); });
    tree->slot_clicked(tree->indexFromItem(row(tree->getRootItem(), QStringLiteral("music"))));
    EXPECT_EQ(seenAfterRebuild, local + QStringLiteral("/music"));
}

TEST_F(FolderTreeTest, EagerLoadingFetchesTwoLevels)
{
    OptionFolderTreeModelBackup tree(vl::model::ETREE_SRC_LOCAL_HOST, options, true, true);
    // No row is expanded in this test: filling the tree alone must also have read the children of
    // docs, in place of its placeholder.
    tree.InitAllFolderDisplay();
    TreeItem* docs = row(tree.getRootItem(), QStringLiteral("docs"));
    ASSERT_EQ(docs->childCount(), 2);
    EXPECT_TRUE(docs->isPopulated());
    EXPECT_EQ(docs->child(0)->getName(), QStringLiteral("a"));
}

} // namespace
