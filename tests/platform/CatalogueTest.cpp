// The engine's English catalogue: its line format, and an entry for every
// text key the application's sources pass to translate().

#include "Catalogue.h"
#include "StandInEngine.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace {

// Checks the catalogue from three sides. A table of sample lines goes through parseCatalogueLine
// to fix what counts as an entry and how its text is unescaped. The application's sources are then
// scanned for text keys, and each one found must translate to something. Last, the shipped file is
// read line by line through the same parser, looking for repeated keys and empty texts.
TEST(CatalogueLine, ReadsKeyAndTextAndSkipsTheRest)
{
    struct Case {
        const char* name;
        std::string line;
        bool parsed;
        std::wstring key;
        std::wstring text;
    };
    const Case cases[] = {
        { "plain", "QT_KEY=Some text", true, L"QT_KEY", L"Some text" },
        { "blanks around", "  QT_KEY =  Some text \r", true, L"QT_KEY", L"Some text" },
        { "equals in text", "QT_KEY=a=b", true, L"QT_KEY", L"a=b" },
        { "escapes", "QT_KEY=one\\ntwo \\\\ three", true, L"QT_KEY", L"one\ntwo \\ three" },
        { "utf-8", "QT_KEY=Zo\xc3\xab \xf0\x9f\x98\x80", true, L"QT_KEY", L"Zo\u00eb \U0001F600" },
        { "empty text", "QT_KEY=", true, L"QT_KEY", L"" },
        { "comment", "# QT_KEY=text", false, L"", L"" },
        { "blank", "   ", false, L"", L"" },
        { "no equals", "QT_KEY text", false, L"", L"" },
        { "no key", "=text", false, L"", L"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring key;
        std::wstring text;
        EXPECT_EQ(vl::engine::parseCatalogueLine(c.line, key, text), c.parsed);
        // For a refused line only the return value is checked, not what key and text then hold.
        if (c.parsed) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(text, c.text);
        }
    }
}

// Text keys in the application's sources: literal arguments of translate(),
// and every "QT_..." literal (the application's text keys, also kept in tables).
std::set<QString> applicationTextKeys()
{
    // The raw string needs its own delimiter, since the pattern itself contains a parenthesis
    // followed by a quote.
    static const QRegularExpression translateCall(
        QString::fromLatin1(R"re(translate\(\s*(?:QStringLiteral|QLatin1String|QString(?:::fromLatin1)?)?\(?\s*"([^"]+)")re"));
    static const QRegularExpression textKey(QString::fromLatin1(R"re("(QT_[A-Z0-9_]+)")re"));
    // A key such as translate("QT_X") matches both patterns; the set keeps it once.
    std::set<QString> keys;
    QDirIterator files(QStringLiteral(VL_APP_SOURCE_DIR), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (const auto& re : { translateCall, textKey }) {
            auto matches = re.globalMatch(source);
            while (matches.hasNext())
                keys.insert(matches.next().captured(1));
        }
    }
    return keys;
}

TEST(Catalogue, EveryKeyTheApplicationTranslatesHasAText)
{
    vlBackupControl_Reset();
    const auto keys = applicationTextKeys();
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_STRNE(vlAPP_Translate(key.toStdWString().c_str()), L"");
    }
    vlBackupControl_Reset();
}

TEST(Catalogue, ShippedFileLoadsAndHasNoDuplicateKeys)
{
    QFile file(QStringLiteral(VL_ENGINE_CATALOGUE_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::set<std::wstring> seen;
    int entries = 0;
    while (!file.atEnd()) {
        std::wstring key;
        std::wstring text;
        if (!vl::engine::parseCatalogueLine(file.readLine().toStdString(), key, text))
            continue;
        ++entries;
        EXPECT_TRUE(seen.insert(key).second) << "duplicate key";
        // The parser accepts "QT_KEY=" as an entry, but the shipped file may not hold one.
        EXPECT_FALSE(text.empty());
    }
    // Without this, a file with no entry at all would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(entries, 0);
}

} // namespace
