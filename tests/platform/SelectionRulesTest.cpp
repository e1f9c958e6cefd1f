// Rule and target lists come from outside: they read as the rules and
// selections they carry, and one beyond the bounds of the profile XML that
// carries them (more rules, larger, nested deeper) is refused at once, by the
// reader and by the engine functions that take it, never read for minutes.

#include "StandInEngine.h"

#include "ProfileRecord.h"
#include "Selection.h"

#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

using vl::engine::selection::readRules;
using vl::engine::selection::Rule;
using vl::test::wide;

QString repeated(const QString& part, int times)
{
    QString text;
    text.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// Targets each inside the one before, as deep as `depth`: read with a
// document tree, each target's text walks all below it.
QString nestedTargets(int depth)
{
    return QStringLiteral("<syncRule type=\"FILE\">") + repeated(QStringLiteral("<target>/a"), depth)
        + repeated(QStringLiteral("</target>"), depth) + QStringLiteral("</syncRule>");
}

QString nestedRules(int depth)
{
    return repeated(QStringLiteral("<syncRule type=\"FILE\">"), depth) + QStringLiteral("<target>/a</target>")
        + repeated(QStringLiteral("</syncRule>"), depth);
}

QString rules(int count)
{
    return QStringLiteral("<syncRules>")
        + repeated(QStringLiteral("<syncRule type=\"FILE\"><targets><target>/a</target></targets></syncRule>"), count)
        + QStringLiteral("</syncRules>");
}

// What a rule holds, as one text to compare.
QString shown(const Rule& rule)
{
    QString text = (rule.online ? QStringLiteral("online") : QStringLiteral("local"))
        + QStringLiteral(" +[%1] -[%2]")
              .arg(rule.included.join(QLatin1Char('|')), rule.excluded.join(QLatin1Char('|')));
    if (rule.extensions)
        text += QStringLiteral(" ext[%1]").arg(rule.extensions->join(QLatin1Char('|')));
    if (rule.maxSize)
        text += QStringLiteral(" max %1").arg(*rule.maxSize);
    if (rule.minDate)
        text += QStringLiteral(" from %1").arg(rule.minDate->toString(Qt::ISODate));
    if (rule.maxAgeDays)
        text += QStringLiteral(" days %1").arg(*rule.maxAgeDays);
    return text;
}

QStringList shown(const std::optional<std::vector<Rule>>& rules)
{
    QStringList texts;
    for (const Rule& rule : rules.value_or(std::vector<Rule>()))
        texts << shown(rule);
    return texts;
}

TEST(SelectionRules, DocumentsReadAsTheRulesTheyCarry)
{
    struct Case {
        const char* name;
        QString xml;
        QStringList expected;
    };
    const Case cases[] = {
        { "one rule, targets as text or uri, filters",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\">\n  <targets>\n    <target>/home/a</target>\n"
                           "    <target exclude=\"true\">\n      <uri>/home/a/b</uri>\n    </target>\n  </targets>\n"
                           "  <filters><filter type=\"EXTENSION\"> JPG, png ,</filter>"
                           "<filter type=\"MAX_SIZE\">100</filter><filter type=\"MIN_DATE\">20240131</filter>"
                           "<filter type=\"MAX_AGE\">7</filter></filters>\n</syncRule>"),
            { QStringLiteral("local +[/home/a] -[/home/a/b] ext[jpg|png] max 100 from 2024-01-31 days 7") } },
        { "several rules, a mailer rule selecting nothing",
            QStringLiteral("<syncRules><syncRule type=\"MAILER\"><target>/mail</target></syncRule>"
                           "<syncRule type=\"FILE\" location=\"ONLINE\"><target>/o</target></syncRule>"
                           "<syncRule><target><uri>/p</uri><uri>/q</uri></target></syncRule></syncRules>"),
            { QStringLiteral("online +[/o] -[]"), QStringLiteral("local +[/p] -[]") } },
        { "every character is the name's, escaped names read, only clean absolute paths",
            QStringLiteral("<syncRule><target>/doc </target><target>%2Fcaf%E9</target><target>docs</target>"
                           "<target>/a/../b</target><target>/a/</target><target><![CDATA[/x&y]]></target></syncRule>"),
            { QStringLiteral("local +[/doc |/caf") + QChar(0xDCE9) + QStringLiteral("|/x&y] -[]") } },
        { "the local root stands for the root folder",
            QStringLiteral("<syncRule><target>") + QStringLiteral("dao:local-host")
                + QStringLiteral("</target></syncRule>"),
            { QStringLiteral("local +[/] -[]") } },
        { "a rule element nested in another holds its own targets",
            QStringLiteral("<syncRule><target>/outer</target><syncRule location=\"ONLINE\"><target>/inner</target>"
                           "</syncRule></syncRule>"),
            { QStringLiteral("local +[/outer] -[]"), QStringLiteral("online +[/inner] -[]") } },
        { "not XML", QStringLiteral("<syncRule><target>/a</target>"), {} },
        { "as many rules as may be", rules(vl::engine::selection::kMostRules),
            QStringList(vl::engine::selection::kMostRules, QStringLiteral("local +[/a] -[]")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readRules(c.xml);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(shown(read), c.expected);
    }
}

// Lists no profile holds: more rules, nested deeper or larger than a
// profile's XML may be. The first ones took from seconds to minutes to read.
TEST(SelectionRules, ListsBeyondTheBoundsOfAProfileAreRefused)
{
    struct Case {
        const char* name;
        QString xml;
    };
    const Case cases[] = {
        { "targets nested 4000 deep", nestedTargets(4000) },
        { "rules nested 16000 deep", nestedRules(16000) },
        { "targets nested one level deeper than a profile reads", nestedTargets(256) },
        { "one rule more than may be", rules(vl::engine::selection::kMostRules + 1) },
        { "larger than a profile",
            QStringLiteral("<syncRule><target>/a</target><!--")
                + QString(int(vl::engine::record::kMostProfileBytes), u'x') + QStringLiteral("--></syncRule>") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readRules(c.xml).has_value());
        EXPECT_TRUE(vl::engine::selection::parseRules(c.xml).empty());
    }
    // As deep as a profile may be, it is read: the outermost target holds the text of all within it.
    EXPECT_EQ(shown(readRules(nestedTargets(250))),
        QStringList({ QStringLiteral("local +[%1] -[]").arg(repeated(QStringLiteral("/a"), 250)) }));
}

class SelectionRulesEngineTest : public vl::test::StandInEngineTest
{
};

// The engine functions that take such a list refuse it with their reason, at once.
TEST_F(SelectionRulesEngineTest, EngineRefusesListsBeyondTheBounds)
{
    const std::wstring estimate = vlBackup_StartSizeEstimator(wide(nestedTargets(4000)).c_str());
    EXPECT_NE(estimate.find(L"nested deeper than a profile holds"), std::wstring::npos);
    EXPECT_EQ(estimate.find(L"SUCCESS"), std::wstring::npos);

    const QString deepTargets = QStringLiteral("<targets>") + repeated(QStringLiteral("<target>device:/a"), 4000)
        + repeated(QStringLiteral("</target>"), 4000) + QStringLiteral("</targets>");
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const std::wstring restore = vlBackup_StartRestoreFromIdList(wide(deepTargets).c_str(), wide(out.path()).c_str());
    EXPECT_NE(restore.find(L"nested deeper than a profile holds"), std::wstring::npos);
    const std::wstring included = vlBackup_IncludeTargetUri(wide(deepTargets).c_str(), L"/b");
    EXPECT_NE(included.find(L"nested deeper than a profile holds"), std::wstring::npos);
}

} // namespace
