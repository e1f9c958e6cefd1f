/*
 * Runs the controller's profile, password and lost-and-found operations against a recorded engine
 * whose answers are queued beforehand. Outcomes are checked on up to four channels: the return
 * value, the engine calls in order, the requests collected in m_processed, and the controller's
 * signals. Which channel an operation uses differs, and silence on the others is checked as well.
 * Resetting the recorder does not replace clearing m_processed, so loops that count requests do
 * both. The password tests also depend on the shared login profile, which their fixture sets and
 * removes again.
 */
#include "SyncTestSupport.h"

#include "model/LoginProfileModel.h"
#include "model/LostAndFoundModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"

#include <QSignalSpy>

#include <functional>

namespace {

using vl::core::IActionController;
using vl::model::LostAndFoundModel;
using vl::model::ProfileModel;
using vl::test::SyncFixture;
using namespace vl::core;

// The hint "pet" and the language 3 are fixed here and come back in the expected
// vlSync_CreateProfile call, so changing them breaks that test. The password goes into the first
// password field; the old one is left unset.
QSharedPointer<ProfileModel> profileNamed(const QString& name, const QString& password)
{
    auto profile = QSharedPointer<ProfileModel>::create();
    profile->setProfileName(name);
    profile->setProfilePassword1(password);
    profile->setProfileHint(QStringLiteral("pet"));
    profile->setProfileLanguage(3);
    return profile;
}

TEST_F(SyncFixture, CreateProfile_StepsStopAtTheFirstFailure)
{
    const QString create = QStringLiteral("vlSync_CreateProfile(key,***,pet,3,-1)");
    const QString check = QStringLiteral("vlSync_SetCurentProfile_CheckValidity(key,-1)");
    const QString open = QStringLiteral("vlSync_LoadCurrentProfile(***,-1)");
    const QString save = QStringLiteral("vlSync_Option_Save(-1)");
    struct Case {
        const char* failing;
        QStringList expectedCalls;
        QString code;
    };
    // A failed creation or check ends the sequence at that step. A failed open is different: the
    // save is still expected after it, and the result must nevertheless carry the open's error
    // code 12 and not the outcome of the save.
    const Case cases[] = {
        { "", { create, check, open, save }, QStringLiteral("0") },
        { "vlSync_CreateProfile", { create }, QStringLiteral("12") },
        { "vlSync_SetCurentProfile_CheckValidity", { create, check }, QStringLiteral("12") },
        { "vlSync_LoadCurrentProfile", { create, check, open, save }, QStringLiteral("12") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        vlSyncControl_Reset();
        // The controller and its list of requests live through the whole loop, so the list is
        // emptied per row; otherwise the check for exactly one request would fail from the second
        // row on.
        m_processed.clear();
        // An empty name marks the row without a failure: its first character is the terminator, so
        // nothing is queued and the engine's default answers apply.
        if (*c.failing)
            queueXml(c.failing, errorXml(QStringLiteral("12")));
        m_controller->createProfile(profileNamed(QStringLiteral("key"), QStringLiteral("secret")));
        QStringList expected{ QStringLiteral("vlSync_ClearLastError()") };
        expected << c.expectedCalls;
        EXPECT_EQ(engineCalls(), expected);
        ASSERT_EQ(m_processed.size(), 1u);
        EXPECT_EQ(m_processed[0].type, REQUEST_CREATE_PROFILE);
        EXPECT_EQ(m_processed[0].result.getCode(), c.code);
        EXPECT_EQ(m_processed[0].result.isError(), *c.failing != '\0');
    }
}

TEST_F(SyncFixture, MissingModels_AreRefusedBeforeTheEngineIsAsked)
{
    // Each entry passes a null model. The engine must not be touched at all, not even by the
    // vlSync_ClearLastError call that precedes the normal operations, so the null check has to
    // come first in the controller.
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "createProfile", [this] { m_controller->createProfile({}); } },
        { "deleteProfile", [this] { m_controller->deleteProfile({}); } },
        { "loadLostAndFound", [this] { m_controller->loadLostAndFound({}); } },
        { "saveLostAndFound", [this] { m_controller->saveLostAndFound({}); } },
        { "retrieveAvailableMailer", [this] { m_controller->retrieveAvailableMailer(nullptr); } },
        { "retrieveSelectedMailer", [this] { m_controller->retrieveSelectedMailer(nullptr); } },
        { "retrieveSupportedItemsMailer", [this] { m_controller->retrieveSupportedItemsMailer(nullptr); } },
        { "retrieveSelectedItemsMailer", [this] { m_controller->retrieveSelectedItemsMailer(nullptr); } },
        { "retrieveOWAConf", [this] { m_controller->retrieveOWAConf(nullptr); } },
        { "retrieveSelectedFileTypes", [this] { m_controller->retrieveSelectedFileTypes(nullptr); } },
        { "retrieveSelectedBrowser", [this] { m_controller->retrieveSelectedBrowser(nullptr); } },
        { "retrieveMisceleniousOptions", [this] { m_controller->retrieveMisceleniousOptions(nullptr); } },
        { "retrieveAvailableBrowsers", [this] { m_controller->retrieveAvailableBrowsers(nullptr); } },
    };
    QSignalSpy deleted(m_controller.data(), &IActionController::signal_profileDeleted);
    QSignalSpy saved(m_controller.data(), &IActionController::signal_saveLostAndFoundResult);
    QSignalSpy loaded(m_controller.data(), &IActionController::signal_loadLostAndFoundResult);
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        vlSyncControl_Reset();
        call();
        EXPECT_EQ(engineCalls(), QStringList());
    }
    // The signal counts and the collected requests are not cleared inside the loop, so these
    // checks cover the whole table at once: no signal from any entry, and one failed request that
    // belongs to createProfile.
    EXPECT_EQ(deleted.count() + saved.count() + loaded.count(), 0);
    // The wizard waiting for the new profile hears that none was made.
    ASSERT_EQ(m_processed.size(), 1u);
    EXPECT_EQ(m_processed[0].type, REQUEST_CREATE_PROFILE);
    EXPECT_TRUE(m_processed[0].result.isError());
}

TEST_F(SyncFixture, ReadProfile_OpensOnlyAfterAValidCheck)
{
    ProfileModel profile;
    // The success case fixes the order: clear the last error, check the profile, then open it.
    // After a failed check the open must not be tried, and a failed open must turn the return
    // value to false.
    EXPECT_TRUE(m_controller->readProfile(QStringLiteral("key"), profile, true));
    EXPECT_EQ(engineCalls(),
        QStringList({ "vlSync_ClearLastError()", "vlSync_SetCurentProfile_CheckValidity(key,-1)",
            "vlSync_LoadCurrentProfile(***,-1)" }));

    vlSyncControl_Reset();
    queueXml("vlSync_SetCurentProfile_CheckValidity", errorXml());
    EXPECT_FALSE(m_controller->readProfile(QStringLiteral("key"), profile, false));
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_LoadCurrentProfile"), 0u);

    vlSyncControl_Reset();
    queueXml("vlSync_LoadCurrentProfile", errorXml());
    EXPECT_FALSE(m_controller->readProfile(QStringLiteral("key"), profile, false));
    // Reading reports through its return value alone. The list was not cleared during the test, so
    // this covers the success and both failures.
    EXPECT_TRUE(m_processed.empty());
}

// The engine deletes after its answer: the end, finished or failed, is its
// event, and only the end is told; a refusal at once says nothing.
TEST_F(SyncFixture, DeleteProfile_SignalsTheEndTheEngineReports)
{
    QSignalSpy deleted(m_controller.data(), &IActionController::signal_profileDeleted);
    // True means that the engine accepted the request, not that the profile is gone; the signal
    // count is therefore still 0 right after it.
    EXPECT_TRUE(m_controller->deleteProfile(profileNamed(QStringLiteral("old"), QString())));
    EXPECT_EQ(engineCalls(), QStringList({ "vlSync_ClearLastError()", "vlSync_DeleteProfile(old,-1)" }));
    EXPECT_EQ(deleted.count(), 0);

    struct Case {
        const char* name;
        const wchar_t* payload;
        int ends;
        bool failed;
    };
    // A start event must stay silent. A failed end still counts as an end: the signal is sent
    // once, and the error is found in the collected request, not in the signal count.
    const Case cases[] = {
        { "begin", L"<delete state=\"start\"/>", 0, false },
        { "end", L"<delete state=\"end\"/>", 1, false },
        { "failed end", L"<error code=\"5\" criticity=\"ERROR\">cannot be removed</error>", 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deleted.clear();
        m_processed.clear();
        vlSyncControl_QueueAnswer("vlSync_GetEvents",
            (std::wstring(L"<events><event caller=\"vlSync_DeleteProfile\">") + c.payload + L"</event></events>")
                .c_str());
        // The poller's slot is called directly, so the queued event is handled at once and the
        // test does not wait for a timer.
        m_controller->slot_pollerTimer();
        EXPECT_EQ(deleted.count(), c.ends);
        ASSERT_EQ(m_processed.size(), std::size_t(c.ends));
        if (c.ends) {
            EXPECT_EQ(m_processed[0].type, REQUEST_DELETE_PROFILE);
            EXPECT_EQ(m_processed[0].result.isError(), c.failed);
        }
    }

    deleted.clear();
    m_processed.clear();
    queueXml("vlSync_DeleteProfile", errorXml());
    EXPECT_FALSE(m_controller->deleteProfile(profileNamed(QStringLiteral("old"), QString())));
    // Polling after the refusal makes sure that no late end is reported for a deletion that never
    // started; the caller has just the false return value to go by.
    m_controller->slot_pollerTimer();
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_TRUE(m_processed.empty());
}

TEST_F(SyncFixture, ListProfiles_ParsesTheAnswerWithoutItsEnvelope)
{
    // The second profile has no hint and the first no language: missing fields must not stop an
    // entry from being read, and the order of the answer is kept.
    queueXml("vlSync_GetProfileList",
        QStringLiteral("<as_xml><profile><name>one</name><hint>h</hint></profile>"
                       "<profile><name>two</name><language>2</language></profile></as_xml>"));
    QList<QSharedPointer<ProfileModel>> profiles;
    m_controller->listProfiles(profiles);
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0]->getProfileName(), "one");
    EXPECT_EQ(profiles[1]->getProfileLanguage(), 2u);
    ASSERT_EQ(m_processed.size(), 1u);
    EXPECT_EQ(m_processed[0].type, REQUEST_LIST_PROFILES);

    m_processed.clear();
    // The list from the first call is passed in again. After an error it must still hold its two
    // entries, neither emptied nor extended, and no request is reported.
    queueXml("vlSync_GetProfileList", errorXml());
    m_controller->listProfiles(profiles);
    EXPECT_EQ(profiles.size(), 2);
    EXPECT_TRUE(m_processed.empty());
}

TEST_F(SyncFixture, IsConfigFound_AsksForTheDataFolderOnTheDrive)
{
    struct Case {
        QString drive;
        int answer;
    };
    // With and without a trailing slash the drive must lead to the same path, /media/key/My
    // Backup, with no doubled separator. The two rows also cover both answers, found and not
    // found.
    const Case cases[] = {
        { QStringLiteral("/media/key"), 1 },
        { QStringLiteral("/media/key/"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive.toStdString());
        vlSyncControl_Reset();
        queueXml("vlSync_IsConfigFound", QString(), c.answer);
        EXPECT_EQ(m_controller->isConfigFound(c.drive), c.answer != 0);
        EXPECT_EQ(
            engineCalls(), QStringList({ "vlSync_ClearLastError()", "vlSync_IsConfigFound(/media/key/My Backup,-1)" }));
    }
}

TEST_F(SyncFixture, SetCurrentProfile_IsRefusedWithoutAnEngineCall)
{
    // Both the false return and the empty record matter: this controller turns the request down by
    // itself, without consulting the engine.
    EXPECT_FALSE(m_controller->setCurrentProfile(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_TRUE(calls().isEmpty());
}

class SyncPasswordTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // The new password sits in the first password field and the current one in the
        // old-password field, which is the state changeProfilePassword works from. It receives no
        // argument and finds the profile through the shared login model.
        m_profile = profileNamed(QStringLiteral("key"), QStringLiteral("new-pass"));
        m_profile->setProfilePasswordOld(QStringLiteral("old-pass"));
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(m_profile);
    }
    void TearDown() override
    {
        // The login model is shared beyond this fixture. Taking the profile out again keeps later
        // tests from running as if someone were logged in.
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        SyncFixture::TearDown();
    }
    QSharedPointer<ProfileModel> m_profile;
};

TEST_F(SyncPasswordTest, ChangePassword_ReopensWithTheOldThenChanges)
{
    struct Case {
        const char* failing;
        bool changed;
        int changeCalls;
        QString passwordAfter;
    };
    // When the open fails, the change must not be tried, hence 0 calls. When the change itself
    // fails, it was tried once. In both cases the profile must go back to the old password, so
    // that the model matches what the engine still accepts.
    const Case cases[] = {
        { "", true, 1, QStringLiteral("new-pass") },
        { "vlSync_LoadCurrentProfile", false, 0, QStringLiteral("old-pass") },
        { "vlSync_ChangePasswordProfile", false, 1, QStringLiteral("old-pass") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        vlSyncControl_Reset();
        // The failing rows leave "old-pass" in this same profile object, so the new password has
        // to be put back before each row.
        m_profile->setProfilePassword1(QStringLiteral("new-pass"));
        if (*c.failing)
            queueXml(c.failing, errorXml());
        EXPECT_EQ(m_controller->changeProfilePassword(), c.changed);
        EXPECT_EQ(m_profile->getProfilePassword1(), c.passwordAfter);
        const auto change = vl::sync::control::callsOf("vlSync_ChangePasswordProfile");
        ASSERT_EQ(static_cast<int>(change.size()), c.changeCalls);
        // Without a call there is no first element to look at. The recorder masks both passwords,
        // so this shows that two were passed but not which is which.
        if (c.changeCalls)
            EXPECT_EQ(change[0].arguments, (std::vector<std::wstring>{ L"***", L"***", L"", L"-1" }));
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_SetCurentProfile_CheckValidity"), 1u);
        EXPECT_TRUE(m_processed.empty());
    }
}

TEST_F(SyncPasswordTest, ChangePassword_WithoutLoggedInProfileChangesNothing)
{
    // Undoes what SetUp did: with no profile in the login model the change must return false
    // before it makes an engine call.
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
    EXPECT_FALSE(m_controller->changeProfilePassword());
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(SyncFixture, LostAndFound_SavesTheTenFieldsInEngineOrder)
{
    auto details = QSharedPointer<LostAndFoundModel>::create();
    // The ten values differ from one another, so two swapped arguments would show up in the
    // recorded call. The order is easy to get wrong: zip code comes before city, and country
    // before state.
    details->setFirstName("Ann");
    details->setLastName("Lee");
    details->setStreet("1 Road");
    details->setZipCode("123");
    details->setCity("Town");
    details->setCountry("Land");
    details->setState("North");
    details->setEmail("a@b.c");
    details->setPhoneNumbers("555");
    details->setReward("Thanks");
    QSignalSpy saved(m_controller.data(), &IActionController::signal_saveLostAndFoundResult);
    m_controller->saveLostAndFound(details);
    EXPECT_EQ(engineCalls(),
        QStringList({ "vlSync_ClearLastError()",
            "vlSync_SetLostAnFoundInfo(Ann,Lee,1 Road,123,Town,Land,North,a@b.c,555,Thanks,-1)" }));
    EXPECT_EQ(saved.count(), 1);

    // After an error the count stays at the 1 from the first save, so the signal stands for
    // success alone.
    queueXml("vlSync_SetLostAnFoundInfo", errorXml());
    m_controller->saveLostAndFound(details);
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(SyncFixture, LostAndFound_LoadFillsTheModelOnlyOnSuccess)
{
    auto details = QSharedPointer<LostAndFoundModel>::create();
    details->setCity("Before");
    QSignalSpy loaded(m_controller.data(), &IActionController::signal_loadLostAndFoundResult);

    // The error arrives inside the normal envelope, so it has to be recognised there. "Before"
    // must survive: the model may be filled just after the answer is known to be a success.
    queueXml("vlSync_GetLostAndFoundInfo",
        QStringLiteral("<as_xml><error code=\"4\" criticity=\"ERROR\">no</error></as_xml>"));
    m_controller->loadLostAndFound(details);
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(details->getCity(), "Before");

    queueXml("vlSync_GetLostAndFoundInfo",
        QStringLiteral("<as_xml><success><USER_CITY>Paris</USER_CITY><USER_MORE_INFO>Reward</USER_MORE_INFO>"
                       "</success></as_xml>"));
    m_controller->loadLostAndFound(details);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(details->getCity(), "Paris");
    EXPECT_EQ(details->getReward(), "Reward");
    // The record still holds the two calls of the failed load; mid(2) skips them and leaves the
    // two of the successful one.
    EXPECT_EQ(engineCalls().mid(2), QStringList({ "vlSync_ClearLastError()", "vlSync_GetLostAndFoundInfo(-1)" }));
}

} // namespace
