// The window sequence: each window replaced by the next is released and its
// close does not quit; a window the user closes does; the drive's unplugging
// quits at once without the tidying.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/AppController.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "model/EventLoggerItemModel.h"
#include "model/EventLoggerModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "vlBackup.h"

#include <QScopeGuard>

namespace {

using vl::branding::IBranding;
using vl::controller::AppController;
using vl::core::VlApplication;
using vl::test::FakeWindow;

class WindowSequence : public vl::test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        branding = vl::test::installTestBranding();
    }

    // The controller after the application engine's start, on a drive with or
    // without configuration, once its first window is up.
    void startUp(bool configured, const QStringList& arguments = {})
    {
        const QString drive = makeDrive(QStringLiteral("drive"), configured);
        VlApplication::commandLine.parse(QStringList { QStringLiteral("VelmoraBackup"),
                                             QStringLiteral("--datapath=") + drive }
            + arguments);
        controller = std::make_unique<AppController>();
        emit vl::core::AppActionController::getInstance()->signal_engineAppStarted();
        ASSERT_TRUE(waitUntil([&] { return !windows->made.isEmpty(); }));
        // The tray icon follows the first window's first paint.
        ASSERT_TRUE(waitUntil([&] { return !windows->tray.isNull(); }));
    }

    // Lets queued notices run: the engine is polled twice on the event loop
    // after whatever was queued before; then the windows let go are deleted.
    static void settle()
    {
        EXPECT_TRUE(polledTwice()) << "waited for two polls of the engine";
        vl::test::flushDeletions();
    }

    QSharedPointer<vl::test::TestBranding> branding;
    std::unique_ptr<AppController> controller;
};

TEST_F(WindowSequence, FinishedWizardGivesWayToTheMainWindow)
{
    startUp(false);
    QPointer<FakeWindow> wizard = windows->last(QStringLiteral("setup"));
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->timesShown, 1);
    EXPECT_EQ(windows->tray->active, wizard.data());
    EXPECT_FALSE(windows->splash->isVisible());

    emit wizard->signal_setupDone();
    settle();

    FakeWindow* main = windows->last(QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->setupJustDone);
    EXPECT_EQ(main->timesShown, 1);
    EXPECT_EQ(windows->tray->active, main);
    EXPECT_TRUE(wizard.isNull());
    EXPECT_FALSE(VlApplication::isQuitRequested());
}

// Making the tray icon asks the desktop whether it has a tray: that waits
// until the first window a person acts on has been painted. The icon then
// shows, takes that window and follows the language.
class TrayAfterFirstPaint : public WindowSequence, public ::testing::WithParamInterface<bool>
{ };

TEST_P(TrayAfterFirstPaint, IconShowsWithTheFirstWindowAndTheLanguage)
{
    const bool configured = GetParam();
    const QString kind = configured ? QStringLiteral("login") : QStringLiteral("setup");
    startUp(configured);
    FakeWindow* first = windows->last(kind);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windows->paintedBeforeTray, QStringList { kind });
    EXPECT_TRUE(windows->tray->visible);
    EXPECT_EQ(windows->tray->active, first);
    const int localized = windows->tray->localized;
    emit controller->signal_languageChanged();
    EXPECT_EQ(windows->tray->localized, localized + 1);
    if (!configured) {
        emit first->signal_hideSystemTray();
        EXPECT_EQ(windows->tray->hiddenToTray, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TrayAfterFirstPaint, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Login" : "Wizard"; });

// The tray agent's state needs this computer's profiles, each record read on
// the drive and here: the login window, which lists the drive's profiles
// itself, does not wait for that listing too; it comes once, after the paint.
TEST_F(WindowSequence, AgentStateIsReadOnceAfterTheLoginWindowsPaint)
{
    // The backup line's agent state of this test's own, not one an earlier test made.
    vl::model::ModelLazyFactory::releaseProfileManager();
    const auto release = qScopeGuard([] { vl::model::ModelLazyFactory::releaseProfileManager(); });
    startUp(true);
    FakeWindow* login = windows->last(QStringLiteral("login"));
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(waitUntil([] { return calls("vlBackup_ListProfilesExt") > 0; }));
    EXPECT_GT(login->timesPainted, 0);
    EXPECT_EQ(login->computerListingsAtFirstPaint, 0U);
    settle();
    EXPECT_EQ(calls("vlBackup_ListProfilesExt"), 1U);
}

TEST_F(WindowSequence, ClosingTheWizardQuitsAfterItsClose)
{
    startUp(false);
    FakeWindow* wizard = windows->last(QStringLiteral("setup"));
    wizard->close();
    EXPECT_FALSE(VlApplication::isQuitRequested());
    // The quit stops the engine's poller: what was queued with it is the mark.
    ASSERT_TRUE(waitUntil([] { return VlApplication::isQuitRequested(); })) << "waited for the quit after the close";
    ASSERT_TRUE(postedBeforeRan()) << "waited for what the quit queued";
    EXPECT_EQ(calls("vlBackup_Stop"), 1u);
}

TEST_F(WindowSequence, LoginOpensOnceTheEngineRunsAndGivesWayToTheMainWindow)
{
    startUp(true);
    QPointer<FakeWindow> login = windows->last(QStringLiteral("login"));
    ASSERT_TRUE(login);
    EXPECT_EQ(windows->count(QStringLiteral("setup")), 0);
    EXPECT_EQ(login->timesShown, 1);

    emit login->signal_loginDone();
    settle();
    EXPECT_TRUE(login.isNull());
    EXPECT_EQ(windows->count(QStringLiteral("main")), 1);
    EXPECT_FALSE(windows->last(QStringLiteral("main"))->setupJustDone);
    EXPECT_FALSE(VlApplication::isQuitRequested());
}

TEST_F(WindowSequence, NewProfileOpensTheWizardAsInstalledWithTheEngineRunning)
{
    startUp(true);
    QPointer<FakeWindow> login = windows->last(QStringLiteral("login"));
    emit login->signal_newProfile();
    settle();
    FakeWindow* wizard = windows->last(QStringLiteral("setup"));
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->installed);
    EXPECT_TRUE(wizard->engineStarted);
    EXPECT_TRUE(login.isNull());
    EXPECT_FALSE(VlApplication::isQuitRequested());
}

TEST_F(WindowSequence, ChangeOfProfileForgetsThePasswordAndTheLogsAndQuitsOnlyWhenTheUserCloses)
{
    startUp(true);
    emit windows->last(QStringLiteral("login"))->signal_loginDone();
    settle();
    QPointer<FakeWindow> main = windows->last(QStringLiteral("main"));
    const auto login = vl::model::ModelLazyFactory::getLoginProfileModel();
    login->setTypedPassword(QStringLiteral("typed"));
    const auto local = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    local->add(QSharedPointer<vl::model::EventLoggerItemModel>::create());
    const auto online = vl::model::ModelLazyFactory::getOnlineEventLoggerModel();
    online->add(QSharedPointer<vl::model::EventLoggerItemModel>::create());

    emit main->signal_changeProfile();
    settle();
    EXPECT_TRUE(login->getTypedPassword().isEmpty());
    EXPECT_EQ(local->rowCount(), 0);
    EXPECT_EQ(online->rowCount(), 0);
    EXPECT_TRUE(main.isNull());
    FakeWindow* next = windows->last(QStringLiteral("login"));
    ASSERT_NE(next, nullptr);
    EXPECT_GE(next->chooserOpened, 1);
    EXPECT_FALSE(VlApplication::isQuitRequested());

    next->close();
    EXPECT_TRUE(VlApplication::isQuitRequested());
}

TEST_F(WindowSequence, MainWindowClosedByTheUserQuits)
{
    startUp(true);
    emit windows->last(QStringLiteral("login"))->signal_loginDone();
    settle();
    windows->last(QStringLiteral("main"))->close();
    EXPECT_TRUE(waitUntil([] { return VlApplication::isQuitRequested(); })) << "waited for the quit after the close";
}

TEST_F(WindowSequence, WizardsEngineStartDoesNotOpenTheLoginWindow)
{
    startUp(false);
    const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    emit engine->signal_engineStarted();
    settle();
    EXPECT_EQ(windows->count(QStringLiteral("login")), 0);
}

TEST_F(WindowSequence, UnpluggedDriveQuitsWithoutStoppingOrTidying)
{
    startUp(true);
    vlBackupControl_ClearJournal();
    vlBackupControl_QueueEvent(L"<event type=\"unplugged_device\"/>");
    ASSERT_TRUE(waitUntil([] { return VlApplication::isQuitRequested(); }));
    EXPECT_EQ(calls("vlBackup_Stop"), 0u);
    EXPECT_EQ(calls("vlBackup_TearDown"), 1u);
    EXPECT_EQ(calls("vlAPP_TearDown"), 1u);
}

TEST_F(WindowSequence, AutomaticBackupLoginKeepsTheLoginWindowHidden)
{
    const QString engineFolder = folder.filePath(QStringLiteral("engine"));
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    VlApplication::commandLine.parse({ QStringLiteral("VelmoraBackup"), QStringLiteral("--datapath=") + engineFolder,
        QStringLiteral("--profile=Home"), QStringLiteral("--pwd=secret1") });
    controller = std::make_unique<AppController>();
    emit vl::core::AppActionController::getInstance()->signal_engineAppStarted();
    ASSERT_TRUE(waitUntil([&] { return windows->count(QStringLiteral("main")) == 1; }));
    EXPECT_EQ(windows->made.first(), QStringLiteral("login"));
    EXPECT_EQ(windows->made, (QStringList { QStringLiteral("login"), QStringLiteral("main") }));
    settle();
    EXPECT_EQ(VlApplication::commandLine.getLoginPolicy().autoLogin, 0);
    // The tray icon comes a moment after the windows.
    ASSERT_TRUE(waitUntil([&] { return !windows->tray.isNull(); }));
    EXPECT_EQ(windows->tray->active, windows->last(QStringLiteral("main")));
}

// A refused password must not leave a hidden window under a please-wait:
// the login window comes up and the tray brings it back.
TEST_F(WindowSequence, RefusedAutomaticLoginShowsTheLoginWindow)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    VlApplication::commandLine.parse({ QStringLiteral("VelmoraBackup"),
        QStringLiteral("--datapath=") + folder.filePath(QStringLiteral("engine")), QStringLiteral("--profile=Home"),
        QStringLiteral("--pwd=wrong") });
    controller = std::make_unique<AppController>();
    emit vl::core::AppActionController::getInstance()->signal_engineAppStarted();
    ASSERT_TRUE(waitUntil([&] { return windows->count(QStringLiteral("login")) == 1; }));
    auto* login = windows->last(QStringLiteral("login"));
    ASSERT_TRUE(login);
    ASSERT_TRUE(waitUntil([&] { return login->isVisible(); }));
    // The tray icon comes once the window has been painted.
    ASSERT_TRUE(waitUntil([&] { return !windows->tray.isNull(); }));
    EXPECT_EQ(windows->tray->active, login);
    EXPECT_EQ(windows->count(QStringLiteral("main")), 0);
    EXPECT_FALSE(VlApplication::isQuitRequested());
}

// The sync line's automatic login ends inside the login window's start; the
// hand-over must still follow.
TEST_F(WindowSequence, SyncAutomaticLoginHandsOverAndQuits)
{
    branding->line = IBranding::PRODUCT_LINE_SYNC;
    vl::core::InstallPathSingleton::setInstallPath(makeDrive(QStringLiteral("KEY"), false), false);
    VlApplication::commandLine.parse(
        { QStringLiteral("VelmoraSync"), QStringLiteral("--profile=Home"), QStringLiteral("--pwd=secret1") });
    vlSyncControl_QueueApiResult("vlSync_GetProfileList", L"<as_xml><profile><name>Home</name></profile></as_xml>", 1, 0);
    controller = std::make_unique<AppController>();
    controller->openLogin(false);
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started.first().arguments.value(0).startsWith(QStringLiteral("--cryptedcmd=")));
    EXPECT_TRUE(VlApplication::isQuitRequested());
    EXPECT_EQ(windows->made, QStringList { QStringLiteral("login") });
    // Quitting, the engine is no longer polled: the login window let go is what shows the hand-over done.
    EXPECT_TRUE(waitUntil([&] {
        vl::test::flushDeletions();
        return windows->windows.first().isNull();
    })) << "waited for the login window to go";
}

} // namespace
