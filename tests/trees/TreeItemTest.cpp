/*
 * Checks what a tree item answers for each display role, how it orders its children for the file
 * list, and how the restore model keeps its ids. Check mark and tool tip are worked out from the
 * item's own inclusion flag, the state of its children, its checkable and root flags and the
 * product line of the installed branding. The tests therefore set those first and then read
 * data(). Tool tip texts come from the engine's translations on the default line and from the
 * item's id or name on the sync line.
 */
#include "model/TreeItem.h"
#include "model/ItemTypeFlag.h"
#include "model/RestoreModel.h"

#include "EngineFixture.h"
#include "TestBranding.h"

using vl::model::TreeItem;

namespace {

class TreeItemTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
    }
    // Kept so that a test can switch the product line after the set-up; the items read it when
    // they are asked for data.
    QSharedPointer<vl::test::TestBranding> branding;
};

struct StateCase {
    int children;
    bool included;
    const char* key;
    Qt::CheckState state;
};

TEST_F(TreeItemTest, CheckStateAndToolTipFollowTheInclusionStates)
{
    // Full check needs children state 2 and an included item; 0 with not included gives no check,
    // and the other pairs of 0 to 2 are partial. The state 7 lies outside the known values and
    // falls back to the excluded look, even though the item is included.
    const StateCase cases[] = {
        { 0, false, "QT_BACKUP_BCKP_EXCLUDE", Qt::Unchecked },
        { 0, true, "QT_BACKUP_BCKP_INCLUDE_SELF_NOT_CHILDREN", Qt::PartiallyChecked },
        { 1, false, "QT_BACKUP_BCKP_EXCLUDE_SELF_INCLUDE_CHILDREN", Qt::PartiallyChecked },
        { 1, true, "QT_BACKUP_BCKP_INCLUDE_SELF_NOT_CHILDREN", Qt::PartiallyChecked },
        { 2, false, "QT_BACKUP_BCKP_EXCLUDE_SELF_INCLUDE_CHILDREN", Qt::PartiallyChecked },
        { 2, true, "QT_BACKUP_BCKP_INCLUDE_SELF_AND_CHILDREN", Qt::Checked },
        { 7, true, "QT_BACKUP_BCKP_EXCLUDE", Qt::Unchecked },
    };
    for (const auto& c : cases) {
        // Only the expected key gets a text, so an item that looks up another key can't answer
        // "tip". The reset at the end of each pass keeps one case's translation out of the next.
        vlBackupControl_SetTranslation(wide(QString::fromLatin1(c.key)).c_str(), L"tip");
        TreeItem item(QStringLiteral("Documents"), true);
        item.setChildrenIncluded(static_cast<TreeItem::child_include_state_t>(c.children));
        item.setIncluded(c.included);
        EXPECT_EQ(item.data(Qt::CheckStateRole), QVariant(int(c.state))) << c.children << c.included;
        EXPECT_EQ(item.data(Qt::ToolTipRole), QVariant(QStringLiteral("<html>tip</html>"))) << c.key;
        // The font depends on the inclusion flag alone: a partly checked item has one when it is
        // included itself and none when only its children are.
        EXPECT_EQ(item.data(Qt::FontRole).isValid(), c.included);
        vlBackupControl_Reset();
    }
}

TEST_F(TreeItemTest, PlaceholderRootAndUncheckableItemsShowNoCheckMark)
{
    // The item is made checkable on purpose, so the missing check mark comes from its being a
    // placeholder and not from that flag.
    TreeItem placeholder(QStringLiteral("foo"), true);
    placeholder.setId(QStringLiteral("FOO"));
    placeholder.setName(QStringLiteral("FOO"));
    EXPECT_TRUE(placeholder.isPlaceholder());
    for (int role : { Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::CheckStateRole })
        EXPECT_FALSE(placeholder.data(role).isValid()) << role;

    // Only id and name together make the placeholder.
    TreeItem ordinary(QStringLiteral("foo"), true);
    ordinary.setId(QStringLiteral("FOO"));
    ordinary.setName(QStringLiteral("foo"));
    EXPECT_EQ(ordinary.data(Qt::DisplayRole), QVariant(QStringLiteral("foo")));
    EXPECT_TRUE(ordinary.data(Qt::CheckStateRole).isValid());

    TreeItem root(QStringLiteral("/"), true);
    // Root takes away the check mark even from a checkable, included item, but leaves the icon.
    root.setRoot(true);
    root.setIncluded(true);
    EXPECT_FALSE(root.data(Qt::CheckStateRole).isValid());
    EXPECT_TRUE(root.data(Qt::DecorationRole).isValid());

    TreeItem unchecked(QStringLiteral("a"), false);
    EXPECT_FALSE(unchecked.data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(unchecked.data(Qt::ToolTipRole).isValid());
}

TEST_F(TreeItemTest, SyncLineToolTipIsThePathOrTheName)
{
    branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
    TreeItem file(QStringLiteral("a"), true);
    file.setChildItemType(vl::model::ITEM_FILE);
    // The text given to the constructor is not used as a path: without an id a file has no tool
    // tip at all.
    EXPECT_FALSE(file.data(Qt::ToolTipRole).isValid());
    file.setId(QStringLiteral("/home/a"));
    EXPECT_EQ(file.data(Qt::ToolTipRole), QVariant(QStringLiteral("<html>/home/a</html>")));
    TreeItem mail(QStringLiteral("a"), true);
    mail.setChildItemType(vl::model::ITEM_MAIL);
    mail.setName(QStringLiteral("Inbox"));
    EXPECT_EQ(mail.data(Qt::ToolTipRole), QVariant(QStringLiteral("<html>Inbox</html>")));

    // Names are text: markup in them is shown, not obeyed.
    file.setId(QStringLiteral("/home/<img src=x>&\"q\""));
    // The tip is wrapped in html tags, so Qt renders it as rich text; the id has to be escaped
    // before wrapping, quotes included, or the img tag would be taken as markup.
    EXPECT_EQ(
        file.data(Qt::ToolTipRole), QVariant(QStringLiteral("<html>/home/&lt;img src=x&gt;&amp;&quot;q&quot;</html>")));
    mail.setName(QStringLiteral("</html><b>Boss</b>"));
    EXPECT_EQ(
        mail.data(Qt::ToolTipRole), QVariant(QStringLiteral("<html>&lt;/html&gt;&lt;b&gt;Boss&lt;/b&gt;</html>")));
}

TEST_F(TreeItemTest, FileListKeepsFoldersAheadOfFilesAndOwnsItsChildren)
{
    TreeItem parent(QList<QVariant>{}, nullptr, false);
    // Adds a child the way the file list needs it, with its file flag and parent set before it
    // goes in. The children are made with new and never deleted here; they are left to the parent.
    auto add = [&](const char* name, bool file) {
        auto* child = new TreeItem(QString::fromLatin1(name), false);
        child->setName(QString::fromLatin1(name));
        child->setIsFile(file);
        child->setParent(&parent);
        parent.addChildren(child, -1);
    };
    add("f1", true);
    add("d1", false);
    add("f2", true);
    add("d2", false);
    QStringList order;
    for (int i = 0; i < parent.childCountFileList(); ++i)
        order << parent.childFileList(i)->getName();
    EXPECT_EQ(order, QStringList({ "d1", "d2", "f1", "f2" }));
    // The row counts in the joined order of folders and files: f2 is the second file, but two
    // folders stand before it, so it is row 3. An index past the end gives null, and an item
    // without a parent reports row 0.
    EXPECT_EQ(parent.childFileList(3)->row(), 3);
    EXPECT_EQ(parent.childFileList(5), nullptr);
    TreeItem lone(QStringLiteral("x"), false);
    EXPECT_EQ(lone.row(), 0);

    TreeItem withColumns(QList<QVariant>{ QStringLiteral("c") }, nullptr, false);
    withColumns.setName(QStringLiteral("n"));
    // Column data comes from the list given to the constructor, not from the name, and a column
    // beyond that list is an invalid value rather than an error.
    EXPECT_EQ(withColumns.getItemData(0), QVariant(QStringLiteral("c")));
    EXPECT_FALSE(withColumns.getItemData(1).isValid());
}

TEST(RestoreModelTest, KeepsEachIdOnceWithTheLastAddedLast)
{
    vl::model::RestoreModel restore;
    EXPECT_TRUE(restore.getItemAt(0).isNull());
    restore.addItemId(QStringLiteral("a"));
    restore.addItemId(QStringLiteral("b"));
    // Adding a again moves it behind b instead of storing it twice, so the order becomes b, a.
    // Positions outside the list, negative ones too, give a null string.
    restore.addItemId(QStringLiteral("a"));
    EXPECT_EQ(restore.getItemAt(0), QStringLiteral("b"));
    EXPECT_EQ(restore.getItemAt(1), QStringLiteral("a"));
    EXPECT_TRUE(restore.getItemAt(2).isNull());
    EXPECT_TRUE(restore.getItemAt(-1).isNull());
    // Removing an unknown id changes nothing; removing b moves a up to position 0.
    restore.removeItemId(QStringLiteral("zz"));
    restore.removeItemId(QStringLiteral("b"));
    EXPECT_EQ(restore.getItemAt(0), QStringLiteral("a"));
}

} // namespace
