// The campaigns a person chose not to see again live in the profile's
// marketing options: the engine hands every profile out with the list, and
// what the application saved into it is there after the engine starts again.

#include "StandInEngine.h"

#include <QDomDocument>

namespace {

using vl::test::StandInEngineTest;
using CampaignList = StandInEngineTest;

// A missing element comes back as a null QDomElement, and a lookup on a null element gives null
// again, so callers can chain lookups and test only the end. The element shares its node with the
// document: what is appended below it changes the document too, const reference or not.
QDomElement optionsOf(const QDomDocument& document)
{
    return document.documentElement().firstChildElement(QStringLiteral("options"));
}

// The names of the options' child elements, in order.
QStringList optionNames(const QDomDocument& document)
{
    QStringList names;
    for (QDomElement e = optionsOf(document).firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

// The list is empty both when the blacklist has no campaign and when there is no blacklist at all,
// so a test that needs the element itself has to look for it separately.
QStringList campaignsIn(const QDomDocument& document)
{
    QStringList campaigns;
    const QDomElement blacklist = optionsOf(document)
                                      .firstChildElement(QStringLiteral("marketing"))
                                      .firstChildElement(QStringLiteral("blacklist"));
    for (QDomElement e = blacklist.firstChildElement(QStringLiteral("campaign")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("campaign")))
        campaigns << e.text();
    return campaigns;
}

QDomDocument readProfile(const wchar_t* name)
{
    QDomDocument document;
    document.setContent(QString::fromStdWString(vlBackup_ReadProfile(name)));
    return document;
}

TEST_F(CampaignList, NewProfileHasAnEmptyListBeforeTheEngineSettings)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    const QDomDocument profile = readProfile(L"Home");
    const QStringList names = optionNames(profile);
    ASSERT_TRUE(names.contains(QStringLiteral("marketing"))) << names.join(QLatin1Char(' ')).toStdString();
    // indexOf gives -1 for a name that is absent, so this also fails when "engine" is missing: 0 <
    // -1 is false.
    EXPECT_LT(names.indexOf(QStringLiteral("marketing")), names.indexOf(QStringLiteral("engine")));
    EXPECT_FALSE(optionsOf(profile)
                     .firstChildElement(QStringLiteral("marketing"))
                     .firstChildElement(QStringLiteral("blacklist"))
                     .isNull());
    EXPECT_TRUE(campaignsIn(profile).isEmpty());
}

TEST_F(CampaignList, SavedCampaignSurvivesASaveAndAReopen)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    // The update below takes no profile name: it goes to the profile made current here.
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    // As the application saves it: the profile it was given, with the campaign added.
    QDomDocument profile = readProfile(L"Home");
    QDomElement blacklist = optionsOf(profile)
                                .firstChildElement(QStringLiteral("marketing"))
                                .firstChildElement(QStringLiteral("blacklist"));
    // Appending to a null element adds nothing, so the test stops here rather than save an
    // unchanged profile.
    ASSERT_FALSE(blacklist.isNull()) << profile.toString().toStdString();
    // appendChild returns the node it added, so the second call puts the text inside the new
    // element: <campaign>spring-offer</campaign>.
    blacklist.appendChild(profile.createElement(QStringLiteral("campaign")))
        .appendChild(profile.createTextNode(QStringLiteral("spring-offer")));
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(profile.toString(-1).toStdWString().c_str()),
        L"<result><status>SUCCESS</status></result>");

    // The reset is the engine's restart; it is then given the same data folder, where the saved
    // profile is looked for.
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    EXPECT_EQ(campaignsIn(readProfile(L"Home")), QStringList { QStringLiteral("spring-offer") });
}

TEST_F(CampaignList, ProfileStoredWithoutTheListIsHandedOutWithIt)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    // The options saved here go from gui straight to engine, with no marketing element between
    // them.
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(L"<profile><profileinfo><login name=\"Home\"/></profileinfo>"
                                               L"<options><mainHost/><gui version=\"3.1\"/><engine/></options></profile>"),
        L"<result><status>SUCCESS</status></result>");

    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    // Read by name with no profile made current since the reset, unlike the test above.
    const QDomDocument profile = readProfile(L"Home");
    // Comparing the whole list pins the place as well: marketing comes between gui and engine, and
    // the saved elements keep their order.
    EXPECT_EQ(optionNames(profile),
        (QStringList { QStringLiteral("mainHost"), QStringLiteral("gui"), QStringLiteral("marketing"),
            QStringLiteral("engine") }));
    EXPECT_TRUE(campaignsIn(profile).isEmpty());
}

} // namespace
