/*
 * Feeds the readers of the sync options with engine answers, written inline or loaded from fixture
 * files, and compares what the model or list holds afterwards. Most tests first seed the target
 * with a recognisable value, "stale", "kept" or a full mask, so that replaced, cleared and
 * untouched can be told apart. Broken XML is a regular input here: what was complete before the
 * break counts, and what was cut does not. Several tests also spy on the model's two signals,
 * attaching the spies after the seeding so that the seed's own signals are not counted.
 */
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"
#include "parser/SyncMailOptionsParser.h"
#include "parser/SyncOtherOptionsParser.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace {

using vl::model::SyncMailOptionsModel;
using vl::model::SyncOtherOptionsModel;
using vl::parser::SyncMailOptionsParser;
using vl::parser::SyncOtherOptionsParser;

// A file that cannot be opened is recorded as a failure, but the text is then empty and the test
// goes on. EXPECT is needed because GoogleTest's ASSERT macros return without a value, which a
// function returning QString cannot do.
QString fixture(const char* name)
{
    QFile file(QStringLiteral(VL_TEST_FIXTURES_DIR "/sync/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Every reader leaves the model outside a batch with one update announced.
void expectOneBatch(const QSignalSpy& updated, const QSignalSpy& changed)
{
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(changed.count(), 0);
}

TEST(SyncMailOptionsParser, AvailableSourcesStartWithTheEmptyEntry)
{
    struct Case {
        const char* name;
        QString answer;
        QStringList expected;
    };
    // The empty entry comes first in every result, even for an empty answer, and the seeded
    // "stale" is gone from all of them. In the truncated answer outlook was closed before the text
    // broke off and stays; windows_mail was cut inside its value, "tr", and is not added.
    const Case cases[] = {
        { "fixture", fixture("available-mailers.xml"), { "", "outlook", "windows_mail" } },
        { "empty", QString(), { "" } },
        { "truncated", QStringLiteral("<as_xml><outlook>true</outlook><windows_mail>tr"), { "", "outlook" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncMailOptionsModel model;
        model.addAvailableSource(QStringLiteral("stale"));
        QSignalSpy updated(&model, &SyncMailOptionsModel::signal_modelUpdated);
        QSignalSpy changed(&model, &SyncMailOptionsModel::signal_modelChanged);
        SyncMailOptionsParser::parseGetAvailableSources(&model, c.answer);
        EXPECT_EQ(model.getAvailableSource(), c.expected);
        expectOneBatch(updated, changed);
    }
}

TEST(SyncMailOptionsParser, SelectedSourceIsOneOfTheKnownIds)
{
    struct Case {
        QString answer;
        QString expected;
    };
    // The id is the text of the root element, with the blanks around it removed. It is compared
    // with case, so "Outlook" selects nothing, and an element named outlook does not stand in for
    // the text.
    const Case cases[] = {
        { QStringLiteral("<as_xml version=\"1.0\"> exchange </as_xml>"), QStringLiteral("exchange") },
        { QStringLiteral("<as_xml>outlook_express</as_xml>"), QStringLiteral("outlook_express") },
        { QStringLiteral("<as_xml>Outlook</as_xml>"), QString() },
        { QStringLiteral("<as_xml><outlook/></as_xml>"), QString() },
        { QString(), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        SyncMailOptionsModel model;
        // An accepted account, so choosing "exchange" asks no settings dialog.
        model.setOwaConfigOk(true);
        SyncMailOptionsParser::parseGetSource(&model, c.answer);
        EXPECT_EQ(model.getSelectedSource(), c.expected);
    }
}

TEST(SyncMailOptionsParser, SupportedItemsBecomeTheMask)
{
    struct Case {
        QString answer;
        int expected;
    };
    // The third case shows that mail is 0x2, with the cut contact adding nothing. The first
    // therefore has one bit left, 0x4000, for contact and post together: "TRUE" in capitals does
    // not count as true. Calendar, task and note make the three bits of 0xE0, to which the unknown
    // element x adds none.
    const Case cases[] = {
        { QStringLiteral("<as_xml><mail>true</mail><contact>TRUE</contact><post>true</post></as_xml>"), 0x4002 },
        { QStringLiteral("<as_xml><calendar>true</calendar><task>true</task><note>true</note><x>true</x></as_xml>"),
            0xE0 },
        { QStringLiteral("<as_xml><mail>true</mail><contact>tr"), 0x2 },
        { QString(), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        SyncMailOptionsModel model;
        // Every one of the low sixteen bits is set beforehand, so a reader that only added bits
        // would fail; the empty answer has to bring the mask down to 0.
        model.setSupportedItems(0xFFFF);
        SyncMailOptionsParser::parseGetSupportedItems(&model, c.answer);
        EXPECT_EQ(model.getSupportedItems(), c.expected);
    }
}

TEST(SyncMailOptionsParser, SelectedItemsSetOnlyWhatTheAnswerNames)
{
    SyncMailOptionsModel model;
    model.setSupportedItems(0xFFFF);
    // Values that the reading must visibly change or keep: the size filter goes from 99 to 0 and
    // contact from true to false, while post is still true at the end.
    model.setMailSizeFilter(99);
    model.syncContact(true);
    model.syncPost(true);
    QSignalSpy updated(&model, &SyncMailOptionsModel::signal_modelUpdated);
    QSignalSpy changed(&model, &SyncMailOptionsModel::signal_modelChanged);
    SyncMailOptionsParser::parseGetSelectedItems(&model, fixture("selected-items.xml"));
    expectOneBatch(updated, changed);
    EXPECT_TRUE(model.isMailToSync());
    EXPECT_EQ(model.getMailDateFilter(), 30);
    EXPECT_EQ(model.getMailSizeFilter(), 0);
    EXPECT_FALSE(model.isContactToSync());
    EXPECT_TRUE(model.isCalendarToSync());
    EXPECT_EQ(model.getCalendarDateFilter(), 14);
    EXPECT_TRUE(model.isPostToSync());
}

// Items read before the break keep their effect, here mail and contact. Calendar and task stay
// unselected, as they are in a model nobody has touched; nothing is rolled back.
TEST(SyncMailOptionsParser, SelectedItemsStopAtTheFirstReadingError)
{
    SyncMailOptionsModel model;
    model.setSupportedItems(0xFFFF);
    SyncMailOptionsParser::parseGetSelectedItems(&model, fixture("selected-items-truncated.xml"));
    EXPECT_TRUE(model.isMailToSync());
    EXPECT_TRUE(model.isContactToSync());
    EXPECT_FALSE(model.isCalendarToSync());
    EXPECT_FALSE(model.isTaskToSync());
}

TEST(SyncMailOptionsParser, ExchangeSettingsComeFromTheFirstElement)
{
    struct Case {
        const char* name;
        QString answer;
        // In the order the check below puts them together: mail, server, login, password.
        QStringList texts;
        int port;
    };
    // Once an exchange element is found, it replaces everything: the attributes it lacks become
    // empty, and the port "x", not being a number, becomes 0. Without a readable element all
    // seeded values stay, port 7 included. One update is announced in either case, so the signal
    // alone does not mean that the settings changed.
    const Case cases[] = {
        { "fixture", fixture("exchange.xml"), { "me@example.org", "owa.example.org", "me", "secret" }, 443 },
        { "no port", QStringLiteral("<as_xml><exchange email=\"a\" port=\"x\"/></as_xml>"), { "a", "", "", "" }, 0 },
        { "none", QStringLiteral("<as_xml><outlook/></as_xml>"), { "kept", "kept", "kept", "kept" }, 7 },
        { "malformed", QStringLiteral("<as_xml><exch"), { "kept", "kept", "kept", "kept" }, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncMailOptionsModel model;
        model.setOWAConfig("kept", "kept", "kept", "kept", 7);
        QSignalSpy updated(&model, &SyncMailOptionsModel::signal_modelUpdated);
        QSignalSpy changed(&model, &SyncMailOptionsModel::signal_modelChanged);
        SyncMailOptionsParser::parseOWAConfiguration(&model, c.answer);
        EXPECT_EQ(QStringList({ model.getOWAMail(), model.getOWAServer(), model.getOWALogin(), model.getOWAPass() }),
            c.texts);
        EXPECT_EQ(model.getOWAPort(), c.port);
        expectOneBatch(updated, changed);
    }
}

TEST(SyncMailOptionsParser, FoldersAreTheFolderChildrenAppended)
{
    // The seeded entry shows that the reader appends: the two folders of the fixture follow it,
    // which makes three. The size is asserted first because the entries are then indexed.
    QList<vl::model::MailerFolderItem> folders{ { "0", "", "kept", "" } };
    SyncMailOptionsParser::parseFolders(folders, fixture("folders.xml"));
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0].name, "kept");
    EXPECT_EQ(folders[1].id, "10");
    EXPECT_EQ(folders[1].parentId, "1");
    EXPECT_EQ(folders[1].name, "Inbox");
    EXPECT_EQ(folders[1].childType, "ITEM_MAIL");
    EXPECT_EQ(folders[2].id, "13");
    EXPECT_EQ(folders[2].parentId, "");

    // The answer ends inside the tag of its only child, so no half-read folder may be added and
    // the list keeps its three entries.
    SyncMailOptionsParser::parseFolders(folders, QStringLiteral("<as_xml><child itemtype=\"ITEM_FOLDER\" id=\"9\""));
    EXPECT_EQ(folders.size(), 3);
}

TEST(SyncOtherOptionsParser, AvailableBrowsersReplaceTheList)
{
    struct Case {
        const char* name;
        QString answer;
        QStringList expected;
    };
    // Unlike the mail sources, this list has no empty entry in front, so an empty answer leaves it
    // empty. In the malformed answer IE is complete and kept; opera was opened but never given a
    // value, and is left out.
    const Case cases[] = {
        { "fixture", fixture("browsers.xml"), { "firefox", "opera" } },
        { "empty", QString(), {} },
        { "malformed", QStringLiteral("<as_xml><IE>true</IE><opera>"), { "IE" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncOtherOptionsModel model;
        model.addSupportedBrowser(QStringLiteral("stale"));
        QSignalSpy updated(&model, &SyncOtherOptionsModel::signal_modelUpdated);
        QSignalSpy changed(&model, &SyncOtherOptionsModel::signal_modelChanged);
        SyncOtherOptionsParser::parseGetAvailableBrowsers(&model, c.answer);
        EXPECT_EQ(model.getSupportedBrowsers(), c.expected);
        expectOneBatch(updated, changed);
    }
}

TEST(SyncOtherOptionsParser, SelectedBrowserIsTheFirstNameFound)
{
    struct Case {
        QString answer;
        QString expected;
    };
    // With "firefox IE" the result is IE although firefox stands first in the text: what decides
    // is the order in which the reader tries its names, not their place in the answer. Names are
    // compared with case, so "Firefox" matches nothing.
    const Case cases[] = {
        { QStringLiteral("<as_xml>firefox IE</as_xml>"), QStringLiteral("IE") },
        { QStringLiteral("<as_xml>opera</as_xml>"), QStringLiteral("opera") },
        { QStringLiteral("<as_xml>Firefox</as_xml>"), QString() },
        { QString(), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        SyncOtherOptionsModel model;
        // A previous choice must not survive an answer without a known name: those cases expect an
        // empty selection, not "stale".
        model.setSelectedBrowser(QStringLiteral("stale"));
        SyncOtherOptionsParser::parseGetBrowser(&model, c.answer);
        EXPECT_EQ(model.getSelectedBrowser(), c.expected);
    }
}

} // namespace
