/*
 * Checks how a BackupProfileModel is written to XML and how it takes online account data back from
 * XML. Most tests fill a model, call toString() and parse the text again, so they compare elements
 * and attributes instead of raw strings. Writing also changes the model, because it stamps version
 * and language into the options, so those are read only after toString(). The last test goes the
 * other way: it feeds several XML forms to setOnlineInfo on one model, and each step relies on
 * what the earlier ones left there.
 */
#include "model/BackupProfileModel.h"

#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"

#include "EngineFixture.h"

#include <QDomDocument>
#include <QSignalSpy>

using vl::model::BackupProfileModel;
using vl::model::ProfileModel;

namespace {

class BackupProfileModelTest : public vl::test::EngineFixture
{
};

// Writes the profile afresh on each call and returns the named child of profileinfo. A missing
// element comes back as a null QDomElement instead of a failure, which lets a test assert that it
// is absent. The element stays usable after the local document is gone because QDom handles are
// reference counted.
QDomElement infoElement(BackupProfileModel& profile, const QString& name)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(profile.toString()));
    return document.documentElement().firstChildElement("profileinfo").firstChildElement(name);
}

} // namespace

TEST_F(BackupProfileModelTest, ProfileXmlCarriesEveryAttribute)
{
    BackupProfileModel profile;
    // The markup characters make the round trip prove escaping: unescaped, the text would not
    // parse below.
    profile.setProfileName("A <&> B");
    profile.setPlatform(ProfileModel::PLATFORM_LINUX);
    profile.setHostId("H1");
    profile.setDefaultProfile(true);
    profile.setNumberOfFile("12");
    profile.setSize("4096");
    profile.setLastBackupDate("20090307T140509");
    profile.setEncrypted(true);
    profile.setControl("c");
    profile.setControlTest("ct");
    profile.setProfileHint("hint");
    profile.setOnlineLogin("me@example.com");
    profile.setOnlinePwd("pw");
    profile.setAutoOnlineBackup(true);
    profile.setProviderID("P");
    profile.setUsedOnlineSpace("1");
    profile.setTotalOnlineSpace("2");

    const QString text = profile.toString();
    EXPECT_FALSE(text.startsWith("<?xml"));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), "profile");
    // The order of the children matters here, not just their presence: profileinfo comes first and
    // options directly after it.
    EXPECT_EQ(root.firstChildElement().tagName(), "profileinfo");
    EXPECT_EQ(root.firstChildElement().nextSiblingElement().tagName(), "options");

    struct Case {
        const char* element;
        const char* attribute;
        const char* value;
    };
    // lastMailerBackupDate and mailerType are not set above, so their rows expect the attribute to
    // be written with an empty value.
    const Case cases[] = {
        { "login", "name", "A <&> B" },
        { "login", "hostPlatform", "linux" },
        { "login", "hostId", "H1" },
        { "login", "isDefault", "true" },
        { "stats", "fileCount", "12" },
        { "stats", "dataSize", "4096" },
        { "stats", "lastBackupDate", "20090307T140509" },
        { "stats", "lastMailerBackupDate", "" },
        { "stats", "mailerType", "" },
        { "encryption", "doCrypt", "true" },
        { "encryption", "control", "c" },
        { "encryption", "controlTest", "ct" },
        { "encryption", "recovery", "hint" },
        { "online", "login", "me@example.com" },
        { "online", "password", "pw" },
        { "online", "onlineBackupAuto", "true" },
        { "online", "providerID", "P" },
        { "online", "usedOnlineSpace", "1" },
        { "online", "totalOnlineSpace", "2" },
    };
    const QDomElement info = root.firstChildElement("profileinfo");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + "." + c.attribute);
        const QDomElement element = info.firstChildElement(c.element);
        ASSERT_FALSE(element.isNull());
        // attribute() also returns an empty string for an attribute that is absent, so without
        // this check the two empty rows would pass even if nothing was written.
        EXPECT_TRUE(element.hasAttribute(c.attribute));
        EXPECT_EQ(element.attribute(c.attribute), QString::fromUtf8(c.value));
    }
}

TEST_F(BackupProfileModelTest, OnlineElementOnlyWithALogin)
{
    BackupProfileModel profile;
    // Without a login the online element is left out, and the automatic backup flag reads false
    // although the setter was given true.
    profile.setOnlinePwd("pw");
    profile.setAutoOnlineBackup(true);
    EXPECT_TRUE(infoElement(profile, "online").isNull());
    EXPECT_FALSE(profile.isAutoOnlineBackup());

    // The login alone brings the element back, but being logged in takes both login and password.
    profile.setOnlinePwd(QString());
    profile.setOnlineLogin("me@example.com");
    EXPECT_FALSE(infoElement(profile, "online").isNull());
    EXPECT_FALSE(profile.isOnlineLogged());
    profile.setOnlinePwd("pw");
    EXPECT_TRUE(profile.isOnlineLogged());
}

TEST_F(BackupProfileModelTest, PlatformOutOfRangeIsWin32AndEmptySizeEmptiesOnlyTheRawText)
{
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_G_KB", L"KB");
    BackupProfileModel profile;
    // 7 stands for a value outside the known platforms; it is expected to be written as win32.
    profile.setPlatform(ProfileModel::platform_t(7));
    profile.setSize("2048");
    // The empty size clears the raw dataSize attribute, while the formatted size keeps the earlier
    // figure: 2048 / 1024 gives 2.0, followed by the unit text set above.
    profile.setSize("");
    EXPECT_EQ(infoElement(profile, "login").attribute("hostPlatform"), "win32");
    EXPECT_EQ(infoElement(profile, "stats").attribute("dataSize"), "");
    EXPECT_EQ(profile.getSize(), "2.0 KB");
}

TEST_F(BackupProfileModelTest, WritingSetsVersionAndLanguage)
{
    vl::core::VlApplication::setVersionNumber("3.1", "16189");
    vl::core::AppActionController::getInstance()->setLanguage("FR");
    BackupProfileModel profile;
    QDomDocument document;
    // The options start with another version and language, so the values checked at the end can
    // only come from the write.
    document.setContent(QStringLiteral("<options><gui version=\"1.0\" language=\"EN\"/></options>"));
    profile.getOptionModel()->setGuiOptions(document.documentElement().firstChildElement("gui"));
    // Called for its effect on the options; the text itself is not needed.
    profile.toString();
    EXPECT_EQ(profile.getVersionNumber(), "3.1.16189");
    EXPECT_EQ(profile.getProfileLanguageBackup(), "FR");
}

TEST_F(BackupProfileModelTest, OnlineInfoDirectAndNestedForms)
{
    // Three shapes of the same event: online directly under event, a nested profile whose
    // profileinfo has no online element, and a nested profile that carries only sync rules.
    const char* direct = "<event type=\"online_set_credential_end_event\"><online login=\"a@b\" password=\"p\" "
                         "onlineBackupAuto=\"true\" providerID=\"X\" usedOnlineSpace=\"3\" totalOnlineSpace=\"9\"/>"
                         "</event>";
    const char* nestedWithout = "<event><profile><profileinfo/></profile></event>";
    const char* rule = "<event><profile><options><syncRules><syncRule type=\"FILE\" location=\"ONLINE\"><targets>"
                       "<target>/a</target></targets></syncRule><syncRule type=\"MAILER\" location=\"ONLINE\"/>"
                       "</syncRules></options></profile></event>";

    BackupProfileModel profile;
    QSignalSpy space(&profile, &BackupProfileModel::signal_updateOnlineSpace);
    profile.setOnlineInfo(direct);
    EXPECT_EQ(profile.getOnlineLogin(), "a@b");
    EXPECT_EQ(profile.getTotalOnlineSpace(), "9");
    EXPECT_TRUE(profile.isAutoOnlineBackup());
    EXPECT_FALSE(profile.getUseOnlineAccount());
    // The total space was read from the XML, yet no space signal is expected from that path.
    EXPECT_EQ(space.count(), 0);

    // A profileinfo without online switches getUseOnlineAccount to true but leaves the login from
    // the direct form in place.
    profile.setOnlineInfo(nestedWithout);
    EXPECT_TRUE(profile.getUseOnlineAccount());
    EXPECT_EQ(profile.getOnlineLogin(), "a@b");

    // Text that does not parse is fed in between; the checks below have to hold in spite of it.
    profile.setOnlineInfo("not xml");
    profile.setOnlineInfo(rule);
    // Told again, with another target: the rule already held stays, and alone.
    profile.setOnlineInfo(QString::fromLatin1(rule).replace("<target>/a</target>", "<target>/b</target>"));
    const auto online = profile.getOptionModel()->getSyncRule(vl::model::FILE, vl::model::ONLINE);
    ASSERT_TRUE(online);
    ASSERT_EQ(online->getTargets().size(), 1);
    EXPECT_EQ(online->getTargets().item(0).toElement().text(), "/a");
    // getSyncRule hands back a single rule and would not reveal a duplicate, so the rules are
    // written out and counted.
    QDomDocument written(QStringLiteral("options"));
    written.appendChild(profile.getOptionModel()->serializeSyncRules(written));
    const QString rules = written.toString();
    EXPECT_EQ(rules.count("location=\"ONLINE\""), 1) << rules.toStdString();
    // The MAILER rule came in the same XML as the FILE rule, but it is not taken over.
    EXPECT_FALSE(profile.getOptionModel()->existSyncRule(vl::model::MAILER, vl::model::ONLINE));

    // The total is already 9 from the direct form, and setting it again still signals each time,
    // so listeners cannot take the signal as proof of a new value.
    profile.setTotalOnlineSpace("9");
    profile.setTotalOnlineSpace("9");
    EXPECT_EQ(space.count(), 2);
}
