/*
 * Checks how the profile managers work out their installation state and whether a new profile
 * becomes the default. The backup manager reacts to signals of the shared controllers, so a test
 * queues the engine's answers, creates the manager and only then emits the signal by hand. The
 * desktop manager is questioned without any signal. Controllers, branding and process starter are
 * global and are reset around each test, and the starter records launches instead of running
 * anything.
 */
#include "model/BackupManagerInstallationModel.h"
#include "model/DesktopBackupInstallationModel.h"
#include "model/ProfileManagerFactory.h"

#include "core/DetachedProcess.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vl::model;

namespace {

class ProfileManagerTest : public vl::test::EngineFixture
{
protected:
    // Controllers are released first, so a test does not work with instances left from an earlier
    // one.
    void SetUp() override
    {
        EngineFixture::SetUp();
        vl::core::ActionControllerLazyFactory::release();
        branding = vl::test::installTestBranding();
        // Replaces real process starts: each launch is noted and reported as successful. The
        // lambda captures this, so it must be removed before the fixture is destroyed, which
        // TearDown does.
        vl::core::DetachedProcess::setStarter(
            [this](const QString& program, const QStringList& arguments, const QString& folder, const QByteArray&) {
                started.append({ program, arguments, folder });
                return true;
            });
    }
    void TearDown() override
    {
        // An empty starter drops the lambda that points into this fixture.
        vl::core::DetachedProcess::setStarter({});
        vl::core::ActionControllerLazyFactory::release();
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    // One recorded launch; started keeps them in call order.
    struct Start {
        QString program;
        QStringList arguments;
        QString folder;
    };
    QSharedPointer<vl::test::TestBranding> branding;
    QList<Start> started;
};

} // namespace

TEST_F(ProfileManagerTest, BeforeTheEngineStartsNothingIsKnown)
{
    // No engine signal is sent here, so these are the values a new manager begins with.
    // installAsked() is already true although the state is still "not used".
    BackupManagerInstallationModel manager;
    EXPECT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_NOT_USED);
    EXPECT_FALSE(manager.isInstalled());
    EXPECT_TRUE(manager.installAsked());
    EXPECT_FALSE(manager.isDefaultProfile());
    EXPECT_TRUE(manager.getDefaultProfile().isEmpty());
}

TEST_F(ProfileManagerTest, EngineStartComputesTheState)
{
    struct Case {
        const char* name;
        bool brandingUsesAgent;
        const wchar_t* installedAnswer;
        int state;
    };
    // In the first row the answer says installed but is not queued below; the state then rests on
    // the branding alone.
    const Case cases[] = {
        { "agent not used", false, L"<manager installed=\"true\"/>", AbstractProfileManager::PROFILE_MANAGER_NOT_USED },
        { "not installed", true, L"<manager installed=\"false\"/>",
            AbstractProfileManager::PROFILE_MANAGER_NOT_INSTALLED },
        { "installed, no profile", true, L"<manager installed=\"true\"/>",
            AbstractProfileManager::PROFILE_MANAGER_INSTALLED_NO_PROFILE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the start signal, as the state is worked out when that arrives.
        branding->manager = c.brandingUsesAgent;
        // Only asked when the branding uses the agent.
        if (c.brandingUsesAgent)
            vlBackupControl_QueueAnswer("vlAPP_IsManagerInstalled", c.installedAnswer);
        // A new manager for each row starts without the state of the previous one, which is
        // destroyed, and thereby disconnected, at the end of its pass.
        BackupManagerInstallationModel manager;
        QSignalSpy changed(&manager, &AbstractProfileManager::dataChanged);
        emit vl::core::BackupActionController::getInstance()->signal_engineStarted();
        EXPECT_EQ(manager.getState(), c.state);
        EXPECT_EQ(changed.count(), 1);
        // No profile on this computer yet: the first one becomes the default.
        EXPECT_TRUE(manager.isDefaultProfile());
    }
}

TEST_F(ProfileManagerTest, InstallerEndSetsStateAndStartsTheAgent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Lays out a minimal macOS-style bundle with an empty program inside, so that the manager has
    // something to find when it starts the agent.
    const QString bundle = folder.filePath("Agent.app");
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/MacOS"));
    QFile program(bundle + "/Contents/MacOS/Agent");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    BackupManagerInstallationModel manager;
    const auto app = vl::core::AppActionController::getInstance();

    // The bundle path is valid here too, so it is the failure flag alone that prevents the launch.
    emit app->signal_applicationInstallerEnd(false, bundle);
    EXPECT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_INSTALL_FAILED);
    EXPECT_FALSE(manager.isInstalled());
    EXPECT_TRUE(started.isEmpty());

    emit app->signal_applicationInstallerEnd(true, bundle);
    EXPECT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_INSTALLED_NO_PROFILE);
    EXPECT_TRUE(manager.isDefaultProfile());
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].program, QFileInfo(bundle + "/Contents/MacOS/Agent").absoluteFilePath());
    EXPECT_EQ(started[0].arguments, QStringList{ "--no-autoscan" });
    // The program lies inside the bundle, but the working folder is the one that contains the
    // bundle: for /tmp/x/Agent.app it is /tmp/x.
    EXPECT_EQ(started[0].folder, QFileInfo(bundle).absolutePath());

    // Success without a path leaves nothing to launch, so the count stays at 1.
    emit app->signal_applicationInstallerEnd(true, QString());
    EXPECT_EQ(started.size(), 1);
}

TEST_F(ProfileManagerTest, DefaultProfileSettersAndLoadedProfiles)
{
    BackupManagerInstallationModel manager;
    QSignalSpy changed(&manager, &AbstractProfileManager::dataChanged);
    // setDefaultProfile is overloaded. The QString form sets a name and does not signal; a plain
    // string literal would convert to bool and pick the other overload, hence QStringLiteral.
    manager.setDefaultProfile(QStringLiteral("Home"));
    EXPECT_EQ(changed.count(), 0);
    // The bool form signals on each call, even when the value stays the same.
    manager.setDefaultProfile(false);
    manager.setDefaultProfile(false);
    EXPECT_EQ(changed.count(), 2);

    // A failed load and a successful request of another kind are both ignored. Only the successful
    // load at the end signals, taking the count from 2 to 3; a default RequestResult counts as
    // success.
    const auto backup = vl::core::BackupActionController::getInstance();
    emit backup->signal_requestProcessed(
        vl::core::REQUEST_LOAD_PROFILE, vl::core::RequestResult::fromValue("1", "FATAL", "x"));
    emit backup->signal_requestProcessed(vl::core::REQUEST_CREATE_PROFILE, vl::core::RequestResult());
    EXPECT_EQ(changed.count(), 2);
    emit backup->signal_requestProcessed(vl::core::REQUEST_LOAD_PROFILE, vl::core::RequestResult());
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ProfileManagerTest, DesktopManagerIsAlwaysInstalled)
{
    // The branding is switched before the manager is created, since no later signal would make it
    // look again.
    branding->desktop = true;
    DesktopBackupInstallationModel manager;
    EXPECT_TRUE(manager.isInstalled());
    // The desktop manager has nothing to install, so the setter has no effect and the answer stays
    // false.
    manager.setInstallAsked(true);
    EXPECT_FALSE(manager.installAsked());
    EXPECT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_INSTALLED_NO_PROFILE);
}

TEST_F(ProfileManagerTest, FactoryGivesTheManagerOfTheProductLine)
{
    struct Case {
        const char* name;
        vl::branding::IBranding::ProductLine line;
        bool desktop;
        const char* expected; // class name; null for none
    };
    // The product line decides before the desktop flag does: for sync there is no manager, with or
    // without the flag.
    const Case cases[] = {
        { "backup", vl::branding::IBranding::PRODUCT_LINE_BACKUP, false, "vl::model::BackupManagerInstallationModel" },
        { "desktop", vl::branding::IBranding::PRODUCT_LINE_BACKUP, true, "vl::model::DesktopBackupInstallationModel" },
        { "sync", vl::branding::IBranding::PRODUCT_LINE_SYNC, false, nullptr },
        { "sync, desktop flag", vl::branding::IBranding::PRODUCT_LINE_SYNC, true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        branding->line = c.line;
        branding->desktop = c.desktop;
        const auto manager = ProfileManagerFactory::getProfileManager();
        if (!c.expected) {
            EXPECT_FALSE(manager);
            continue;
        }
        ASSERT_TRUE(manager);
        // The factory returns a common base type, so the class name from the meta object tells
        // which manager was really made.
        EXPECT_STREQ(manager->metaObject()->className(), c.expected);
        // Each call makes a manager of its own.
        EXPECT_NE(ProfileManagerFactory::getProfileManager(), manager);
    }
}

namespace {

// This computer already has a backup profile, the default one.
const wchar_t* const kProfilesHere = L"<profiles><profile name=\"Home\" isDefault=\"true\"/></profiles>";

} // namespace

TEST_F(ProfileManagerTest, WithProfilesPresentTheNewOneIsNotTheDefault)
{
    struct Case {
        const char* name;
        bool brandingUsesAgent;
        int state;
    };
    // The default flag is taken back in both rows, so reading this computer's profiles does not
    // depend on the agent being used.
    const Case cases[] = {
        { "agent not used", false, AbstractProfileManager::PROFILE_MANAGER_NOT_USED },
        { "agent installed", true, AbstractProfileManager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        branding->manager = c.brandingUsesAgent;
        BackupManagerInstallationModel manager;
        // Set by an earlier start without profiles; the start with profiles takes it back.
        manager.setDefaultProfile(true);
        // Queued after the manager is made but before the start signal, which is what triggers the
        // reading.
        vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", kProfilesHere);
        if (c.brandingUsesAgent)
            vlBackupControl_QueueAnswer("vlAPP_IsManagerInstalled", L"<manager installed=\"true\"/>");
        emit vl::core::BackupActionController::getInstance()->signal_engineStarted();
        EXPECT_EQ(manager.getState(), c.state);
        // With the agent unused the manager does not count as installed, even though profiles are
        // present.
        EXPECT_EQ(manager.isInstalled(), c.brandingUsesAgent);
        EXPECT_FALSE(manager.isDefaultProfile());
    }
}

TEST_F(ProfileManagerTest, InstallingWithProfilesPresentKeepsTheDefaultChoice)
{
    branding->manager = true;
    const auto app = vl::core::AppActionController::getInstance();
    // Without profiles, the end of an installation makes the new profile the default. With
    // profiles present it must leave the flag alone, so both values are tried.
    for (const bool chosen : { false, true }) {
        SCOPED_TRACE(chosen ? "chosen as default" : "not the default");
        BackupManagerInstallationModel manager;
        vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", kProfilesHere);
        vlBackupControl_QueueAnswer("vlAPP_IsManagerInstalled", L"<manager installed=\"false\"/>");
        emit vl::core::BackupActionController::getInstance()->signal_engineStarted();
        // Profiles exist already, but a missing agent outweighs them in the state.
        ASSERT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_NOT_INSTALLED);
        // Set after the start signal, because the start itself resets the flag when there are
        // profiles.
        manager.setDefaultProfile(chosen);

        // Created after the setter, so that the one change counted is that of the installer's end.
        QSignalSpy changed(&manager, &AbstractProfileManager::dataChanged);
        // The empty path keeps the agent from being launched, which the last check of the test
        // confirms.
        emit app->signal_applicationInstallerEnd(true, QString());
        EXPECT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES);
        EXPECT_TRUE(manager.isInstalled());
        EXPECT_EQ(manager.isDefaultProfile(), chosen);
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(ProfileManagerTest, DesktopManagerWithProfilesPresent)
{
    branding->desktop = true;
    // The desktop manager lists its profiles through a call of its own, so an answer queued under
    // the other name would not reach it. It is queued before the manager exists because no signal
    // follows.
    vlBackupControl_QueueAnswer("vlBackupDesktop_ListProfilesExt", kProfilesHere);
    DesktopBackupInstallationModel manager;
    EXPECT_EQ(manager.getState(), AbstractProfileManager::PROFILE_MANAGER_INSTALLED_WITH_PROFILES);
    EXPECT_TRUE(manager.isInstalled());
    EXPECT_FALSE(manager.isDefaultProfile());
}

// Held (the program's first window still to come), the engine's start leaves
// this computer's profiles unread; the first question or the release reads
// them, once, as the start would have.
TEST_F(ProfileManagerTest, HeldStateIsReadOnceAtTheFirstQuestionOrTheRelease)
{
    struct Case {
        const char* name;
        bool askFirst;
    };
    const Case cases[] = { { "released", false }, { "asked, then released", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the call counts back to zero; otherwise the listing made in the first row would add
        // to those of the second.
        vlBackupControl_Reset();
        // Asks for the count anew at each use, so the checks below see every listing made up to
        // that point.
        const auto listings = [] { return vlBackupControl_CallCount("vlBackup_ListProfilesExt"); };
        BackupManagerInstallationModel manager;
        QSignalSpy changed(&manager, &AbstractProfileManager::dataChanged);
        // The hold must be in place before the start signal, or the profiles would be read at
        // once.
        manager.holdStateRead();
        vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", kProfilesHere);
        emit vl::core::BackupActionController::getInstance()->signal_engineStarted();
        // The start still tells its listeners once, although the profiles have not been read.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(listings(), 0U);
        // In this row the question itself triggers the reading, so the release that follows finds
        // nothing left to do and the count stays at 1. In the other row the release does the
        // reading.
        if (c.askFirst) {
            EXPECT_FALSE(manager.isDefaultProfile());
            EXPECT_EQ(listings(), 1U);
        }
        manager.releaseStateRead();
        EXPECT_EQ(listings(), 1U);
        // Asking again after the release uses what was read, without another listing.
        EXPECT_FALSE(manager.isDefaultProfile());
        EXPECT_EQ(listings(), 1U);
    }
}
