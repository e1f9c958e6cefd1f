/*
 * Tests ProfileParser in both directions and for its list forms. Loading fills a
 * BackupProfileModel from a bare or once-wrapped profile, and the tests fix which values are kept,
 * emptied or set to a default when parts are missing. Writing a loaded profile must give back
 * elements the model has no field for. Further tests cover the backup summary, which replaces
 * earlier figures, and the lists, which append to what the caller passes in and drop entries they
 * cannot use.
 */
#include "parser/ProfileParser.h"

#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"

#include "../model/CanonicalXml.h"
#include "EngineFixture.h"

#include <QFile>
#include <QRegularExpression>

using vl::model::BackupProfileModel;
using vl::model::ProfileModel;
using vl::parser::ProfileParser;

namespace {

// Reads a profile file from the fixtures folder as UTF-8. A file that cannot be opened gives a
// null text, so the caller's checks on the loaded fields fail rather than this helper.
QString fixture(const char* name)
{
    QFile file(QStringLiteral(VL_TEST_FIXTURES_DIR "/profiles/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ProfileParserTest : public vl::test::EngineFixture
{
};

} // namespace

TEST_F(ProfileParserTest, FullProfileFillsEveryField)
{
    BackupProfileModel profile;
    ProfileParser::load(fixture("full_profile.xml"), profile, true);
    EXPECT_EQ(profile.getProfileName(), "Home & Work");
    EXPECT_EQ(profile.getPlatform(), ProfileModel::PLATFORM_LINUX);
    EXPECT_EQ(profile.getHostId(), "HOST-FROM-OPTIONS");
    EXPECT_TRUE(profile.isDefaultProfile());
    EXPECT_EQ(profile.getNumberOfFile(), "1234");
    EXPECT_EQ(profile.getLastBackupDate(), "20090307T140509");
    EXPECT_TRUE(profile.isEncrypted());
    EXPECT_EQ(profile.getControl(), "C1");
    EXPECT_EQ(profile.getControlTest(), "C2");
    EXPECT_EQ(profile.getProfileHint(), "my hint");
    EXPECT_EQ(profile.getOnlineLogin(), "me@example.com");
    EXPECT_EQ(profile.getOnlinePwd(), "s3cret");
    EXPECT_TRUE(profile.isAutoOnlineBackup());
    EXPECT_EQ(profile.getTotalOnlineSpace(), "100");
    EXPECT_EQ(profile.getVersionNumber(), "3.0.00001");
    EXPECT_EQ(profile.getProfileLanguageBackup(), "FR");
    // The LOCAL location is selected first, so that the question about targets concerns that rule.
    profile.getOptionModel()->selectSyncRuleLocation(vl::model::LOCAL);
    EXPECT_TRUE(profile.asTargetsIncluded());
}

TEST_F(ProfileParserTest, ProfileIsFoundBareOrInOneEnvelope)
{
    const QString bare = "<profile><profileinfo><login name=\"A\"/></profileinfo></profile>";
    const QString wrapped = "<event type=\"profile_loaded\">" + bare + "</event>";
    // One element may stand around the profile, whatever its purpose, but with two around it the
    // profile is not found.
    const QString tooDeep = "<event><x>" + bare + "</x></event>";
    struct Case {
        const char* name;
        QString xml;
        const char* expected;
    };
    const Case cases[] = { { "bare", bare, "A" }, { "wrapped", wrapped, "A" }, { "too deep", tooDeep, "old" },
        { "garbage", "<<<", "old" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupProfileModel profile;
        // The old name shows whether anything was loaded: it stays when no profile is found.
        profile.setProfileName("old");
        ProfileParser::load(c.xml, profile, false);
        EXPECT_EQ(profile.getProfileName(), QString::fromUtf8(c.expected));
    }
}

TEST_F(ProfileParserTest, MissingPartsKeepOrDefault)
{
    BackupProfileModel profile;
    profile.setOnlineLogin("kept@example.com");
    profile.setAutoOnlineBackup(true);
    profile.setPlatform(ProfileModel::PLATFORM_WIN32);
    profile.setHostId("old host");
    // The login has no name, and the online data and the main host are absent. Each missing part
    // has its own rule: login and platform are kept, the automatic backup flag falls to false,
    // name and host id are emptied, and the version gets its default.
    ProfileParser::load(
        "<profile><profileinfo><login/></profileinfo><options><gui/></options></profile>", profile, false);
    EXPECT_EQ(profile.getOnlineLogin(), "kept@example.com");
    EXPECT_FALSE(profile.isAutoOnlineBackup());
    EXPECT_TRUE(profile.getProfileName().isEmpty());
    EXPECT_TRUE(profile.getHostId().isEmpty());
    EXPECT_EQ(profile.getPlatform(), ProfileModel::PLATFORM_WIN32);
    EXPECT_EQ(profile.getVersionNumber(), "2.7.00000");
}

TEST_F(ProfileParserTest, WritingAReadProfileKeepsEngineElements)
{
    BackupProfileModel profile;
    ProfileParser::load(fixture("full_profile.xml"), profile, true);
    const QString written = profile.toString();
    // These pieces have no field in the model. They must survive load and save, or saving would
    // strip settings the engine still needs.
    EXPECT_TRUE(written.contains("futureOption=\"42\""));
    EXPECT_TRUE(written.contains("<engineOnly keep=\"yes\"/>"));
    EXPECT_TRUE(written.contains("theme=\"dark\""));

    // The written text is loaded into a second, empty profile, so nothing can come from the first
    // one.
    BackupProfileModel again;
    ProfileParser::load(written, again, true);
    // Attributes come out in hash order, which may differ between two equal documents.
    EXPECT_EQ(vl::test::canonicalXml(again.toString()), vl::test::canonicalXml(written));
}

TEST_F(ProfileParserTest, AnOpenedProfileWithoutASectionKeepsTheOneHeld)
{
    const char* sections[] = { "mainHost", "gui", "marketing", "engine" };
    // Each pass leaves out one section and starts from a freshly loaded profile, so a loss in one
    // pass cannot affect the next.
    for (const char* left : sections) {
        SCOPED_TRACE(left);
        BackupProfileModel profile;
        ProfileParser::load(fixture("full_profile.xml"), profile, true);
        const QString before = profile.toString();

        // The engine opens the profile and answers with every section but one, all unchanged.
        QString answer = before;
        // The first form matches an element closed in its own tag, the second one with content up
        // to its nearest end tag, over several lines if need be. Attributes need white space after
        // the name, so a longer name with the same beginning does not match.
        const QRegularExpression section(
            QStringLiteral("<%1(\\s[^>]*)?/>|<%1(\\s[^>]*)?>.*?</%1>").arg(QLatin1String(left)),
            QRegularExpression::DotMatchesEverythingOption);
        // Without this check, a section missing from the written profile would make the pass
        // succeed without testing anything.
        ASSERT_TRUE(answer.contains(section));
        answer.remove(section);
        // The answer goes into the profile that already holds all sections, as happens when the
        // engine replies to an open call. The one left out must keep its held content.
        ProfileParser::load("<event type=\"profile_loaded\">" + answer + "</event>", profile, true);

        const auto options = profile.getOptionModel();
        EXPECT_TRUE(options->isSetupDone());
        EXPECT_TRUE(options->isAutoStartBackup());
        EXPECT_EQ(options->getNbRevisionsToKeep(), 5u);
        EXPECT_EQ(profile.getHostId(), "HOST-FROM-OPTIONS");
        // The getters above cover a few values; comparing the whole text shows that the missing
        // section is intact and that none is doubled.
        EXPECT_EQ(vl::test::canonicalXml(profile.toString()), vl::test::canonicalXml(before));
    }
}

TEST_F(ProfileParserTest, SummarySetsTheLastBackupFigures)
{
    auto profile = QSharedPointer<BackupProfileModel>::create();
    ProfileParser::parseSummary("<event><fileCount>7</fileCount><dataSize>10</dataSize></event>", profile);
    EXPECT_EQ(profile->getNumberOfFile(), "7");
    // This summary has a date but no file count. The count of 7 from the first summary is emptied,
    // so figures from two backups never mix.
    ProfileParser::parseSummary("<event><date>20200101T000000</date></event>", profile);
    EXPECT_EQ(profile->getLastBackupDate(), "20200101T000000");
    EXPECT_TRUE(profile->getNumberOfFile().isEmpty());
    // The root must be event, so this count of 9 is not read.
    ProfileParser::parseSummary("<other><fileCount>9</fileCount></other>", profile);
    EXPECT_TRUE(profile->getNumberOfFile().isEmpty());
}

TEST(ProfileLists, EachListFormAppends)
{
    // The existing entry shows that the list is added to, not cleared, which leaves it to the
    // caller to pass an empty list when that is wanted.
    QStringList names{ "existing" };
    ProfileParser::loadList("<profiles><name>A</name><name>B</name></profiles>", names);
    EXPECT_EQ(names, QStringList({ "existing", "A", "B" }));

    QList<vl::core::ProfileTupple> tuples;
    // Four profiles go in and two come out: the one without a name and the one named N/A are
    // dropped. Only the word true sets a flag, so yes leaves the first one not default.
    ProfileParser::loadDefaultProfileList(
        "<profiles><profile name=\"A\" recovery=\"h\" isDefault=\"yes\" doCrypt=\"true\"/><profile/>"
        "<profile name=\"N/A\"/><profile name=\"B\" isDefault=\"true\"/></profiles>",
        tuples);
    ASSERT_EQ(tuples.size(), 2);
    EXPECT_EQ(tuples[0].name, "A");
    EXPECT_EQ(tuples[0].hint, "h");
    EXPECT_TRUE(tuples[0].doCrypt);
    EXPECT_FALSE(tuples[0].isDefault);
    EXPECT_TRUE(tuples[1].isDefault);

    QMap<QString, bool> desktop;
    ProfileParser::loadListDesktop("<profiles><name available=\"true\">A</name><name>B</name></profiles>", desktop);
    EXPECT_EQ(desktop.value("A"), true);
    EXPECT_EQ(desktop.value("B"), false);
    // A lookup in the map also gives false for a missing key, so this line is needed to show that
    // B was really stored, as not available.
    EXPECT_TRUE(desktop.contains("B"));

    QList<QSharedPointer<ProfileModel>> sync;
    // The profiles stand side by side with no common root element. A language that is not a number
    // reads as 0, and the profile itself is kept.
    ProfileParser::loadListPIM("<profile><name>S1</name><language>7</language><hint>h</hint></profile>"
                               "<profile><name>S2</name><language>abc</language></profile>",
        sync);
    ASSERT_EQ(sync.size(), 2);
    EXPECT_EQ(sync[0]->getProfileName(), "S1");
    EXPECT_EQ(sync[0]->getProfileLanguage(), 7u);
    EXPECT_EQ(sync[1]->getProfileLanguage(), 0u);
    // The list already holds two entries. A cut-off profile adds none and leaves those two in
    // place.
    ProfileParser::loadListPIM("<profile><name>broken", sync);
    EXPECT_EQ(sync.size(), 2);
}

// One sync profile the list cannot carry (a control character, a stray
// markup character) hides none of the others.
TEST(ProfileLists, OneBadSyncProfileHidesNoOther)
{
    const QString good1 = QStringLiteral("<profile><name>First</name><language>7</language><hint>h</hint></profile>");
    // The space inside the start tag is deliberate: such a tag must be recognised too. The escaped
    // ampersand comes back as a plain one in the hint.
    const QString good2 = QStringLiteral("<profile ><name>Last</name><hint>a &amp; b</hint></profile>");
    struct Case {
        const char* name;
        QString bad;
    };
    // The first two cases break XML inside a closed profile. The third has no end tag of its own,
    // so the next profile's start has to end it; pairing it with the next end tag would swallow
    // the good one.
    const Case cases[] = {
        { "control character",
            QStringLiteral("<profile><name>Odd</name><hint>a") + QChar(1) + QStringLiteral("</hint></profile>") },
        { "unescaped markup", QStringLiteral("<profile><name>Odd</name><hint>a < b & c</hint></profile>") },
        { "unclosed", QStringLiteral("<profile><name>Odd</name><hint>") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QSharedPointer<ProfileModel>> sync;
        // The bad entry sits between two good ones, so both reading up to it and picking up again
        // after it are tested.
        ProfileParser::loadListPIM(good1 + c.bad + good2, sync);
        ASSERT_EQ(sync.size(), 2);
        EXPECT_EQ(sync[0]->getProfileName(), "First");
        EXPECT_EQ(sync[0]->getProfileLanguage(), 7u);
        EXPECT_EQ(sync[0]->getProfileHint(), "h");
        EXPECT_EQ(sync[1]->getProfileName(), "Last");
        EXPECT_EQ(sync[1]->getProfileHint(), "a & b");
    }
}
