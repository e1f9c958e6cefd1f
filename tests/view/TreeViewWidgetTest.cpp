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
    QMap<QString, int> expansions;

    void slot_expanded(const QModelIndex& index) override
    {
        if (const TreeItem* item = treeItem(index))
            ++expansions[item->getUri()];
        OptionFolderTreeModelBackup::slot_expanded(index);
    }
};

// A tree that keeps the base model's expandToDepth, which expands nothing.
class PlainTree : public vl::model::AbstractTreeModel
{
public:
    PlainTree()
    {
        auto* top = new QStandardItem(QStringLiteral("top"));
        top->appendRow(new QStandardItem(QStringLiteral("child")));
        appendRow(top);
    }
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

class TreeViewWidgetTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(temp.isValid());
        local = temp.filePath(QStringLiteral("local"));
        for (const char* file : { "docs/a/deep/one.txt", "docs/b/two.txt", "music/song.mp3", "top.txt" })
            write(QString::fromLatin1(file));
        vlBackupControl_SetTreeFolders(wide(local).c_str(), wide(temp.filePath(QStringLiteral("drive"))).c_str());
        options = QSharedPointer<vl::model::BackupOptionsModel>::create();
        options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        options->selectSyncRuleLocation(vl::model::LOCAL);
    }

    void write(const QString& relative)
    {
        const QString path = local + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QSharedPointer<CountingFolderTree> makeTree()
    {
        auto tree = QSharedPointer<CountingFolderTree>::create(vl::model::ETREE_SRC_LOCAL_HOST, options, true, false);
        tree->InitAllFolderDisplay();
        return tree;
    }
    static QModelIndex find(const QAbstractItemModel& model, const QStringList& path)
    {
        QModelIndex index;
        for (const QString& name : path) {
            const QModelIndexList found
                = model.match(model.index(0, 0, index), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            if (found.isEmpty())
                return {};
            index = found.first();
        }
        return index;
    }

    QTemporaryDir temp;
    QString local;
    QSharedPointer<vl::model::BackupOptionsModel> options;
};

TEST_F(TreeViewWidgetTest, ExpandToDepthReachesTheModelOncePerFolder)
{
    const auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    view.show();
    vlBackupControl_ClearJournal();
    view.expandToDepth(3);

    const QMap<QString, int> once{ { local + "/docs", 1 }, { local + "/music", 1 }, { local + "/docs/a", 1 },
        { local + "/docs/b", 1 } };
    EXPECT_EQ(tree->expansions, once);
    for (const QStringList& path : { QStringList{ "docs" }, { "music" }, { "docs", "a" }, { "docs", "b" } }) {
        SCOPED_TRACE(path.join('/').toStdString());
        EXPECT_TRUE(view.isExpanded(find(*tree, path)));
    }
    // The third level is listed, not opened.
    EXPECT_FALSE(view.isExpanded(find(*tree, { "docs", "a", "deep" })));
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
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() - view.indentation() / 2, row.center().y()));
    EXPECT_TRUE(view.isExpanded(music));
    EXPECT_EQ(tree->expansions.value(local + "/music"), 1);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.horizontalScrollBar()->isVisible(); }, 2000));
}

TEST_F(TreeViewWidgetTest, ViewMayOutliveItsOwnersShareOfTheModel)
{
    auto tree = makeTree();
    TreeViewWidget view(tree, nullptr);
    tree.reset();
    view.show();
    view.expandToDepth(2);
    EXPECT_TRUE(view.isExpanded(find(*view.model(), { "docs" })));
}

} // namespace
