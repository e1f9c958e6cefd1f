/*
 * Feeds small XML texts to the parsers and checks what they leave in a tree item, an entry list,
 * an id list or an options model, and for one builder the XML text it makes. The tree tests share
 * one sample answer of three items, parsed under different flags, and compare the children as
 * short strings. The same sample also goes through the compact list reader, so both readings have
 * to agree. Broken or foreign documents appear among the cases, because what the target holds
 * after a failed read is part of what is checked.
 */
#include "model/BackupOptionsModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/TreeItem.h"
#include "parser/GetChildrenParser.h"

#include "EngineFixture.h"
#include "TestBranding.h"

using vl::model::TreeItem;
using vl::parser::GetChildrenParser;

namespace {

// The three items differ in what they leave out: f is a leaf with size, date and two versions, d
// says it has children, and e has neither a leaf nor a hasChildren field, so it shows what absent
// fields lead to.
const QString kAnswer = QStringLiteral(
    "<items>"
    "<item><id>f</id><name>a.txt</name><leaf>true</leaf><size>2048</size>"
    "<lastModification>20091231T235959</lastModification><versions><v>v1</v><v>v2</v></versions></item>"
    "<item><id>d</id><name>docs</name><leaf>false</leaf><hasChildren>true</hasChildren>"
    "<isIncluded>false</isIncluded></item>"
    "<item><id>e</id><name>empty</name><isIncluded>0</isIncluded></item>"
    "</items>");

class ParserTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        vl::test::installTestBranding();
    }
    // Packs each direct child into one string, with flags as 1 or 0, so a single comparison covers
    // values, order and number of children. A checkable, included folder d with one child row
    // reads "d:1:1:1:0".
    QStringList rows(const TreeItem& parent)
    {
        QStringList out;
        for (int i = 0; i < parent.childCount(); ++i) {
            const TreeItem* c = parent.child(i);
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(c->getId(), QString::number(c->childCount()))
                       .arg(c->isIncluded())
                       .arg(c->isCheckableItem())
                       .arg(c->isFile());
        }
        return out;
    }
};

TEST_F(ParserTest, ParseFsFormsTable)
{
    // With both flags off the file f is dropped. Listing files turns its two versions into child
    // rows and makes the items uncheckable; browsing keeps f without rows and gives even e, which
    // says nothing about children, one row. Where items are checkable, the isIncluded text "false"
    // still gives 1, while "0" gives 0.
    struct Case {
        bool listFiles;
        bool browseFiles;
        QStringList rows; // id:rows:included:checkable:file
    } cases[] = {
        { false, false, { "d:1:1:1:0", "e:0:0:1:0" } },
        { true, false, { "f:2:0:0:1", "d:0:0:0:0", "e:0:0:0:0" } },
        { false, true, { "f:0:1:1:1", "d:1:1:1:0", "e:1:0:1:0" } },
    };
    for (const auto& c : cases) {
        TreeItem parent(QStringLiteral("p"), true);
        GetChildrenParser::parseFS(&parent, kAnswer, c.listFiles, c.browseFiles);
        EXPECT_EQ(rows(parent), c.rows) << c.listFiles << c.browseFiles;
    }
    TreeItem parent(QStringLiteral("p"), true);
    GetChildrenParser::parseFS(&parent, kAnswer, true, false);
    const TreeItem* file = parent.child(0);
    EXPECT_FALSE(file->getDate().isEmpty());
    EXPECT_FALSE(file->getSize().isEmpty());
    // A version row carries the version text as its id but the name FOO. Only an item with both id
    // and name FOO counts as a placeholder, so these rows remain ordinary ones.
    EXPECT_EQ(file->child(1)->getId(), QStringLiteral("v2"));
    EXPECT_EQ(file->child(1)->getName(), QStringLiteral("FOO"));
    EXPECT_EQ(file->child(1)->parent(), file);
    EXPECT_EQ(file->getChildItemType(), 0x200UL);

    TreeItem untouched(QStringLiteral("p"), true);
    // The text breaks off inside an item that has already begun, and still no half-read child may
    // reach the parent.
    GetChildrenParser::parseFS(&untouched, QStringLiteral("<items><item>"), false, false);
    EXPECT_EQ(untouched.childCount(), 0);
}

TEST_F(ParserTest, ParseFsReadsValuesAsTheDocumentHoldsThem)
{
    // Layout white space, references, a section, a repeated field and a
    // field whose first node is an element: each value is the first node's.
    const QString answer = QStringLiteral(
        "<items>\n  <item>\n    <id>a&amp;b</id>\n    <name><![CDATA[<x>]]></name>\n"
        "    <name>second</name>\n    <leaf>true</leaf>\n    <uri><b>bold</b>tail</uri>\n"
        "    <lastModification>2009123</lastModification>\n"
        "    <versions>\n      <v>one<i>two</i></v>\n      <v/>\n    </versions>\n  </item>\n</items>");
    TreeItem parent(QStringLiteral("p"), true);
    GetChildrenParser::parseFS(&parent, answer, true, false);
    ASSERT_EQ(parent.childCount(), 1);
    const TreeItem* item = parent.child(0);
    EXPECT_EQ(item->getId(), "a&b");
    EXPECT_EQ(item->getName(), "<x>");
    EXPECT_TRUE(item->getUri().isEmpty());
    EXPECT_TRUE(item->isFile());
    EXPECT_TRUE(item->getDate().isEmpty()); // not an engine date
    ASSERT_EQ(item->childCount(), 2);
    // A version's text is gathered through nested elements, "one" plus "two", unlike the uri
    // above, which is empty because its first node is an element. The empty v still makes a row,
    // so the number of rows matches the number of v elements.
    EXPECT_EQ(item->child(0)->getId(), "onetwo");
    EXPECT_TRUE(item->child(1)->getId().isEmpty());

    // The restore list's compact reading gives the same texts as the tree items.
    TreeItem items(QStringLiteral("p"), true);
    GetChildrenParser::parseFS(&items, kAnswer, true, false);
    QVector<vl::parser::ListedItem> entries;
    ASSERT_TRUE(vl::parser::readListedItems(kAnswer, entries));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].versions, QStringList({ "v1", "v2" }));
    EXPECT_EQ(entries[0].size, items.child(0)->getSize());
    EXPECT_EQ(entries[0].date, items.child(0)->getDate());
    EXPECT_FALSE(entries[0].date.isEmpty());
    EXPECT_TRUE(entries[0].isFile);
    EXPECT_FALSE(entries[1].isFile);
    // The list still holds the three entries of the good read, so this also checks that a failed
    // read empties it rather than leaving old entries behind.
    EXPECT_FALSE(vl::parser::readListedItems(QStringLiteral("<items><item>"), entries));
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(ParserTest, ChildListGivesItsIdsInOrder)
{
    struct Case {
        const char* name;
        QString answer;
        bool read;
        QStringList ids;
    };
    const Case cases[] = {
        { "ids in order, escapes read", "<children><id>b</id><id>a&amp;c</id><id/></children>", true,
            { "b", "a&c", "" } },
        { "empty list", "<children></children>", true, {} },
        { "only ids count", "<children><x>no</x><id>y</id></children>", true, { "y" } },
        { "another document", "<items><id>a</id></items>", false, {} },
        { "cut short", "<children><id>a</id>", false, {} },
        { "not well formed", "<children><id>a</x></children>", false, {} },
        { "empty text", "", false, {} },
        // "]]>" may not stand in text: refused however the pieces fall around it.
        { "end of a CDATA section in text", "<children><id>a]]>b</id></children>", false, {} },
        { "brackets that end nothing", "<children><id>a]]b]</id><id>]</id></children>", true, { "a]]b]", "]" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an entry in the list so that a reader that merely appends, or returns early
        // on failure without clearing, is caught.
        QStringList ids{ QStringLiteral("left over") };
        EXPECT_EQ(vl::parser::readChildIds(c.answer, ids), c.read);
        EXPECT_EQ(ids, c.ids);
        // Handed over in pieces cut anywhere (inside tags, entities, "]]>"), it reads the same.
        for (qsizetype size = 1; size <= 4; ++size) {
            SCOPED_TRACE(size);
            qsizetype at = 0;
            // Gives the next piece of at most size characters; once the text is used up it returns
            // empty pieces, the only sign of the end the reader gets. With size 2 the "]]>" case
            // arrives as "a]" and then "]>", so the reader has to remember brackets from one piece
            // to the next.
            const auto inPieces = [&]() {
                const QString piece = c.answer.mid(at, size);
                at += piece.size();
                return piece;
            };
            ids = QStringList{ QStringLiteral("left over") };
            EXPECT_EQ(vl::parser::readChildIds(inPieces, ids), c.read);
            EXPECT_EQ(ids, c.ids);
        }
    }
}

TEST_F(ParserTest, InclusionStatesByPosition)
{
    TreeItem parent(QStringLiteral("p"), true);
    for (int i = 0; i < 3; ++i)
        parent.appendChild(new TreeItem(QStringLiteral("c"), true));
    // With true as the last argument, entries go to the children by position, and the fourth entry
    // has no child to go to. Only the word "true" sets a flag, so "yes" leaves the third child
    // out. The second number is the children state: 2 when nothing is said about children, 1 for
    // hasChildrenExcluded, 0 for hasChildrenIncluded="false".
    GetChildrenParser::parseUriInclusionStateFS(&parent,
        QStringLiteral("<uris><uri included=\"true\"/><uri hasChildrenExcluded=\"true\"/>"
                       "<uri included=\"yes\" hasChildrenIncluded=\"false\"/><uri included=\"true\"/></uris>"),
        true);
    const int expected[][2] = { { 1, 2 }, { 0, 1 }, { 0, 0 } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parent.child(i)->isIncluded(), bool(expected[i][0])) << i;
        EXPECT_EQ(parent.child(i)->hasChildrenIncluded(), expected[i][1]) << i;
    }
    // With false as the last argument the entries are applied to the parent itself. A document
    // with another root element then leaves that state as it was.
    GetChildrenParser::parseUriInclusionStateFS(
        &parent, QStringLiteral("<uris><uri included=\"false\"/><uri included=\"true\"/></uris>"), false);
    EXPECT_TRUE(parent.isIncluded()); // the last entry wins
    GetChildrenParser::parseUriInclusionStateFS(&parent, QStringLiteral("<nouris/>"), false);
    EXPECT_TRUE(parent.isIncluded());
}

TEST_F(ParserTest, MapItemTypeTakesTheFirstWordOfTheTable)
{
    // Two known words give one bit, not both combined, and the order in the text does not decide.
    // Matching minds upper and lower case, skips unknown words such as x, and also finds words
    // joined by a bar.
    const std::pair<const char*, unsigned long> cases[] = { { "ITEM_FILE ITEM_BOOKMARK", 0x400 }, { "item_file", 0 },
        { "x ITEM_NOTES", 0x20 }, { "ITEM_POST|ITEM_TASK", 0x4000 }, { "", 0 } };
    for (const auto& [words, bits] : cases)
        EXPECT_EQ(vl::parser::mapItemType(QString::fromLatin1(words)), bits) << words;
}

TEST_F(ParserTest, DeviceCapacityReadsTheFirstChildOfEngine)
{
    vl::model::BackupOptionsModel options;
    // Attributes on engine itself don't count, so the 9 is not taken over.
    vl::parser::DeviceCapacityParser::parse(&options, QStringLiteral("<engine capacity=\"9\" free=\"9\"/>"));
    EXPECT_EQ(options.getDeviceCapacity(), 0u);
    // The capacity is larger than 32 bits can hold, which guards against a narrower type on the
    // way. A free value that is no number reads as 0 and does not spoil the capacity beside it.
    vl::parser::DeviceCapacityParser::parse(
        &options, QStringLiteral("<engine><device capacity=\"5000000000000\" free=\"x\"/></engine>"));
    EXPECT_EQ(options.getDeviceCapacity(), 5000000000000u);
    EXPECT_EQ(options.getDeviceFreeSpace(), 0u);
}

TEST_F(ParserTest, InclusionRequestText)
{
    // Paths go into the request as XML text, so &, < and > must be escaped. The comparison is
    // exact, down to the two-space indent and the final newline.
    EXPECT_EQ(vl::model::OptionFolderTreeModelBackup::inclusionRequest({ QStringLiteral("/a&b<c>") }),
        QStringLiteral("<uris>\n  <uri>/a&amp;b&lt;c&gt;</uri>\n</uris>\n"));
    EXPECT_EQ(vl::model::OptionFolderTreeModelBackup::inclusionRequest({ QStringLiteral("/x"), QStringLiteral("/y") }),
        QStringLiteral("<uris>\n  <uri>/x</uri>\n  <uri>/y</uri>\n</uris>\n"));
}

} // namespace
