/*
 * Checks the backup options from both ends: they go in as parsed profile elements or through
 * setters, and come out through getters, signals and the XML of toXML(). File kinds, filters and
 * targets belong to one current rule, which selectSyncRuleLocation() picks from the rules added
 * before, so a test that wants a stored rule changed must add and select it first. The model keeps
 * the very rule objects it is given, and tests read and change them through their own pointers
 * too. Writing changes the model: toXML() stamps the application's version and language into a
 * held gui element.
 */
#include "model/BackupOptionsModel.h"

#include "core/VlApplication.h"
#include "engine/AppActionController.h"

#include "CanonicalXml.h"
#include "EngineFixture.h"
#include "TestBranding.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

using vl::model::BackupOptionsModel;
using vl::model::SyncRule;
using vl::test::canonicalXml;
using vl::test::parsedXml;
using namespace vl::model;

namespace {

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(VL_TEST_FIXTURES_DIR "/options/") + name);
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and so need a
    // void function. A file that cannot be opened fails the test here, with its name.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

QSharedPointer<SyncRule> rule(SyncRuleLocation location, SyncRuleType type)
{
    return QSharedPointer<SyncRule>(new SyncRule(location, type));
}

// Takes the model by non-const reference because toXML() updates version and language when there
// is a gui element. A test that wants to see the values as read has to ask for them before calling
// this.
QString written(BackupOptionsModel& model)
{
    QDomDocument doc;
    // The element belongs to the document toXML() built it in, so it is imported, with all its
    // children, before it can become the root of this one.
    doc.appendChild(doc.importNode(model.toXML(), true));
    return canonicalXml(doc);
}

// Fills the options from a profile's "options" element the way the profile
// reader does.
void readOptions(BackupOptionsModel& model, const QDomDocument& profile)
{
    // A missing element makes firstChildElement() return a null element, which is passed on to the
    // setter as it is.
    const QDomElement options = profile.documentElement().firstChildElement(QStringLiteral("options"));
    model.setHostOptions(options.firstChildElement(QStringLiteral("mainHost")));
    model.setGuiOptions(options.firstChildElement(QStringLiteral("gui")));
    model.setMarketingOptions(options.firstChildElement(QStringLiteral("marketing")));
    model.setEngineOptions(options.firstChildElement(QStringLiteral("engine")));
    const QDomElement rules = options.firstChildElement(QStringLiteral("syncRules"));
    for (QDomElement element = rules.firstChildElement(QStringLiteral("syncRule")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("syncRule"))) {
        auto read = rule(string2Location(element.attribute(QStringLiteral("location"))),
            string2Type(element.attribute(QStringLiteral("type"))));
        // Each rule gets a document of its own with the syncRule element as root, a deep copy that
        // does not depend on the profile document.
        QDomDocument own;
        own.appendChild(own.importNode(element, true));
        read->setData(own);
        model.addSyncRule(read);
    }
}

// gtest builds a new fixture object for each test, so the model and the three rules start fresh.
// Branding, version number and language live outside the object and are therefore set in SetUp(),
// which runs after the model has been constructed.
class BackupOptionsModelTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
        vl::core::VlApplication::setVersionNumber("3.1", "16189");
        vl::core::AppActionController::getInstance()->setLanguage("FR");
    }
    void TearDown() override
    {
        // Branding is process-wide, so it is taken out again before the base class tears down its
        // part.
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    // A model holding LOCAL SyncRuleType::FILE, ONLINE SyncRuleType::FILE and LOCAL MAILER rules.
    void addThreeRules()
    {
        model.addSyncRule(localFile);
        model.addSyncRule(onlineFile);
        model.addSyncRule(localMailer);
    }

    QSharedPointer<vl::test::TestBranding> branding;
    BackupOptionsModel model;
    // FILE is qualified because the bare name would clash with the stdio type. The fixture keeps
    // its own pointers to the rules so that tests can compare identity, and can still use a rule
    // after the model has removed it.
    QSharedPointer<SyncRule> localFile = rule(LOCAL, SyncRuleType::FILE);
    QSharedPointer<SyncRule> onlineFile = rule(ONLINE, SyncRuleType::FILE);
    QSharedPointer<SyncRule> localMailer = rule(LOCAL, MAILER);
};

} // namespace

// A new model accepts these calls, but nothing of them is written: there is no engine element to
// carry the first two, and the current rule it starts with is not among the rules it writes.
// Without a gui element, the version falls back to 2.7.00000 even after a write.
TEST_F(BackupOptionsModelTest, NewModelWritesOnlyEmptyRules)
{
    model.setLiveBackup(true);
    model.setNbRevisionsToKeep(5);
    model.selectDocumentFiles(true);
    EXPECT_EQ(written(model), "<options><syncRules/></options>");
    EXPECT_EQ(model.getVersion(), "2.7.00000");
    EXPECT_EQ(model.getLanguageBackup(), "");
}

// The getters are checked before the write, as the profile's version 2.9.01234 and language DE are
// replaced by it: afterwards they read 3.1.16189, joined from the two parts given in SetUp(), and
// FR.
TEST_F(BackupOptionsModelTest, ProfileOptionsAreWrittenBackWithEngineContentKept)
{
    readOptions(model, parsedXml(fixture("profile-options.xml")));
    EXPECT_EQ(model.getVersion(), "2.9.01234");
    EXPECT_EQ(model.getLanguageBackup(), "DE");
    EXPECT_TRUE(model.isSetupDone());
    EXPECT_FALSE(model.isLiveBackup());
    EXPECT_TRUE(model.isAutoStartBackup());
    EXPECT_EQ(model.getNbRevisionsToKeep(), 0u);
    EXPECT_TRUE(model.isCampaignMarketingExcluded("spring"));
    EXPECT_FALSE(model.isCampaignMarketingExcluded("autumn"));

    // The second LOCAL SyncRuleType::FILE rule of the document is dropped.
    ASSERT_TRUE(model.getSyncRule(SyncRuleType::FILE, LOCAL));
    EXPECT_TRUE(model.getSyncRule(SyncRuleType::FILE, LOCAL)->isDocSelected());
    EXPECT_EQ(model.getSyncRule(SyncRuleType::FILE, LOCAL)->getOtherFiles(), "abc");

    model.addCampaignMarketingExclusion("autumn");
    EXPECT_TRUE(model.isCampaignMarketingExcluded("autumn"));
    EXPECT_EQ(written(model), canonicalXml(fixture("options-written.xml")));
    EXPECT_EQ(model.getVersion(), "3.1.16189");
    EXPECT_EQ(model.getLanguageBackup(), "FR");
}

TEST_F(BackupOptionsModelTest, WrittenOptionsAreCopiesOfTheHeldElements)
{
    readOptions(model, parsedXml(fixture("profile-options.xml")));
    model.addCampaignMarketingExclusion("autumn");
    // Changes made to the returned tree must not reach the model, so a second write still has to
    // match the same expected file.
    QDomElement options = model.toXML();
    options.firstChildElement("gui").setAttribute("skin", "red");
    options.firstChildElement("engine").setAttribute("isSetupDone", "false");
    EXPECT_EQ(written(model), canonicalXml(fixture("options-written.xml")));
}

// Only the exact text "true" switches a flag on; "TRUE", "True" and "1" all read as off. A
// revision count that is not an unsigned number, such as -3 or abc, reads as 0.
TEST_F(BackupOptionsModelTest, EngineElementReadsExactTrueAndNumbers)
{
    const struct {
        const char* engine;
        bool setupDone, live, autoStart;
        unsigned revisions;
    } cases[] = {
        { "<engine/>", false, false, false, 0 },
        { "<engine isSetupDone=\"true\" doLiveSync=\"true\" doSyncInStart=\"false\" nbRevisionToKeep=\"12\"/>", true,
            true, false, 12 },
        { "<engine isSetupDone=\"TRUE\" doLiveSync=\"True\" doSyncInStart=\"1\" nbRevisionToKeep=\"-3\"/>", false,
            false, false, 0 },
        { "<engine nbRevisionToKeep=\"abc\"/>", false, false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        const QDomDocument doc = parsedXml(QString::fromUtf8(c.engine));
        // The same model takes each row in turn, so the third row also shows that the true values
        // of the second do not linger.
        model.setEngineOptions(doc.documentElement());
        EXPECT_EQ(model.isSetupDone(), c.setupDone);
        EXPECT_EQ(model.isLiveBackup(), c.live);
        EXPECT_EQ(model.isAutoStartBackup(), c.autoStart);
        EXPECT_EQ(model.getNbRevisionsToKeep(), c.revisions);
    }
    // The last row held "abc"; the write puts out the number that was read, not the original text.
    EXPECT_EQ(model.toXML().firstChildElement("engine").attribute("nbRevisionToKeep"), "0");
}

// The link runs one way: live backup on also turns automatic start on, but live backup off leaves
// it on. The getters answer here although no engine element was ever set.
TEST_F(BackupOptionsModelTest, LiveBackupSwitchesAutoStartOnOnly)
{
    model.setLiveBackup(true);
    EXPECT_TRUE(model.isAutoStartBackup());
    model.setLiveBackup(false);
    EXPECT_FALSE(model.isLiveBackup());
    EXPECT_TRUE(model.isAutoStartBackup());
    model.setAutoStartOnlineBackup(true);
    // The online start setting made just before does not hold the general one on.
    model.setAutoStartBackup(false);
    EXPECT_FALSE(model.isAutoStartBackup());
}

TEST_F(BackupOptionsModelTest, SelectingALocationMakesItsFileRuleCurrent)
{
    addThreeRules();
    QSignalSpy loaded(&model, &BackupOptionsModel::signal_optionsLoaded);

    const struct {
        SyncRuleLocation location;
        QSharedPointer<SyncRule> expected;
    } cases[] = { { LOCAL, localFile }, { ONLINE, onlineFile }, { LOCAL, localFile } };
    // Counts the expected signals: each selection must add exactly one, so three rows give 3 and
    // the selection without a matching rule below gives 4.
    int announced = 0;
    for (const auto& c : cases) {
        model.selectSyncRuleLocation(c.location);
        EXPECT_EQ(model.getCurrentSyncRule(), c.expected);
        EXPECT_EQ(loaded.count(), ++announced);
    }

    // Without an ONLINE rule the current rule stays and is announced again.
    model.removeSyncRule(onlineFile);
    EXPECT_FALSE(model.existSyncRule(SyncRuleType::FILE, ONLINE));
    model.selectSyncRuleLocation(ONLINE);
    EXPECT_EQ(model.getCurrentSyncRule(), localFile);
    EXPECT_EQ(loaded.count(), announced + 1);
}

// Adding a rule whose type and location are taken is silently ignored and the first one stays, as
// the pointer comparison shows.
TEST_F(BackupOptionsModelTest, RulesAreUniquePerTypeAndLocation)
{
    addThreeRules();
    const auto duplicate = rule(LOCAL, SyncRuleType::FILE);
    model.addSyncRule(duplicate);
    EXPECT_EQ(model.getSyncRule(SyncRuleType::FILE, LOCAL), localFile);
    EXPECT_TRUE(model.existSyncRule(MAILER, LOCAL));
    EXPECT_FALSE(model.existSyncRule(MAILER, ONLINE));
    EXPECT_FALSE(model.getSyncRule(MAILER, ONLINE));

    // Removal goes by the object itself, not by its type and location.
    model.removeSyncRule(duplicate);
    EXPECT_EQ(model.getSyncRule(SyncRuleType::FILE, LOCAL), localFile);
    model.removeSyncRule(localFile);
    EXPECT_FALSE(model.existSyncRule(SyncRuleType::FILE, LOCAL));
}

// Removing all rules also clears the current one, the only state here in which
// getCurrentSyncRule() is null. Setters must then do nothing, and getters return false, empty text
// or an empty list.
TEST_F(BackupOptionsModelTest, NothingBreaksWithoutACurrentRule)
{
    addThreeRules();
    QSignalSpy loaded(&model, &BackupOptionsModel::signal_optionsLoaded);
    model.removeAllSyncRules();
    EXPECT_FALSE(model.getCurrentSyncRule());
    model.selectSyncRuleLocation(LOCAL);
    EXPECT_FALSE(model.getCurrentSyncRule());
    // Unlike a selection that keeps an existing current rule, one that ends with no rule at all is
    // not announced.
    EXPECT_EQ(loaded.count(), 0);

    model.selectAllFiles(true);
    model.selectDocumentFiles(true);
    model.selectSizeFilter(true, true, "1", "2");
    model.selectRelativeDateFilter(true, "7");
    model.selectAbsoluteDateFilter(true, "20090101");
    model.setCustomFileExtension("abc def");
    model.setTargets({});
    model.selectMailerFiles(true);
    EXPECT_FALSE(model.isAllFilesSelected());
    EXPECT_FALSE(model.isDocumentSelected());
    EXPECT_FALSE(model.isSizeFilterSelected());
    EXPECT_FALSE(model.isOnlineSizeFilterSelected());
    EXPECT_FALSE(model.isMailerSelected());
    EXPECT_EQ(model.getSizeFilter(), "");
    EXPECT_EQ(model.getRelativeDateFilter(), "");
    EXPECT_EQ(model.getAbsoluteDateFilter(), "");
    EXPECT_EQ(model.getOtherFiles(), "");
    EXPECT_TRUE(model.getTargets().isEmpty());
    EXPECT_FALSE(model.asTargetsIncluded());
    EXPECT_EQ(written(model), "<options><syncRules/></options>");

    model.addSyncRule(onlineFile);
    model.selectSyncRuleLocation(ONLINE);
    EXPECT_EQ(model.getCurrentSyncRule(), onlineFile);
    // The one signal comes from the selection; adding the rule announces nothing.
    EXPECT_EQ(loaded.count(), 1);
}

// The call takes a flag and a size for LOCAL and another pair for ONLINE, in the order local flag,
// online flag, local size, online size. Only the pair for the current rule's location is used.
TEST_F(BackupOptionsModelTest, SizeFilterFollowsTheCurrentRulesLocation)
{
    addThreeRules();
    model.selectSyncRuleLocation(ONLINE);
    onlineFile->setSizeFilter(true, "1");
    // With ONLINE current, the false flag switches off the filter set just before, yet the online
    // size, 104857600, is still stored.
    model.selectSizeFilter(true, false, "1048576", "104857600");
    EXPECT_FALSE(onlineFile->isSizeFilterSelected());
    EXPECT_EQ(model.getSizeFilter(), "104857600");
    EXPECT_FALSE(model.isOnlineSizeFilterSelected());

    model.selectSizeFilter(false, true, "1048576", "10485760");
    EXPECT_TRUE(model.isOnlineSizeFilterSelected());
    // The filter is on, but it belongs to an ONLINE rule, so the getter for the local one stays
    // false.
    EXPECT_FALSE(model.isSizeFilterSelected());

    model.selectSyncRuleLocation(LOCAL);
    // The same arguments as in the first call now give the opposite result: the rule is LOCAL, so
    // true and 1048576 apply.
    model.selectSizeFilter(true, false, "1048576", "104857600");
    EXPECT_TRUE(model.isSizeFilterSelected());
    EXPECT_FALSE(model.isOnlineSizeFilterSelected());
    EXPECT_EQ(localFile->getSizeFilter(), "1048576");
}

TEST_F(BackupOptionsModelTest, SelectionsReachTheCurrentRule)
{
    addThreeRules();
    model.selectSyncRuleLocation(LOCAL);
    QSignalSpy changed(localFile.data(), &SyncRule::signal_changed);

    model.selectAllFiles(true);
    EXPECT_TRUE(model.isAllFilesSelected());
    EXPECT_TRUE(model.isDocumentSelected() && model.isMusiqueSelected() && model.isPhotosSelected()
        && model.isPresentationSelected() && model.isSpreadSheetSelected() && model.isVideoSelected());
    EXPECT_FALSE(localFile->isArchiveSelected());
    // Seven signals fit the all-files flag plus the six kinds checked above; archives are not part
    // of the selection.
    EXPECT_EQ(changed.count(), 7);

    // Taking the all-files mark away does not untick the kinds it had ticked.
    model.selectAllFiles(false);
    EXPECT_FALSE(model.isAllFilesSelected());
    EXPECT_TRUE(model.isDocumentSelected());

    model.selectVideoFiles(false);
    model.selectOtherFiles(true);
    model.selectSomeFiles(true);
    model.selectRelativeDateFilter(true, "14");
    // The absolute date filter does not replace the relative one: both are still selected below.
    model.selectAbsoluteDateFilter(true, "20090115");
    EXPECT_FALSE(localFile->isVideoSelected());
    EXPECT_TRUE(model.isOtherFilesSelected());
    EXPECT_TRUE(model.isSomeFilesSelected());
    EXPECT_TRUE(model.isRelativeDateFilterSelected());
    EXPECT_EQ(model.getRelativeDateFilter(), "14");
    EXPECT_TRUE(model.isAbsoluteDateFilterSelected());
    EXPECT_EQ(model.getAbsoluteDateFilter(), "20090115");
}

// No rule is added here: a new model already has a current rule that takes the extensions. Empty
// pieces between separators are dropped, so "abc; def,,ghi" becomes "abc,def,ghi" and a text of
// separators alone becomes empty.
TEST_F(BackupOptionsModelTest, CustomExtensionsSplitAtCommasSemicolonsAndSpaces)
{
    model.setCustomFileExtension("abc; def,,ghi");
    EXPECT_EQ(model.getCurrentSyncRule()->getOtherFiles(), "abc,def,ghi");
    model.setCustomFileExtension(" ,; ");
    EXPECT_EQ(model.getOtherFiles(), "");
}

TEST_F(BackupOptionsModelTest, TargetsAreThoseOfTheCurrentRule)
{
    addThreeRules();
    model.selectSyncRuleLocation(ONLINE);
    const QDomDocument doc = parsedXml("<targets><target>/a</target></targets>");
    model.setTargets(doc.documentElement().childNodes());
    EXPECT_TRUE(model.asTargetsIncluded());
    EXPECT_TRUE(onlineFile->asTargetsIncluded());
    EXPECT_FALSE(localFile->asTargetsIncluded());
    EXPECT_EQ(model.getTargets().size(), 1);
}

// Only a FILE rule was added, yet selecting mail makes a MAILER rule appear in the output, with
// location LOCAL although the current rule is ONLINE.
TEST_F(BackupOptionsModelTest, MailerRuleIsWrittenOnlyWhileMailIsSelected)
{
    model.addSyncRule(onlineFile);
    model.selectSyncRuleLocation(ONLINE);
    onlineFile->setAllFilesSelected(true);
    const QString fileRule = "<syncRule location=\"ONLINE\" type=\"FILE\"><targets/><filters/></syncRule>";
    const QString mailerRule = "<syncRule location=\"LOCAL\" type=\"MAILER\"/>";

    model.selectMailerFiles(true);
    EXPECT_TRUE(model.isMailerSelected());
    QDomDocument doc;
    EXPECT_EQ(canonicalXml(model.serializeSyncRules(doc)), "<syncRules>" + fileRule + mailerRule + "</syncRules>");
    // The document passed in only serves to create the elements; the caller has to attach the
    // result itself.
    EXPECT_TRUE(doc.documentElement().isNull());

    // Mail unticked on the current rule alone leaves the mailer rule out.
    onlineFile->setMailerSelected(false);
    EXPECT_EQ(canonicalXml(model.serializeSyncRules(doc)), "<syncRules>" + fileRule + "</syncRules>");

    // The tick is restored first, so that the rule's absence afterwards is due to the model's own
    // call.
    onlineFile->setMailerSelected(true);
    model.selectMailerFiles(false);
    EXPECT_FALSE(model.isMailerSelected());
    EXPECT_EQ(canonicalXml(model.serializeSyncRules(doc)), "<syncRules>" + fileRule + "</syncRules>");
}

// An exclusion is stored only in a blacklist element that is already there. Without marketing
// options, or with some that lack a blacklist, the call has no effect and creates nothing.
TEST_F(BackupOptionsModelTest, CampaignExclusionsNeedABlacklist)
{
    EXPECT_FALSE(model.isCampaignMarketingExcluded("spring"));
    model.addCampaignMarketingExclusion("spring");
    EXPECT_FALSE(model.isCampaignMarketingExcluded("spring"));

    QDomDocument doc = parsedXml("<marketing><other/></marketing>");
    model.setMarketingOptions(doc.documentElement());
    model.addCampaignMarketingExclusion("spring");
    EXPECT_FALSE(model.isCampaignMarketingExcluded("spring"));

    // The empty campaign element must not make an empty name count as excluded, and names are
    // compared with case: "Spring" does not cover "spring" until that is added too.
    doc = parsedXml("<marketing><blacklist><campaign/><campaign>Spring</campaign></blacklist></marketing>");
    model.setMarketingOptions(doc.documentElement());
    EXPECT_FALSE(model.isCampaignMarketingExcluded(""));
    EXPECT_FALSE(model.isCampaignMarketingExcluded("spring"));
    model.addCampaignMarketingExclusion("spring");
    EXPECT_TRUE(model.isCampaignMarketingExcluded("spring"));
    EXPECT_TRUE(model.isCampaignMarketingExcluded("Spring"));
}

// Version and language are kept in the gui element, so values set before one exists are lost. An
// element without a version still reads as 2.7.00000.
TEST_F(BackupOptionsModelTest, GuiVersionAndLanguageNeedAGuiElement)
{
    model.setVersion("9.9");
    model.setLanguageBackup("IT");
    EXPECT_EQ(model.getVersion(), "2.7.00000");
    EXPECT_EQ(model.getLanguageBackup(), "");

    const QDomDocument doc = parsedXml("<gui/>");
    model.setGuiOptions(doc.documentElement());
    EXPECT_EQ(model.getVersion(), "2.7.00000");
    model.setVersion("9.9");
    model.setLanguageBackup("IT");
    EXPECT_EQ(model.getVersion(), "9.9");
    EXPECT_EQ(model.getLanguageBackup(), "IT");

    (void)model.toXML();
    // The write replaced the 9.9 and IT set just before, so a version given through setVersion()
    // lasts only until the next toXML().
    EXPECT_EQ(model.getVersion(), "3.1.16189");
    EXPECT_EQ(model.getLanguageBackup(), "FR");
}

TEST_F(BackupOptionsModelTest, FiguresAndNotifications)
{
    QSignalSpy estimated(&model, &BackupOptionsModel::signal_sizeEstimatedUpdated);
    QSignalSpy updated(&model, &BackupOptionsModel::signal_optionsUpdated);
    // The value is above 4294967295, so it would be cut if any step held it in 32 bits.
    model.updateSizeEstimated(5000000000ULL);
    EXPECT_EQ(model.getDeviceSizeEstimated(), 5000000000ULL);
    EXPECT_EQ(estimated.count(), 1);
    model.updateOptions();
    EXPECT_EQ(updated.count(), 1);

    model.setDeviceCapacity(7629);
    model.setDeviceFreeSpace(1024);
    model.setCurrentHostId("HOST-1");
    EXPECT_EQ(model.getDeviceCapacity(), 7629u);
    EXPECT_EQ(model.getDeviceFreeSpace(), 1024u);
    EXPECT_EQ(model.getCurrentHostId(), "HOST-1");
}
