/*
 * Checks how files are presented to the user: their category and icon, the text of their size, and
 * the markup made from plain text with links in it. Most tests are tables of inputs and expected
 * results, run row by row with a trace that names the failing row. The link markup is tested
 * twice, once as exact text and once by loading it into a Qt document and reading back the
 * addresses. Only the translated size unit needs the engine fixture, since the unit's text comes
 * from the engine's translations.
 */
#include "core/FileUtils.h"

#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

using namespace vl::core;

TEST(FileUtils, CategoryFollowsTheExtension)
{
    struct Case {
        const char* name;
        EFileType type;
    };
    // Only the text after the last dot counts, without regard to case: "backup.tar.gz" is judged
    // by "gz" and "version.1.2" by "2". A dot at the very start does not begin an extension, so
    // ".profile" is unknown while ".hidden.txt" is a document. A dot at the end gives an empty
    // extension.
    const Case cases[] = {
        { "report.doc", FILE_TYPE_DOCUMENT },
        { "REPORT.DOC", FILE_TYPE_DOCUMENT },
        { "archive.TAR", FILE_TYPE_ARCHIVE },
        { "archive.tgz", FILE_TYPE_ARCHIVE },
        { "data.gzip", FILE_TYPE_ARCHIVE },
        { ".profile", FILE_TYPE_UNKNOWN },
        { "README", FILE_TYPE_UNKNOWN },
        { "name.", FILE_TYPE_UNKNOWN },
        { "photo.final.JPG", FILE_TYPE_PHOTO },
        { "backup.tar.gz", FILE_TYPE_ARCHIVE },
        { "version.1.2", FILE_TYPE_UNKNOWN },
        { ".hidden.txt", FILE_TYPE_DOCUMENT },
        { "sheet.xlsx", FILE_TYPE_SPREADSHEET },
        { "talk.ppsx", FILE_TYPE_PRESENTATION },
        { "film.mkv", FILE_TYPE_VIDEO },
        { "song.flac", FILE_TYPE_MUSIC },
        { "program.exe", FILE_TYPE_UNKNOWN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileUtils::getExtType(QString::fromUtf8(c.name)), c.type);
    }
    EXPECT_EQ(FileUtils::getExt("name."), "");
    EXPECT_EQ(FileUtils::getExt("a.weird"), "weird");
}

TEST(FileUtils, IconsOfCategories)
{
    // Archives have no picture of their own and share the one used for a value outside the
    // enumeration, such as 42 below.
    EXPECT_EQ(FileUtils::getIconPathFromFileType(FILE_TYPE_ARCHIVE), ":/res/images/unknown.png");
    EXPECT_EQ(FileUtils::getIconPathFromFileType(FILE_TYPE_FOLDER), ":/res/images/folder_blu.png");
    EXPECT_EQ(FileUtils::getIconPathFromFileType(EFileType(42)), ":/res/images/unknown.png");
    EXPECT_EQ(FileUtils::getIconPathFromFileType(FILE_TYPE_PHOTO), ":/res/images/picture.png");
}

TEST(FileUtils, OneSharedIconPerCategory)
{
    // Copies of one QIcon share a cache key while icons built separately get different ones, so
    // equal keys show that a single icon is reused. "a.doc" and "b.txt" are both documents and
    // must lead to the same object, whether asked for by extension or by type.
    const QIcon first = FileUtils::getIconFromFileExtension(QStringLiteral("a.doc"));
    EXPECT_EQ(FileUtils::getIconFromFileExtension(QStringLiteral("b.txt")).cacheKey(), first.cacheKey());
    EXPECT_EQ(FileUtils::getIconFromFileType(FILE_TYPE_DOCUMENT).cacheKey(), first.cacheKey());
    EXPECT_NE(FileUtils::getIconFromFileType(FILE_TYPE_FOLDER).cacheKey(), first.cacheKey());
    EXPECT_FALSE(FileUtils::getIconFromFileType(FILE_TYPE_FOLDER).isNull());
}

TEST(FileUtils, SizesPickTheirUnitAtTheBoundaries)
{
    struct Case {
        const char* size;
        const char* text;
        int unit;
    };
    // The unit is 0 for bytes, 1 from 1024 and 2 from 1048576, but 3 starts only at 5 * 1024^3 =
    // 5368709120, so 4294967296 still reads 4096.0 in unit 2. The unit is chosen before rounding:
    // 1048575 / 1024 is 1023.999, shown as 1024.0 and not moved up to 1.0. Text that is not a
    // number comes back unchanged with unit 0.
    const Case cases[] = {
        { "1023", "1023", 0 },
        { "1024", "1.0", 1 },
        { "1048575", "1024.0", 1 },
        { "1048576", "1.0", 2 },
        { "4294967296", "4096.0", 2 },
        { "5368709119", "5120.0", 2 },
        { "5368709120", "5.0", 3 },
        { "not a number", "not a number", 0 },
        { "", "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto formatted = FileUtils::getFormattedFileSize(QString::fromUtf8(c.size));
        EXPECT_EQ(formatted.first, QString::fromUtf8(c.text));
        EXPECT_EQ(formatted.second, c.unit);
    }
}

class FileUtilsWithEngine : public vl::test::EngineFixture
{
};

TEST_F(FileUtilsWithEngine, SizeTextCarriesTheTranslatedUnit)
{
    // The unit's text is looked up by this key, so it has to be set before the conversion. The
    // flag in the calls below decides whether a space stands between number and unit.
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_G_MB", L"MB");
    EXPECT_EQ(FileUtils::getConvertedSizeWithUnit("1048576", true), "1.0 MB");
    EXPECT_EQ(FileUtils::getConvertedSizeWithUnit("1048576", false), "1.0MB");
    // An empty size gives empty text, with neither a unit nor a lone space.
    EXPECT_EQ(FileUtils::getConvertedSizeWithUnit("", true), "");
    EXPECT_EQ(FileUtils::getConvertedSizeWithUnit("", false), "");
}

TEST(HyperLinkDecoration, LinksAndLineBreaks)
{
    struct Case {
        const char* name;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        { "two links", "see http://a.b/c. or http://d.e",
            "see <a href=\"http://a.b/c.\">http://a.b/c.</a> or <a href=\"http://d.e\">http://d.e</a>" },
        { "https linked", "https://secure.example", "<a href=\"https://secure.example\">https://secure.example</a>" },
        { "apostrophe in the address", "http://x.y/'onmouseover='alert(1)",
            "<a href=\"http://x.y/&#39;onmouseover=&#39;alert\">http://x.y/&#39;onmouseover=&#39;alert</a>(1)" },
        { "markup in the text", "<b>terms</b> & \"conditions\" it's",
            "&lt;b&gt;terms&lt;/b&gt; &amp; &quot;conditions&quot; it&#39;s" },
        { "markup in the address", "http://x.y/<script>",
            "<a href=\"http://x.y/&lt;script&gt;\">http://x.y/&lt;script&gt;</a>" },
        { "other schemes stay text", "javascript:alert(1) ftp://a.b HTTP://A.B",
            "javascript:alert(1) ftp://a.b HTTP://A.B" },
        { "ends at separators", "(http://x.y/z),next", "(<a href=\"http://x.y/z\">http://x.y/z</a>),next" },
        { "crlf", "one\r\ntwo\nthree", "one<br/>two\nthree" },
        { "link before crlf", "http://a.b\r\nend", "<a href=\"http://a.b\">http://a.b</a><br/>end" },
        { "same link twice", "http://a.b and http://a.b",
            "<a href=\"http://a.b\">http://a.b</a> and <a href=\"http://a.b\">http://a.b</a>" },
        { "bare scheme", "http://", "<a href=\"http://\">http://</a>" },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::hyperLinkDecoration(QString::fromUtf8(c.input)), QString::fromUtf8(c.output));
    }
}

// What a click opens is what Qt reads from the markup: the address as written,
// "&" and a closing "\\" included, and each link its own.
TEST(HyperLinkDecoration, ClickOpensTheAddressAsWritten)
{
    struct Case {
        const char* name;
        QString input;
        QStringList addresses;
    };
    const Case cases[] = {
        { "query", "see https://shop.example/buy?a=1&b=2", { "https://shop.example/buy?a=1&b=2" } },
        { "backslash before the next link", "http://a.b/c\\ and http://d.e/",
            { "http://a.b/c\\", "http://d.e/" } },
        { "quotes", "http://x.y/\"q\"'s", { "http://x.y/\"q\"'s" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setHtml(vl::core::tools::hyperLinkDecoration(c.input));
        QStringList opened;
        // A link appears as a fragment whose character format is an anchor, so walking the
        // fragments of each block collects the addresses in the order of the text.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                if (fragment.fragment().charFormat().isAnchor())
                    opened << fragment.fragment().charFormat().anchorHref();
        EXPECT_EQ(opened, c.addresses);
        // The visible text must equal the input too, which shows that escaping is undone on
        // display and nothing is lost around the links.
        EXPECT_EQ(document.toPlainText(), c.input);
    }
}
