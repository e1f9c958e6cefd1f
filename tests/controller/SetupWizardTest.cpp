// The backup setup wizard's pages and buttons, from welcome to the first run,
// against the stand-in engine; the engine's calls read back from its journal.

#include "WizardFixture.h"
#include "controller/DesktopSetupController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"

#include <QDir>

namespace {

using vl::controller::BackupSetupController;
using vl::controller::DesktopSetupController;
using namespace vl::view;

// What a step does to the wizard. NO_DRIVE is the odd one out: it calls nothing on the wizard and
// only clears the fixture's flag, so its effect shows in the step played after it.
enum Action { START, NEXT, BACK, CUSTOM, NO_DRIVE };

// One move and its expected result. A step that should leave the wizard where it is names the
// current page again, as { NEXT, 1 } does when the copy fails on page 1.
struct Step {
    Action action;
    int page; // the page shown afterwards
};

class SetupWizard : public vl::test::WizardFixture
{
protected:
    // Plays the steps in order and waits for the expected page after each, so a step never starts
    // before the one before it has landed. The assertion is fatal for this function only: on a
    // failure the remaining steps are dropped, but the calling test goes on with its own checks.
    void play(const std::vector<Step>& steps)
    {
        int index = 0;
        for (const auto& step : steps) {
            // Rows repeat the same action several times, so the zero-based index is what tells a
            // failing NEXT from the others.
            SCOPED_TRACE("step " + std::to_string(index++));
            switch (step.action) {
            case START: wizard->start(); break;
            case NEXT: wizard->slot_nextSteps(); break;
            case BACK: wizard->slot_backSteps(); break;
            case CUSTOM: wizard->slot_customModeSelection(true); break;
            case NO_DRIVE: driveSelected = false; break;
            }
            ASSERT_TRUE(reaches(step.page))
                << "waited for page " << step.page << " with the engine's answers read; on page " << page()
                << ", " << vlBackupControl_PendingEvents() << " engine events unread";
        }
    }

    // The engine calls whose order the transition tests compare. Calls outside this list, such as
    // vlBackup_UpdateCurrentProfile or vlBackup_ReadProfile, do not belong in the expected lists;
    // adding a name here means revisiting the expected calls of both tables, the full
    // application's and the desktop's.
    const std::vector<std::string> watched { "vlBackup_CopyFile", "vlBackup_Start", "vlBackup_CreateProfile",
        "vlBackup_SetCurrentProfile", "vlBackup_StartSizeEstimator", "vlBackup_StartSync",
        "vlBackupDesktop_MoveCurrentProfile" };
};

// The branding's defaults ask for live backup: the first run is a live one.
// Each way through the wizard a test of its own, on a new computer and a new
// drive (a drive keeps its profiles' records, and the program's folder is no
// drive).
struct Transitions {
    const char* name;
    // Passed as the controller's first argument. When true the rows go from page 0 straight to 4,
    // and vlBackup_CopyFile is not expected.
    bool installed;
    // Passed as the controller's third argument; in the rows that set it, START opens on page 4 or
    // 1 instead of 0.
    bool openedWithParent;
    // Goes into the branding, not the constructor, so it has to be set before the wizard is made.
    bool skipBasic;
    std::vector<Step> steps;
    // Compared as a whole, order and repeats included. An empty list is a claim too: none of the
    // watched calls may happen.
    std::vector<std::string> calls;
};

// In the first row NEXT leaves page 1 twice, because BACK returns to it from 4. The copy is
// therefore expected twice, but vlBackup_Start once: an engine already started is not started
// again. The profile is created on leaving page 4 and the backup starts on the way to 7. With the
// basic options skipped, page 5 drops out and 4 leads straight to 7. The custom row passes 6
// before 5 and adds the size estimator.
const Transitions kTransitions[] = {
    { "SimpleBasicOptionsShown", false, false, false,
        { { START, 0 }, { NEXT, 1 }, { BACK, 0 }, { NEXT, 1 }, { NEXT, 4 }, { BACK, 1 }, { NEXT, 4 }, { NEXT, 5 },
            { NEXT, 7 } },
        { "vlBackup_CopyFile", "vlBackup_Start", "vlBackup_CopyFile", "vlBackup_CreateProfile",
            "vlBackup_SetCurrentProfile", "vlBackup_StartSync(live)" } },
    { "SimpleBasicOptionsSkipped", false, false, true, { { START, 0 }, { NEXT, 1 }, { NEXT, 4 }, { NEXT, 7 } },
        { "vlBackup_CopyFile", "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile",
            "vlBackup_StartSync(live)" } },
    { "CustomMode", false, false, false,
        { { START, 0 }, { NEXT, 1 }, { NEXT, 4 }, { CUSTOM, 4 }, { NEXT, 6 }, { NEXT, 5 }, { NEXT, 7 } },
        { "vlBackup_CopyFile", "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile",
            "vlBackup_StartSizeEstimator", "vlBackup_StartSync(live)" } },
    { "InstalledEngineAtStartNoInstallPage", true, false, false,
        { { START, 0 }, { NEXT, 4 }, { BACK, 0 }, { NEXT, 4 }, { NEXT, 5 }, { NEXT, 7 } },
        { "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile", "vlBackup_StartSync(live)" } },
    { "OpenedFromTheLoginWindowInstalled", true, true, true, { { START, 4 }, { NEXT, 7 } },
        { "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile", "vlBackup_StartSync(live)" } },
    { "OpenedFromAnotherWindowNotInstalled", false, true, false, { { START, 1 }, { BACK, 0 } }, {} },
    { "NoDriveSelected", false, false, false, { { START, 0 }, { NEXT, 1 }, { NO_DRIVE, 1 }, { NEXT, 1 } }, {} },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Transitions. Without it a failing row would be printed as raw bytes.
void PrintTo(const Transitions& transitions, std::ostream* out) { *out << transitions.name; }

// TEST_P needs a fixture that also carries the parameter; the interface adds it without changing
// SetupWizard, which the TEST_F tests go on using.
class FullApplicationTransitions : public SetupWizard, public testing::WithParamInterface<Transitions>
{
};

TEST_P(FullApplicationTransitions, PagesShownAndEngineCalledInOrder)
{
    const Transitions& c = GetParam();
    // The engine's state is process-wide and outlives a test, so it is reset and given this test's
    // own data folder before setUpEngine uses it.
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
    vl::core::InstallPathSingleton::setInstallPath(drive, false);
    driveSelected = true;
    branding->skipBasic = c.skipBasic;
    setUpEngine();
    // Cleared after the engine is set up and before the wizard exists, so that the journal
    // compared below holds only what the wizard caused.
    vlBackupControl_ClearJournal();
    makeWizard(QSharedPointer<BackupSetupController>::create(c.installed, false, c.openedWithParent));
    play(c.steps);
    EXPECT_EQ(calledOf(watched), c.calls);
    EXPECT_TRUE(errors->isEmpty());
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits only. The case names in the loops further down are mere trace texts and may hold spaces
// and commas.
INSTANTIATE_TEST_SUITE_P(SetupWizard, FullApplicationTransitions, testing::ValuesIn(kTransitions),
    [](const testing::TestParamInfo<Transitions>& info) { return std::string(info.param.name); });

// Checks what the controller tells its window, without playing a path: a new controller per case
// is sent straight to a state with changeStep and the signals it emits are read back.
TEST_F(SetupWizard, ButtonsAndStepsOfEachPage)
{
    struct Case {
        const char* name;
        bool installed;
        bool skipBasic;
        setupState_t state;
        bool nextShown;
        bool nextEnabled;
        const char* nextKey; // null: not set
        bool backShown;
        bool backEnabled;
        // The one-based place in the step list, not the page number. For example, the run page is
        // step 4 of welcome, install, option, backup, but step 3 when the engine is installed and
        // the install entry falls away.
        int step;
    };
    const Case cases[] = {
        { "welcome", false, false, SETUP_WELCOME, true, false, "QT_SYNC_BUTTON_NEXT", false, false, 1 },
        { "install", false, false, SETUP_INSTALL, true, false, "QT_SYNC_BUTTON_NEXT", true, true, 2 },
        { "profile", false, false, SETUP_PROFILE, true, true, "QT_SYNC_BUTTON_NEXT", true, false, 3 },
        { "profile, installed", true, false, SETUP_PROFILE, true, true, "QT_SYNC_BUTTON_NEXT", true, true, 2 },
        { "profile, basic options skipped", false, true, SETUP_PROFILE, true, true, "QT_BACKUP_AND_INSTALL", true,
            false, 3 },
        { "online", false, false, SETUP_ONLINE_OR_SERVICES, true, true, "QT_SYNC_BUTTON_NEXT", true, false, 3 },
        { "options, installed", true, false, SETUP_OPTIONS, true, true, "QT_SYNC_BUTTON_NEXT", true, false, 2 },
        { "run", false, false, SETUP_RUN, false, false, nullptr, false, false, 4 },
        { "run, installed", true, false, SETUP_RUN, false, false, nullptr, false, false, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branding->skipBasic = c.skipBasic;
        BackupSetupController controller(c.installed, true, true);
        // The spies are attached before changeStep, as a spy records only what is emitted after it
        // is made. The checks below read the first emission of each signal.
        QSignalSpy nextShown(&controller, &BackupSetupController::signal_showNext);
        QSignalSpy nextEnabled(&controller, &BackupSetupController::signal_enableNext);
        QSignalSpy nextKey(&controller, &BackupSetupController::signal_changeNextName);
        QSignalSpy backShown(&controller, &BackupSetupController::signal_showBack);
        QSignalSpy backEnabled(&controller, &BackupSetupController::signal_enableBack);
        QSignalSpy step(&controller, &BackupSetupController::signal_changeVisualStep);
        QSignalSpy page(&controller, &BackupSetupController::signal_changeWidget);
        controller.changeStep(c.state);
        // Exactly one page change per changeStep: a second one would mean that the controller had
        // moved on by itself.
        ASSERT_EQ(page.count(), 1);
        EXPECT_EQ(nextShown.at(0).at(0).toBool(), c.nextShown);
        EXPECT_EQ(nextEnabled.at(0).at(0).toBool(), c.nextEnabled);
        // For the run page the signal must not come at all; an empty name would fail as well.
        if (c.nextKey)
            EXPECT_EQ(nextKey.at(0).at(0).toString(), QLatin1String(c.nextKey));
        else
            EXPECT_TRUE(nextKey.isEmpty());
        EXPECT_EQ(backShown.at(0).at(0).toBool(), c.backShown);
        EXPECT_EQ(backEnabled.at(0).at(0).toBool(), c.backEnabled);
        EXPECT_EQ(step.at(0).at(0).toInt(), c.step);
    }
}

TEST_F(SetupWizard, StepListsAndTheFirstPage)
{
    EXPECT_EQ(BackupSetupController(false, false, false).getStepList(),
        QStringList({ "welcome", "install", "option", "backup" }));
    EXPECT_EQ(BackupSetupController(true, false, false).getStepList(), QStringList({ "welcome", "option", "backup" }));
    // The desktop branding is set before the engine is set up, as in the other desktop tests. The
    // desktop list has no welcome entry and puts option before install, which matches its
    // transitions: they open on page 4 and reach page 1 later.
    branding->desktop = true;
    setUpEngine();
    EXPECT_EQ(DesktopSetupController().getStepList(), QStringList({ "option", "install", "backup" }));
}

TEST_F(SetupWizard, CommandLineProfileIsCreatedWithoutTheProfilePage)
{
    // The parsed command line is shared by the whole program, so it has to be filled before the
    // wizard acts on it.
    vl::core::VlApplication::commandLine.parse(
        { QStringLiteral("VelmoraBackup"), QStringLiteral("--profile=Auto"), QStringLiteral("--pwd=secret99") });
    vl::core::InstallPathSingleton::setInstallPath(drive, false);
    setUpEngine();
    makeWizard(QSharedPointer<BackupSetupController>::create(false, false, false));
    // NEXT on page 1 lands on 5 where it would otherwise land on 4: the name and password come
    // from the command line, so there is nothing to ask.
    play({ { START, 0 }, { NEXT, 1 }, { NEXT, 5 } });
    EXPECT_EQ(pages->count(), 3); // the profile page was never shown
    EXPECT_EQ(profile->getProfileName(), QLatin1String("Auto"));
    const auto created = vl::engine::control::callsOf("vlBackup_CreateProfile");
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(journalArgument(created.at(0), 0), QLatin1String("Auto"));
}

TEST_F(SetupWizard, RefusedCreationStaysOnTheProfilePageWithoutPleaseWait)
{
    vl::core::InstallPathSingleton::setInstallPath(drive, false);
    setUpEngine();
    makeWizard(QSharedPointer<BackupSetupController>::create(true, false, true));
    // Both spies are in place before START, so the counts compared below cover the wizard's whole
    // run.
    QSignalSpy hidden(wizard.data(), &BackupSetupController::signal_hidePleaseWait);
    QSignalSpy shown(wizard.data(), &BackupSetupController::signal_showPleaseWait);
    play({ { START, 4 } });
    // Queued after START and before NEXT, so that it meets the creation which NEXT asks for.
    vlBackupControl_QueueAnswer("vlBackup_CreateProfile", L"EXISTING");
    play({ { NEXT, 4 } });
    // The page stays: the refusal comes from the key's own thread, in no poll.
    ASSERT_TRUE(waitUntil([this] { return errors->count() > 0; })) << "waited for the refusal to create the profile";
    ASSERT_EQ(errors->count(), 1);
    EXPECT_EQ(errors->at(0).at(0).value<vl::core::RequestResult>().getCode(), QLatin1String("65719"));
    // At least as many hides as shows, so no please-wait is left standing; an extra hide does no
    // harm and is allowed.
    EXPECT_GE(hidden.count(), shown.count());
    // A profile that was not created must not be opened either.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_SetCurrentProfile"), 0u);
}

TEST_F(SetupWizard, CopyFailureWarnsAndKeepsTheDriveChoice)
{
    setUpEngine();
    makeWizard(QSharedPointer<BackupSetupController>::create(false, false, false));
    // The program's own file is the source of the copy. Pointing it at a file that does not exist
    // makes the copy fail while the drive itself stays usable.
    vl::core::InstallPathSingleton::setCurrentExecutablePath(folder.filePath(QStringLiteral("no-such.app")));
    play({ { START, 0 }, { NEXT, 1 }, { NEXT, 1 } });
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_POP_INSTALL_FAILED"));
    // A warning here, whereas the desktop's failed move shows the same key as an error.
    EXPECT_EQ(windows->messages.at(0).type, vl::controller::IMessageDialog::WARNING_MESSAGE);
    // The start comes after the copy, so a failed copy must leave the engine unstarted.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_Start"), 0u);
}

TEST_F(SetupWizard, ProfileLoadedWhenOptionsAreSetUpOnlySwitchesTheOnlineState)
{
    setUpEngine();
    makeWizard(QSharedPointer<BackupSetupController>::create(true, true, true));
    play({ { START, 4 } });
    QSignalSpy online(vl::controller::OnlineBackupController::getInstance().data(),
        &vl::controller::OnlineBackupController::signal_switchOnlineState);
    // Set before the profile is turned into text below, so that the answer the engine gives
    // already says that the options are set up.
    profile->getOptionModel()->setSetupDone(true);
    // The stand-in answers the profile as the wizard holds it.
    vlBackupControl_QueueAnswer("vlBackup_ReadProfile", profile->toString().toStdWString().c_str());
    // The signal is emitted by hand in place of a real load. The counts are read right after it
    // with no waiting, so the handling has to be finished when emit returns.
    emit wizard->getBackupActionController()->signal_requestProcessed(vl::core::REQUEST_LOAD_PROFILE, {});
    EXPECT_EQ(online.count(), 1);
    // The one page is START's own: loading must not move the wizard on.
    EXPECT_EQ(pages->count(), 1);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartSync"), 0u);
}

TEST_F(SetupWizard, UnreadableProfileIsReportedOnTheProfilePage)
{
    setUpEngine();
    makeWizard(QSharedPointer<BackupSetupController>::create(true, true, true));
    play({ { START, 4 } });
    vlBackupControl_QueueAnswer("vlBackup_ReadProfile", L"<error><code>1</code></error>");
    emit wizard->getBackupActionController()->signal_requestProcessed(vl::core::REQUEST_LOAD_PROFILE, {});
    ASSERT_EQ(errors->count(), 1);
    const auto result = errors->at(0).at(0).value<vl::core::RequestResult>();
    // The engine's code 1 does not come through: an answer that cannot be read as a profile is
    // reported with the code 00 and a text of the program's own.
    EXPECT_EQ(result.getCode(), QLatin1String("00"));
    EXPECT_EQ(result.getMessage(), QLatin1String("Can't read profile"));
    EXPECT_EQ(page(), SETUP_PROFILE);
}

TEST_F(SetupWizard, NextOnTheRunPageEndsTheProcessWith234)
{
    // No exit code the wizard is expected to use, so a hook that was never called shows up as -1.
    int status = -1;
    // Replaces the real exit with one that returns, so the test survives the call and can look at
    // the state afterwards.
    BackupSetupController::setProcessExit([&status](int code) { status = code; });
    BackupSetupController controller(true, true, true);
    controller.changeStep(SETUP_RUN);
    controller.slot_nextSteps();
    EXPECT_EQ(status, 234);
    // This way out does not go through the quit request, unlike the missing options file, which
    // sets it.
    EXPECT_FALSE(vl::core::VlApplication::isQuitRequested());
}

TEST_F(SetupWizard, NextOnTheRunPageReallyEndsTheProcess)
{
    // In this style the child process runs the test again from the start instead of going on from
    // a fork, which matters in a program with several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with 234; the empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            BackupSetupController controller(true, true, true);
            controller.changeStep(SETUP_RUN);
            // The process ends at once, with no destructor run: its own
            // fixture folder goes first.
            QDir(folder.path()).removeRecursively();
            controller.slot_nextSteps();
        },
        ::testing::ExitedWithCode(234), "");
}

TEST_F(SetupWizard, FatalOptionsFileMessageThenQuit)
{
    BackupSetupController controller(true, true, true);
    emit controller.getBackupActionController()->signal_requestProcessed(
        vl::core::REQUEST_OPTIONS_FILE_MISSING, {});
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BCK_ERROR_LOADING_DLL"));
    EXPECT_EQ(windows->messages.at(0).type, vl::controller::IMessageDialog::ERROR_MESSAGE);
    EXPECT_TRUE(vl::core::VlApplication::isQuitRequested());
}

// A save the engine refuses is reported, and the backup that would follow it does not start.
TEST_F(SetupWizard, FailedSaveIsReportedAndStartsNoBackup)
{
    struct Case {
        const char* name;
        bool skipBasic;
        // Steps played while saves still succeed; the refusals are queued after them.
        std::vector<Step> before;
        Step failing;
        int refusals; // the online state's own save comes first after loading
    };
    const Case cases[] = {
        { "online page", false, { { START, 4 }, { NEXT, 5 } }, { NEXT, 5 }, 1 },
        { "profile loaded, basic options skipped", true, { { START, 4 } }, { NEXT, 4 }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine-%1").arg(c.name))).c_str());
        // Each case a new computer and a new drive of its own: a drive keeps
        // its profiles' records, and the program's folder is no drive.
        QDir(drive + QStringLiteral("/profiles")).removeRecursively();
        vl::core::InstallPathSingleton::setInstallPath(drive, false);
        // The messages add up over the cases, and each case expects exactly one.
        windows->messages.clear();
        branding->skipBasic = c.skipBasic;
        setUpEngine();
        makeWizard(QSharedPointer<BackupSetupController>::create(true, false, true));
        play(c.before);
        for (int i = 0; i < c.refusals; ++i)
            vlBackupControl_QueueAnswer("vlBackup_UpdateCurrentProfile", L"<error><code>5</code></error>");
        // The failing step names the page already shown, so this can return before the save has
        // been tried; the wait below is what catches the failure.
        play({ c.failing });
        // The profile is made and opened off the window's thread: the failed save follows.
        ASSERT_TRUE(waitUntil([this] { return !windows->messages.isEmpty(); })) << "waited for the failure's message";
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartSync"), 0u);
        // One message even in the case with two refused saves.
        ASSERT_EQ(windows->messages.size(), 1);
        EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED"));
        EXPECT_EQ(windows->messages.at(0).type, vl::controller::IMessageDialog::ERROR_MESSAGE);
    }
}

TEST_F(SetupWizard, DesktopTransitions)
{
    struct Case {
        const char* name;
        bool skipBasic;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    };
    // No row expects vlBackup_CopyFile: the desktop moves the profile on leaving page 1 instead.
    // In the first row BACK on page 5 stays there, as the profile is already made, while in the
    // custom row it returns to 6. A second NEXT on page 7 starts no second backup. Without a
    // drive, NEXT on page 1 neither moves the profile nor starts a backup, and shows no message.
    const Case cases[] = {
        { "simple, basic options shown", false,
            { { START, 4 }, { NEXT, 5 }, { BACK, 5 }, { NEXT, 1 }, { NEXT, 7 }, { NEXT, 7 } },
            { "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile",
                "vlBackupDesktop_MoveCurrentProfile", "vlBackup_StartSync(live)" } },
        // The first backup starts once, after the profile has moved.
        { "simple, basic options skipped", true, { { START, 4 }, { NEXT, 1 }, { NEXT, 7 } },
            { "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile",
                "vlBackupDesktop_MoveCurrentProfile", "vlBackup_StartSync(live)" } },
        { "custom", false,
            { { START, 4 }, { CUSTOM, 4 }, { NEXT, 6 }, { NEXT, 5 }, { BACK, 6 }, { NEXT, 5 }, { NEXT, 1 },
                { NEXT, 7 } },
            { "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile",
                "vlBackup_StartSizeEstimator", "vlBackupDesktop_MoveCurrentProfile", "vlBackup_StartSync(live)" } },
        { "no drive selected", false, { { START, 4 }, { NEXT, 5 }, { NEXT, 1 }, { NO_DRIVE, 1 }, { NEXT, 1 } },
            { "vlBackup_Start", "vlBackup_CreateProfile", "vlBackup_SetCurrentProfile" } },
    };
    branding->desktop = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine-%1").arg(c.name))).c_str());
        // Each case a new computer and a new drive of its own: a drive keeps
        // its profiles' records, and the program's folder is no drive.
        QDir(drive + QStringLiteral("/profiles")).removeRecursively();
        vl::core::InstallPathSingleton::setInstallPath(drive, false);
        // A row with NO_DRIVE leaves the flag cleared, so it is set again for each case to keep
        // the rows independent of their order.
        driveSelected = true;
        branding->skipBasic = c.skipBasic;
        setUpEngine();
        vlBackupControl_ClearJournal();
        makeWizard(QSharedPointer<DesktopSetupController>::create());
        play(c.steps);
        EXPECT_EQ(calledOf(watched), c.calls);
        EXPECT_TRUE(errors->isEmpty());
        EXPECT_TRUE(windows->messages.isEmpty());
    }
}

TEST_F(SetupWizard, DesktopWaitsForTheEngineThenHidesBack)
{
    branding->desktop = true;
    setUpEngine();
    makeWizard(QSharedPointer<DesktopSetupController>::create());
    // Attached before start, so that no emission on the way to the first page is missed.
    QSignalSpy backShown(wizard.data(), &BackupSetupController::signal_showBack);
    wizard->start();
    EXPECT_EQ(page(), -1); // nothing until the engine reports its start
    ASSERT_TRUE(reaches(SETUP_PROFILE));
    ASSERT_FALSE(backShown.isEmpty());
    // The last emission counts, since it decides what the user is left with.
    EXPECT_FALSE(backShown.last().at(0).toBool());
}

TEST_F(SetupWizard, DesktopMoveFailureKeepsTheDriveChoice)
{
    struct Case {
        const char* name;
        // True takes the drive's folder away; false leaves it and lets the engine refuse the move.
        // Both must end the same way.
        bool driveGone;
    };
    const Case cases[] = { { "engine refuses", false }, { "drive folder gone", true } };
    branding->desktop = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine-%1").arg(c.name))).c_str());
        // Each case a new computer and a new drive of its own: a drive keeps
        // its profiles' records, and the program's folder is no drive.
        QDir(drive + QStringLiteral("/profiles")).removeRecursively();
        vl::core::InstallPathSingleton::setInstallPath(drive, false);
        windows->messages.clear();
        setUpEngine();
        makeWizard(QSharedPointer<DesktopSetupController>::create());
        play({ { START, 4 }, { NEXT, 5 }, { NEXT, 1 } });
        // Made only now, so that the single hide expected below belongs to the failing NEXT and
        // not to the steps before it.
        QSignalSpy hidden(wizard.data(), &BackupSetupController::signal_hidePleaseWait);
        if (c.driveGone) {
            // The drive is swapped for a folder that does not exist, after page 1 has been reached
            // with the real one.
            drive = folder.filePath(QStringLiteral("unplugged"));
        } else {
            vlBackupControl_QueueAnswer("vlBackupDesktop_MoveCurrentProfile", L"<error><code>1</code></error>");
        }
        play({ { NEXT, 1 } });
        ASSERT_EQ(windows->messages.size(), 1);
        EXPECT_EQ(windows->messages.at(0).key, QLatin1String("QT_BACKUP_BCKP_POP_INSTALL_FAILED"));
        EXPECT_EQ(windows->messages.at(0).type, vl::controller::IMessageDialog::ERROR_MESSAGE);
        EXPECT_EQ(hidden.count(), 1);
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartSync"), 0u);
        // The missing drive must not be created as an ordinary folder by the attempt to move the
        // profile there.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("unplugged"))));
        // The next case clears and installs to this path, so the real drive is put back at the end
        // of the loop.
        drive = makeDrive(QStringLiteral("drive"), false);
    }
}

} // namespace

namespace {

// The wizard's window (and with it the controller) may close while a message
// runs the event loop; nothing touches the controller afterwards.
TEST_F(SetupWizard, WizardClosedDuringItsMessages)
{
    struct Case {
        const char* name;
        std::vector<Step> before;
        // Calls the wizard's slot directly instead of through play: once the message has closed
        // the wizard there is no page left to wait for.
        std::function<void()> failing;
    };
    std::vector<Case> cases;
    cases.push_back({ "copy failure", { { START, 0 }, { NEXT, 1 } }, [this] {
                         vl::core::InstallPathSingleton::setCurrentExecutablePath(folder.filePath("no-such.app"));
                         wizard->slot_nextSteps();
                     } });
    cases.push_back({ "save failure on the options page", { { START, 0 }, { NEXT, 1 }, { NEXT, 4 }, { CUSTOM, 4 },
                                                              { NEXT, 6 } },
        [this] {
            vlBackupControl_QueueAnswer("vlBackup_UpdateCurrentProfile", L"<error><code>5</code></error>");
            wizard->slot_nextSteps();
        } });
    cases.push_back({ "save failure after loading", { { START, 0 }, { NEXT, 1 }, { NEXT, 4 } }, [this] {
                         for (int i = 0; i < 2; ++i)
                             vlBackupControl_QueueAnswer("vlBackup_UpdateCurrentProfile", L"<error><code>5</code></error>");
                         wizard->slot_nextSteps();
                         // The failure comes with the loaded profile, from a poll of the engine.
                         EXPECT_TRUE(waitUntil([this] { return !windows->messages.isEmpty(); }))
                             << "waited for the failed save's message";
                         // Lets the engine be polled twice more after the wizard is gone, so that
                         // a late use of the destroyed controller would happen within this test.
                         EXPECT_TRUE(polledTwice()) << "waited for two polls of the engine after the message";
                     } });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine-%1").arg(c.name))).c_str());
        // Each case a new computer and a new drive of its own: a drive keeps
        // its profiles' records, and the program's folder is no drive.
        QDir(drive + QStringLiteral("/profiles")).removeRecursively();
        vl::core::InstallPathSingleton::setInstallPath(drive, false);
        // Puts back the path that the copy failure case points at a missing file; the later cases
        // need a copy that works.
        vl::core::InstallPathSingleton::setCurrentExecutablePath(bundle);
        windows->messages.clear();
        windows->duringMessage = {};
        setUpEngine();
        makeWizard(QSharedPointer<BackupSetupController>::create(false, false, false));
        play(c.before);
        // Turns null when the controller is destroyed, without keeping it alive. The name hides
        // the fixture's list of watched calls inside this loop.
        QPointer<BackupSetupController> watched(wizard.data());
        // Installed only after the opening steps, so that just the failure's message closes the
        // wizard. It drops the fixture's reference while the code that showed the message is still
        // running.
        windows->duringMessage = [this] {
            pages.reset();
            errors.reset();
            wizard.reset();
        };
        c.failing();
        // Fails if something else still holds the controller, in which case the test would not
        // have shown anything about its destruction.
        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(windows->messages.size(), 1);
        windows->duringMessage = {};
    }
}

// The engine says it has started in its answer to the start itself: the
// first poll runs at once, not a poller's interval later, so the window that
// waits for it comes sooner.
TEST_F(SetupWizard, EngineStartedNoticeNeedsNoPollerTick)
{
    setUpEngine();
    const auto engine = vl::core::BackupActionController::getInstance();
    // Made before the start, because the notice may come with the first posted events.
    QSignalSpy started(engine.data(), &vl::core::IActionController::signal_engineStarted);
    engine->startEngine(drive);
    // Posted work only: the poller's timer cannot fall due in here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(started.count(), 1);
    // The poller goes on as before.
    EXPECT_TRUE(waitUntil([&] { return calls("vlBackup_GetEvents") > 1; }));
}

} // namespace
