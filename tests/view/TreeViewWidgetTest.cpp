// The folder tree view over the backup folder tree of a temporary folder on
// the stand-in engine: expansion asked by the model reaches the model once
// per node, collapse, clicks, the hidden header and the horizontal scroll bar.

#include "ViewFixture.h"

#include "model/BackupOptionsModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncRule.h"
#include "model/TreeItem.h"
#include "view/shell/TreeViewWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using vl::model::OptionFolderTreeModelBackup;
using vl::model::TreeItem;
using vl::view::TreeViewWidget;

// The backup folder tree, counting how often each folder reaches its expand slot.
class CountingFolderTree : public OptionFolderTreeModelBackup
{
public:
    using OptionFolderTreeModelBackup::OptionFolderTreeModelBackup;
    // Keyed by the folder's full path, as getUri() returns it. A folder that was never expanded
    // has no key, so comparing the whole map also proves that no other folder was announced.
    QMap<QString, int> expansions;

    void slot_expanded(const QModelIndex& index) override
    {
        // An index without a tree item is passed on uncounted. A folder seen for the first time
        // starts at 0 and becomes 1.
        if (const TreeItem* item = treeItem(index))
            ++expansions[item->getUri()];
        // The base slot still has to run, so that the tests watch the real model react to an
        // expansion and not a stub.
        OptionFolderTreeModelBackup::slot_expanded(index);
    }
};

// A tree that keeps the base model's expandToDepth, which expands nothing.
class PlainTree : public vl::model::AbstractTreeModel
{
public:
    // The child matters: without one, the top item would have nothing to expand, and finding it
    // closed would prove nothing about the model.
    PlainTree()
    {
        auto* top = new QStandardItem(QStringLiteral("top"));
        top->appendRow(new QStandardItem(QStringLiteral("child")));
        appendRow(top);
    }
    // The overrides are empty because the view test needs only this model's rows, not its
    // reactions.
    void itemClicked(TreeItem*) override { }
    void itemChecked(TreeItem*, bool) override { }
    void itemExpanded(TreeItem*) override { }
    void stopAction() override { }
    void checked(const QModelIndex&) override { }
    void getChildren(TreeItem*, QString) override { }
    void getInfo(TreeItem*) override { }
    void InitAllFolderDisplay() override { }
    void slot_expanded(const QModelIndex&) override { }
};

// SetUp() lays out the files and the options, makeTree() builds a model on them, and find() turns
// a path of names into an index of that model. A test that needs further files writes them before
// it calls makeTree().
class TreeViewWidgetTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(temp.isValid());
        local = temp.filePath(QStringLiteral("local"));
        // This gives the folders docs, docs/a, docs/a/deep, docs/b and music, with one file
        // directly at the top. The expected counts below depend on this layout.
        for (const char* file : { "docs/a/deep/one.txt", "docs/b/two.txt", "music/song.mp3", "top.txt" })
            write(QString::fromLatin1(file));
        vlBackupControl_SetTreeFolders(wide(local).c_str(), wide(temp.filePath(QStringLiteral("drive"))).c_str());
        options = QSharedPointer<vl::model::BackupOptionsModel>::create();
        // The local rule is added and selected before any tree is made, because each tree is built
        // on these options.
        options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        options->selectSyncRuleLocation(vl::model::LOCAL);
    }

    // The file is left empty; only its place in the tree counts. A failed ASSERT_TRUE marks the
    // test as failed but returns from this helper only.
    void write(const QString& relative)
    {
        const QString path = local + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QSharedPointer<CountingFolderTree> makeTree()
    {
        // Each call makes a new model, so its expansion counts start out empty. Its top level is
        // filled before a view is attached.
        auto tree = QSharedPointer<CountingFolderTree>::create(vl::model::ETREE_SRC_LOCAL_HOST, options, true, false);
        tree->InitAllFolderDisplay();
        return tree;
    }
    // Goes down one name at a time: for docs, a it finds docs at the top and then a among the
    // children of docs. A missing name gives an invalid index, and so does a folder that the model
    // has not listed yet.
    static QModelIndex find(const QAbstractItemModel& model, const QStringList& path)
    {
        QModelIndex index;
        for (const QString& name : path) {
            // The search is not recursive: it covers only the children of the current index, so
            // equal names elsewhere in the tree cannot be mistaken for the wanted one.
            const QModelIndexList found
                = model.match(model.index(0, 0, index), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            if (found.isEmpty())
                return {};
            index = found.first();
        }
        return index;
    }

    // The test framework makes a new fixture for each test, so every test has its own folder,
    // which is removed with its contents at the end.
    QTemporaryDir temp;
    QString local;
    QSharedPointer<vl::model::BackupOptionsModel> options;
};

TEST_F(TreeViewWidgetTest, ExpandToDepthReachesTheModelOncePerFolder)
{
    const auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    view.show();
    // Cleared after the model is built and the view shown, so that the call count below covers
    // only what expandToDepth() causes.
    vlBackupControl_ClearJournal();
    view.expandToDepth(3);

    // Depth 3 opens the folders of the first two levels: docs and music, then docs/a and docs/b.
    // That makes four expansions, each announced once.
    const QMap<QString, int> once{ { local + "/docs", 1 }, { local + "/music", 1 }, { local + "/docs/a", 1 },
        { local + "/docs/b", 1 } };
    EXPECT_EQ(tree->expansions, once);
    for (const QStringList& path : { QStringList{ "docs" }, { "music" }, { "docs", "a" }, { "docs", "b" } }) {
        SCOPED_TRACE(path.join('/').toStdString());
        EXPECT_TRUE(view.isExpanded(find(*tree, path)));
    }
    // The third level is listed, not opened.
    EXPECT_FALSE(view.isExpanded(find(*tree, { "docs", "a", "deep" })));
    // One fetch for each of the four folders opened.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_GetChildren"), 4u);

    // Asked again, nothing is fetched or announced twice.
    view.expandToDepth(3);
    EXPECT_EQ(tree->expansions, once);
}

TEST_F(TreeViewWidgetTest, ModelCollapsesAndUserExpansionReachesIt)
{
    const auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    view.show();
    const QModelIndex docs = find(*tree, { "docs" });
    view.slot_expandItem(docs, true);
    ASSERT_TRUE(view.isExpanded(docs));
    view.slot_expandItem(docs, false);
    EXPECT_FALSE(view.isExpanded(docs));

    // A click on the arrow is a user expansion: it reaches the model too.
    const QModelIndex music = find(*tree, { "music" });
    const QRect row = view.visualRect(music);
    // The row's rectangle begins to the right of its arrow, so the click goes half an indentation
    // further left: with a left edge at 20 and an indentation of 20, it lands at 10.
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() - view.indentation() / 2, row.center().y()));
    EXPECT_TRUE(view.isExpanded(music));
    EXPECT_EQ(tree->expansions.value(local + "/music"), 1);
    // Still 1 from the expansion by the slot: the collapse is not counted, and the click on music
    // leaves docs alone.
    EXPECT_EQ(tree->expansions.value(local + "/docs"), 1);
}

TEST_F(TreeViewWidgetTest, ClickSelectsTheItemInTheModel)
{
    const auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    view.show();
    QSignalSpy selected(tree.data(), &OptionFolderTreeModelBackup::signal_itemSelected);
    const QModelIndex music = find(*tree, { "music" });
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(music).center());
    // Must stop the test on failure, since the next line reads the first recorded signal.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<TreeItem*>(), tree->treeItem(music));
}

TEST_F(TreeViewWidgetTest, BaseModelExpandsNothing)
{
    const auto tree = QSharedPointer<PlainTree>::create();
    TreeViewWidget view(tree, nullptr);
    view.show();
    view.expandToDepth(5);
    EXPECT_FALSE(view.isExpanded(tree->index(0, 0)));
}

TEST_F(TreeViewWidgetTest, NoHeaderAndColumnsFitTheirContents)
{
    // Written before the model is made, so that it is among the folders listed at the top.
    write(QStringLiteral("a folder whose name is far wider than the narrow view it is shown in/file.txt"));
    const auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    view.resize(160, 200);
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.isHeaderHidden());
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_FALSE(view.header()->stretchLastSection());
    EXPECT_GT(view.columnWidth(0), view.viewport()->width());
    // The bar appears only once the layout has settled, so this waits for it; the long limit is
    // reached only on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.horizontalScrollBar()->isVisible(); }, 120000));
}

// A folder chosen in a narrow tree, by the program, by keyboard or as the
// current one, comes into sight across as well as down, from the left as from
// the right, however deep it lies; a click where it is seen selects it and
// leaves its check box as it was.
TEST_F(TreeViewWidgetTest, ARowChosenDeepInTheTreeComesIntoSight)
{
    QStringList deep;
    for (int level = 1; level <= 12; ++level)
        deep << QStringLiteral("folder at level %1").arg(level);
    write(deep.join('/') + QStringLiteral("/file.txt"));
    const auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    view.resize(240, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 120000));
    // Each folder is looked up after the one above it was expanded, because opening a folder
    // fetches its children. The last one stays closed, as nothing below it is needed.
    for (int level = 1; level <= deep.size(); ++level) {
        const QModelIndex folder = find(*tree, deep.mid(0, level));
        ASSERT_TRUE(folder.isValid()) << deep.mid(0, level).join('/').toStdString();
        if (level < deep.size())
            view.setExpanded(folder, true);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.horizontalScrollBar()->isVisible(); }, 120000));
    ASSERT_GT(view.columnWidth(0), view.viewport()->width());

    enum class Way { Program, Keyboard, Current };
    // Each case names the row by its level, the way it is chosen, the end from which the scroll
    // bar starts and the layout direction, which is left to right unless given.
    struct Case {
        const char* name;
        int level;
        Way way;
        bool fromTheRight;
        bool rightToLeft = false;
    };
    const Case cases[] = {
        { "deepest by the program", 12, Way::Program, false },
        { "deepest by keyboard", 12, Way::Keyboard, false },
        { "deepest made current", 12, Way::Current, false },
        { "middle by the program", 7, Way::Program, false },
        { "top by the program, scrolled right", 1, Way::Program, true },
        { "top by keyboard, scrolled right", 1, Way::Keyboard, true },
        { "deepest by keyboard, right to left", 12, Way::Keyboard, false, true },
        { "deepest by the program, right to left, scrolled right", 12, Way::Program, true, true },
        { "top by the program, right to left", 1, Way::Program, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex row = find(*tree, deep.mid(0, c.level));
        view.setLayoutDirection(c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        QScrollBar& across = *view.horizontalScrollBar();
        // The row above is made current first, so that the Down key lands on the wanted row and
        // making that row current is a real change.
        view.setCurrentIndex(view.indexAbove(row));
        // Set after the current row, since changing that may scroll the view too; each case must
        // start from the end it names.
        across.setValue(c.fromTheRight ? across.maximum() : across.minimum());
        switch (c.way) {
        case Way::Program:
            view.scrollTo(row);
            break;
        case Way::Keyboard:
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_Down);
            ASSERT_EQ(view.currentIndex(), row);
            break;
        case Way::Current:
            view.setCurrentIndex(row);
            break;
        }
        // Its arrow, check box and name are in sight, the arrow on the
        // left or, right to left, on the right.
        const QRect rect = view.visualRect(row);
        // The name's own width is used because the row's rectangle can be as wide as the whole
        // column.
        const int width = view.sizeHintForIndex(row).width();
        // With an indentation of 20, a left edge at 40 and a width of 150, the span runs from 20
        // to 190. Right to left it is mirrored; the 1 is added because QRect::right() is the last
        // pixel inside the rectangle.
        const int left = c.rightToLeft ? rect.right() + 1 - width : rect.left() - view.indentation();
        const int right = c.rightToLeft ? rect.right() + 1 + view.indentation() : rect.left() + width;
        EXPECT_GE(left, 0) << "scrolled to " << across.value();
        EXPECT_LE(right, view.viewport()->width()) << "scrolled to " << across.value();

        // The row may reach beyond the viewport, where its centre could not be clicked, so the
        // click goes to the centre of the visible part.
        const QRect seen = rect.intersected(view.viewport()->rect());
        ASSERT_FALSE(seen.isEmpty()) << "scrolled to " << across.value();
        const QVariant checked = row.data(Qt::CheckStateRole);
        // Created only now, so that signals sent while the row was being chosen are not taken for
        // the click's.
        QSignalSpy selected(tree.data(), &OptionFolderTreeModelBackup::signal_itemSelected);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, seen.center());
        ASSERT_GE(selected.count(), 1);
        EXPECT_EQ(selected.last().at(0).value<TreeItem*>(), tree->treeItem(row));
        EXPECT_EQ(row.data(Qt::CheckStateRole), checked);
    }
}

TEST_F(TreeViewWidgetTest, ViewMayOutliveItsOwnersShareOfTheModel)
{
    auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    // Gives up the test's own pointer, so the view's share has to keep the model alive; from here
    // on the model is reached through view.model().
    tree.reset();
    view.show();
    view.expandToDepth(2);
    EXPECT_TRUE(view.isExpanded(find(*view.model(), { "docs" })));
}

} // namespace
