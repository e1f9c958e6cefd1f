// The sync setup wizard's controller: pages, buttons and step indicator, the
// installation onto a drive folder, the profile, the options, Skype and the
// first synchronisation, up to the hand-over to the sync executable.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/AppController.h"
#include "controller/SyncSetupController.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncStartModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::controller::SyncSetupController;
using vl::core::InstallPathSingleton;
using vl::core::VlApplication;
using namespace vl::view;

// What the wizard window was told, in order.
class WindowRecord : public QObject
{
public:
    // The connections use this object as their context and end with it. A recorder needs its
    // controller to be built, so it is declared later and destroyed first.
    explicit WindowRecord(SyncSetupController& controller)
    {
        using C = SyncSetupController;
        // Builds one slot per signal name. The bool is written as a number, so a call with true is
        // logged as "showNext(1)".
        const auto flag = [this](const char* name) {
            return [this, name](bool value) { log << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(value); };
        };
        connect(&controller, &C::signal_showNext, this, flag("showNext"));
        connect(&controller, &C::signal_enableNext, this, flag("enableNext"));
        connect(&controller, &C::signal_showBack, this, flag("showBack"));
        connect(&controller, &C::signal_enableBack, this, flag("enableBack"));
        connect(&controller, &C::signal_changeNextName, this, [this](const QString& key) { log << "next:" + key; });
        connect(&controller, &C::signal_changeVisualStep, this, [this](int step) { log << QStringLiteral("step %1").arg(step); });
        // Logs the state by its number and keeps the latest in page, so a test can ask either for
        // the order of pages or for the current one.
        connect(&controller, &C::signal_changeWidget, this, [this](setupState_t state) {
            log << QStringLiteral("page %1").arg(int(state));
            page = state;
        });
        // The wait is counted here and not logged, so the expected signal lists below do not have
        // to mention it.
        connect(&controller, &C::signal_showPleaseWait, this, [this] {
            ++waitShown;
            waitVisible = true;
        });
        connect(&controller, &C::signal_hidePleaseWait, this, [this] {
            ++waitHidden;
            waitVisible = false;
        });
        connect(&controller, &C::signal_profileCreationError, this,
            [this](const vl::core::RequestResult&) { ++creationErrors; });
        connect(&controller, &C::signal_profileDeletionError, this,
            [this](const vl::core::RequestResult&) { ++deletionErrors; });
        // Keeps the last offer in the order Skype, Corel, online account, which the comparisons
        // below depend on.
        connect(&controller, &C::signal_initServicesInstallation, this,
            [this](bool skype, bool corel, bool online) { services = { skype, corel, online }; });
    }

    QStringList log;
    // No page shown yet. Zero would not do, as it is the number of the welcome page.
    int page = -1;
    int waitShown = 0;
    int waitHidden = 0;
    // Holds what the last of the two wait signals said, while the counters show whether a signal
    // came again.
    bool waitVisible = false;
    int creationErrors = 0;
    int deletionErrors = 0;
    std::vector<bool> services;
};

class SyncSetup : public vl::test::ControllerFixture
{
protected:
    // Builds the world of the wizard: a running bundle marked "first", its sibling marked
    // "sibling", and a drive folder without configuration. The different contents let a test tell
    // which program a copied file came from.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        branding = vl::test::installTestBranding();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        // The running program: a bundle, with the sibling sync executable in its data folder.
        app = folder.filePath(QStringLiteral("app"));
        writeProgram(app + QStringLiteral("/VelmoraSync.app/Contents/MacOS/VelmoraSync"), "first");
        writeProgram(app + QStringLiteral("/My Backup/VelmoraSync.app/Contents/MacOS/VelmoraSync"), "sibling");
        // canonicalPath() resolves symbolic links, as temporary folders can have on macOS. It
        // returns an empty string for a folder that does not exist, so the programs have to be
        // written before this.
        InstallPathSingleton::setCurrentExecutablePath(
            QDir(app).canonicalPath() + QStringLiteral("/VelmoraSync.app/Contents/MacOS/VelmoraSync"));
        drive = makeDrive(QStringLiteral("KEY"), false);
        // The path starts at the test's folder and not at the drive, so that only the install
        // page's answer can bring the drive in.
        InstallPathSingleton::setInstallPath(folder.path(), false);
    }

    void TearDown() override
    {
        // The path is set through a static function and would outlive the fixture, so it is
        // emptied before the next test.
        InstallPathSingleton::setCurrentExecutablePath(QString());
        ControllerFixture::TearDown();
    }

    // Returns once the program has polled the sync engine twice since the
    // call: what the engine held by then was handed over and handled, and
    // what that posted has run. The point after which an absence may be asserted.
    static bool syncPolledTwice()
    {
        // One poll is not enough, because it may have fetched its events just before this call.
        // With 5 polls counted so far, the wait ends at 7.
        const size_t before = vlSyncControl_CallCount("vlSync_GetEvents");
        return waitUntil([before] { return vlSyncControl_CallCount("vlSync_GetEvents") >= before + 2; });
    }

    static void writeProgram(const QString& path, const QByteArray& text)
    {
        // QFile creates the file but not the folders above it.
        QDir().mkpath(QFileInfo(path).path());
        // The destructor closes the file, so the text is on disk when the function returns.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // A missing file reads as empty, so a copy that was not made shows up as a failed
        // comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The install page: it stores the chosen drive and commits, as the real page does.
    void answerInstallPage(SyncSetupController& controller, const QString& chosen)
    {
        // The chosen path is captured by value, because the signal comes long after this function
        // has returned. The controller is also the context object, so the connection ends with it.
        QObject::connect(&controller, &SyncSetupController::signal_installDriveSelected, &controller, [&controller, chosen] {
            InstallPathSingleton::setInstallPath(chosen, false);
            controller.slot_dirCommited();
        });
    }

    // The engine lists the test's folder as a plugged drive.
    void listTestFolderAsDrive() const
    {
        // Escaping the path keeps the answer well-formed XML even when a folder name holds an
        // ampersand or a quote.
        const QString drives = QStringLiteral("<drives><drive name=\"KEY\" path=\"%1\" isSystemDisk=\"false\" "
                                              "driveType=\"REMOVABLE\" fileSystem=\"vfat\" capacity=\"100\" "
                                              "free=\"50\"/></drives>")
                                   .arg(QDir(folder.path()).canonicalPath().toHtmlEscaped());
        vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", wide(drives).c_str());
    }

    static size_t syncCalls(const char* function) { return vlSyncControl_CallCount(function); }

    static QStringList syncJournal()
    {
        QStringList names;
        for (const auto& call : vl::sync::control::journal()) {
            // Polling goes on by itself in the background, so its calls would land at changing
            // places and upset comparisons of the order.
            if (call.function != "vlSync_GetEvents")
                names << QString::fromStdString(call.function);
        }
        return names;
    }

    // Kept by the fixture so that a test can still change the branding after SetUp has installed
    // it.
    QSharedPointer<vl::test::TestBranding> branding;
    QString app;
    QString drive;
};

TEST_F(SyncSetup, StepListWithAndWithoutInstall)
{
    // On an installed program the "install" step drops out and the later ones move up by one:
    // "profile" is third in the first list and second in the other.
    EXPECT_EQ(SyncSetupController(false, false).getStepList(),
        (QStringList { "welcome", "install", "profile", "option", "services", "sync" }));
    EXPECT_EQ(SyncSetupController(true, false).getStepList(),
        (QStringList { "welcome", "profile", "option", "services", "sync" }));
}

TEST_F(SyncSetup, PageAndStepIndicatorTable)
{
    // signals_ ends in an underscore because Qt defines signals as a macro.
    struct Case {
        const char* name;
        bool installed;
        setupState_t state;
        QStringList signals_;
    };
    const QString next = QStringLiteral("next:QT_SYNC_BUTTON_NEXT");
    // The services and run rows have no "next:" entry, as the button keeps its name there. An
    // installed program has no step number for the install page, so that row lacks one, and a
    // state without a page gives the page signal alone. Back on the profile page is enabled only
    // when no installation came before it.
    const Case cases[] = {
        { "welcome", false, SETUP_WELCOME,
            { "showNext(1)", "enableNext(0)", next, "showBack(0)", "enableBack(0)", "step 1", "page 0" } },
        { "install", false, SETUP_INSTALL,
            { "showNext(1)", "enableNext(0)", next, "showBack(1)", "enableBack(1)", "step 2", "page 1" } },
        { "profile", false, SETUP_PROFILE,
            { "showNext(1)", "enableNext(0)", next, "showBack(1)", "enableBack(0)", "step 3", "page 4" } },
        { "options", false, SETUP_OPTIONS,
            { "showNext(1)", "enableNext(1)", next, "showBack(1)", "enableBack(0)", "step 4", "page 6" } },
        { "services", false, SETUP_ONLINE_OR_SERVICES,
            { "showNext(1)", "enableNext(1)", "showBack(1)", "enableBack(0)", "step 5", "page 5" } },
        { "run", false, SETUP_RUN,
            { "showNext(0)", "enableNext(0)", "showBack(0)", "enableBack(0)", "step 6", "page 7" } },
        { "welcome installed", true, SETUP_WELCOME,
            { "showNext(1)", "enableNext(0)", next, "showBack(0)", "enableBack(0)", "step 1", "page 0" } },
        { "install installed", true, SETUP_INSTALL,
            { "showNext(1)", "enableNext(0)", next, "showBack(1)", "enableBack(1)", "page 1" } },
        { "profile installed", true, SETUP_PROFILE,
            { "showNext(1)", "enableNext(0)", next, "showBack(1)", "enableBack(1)", "step 2", "page 4" } },
        { "options installed", true, SETUP_OPTIONS,
            { "showNext(1)", "enableNext(1)", next, "showBack(1)", "enableBack(0)", "step 3", "page 6" } },
        { "services installed", true, SETUP_ONLINE_OR_SERVICES,
            { "showNext(1)", "enableNext(1)", "showBack(1)", "enableBack(0)", "step 4", "page 5" } },
        { "run installed", true, SETUP_RUN,
            { "showNext(0)", "enableNext(0)", "showBack(0)", "enableBack(0)", "step 5", "page 7" } },
        { "no page", false, setupState_t(3), { "page 3" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each row, with the recorder attached before changeStep(), so the
        // log holds the signals of that one change.
        SyncSetupController controller(c.installed, true);
        WindowRecord window(controller);
        controller.changeStep(c.state);
        // The whole list is compared, so an extra signal or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(window.log, c.signals_);
    }
}

// The engine's start result arrives inside start(): welcome shows on a started engine.
TEST_F(SyncSetup, EngineStartsBeforeTheWelcomePageWhenInstalled)
{
    SyncSetupController controller(true, false);
    bool startedAtWelcome = false;
    // The state is read at the moment the page is announced. Reading it after start() would not
    // show which of the two came first.
    QObject::connect(&controller, &SyncSetupController::signal_changeWidget, &controller,
        [&](setupState_t) { startedAtWelcome = controller.isEngineStarted(); });
    controller.start();
    EXPECT_TRUE(startedAtWelcome);
    EXPECT_EQ(syncCalls("vlSync_Start"), 1u);
    EXPECT_EQ(syncCalls("vlSync_IsSkypeInstalled"), 1u);
}

// From welcome to the first synchronisation against the stand-in engines,
// then the application controller's hand-over to the sync executable.
TEST_F(SyncSetup, ReachesTheFirstSynchronisationAndHandsOver)
{
    // The 1 reports Skype as already installed, which is why the services page further down does
    // not offer it.
    vlSyncControl_QueueApiResult("vlSync_IsSkypeInstalled", L"", 1, 0);
    SyncSetupController controller(false, false);
    WindowRecord window(controller);
    answerInstallPage(controller, drive);
    controller.start();
    EXPECT_EQ(window.page, SETUP_WELCOME);
    // The program is not installed yet, so the engine must wait until the files are on the drive.
    EXPECT_EQ(syncCalls("vlSync_Start"), 0u);

    controller.slot_checkEulaWelcome(true);
    controller.slot_nextSteps();
    EXPECT_EQ(window.page, SETUP_INSTALL);
    controller.slot_dirSelected();
    window.log.clear();
    // This one step runs the whole installation: the controller asks for the drive, the connected
    // answer stores it and commits, and the profile page is there when the call returns.
    controller.slot_nextSteps();
    ASSERT_EQ(window.page, SETUP_PROFILE);
    // Reached through the installation: Back stays off on the profile page.
    EXPECT_TRUE(window.log.contains(QStringLiteral("enableBack(0)")));
    EXPECT_TRUE(window.log.contains(QStringLiteral("step 3")));
    EXPECT_TRUE(controller.isInstalled());
    EXPECT_TRUE(controller.isEngineStarted());
    // The contents prove that each program went to its own place: the running one to the drive's
    // root, the sibling into the data folder.
    EXPECT_EQ(read(drive + QStringLiteral("/VelmoraSync.app/Contents/MacOS/VelmoraSync")), QByteArray("first"));
    EXPECT_EQ(read(drive + QStringLiteral("/My Backup/VelmoraSync.app/Contents/MacOS/VelmoraSync")),
        QByteArray("sibling"));

    controller.getProfileModel()->setProfileName(QStringLiteral("Work"));
    controller.getProfileModel()->setProfilePassword1(QStringLiteral("secret"));
    controller.slot_validateProfile(0);
    // Cleared right before the step, so the first entries of the journal are those of the
    // profile's creation.
    vlSyncControl_ClearJournal();
    controller.slot_nextSteps();
    ASSERT_EQ(window.page, SETUP_OPTIONS);
    EXPECT_FALSE(window.waitVisible);
    // Compares the pointers: the login model must share the wizard's profile object and not hold
    // an equal one.
    EXPECT_EQ(vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile(), controller.getProfileModel());
    // The last error is cleared before the creation and read right after it, so the result belongs
    // to this call. What follows these four calls is left open.
    EXPECT_EQ(syncJournal().mid(0, 4),
        (QStringList { "vlSync_ClearLastError", "vlSync_CreateProfile", "vlSync_GetLastAPIResult_XML",
            "vlSync_SetCurentProfile_CheckValidity" }));

    window.log.clear();
    controller.slot_nextSteps();
    EXPECT_EQ(window.page, SETUP_ONLINE_OR_SERVICES);
    EXPECT_EQ(window.services, (std::vector<bool> { false, false, true }));
    // Only step entries are looked at, and exactly one is expected, so the options page must not
    // announce itself again on the way.
    EXPECT_EQ(window.log.filter(QStringLiteral("step")), QStringList { QStringLiteral("step 5") });
    controller.setServicesInstall(false, false, true);
    EXPECT_TRUE(controller.getProfileModel()->getUseOnlineAccount());

    controller.slot_nextSteps();
    EXPECT_EQ(window.page, SETUP_RUN);
    EXPECT_EQ(syncCalls("vlSync_StartSync"), 1u);
    // On the run page Next and Back both have no effect, so the page stays and the synchronisation
    // is not disturbed.
    controller.slot_nextSteps();
    controller.slot_backSteps();
    EXPECT_EQ(window.page, SETUP_RUN);

    // The run page's button that goes on: the window reports the setup done.
    vl::controller::AppController application;
    // Called on an application controller of its own, so the hand-over rests on the shared state
    // the wizard leaves behind.
    application.slot_setupDone();
    ASSERT_EQ(started.size(), 1);
    // The program started is the sibling in the drive's data folder and not the one now running.
    EXPECT_EQ(started.first().program,
        InstallPathSingleton::getInstallPath() + QStringLiteral("/My Backup/") + branding->getApplicationName());
    EXPECT_TRUE(started.first().arguments.value(0).startsWith(QStringLiteral("--cryptedcmd=")));
    EXPECT_TRUE(VlApplication::isQuitRequested());
}

TEST_F(SyncSetup, SiblingPaths)
{
    struct Case {
        const char* name;
        QString path;
        bool u3;
        QString expected;
    };
    // Without U3 the sibling goes into the data folder, with U3 it stays beside the program. Only
    // an .exe gets a changed name, "Velmora.exe" giving "VelmoraMFC.exe", and a path that ends in
    // a slash is a folder and has no name to change.
    const Case cases[] = {
        { "bundle", "/a/VelmoraSync.app", false, "/a/My Backup/VelmoraSync.app" },
        { "bundle U3", "/a/VelmoraSync.app", true, "/a/VelmoraSync.app" },
        { "program", "/a/Velmora.exe", false, "/a/My Backup/VelmoraMFC.exe" },
        { "program U3", "/a/Velmora.exe", true, "/a/VelmoraMFC.exe" },
        { "drive folder", "/media/KEY/", false, "/media/KEY/My Backup/" },
        { "drive folder U3", "/media/KEY/", true, "/media/KEY/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncSetupController::siblingPath(c.path, c.u3, QStringLiteral("My Backup")), c.expected);
    }
}

TEST_F(SyncSetup, U3CopiesBothIntoTheDriveFolder)
{
    // Set before the controller is built, so that the whole run sees U3 mode.
    branding->setIsU3(true);
    writeProgram(app + QStringLiteral("/VelmoraSync.app/Contents/MacOS/VelmoraSync"), "first");
    SyncSetupController controller(false, false);
    answerInstallPage(controller, drive);
    controller.start();
    controller.slot_nextSteps();
    controller.slot_nextSteps();
    EXPECT_EQ(controller.getCurrentState(), SETUP_PROFILE);
    const auto copies = vl::engine::control::callsOf("vlBackup_CopyFile");
    ASSERT_EQ(copies.size(), 2u);
    // Both copies have the same source in this mode, and the second goes to the drive folder
    // itself instead of the data folder inside it.
    EXPECT_EQ(journalArgument(copies[1], 0), journalArgument(copies[0], 0));
    EXPECT_EQ(journalArgument(copies[1], 1), drive + QLatin1Char('/'));
}

// The second copy does not fit: the message, the install page again, and the
// drive's earlier copy as it was.
TEST_F(SyncSetup, FailedCopyLeavesTheOldCopyWorking)
{
    // An earlier installation is already on the drive, and its text differs from the new one so
    // that a replacement would be noticed.
    writeProgram(drive + QStringLiteral("/My Backup/VelmoraSync.app/Contents/MacOS/VelmoraSync"), "old sibling");
    writeProgram(app + QStringLiteral("/My Backup/VelmoraSync.app/Contents/Resources/big"), QByteArray(64 * 1024, 'x'));
    // 32 KiB are free while the sibling bundle holds a file of 64 KiB. The running program, a few
    // bytes long, fits, so the second copy is the one that fails.
    vlBackupControl_SetDriveFreeSpace(32 * 1024);
    SyncSetupController controller(false, false);
    WindowRecord window(controller);
    answerInstallPage(controller, drive);
    controller.start();
    controller.slot_nextSteps();
    controller.slot_nextSteps();

    EXPECT_EQ(window.page, SETUP_INSTALL);
    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(windows->messages.first().key, QStringLiteral("QT_BACKUP_BCKP_POP_INSTALL_FAILED"));
    EXPECT_EQ(windows->messages.first().buttons, vl::controller::IMessageDialog::OK_BUTTON);
    EXPECT_FALSE(window.waitVisible);
    // The earlier program must still be complete after the failure, so the new one may not take
    // its place before the copy has succeeded.
    EXPECT_EQ(read(drive + QStringLiteral("/My Backup/VelmoraSync.app/Contents/MacOS/VelmoraSync")),
        QByteArray("old sibling"));
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/My Backup/VelmoraSync.app/Contents/Resources/big")));
    // Nothing with a working name may stay in the data folder, neither from the new copy nor from
    // the old one.
    EXPECT_TRUE(QDir(drive + QStringLiteral("/My Backup")).entryList({ QStringLiteral("*.vl*") }).isEmpty());
    EXPECT_EQ(syncCalls("vlSync_Start"), 0u);

    // Next repeats the whole installation, which now fits.
    vlBackupControl_SetDriveFreeSpace(-1);
    // The install page's answer is still connected, so this one step stores the drive and installs
    // again without going back to the welcome page.
    controller.slot_nextSteps();
    EXPECT_EQ(window.page, SETUP_PROFILE);
    EXPECT_EQ(read(drive + QStringLiteral("/My Backup/VelmoraSync.app/Contents/MacOS/VelmoraSync")),
        QByteArray("sibling"));
}

// A quit while the failed installation is told: nothing of the wizard's
// follows the message.
TEST_F(SyncSetup, QuitDuringTheInstallFailureLeavesTheWizardAlone)
{
    writeProgram(app + QStringLiteral("/My Backup/VelmoraSync.app/Contents/Resources/big"), QByteArray(64 * 1024, 'x'));
    vlBackupControl_SetDriveFreeSpace(32 * 1024);
    SyncSetupController controller(false, false);
    WindowRecord window(controller);
    answerInstallPage(controller, drive);
    // A value that no counter can have. If the message never ran the code below, the comparison at
    // the end would fail.
    int hiddenAtQuit = -1;
    // Runs while the message is open. The count is taken before the quit, so a wait hidden
    // afterwards makes the two numbers differ.
    windows->duringMessage = [&] {
        hiddenAtQuit = window.waitHidden;
        VlApplication::quit(false);
    };
    controller.start();
    controller.slot_nextSteps();
    controller.slot_nextSteps();

    ASSERT_EQ(windows->messages.size(), 1);
    EXPECT_EQ(window.waitHidden, hiddenAtQuit);
    EXPECT_EQ(syncCalls("vlSync_Start"), 0u);
}

// Earlier editions' programs go only from the chosen folder on a listed
// drive: an install path that does not resolve must not tidy the working folder.
TEST_F(SyncSetup, OldProgramsAreRemovedOnlyFromTheChosenFolder)
{
    const QString here = folder.filePath(QStringLiteral("here"));
    writeProgram(here + QStringLiteral("/NolbetSync.exe"), "old");
    // Makes this folder the working folder of the process, the place an empty or relative path
    // would lead to.
    ASSERT_TRUE(QDir::setCurrent(here));
    writeProgram(drive + QStringLiteral("/NolbetSync.exe"), "old");
    // A program of the user's own beside the old one, to show that the clean-up goes by name and
    // does not take every .exe.
    writeProgram(drive + QStringLiteral("/Notes.exe"), "mine");

    // The first of three wizards that differ only in the chosen path and the drive list. This one
    // is given a folder that does not exist.
    SyncSetupController gone(false, false);
    answerInstallPage(gone, folder.filePath(QStringLiteral("no-such-drive")));
    gone.start();
    gone.slot_nextSteps();
    gone.slot_nextSteps();
    EXPECT_TRUE(QFileInfo::exists(here + QStringLiteral("/NolbetSync.exe")));

    // Only on a drive the engine lists.
    SyncSetupController unlisted(false, false);
    answerInstallPage(unlisted, drive);
    unlisted.start();
    unlisted.slot_nextSteps();
    unlisted.slot_nextSteps();
    // The folder exists now but no listed drive holds it, so the old program stays even though the
    // installation went to that folder.
    EXPECT_TRUE(QFileInfo::exists(drive + QStringLiteral("/NolbetSync.exe")));

    // The listing names the folder above the chosen one, so being inside a listed drive is enough.
    // It is queued only now, so the two wizards before ran without it.
    listTestFolderAsDrive();
    SyncSetupController chosen(false, false);
    answerInstallPage(chosen, drive);
    chosen.start();
    chosen.slot_nextSteps();
    chosen.slot_nextSteps();
    // Only the third wizard meets both conditions, and even then the user's own program and the
    // working folder are left alone.
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/NolbetSync.exe")));
    EXPECT_TRUE(QFileInfo::exists(drive + QStringLiteral("/Notes.exe")));
    EXPECT_TRUE(QFileInfo::exists(here + QStringLiteral("/NolbetSync.exe")));
}

TEST_F(SyncSetup, AutomaticLoginCreatesTheCommandLineProfile)
{
    // The first entry stands for the program's name, which the parser skips. Profile and password
    // have to be known before the wizard starts.
    VlApplication::commandLine.parse(
        { QStringLiteral("sync"), QStringLiteral("--profile=Auto"), QStringLiteral("--pwd=sesame") });
    SyncSetupController controller(true, false);
    WindowRecord window(controller);
    controller.start();
    // A single step leads from the welcome page to the options, since the profile is made from the
    // command line on the way.
    controller.slot_nextSteps();
    EXPECT_EQ(window.page, SETUP_OPTIONS);
    EXPECT_FALSE(window.log.contains(QStringLiteral("page 4")));
    const auto created = vl::sync::control::callsOf("vlSync_CreateProfile");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(QString::fromStdWString(created.front().arguments.at(0)), QStringLiteral("Auto"));
    // The journal shows a mask in place of the password, so the value itself is not compared here.
    EXPECT_EQ(QString::fromStdWString(created.front().arguments.at(1)), QStringLiteral("***"));
}

// The engine deletes the old profile as a job of its own: the new one is made
// once its end is reported, the wait shown meanwhile; a failed end makes none.
TEST_F(SyncSetup, DuplicateProfileIsReplacedOnceTheDeletionHasEnded)
{
    const std::wstring begin = L"<event caller=\"vlSync_DeleteProfile\"><delete state=\"start\"/></event>";
    struct Case {
        const char* name;
        std::wstring end;
        bool replaced;
    };
    // Both rows end with an event from the same caller. Only its content, an end state or an
    // error, decides whether the new profile is made.
    const Case cases[] = {
        { "ended", L"<event caller=\"vlSync_DeleteProfile\"><delete state=\"end\"/></event>", true },
        { "failed", L"<event caller=\"vlSync_DeleteProfile\"><error code=\"5\" criticity=\"ERROR\">held</error></event>",
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The queues, counts and journal are kept outside the fixture and would carry over from
        // the row before.
        vlSyncControl_Reset();
        SyncSetupController controller(true, true);
        WindowRecord window(controller);
        controller.start();
        controller.slot_nextSteps();
        ASSERT_EQ(window.page, SETUP_PROFILE);
        controller.getProfileModel()->setProfileName(QStringLiteral("Work"));
        // Makes the first creation fail because the profile exists. The answer is used up by that
        // call, so the creation after the deletion succeeds.
        vlSyncControl_QueueApiResult("vlSync_CreateProfile",
            L"<as_xml><error code=\"12\" criticity=\"MEDIUM\">exists</error></as_xml>", 0, 0);
        controller.slot_nextSteps();
        EXPECT_EQ(window.creationErrors, 1);
        EXPECT_EQ(window.page, SETUP_PROFILE);

        // Drops the failed attempt from the journal, so a creation found later can only be the
        // second one.
        vlSyncControl_ClearJournal();
        controller.slot_replaceProfile();
        EXPECT_TRUE(syncJournal().contains(QStringLiteral("vlSync_DeleteProfile")));
        EXPECT_FALSE(syncJournal().contains(QStringLiteral("vlSync_CreateProfile")));
        EXPECT_TRUE(window.waitVisible);

        // Its begin changes nothing; its end, once polled, decides.
        vlSyncControl_QueueEvent(begin.c_str());
        // An empty queue means the event was fetched. The time is only an upper limit for a
        // hanging run.
        ASSERT_TRUE(QTest::qWaitFor([] { return vlSyncControl_PendingEvents() == 0; }, 120000));
        EXPECT_FALSE(syncJournal().contains(QStringLiteral("vlSync_CreateProfile")));
        EXPECT_TRUE(window.waitVisible);
        vlSyncControl_QueueEvent(c.end.c_str());
        // Waits for either outcome, so the failing row ends at its error signal and does not sit
        // out the limit.
        ASSERT_TRUE(QTest::qWaitFor(
            [&window] { return window.page == SETUP_OPTIONS || window.deletionErrors > 0; }, 120000));
        EXPECT_EQ(syncJournal().contains(QStringLiteral("vlSync_CreateProfile")), c.replaced);
        EXPECT_EQ(window.page, c.replaced ? SETUP_OPTIONS : SETUP_PROFILE);
        EXPECT_EQ(window.deletionErrors, c.replaced ? 0 : 1);
    }
}

TEST_F(SyncSetup, OptionsAreSavedFileMailOtherBeforeTheServices)
{
    SyncSetupController controller(true, true);
    WindowRecord window(controller);
    controller.start();
    // Goes directly to the options page, so no profile has to be created first. The journal is
    // cleared next to leave out the start's own calls.
    controller.changeStep(SETUP_OPTIONS);
    vlSyncControl_ClearJournal();
    controller.slot_nextSteps();
    EXPECT_EQ(window.page, SETUP_ONLINE_OR_SERVICES);
    EXPECT_GE(vlSyncControl_CallCount("vlSync_Option_Save"), 3u);
    const QStringList journal = syncJournal();
    // indexOf() gives -1 for a missing entry. Checking firstSave against 0 matters, since -1 would
    // also count as earlier than the wallpaper call.
    const int firstSave = journal.indexOf(QStringLiteral("vlSync_Option_Save"));
    const int wallpaper = journal.indexOf(QStringLiteral("vlSync_Other_SetWallpaperToSync"));
    EXPECT_GE(firstSave, 0);
    EXPECT_LT(firstSave, wallpaper);
}

TEST_F(SyncSetup, EstimateOverTheFreeSpaceOnlyBlocksTheOptionsPage)
{
    SyncSetupController controller(true, true);
    WindowRecord window(controller);
    controller.changeStep(SETUP_ONLINE_OR_SERVICES);
    window.log.clear();
    // The signal is sent from the shared model the controller listens to, so no real estimate has
    // to run. On the services page it must not touch the buttons.
    emit vl::model::ModelLazyFactory::getSizeEstimatorModel()->signal_estimationExceed(true);
    EXPECT_TRUE(window.log.isEmpty());
    controller.changeStep(SETUP_OPTIONS);
    // The earlier excess was remembered: the page table above shows "enableNext(1)" for the
    // options page, and here Next is switched off.
    EXPECT_TRUE(window.log.contains(QStringLiteral("enableNext(0)")));
    window.log.clear();
    emit vl::model::ModelLazyFactory::getSizeEstimatorModel()->signal_estimationExceed(false);
    // When the estimate fits again, Next comes back without a change of page.
    EXPECT_EQ(window.log, QStringList { QStringLiteral("enableNext(1)") });
}

// Whichever way the Skype step ends, the first synchronisation starts once.
TEST_F(SyncSetup, SkypeStepStartsTheRunExactlyOnce)
{
    // A row gives the word with which each Skype job ends, the user's answer to a message, and the
    // expected result. A null install word means that the installation is not reached.
    struct Case {
        const char* name;
        const wchar_t* download;
        const wchar_t* install;
        int messageAnswer;
        int messages;
        // True when the installation is called at all, even if it then fails.
        bool installed;
    };
    const Case cases[] = {
        { "installed", L"end_download", L"end_install", 1, 0, true },
        { "no connection", L"download_error", nullptr, 1, 0, false },
        { "install failed, accepted", L"end_download", L"install_error", 1, 1, true },
        { "install failed, closed", L"end_download", L"install_space_error", 0, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Reset();
        windows->messages.clear();
        windows->messageAnswers.clear();
        windows->messageAnswers.enqueue(c.messageAnswer);
        // The 0 reports Skype as missing, so the wizard plans to install it.
        vlSyncControl_QueueApiResult("vlSync_IsSkypeInstalled", L"", 0, 0);
        const auto event = [](const char* function, const wchar_t* word) {
            return QStringLiteral("<event type=\"%1\">%2</event>")
                .arg(QLatin1String(function), QString::fromWCharArray(word))
                .toStdWString();
        };
        // The event is tied to the call, so it comes only after the download has been asked for.
        // The installation's event is tied to its own call in the same way.
        vlSyncControl_QueueReaction("vlSync_DownloadSkype", event("vlSync_DownloadSkype", c.download).c_str());
        if (c.install)
            vlSyncControl_QueueReaction("vlSync_InstallSkype", event("vlSync_InstallSkype", c.install).c_str());

        SyncSetupController controller(true, true);
        controller.start();
        // Without this the Skype step would be left out, and the single start would prove nothing
        // about how it ends.
        ASSERT_TRUE(controller.willInstallSkype());
        controller.changeStep(SETUP_ONLINE_OR_SERVICES);
        controller.slot_nextSteps();
        EXPECT_EQ(controller.getCurrentState(), SETUP_RUN);
        ASSERT_TRUE(waitUntil([] { return vlSyncControl_CallCount("vlSync_StartSync") >= 1; }));
        // Gives a second start time to show itself. Checking the count right after the first one
        // could pass too early.
        ASSERT_TRUE(syncPolledTwice());
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_StartSync"), 1u);
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_InstallSkype"), c.installed ? 1u : 0u);
        EXPECT_EQ(windows->messages.size(), c.messages);
    }
}

// The shipped sync library never reports a run's end, not even after a
// stop: Stop on the run page ends the wait, before any event; a Skype step
// that ends afterwards starts no run.
TEST_F(SyncSetup, StopEndsTheRunThatTheEngineNeverEnds)
{
    struct Case {
        const char* name;
        int skypeInstalled;
    };
    // With Skype present the run starts at once. Without it the download is asked for and, as no
    // event is queued, stays open until the late one below.
    const Case cases[] = { { "running", 1 }, { "still downloading Skype", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Reset();
        vlSyncControl_QueueApiResult("vlSync_IsSkypeInstalled", L"", c.skypeInstalled, 0);
        SyncSetupController controller(true, true);
        controller.start();
        controller.changeStep(SETUP_ONLINE_OR_SERVICES);
        controller.slot_nextSteps();
        ASSERT_EQ(controller.getCurrentState(), SETUP_RUN);
        const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
        // Attached to the same shared model that the controller uses, and before the stop, so no
        // end signal is missed.
        QSignalSpy ended(run.data(), &vl::model::SyncStartModel::signal_syncEnded);
        ASSERT_TRUE(syncPolledTwice());
        ASSERT_TRUE(ended.isEmpty()) << "the engine said nothing, yet the run ended";

        controller.slot_stopAction();
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_StopSync"), 1u);
        // There is no wait between the stop and this check, so the end has to be signalled inside
        // the call itself.
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.first().first().toString(), QStringLiteral("INTERRUPTED"));
        // Taken after the stop, because the count differs between the rows. Only a change from
        // here on matters.
        const size_t starts = vlSyncControl_CallCount("vlSync_StartSync");
        // In the Skype test above this same event leads to the first synchronisation. After a stop
        // it must have no effect.
        vlSyncControl_QueueEvent(L"<event type=\"vlSync_DownloadSkype\">download_error</event>");
        ASSERT_TRUE(syncPolledTwice());
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_StartSync"), starts);
    }
}

// A quit while the Skype failure is on screen: the engines are torn down,
// and no run may start on them when the message returns.
TEST_F(SyncSetup, QuitDuringTheSkypeFailureStartsNoRun)
{
    vlSyncControl_QueueApiResult("vlSync_IsSkypeInstalled", L"", 0, 0);
    vlSyncControl_QueueReaction("vlSync_DownloadSkype", L"<event type=\"vlSync_DownloadSkype\">end_download</event>");
    vlSyncControl_QueueReaction("vlSync_InstallSkype", L"<event type=\"vlSync_InstallSkype\">install_error</event>");
    windows->messageAnswers.enqueue(1);
    // The quit comes from inside the message, before its answer of 1 reaches the controller. In
    // the table above that answer lets the run start.
    windows->duringMessage = [] { VlApplication::quit(false); };

    SyncSetupController controller(true, true);
    controller.start();
    ASSERT_TRUE(controller.willInstallSkype());
    controller.changeStep(SETUP_ONLINE_OR_SERVICES);
    controller.slot_nextSteps();
    ASSERT_TRUE(waitUntil([this] { return !windows->messages.isEmpty(); }));
    EXPECT_TRUE(VlApplication::isQuitRequested());
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_StartSync"), 0u);
}

TEST_F(SyncSetup, UntouchedServicesPageInstallsSkypeAndKeepsTheOnlineChoice)
{
    vlSyncControl_QueueApiResult("vlSync_IsSkypeInstalled", L"", 0, 0);
    SyncSetupController controller(true, true);
    WindowRecord window(controller);
    controller.start();
    controller.initializeServices();
    // Skype is missing and so is ticked, Corel is not, and the online account stays on, with no
    // one having touched the page.
    EXPECT_EQ(window.services, (std::vector<bool> { true, false, true }));
    EXPECT_EQ(controller.getSkypeInstallPath(), InstallPathSingleton::getInstallPath());
}

TEST_F(SyncSetup, U3DataPathIsTheSkypeFolderOnlyInU3Mode)
{
    // The variable belongs to the whole process, so it is removed at the end of the test. The path
    // is turned into the local encoding that the environment uses.
    qputenv("U3_APP_DATA_PATH", folder.filePath(QStringLiteral("u3")).toLocal8Bit());
    SyncSetupController plain(true, true);
    plain.start();
    // The variable is set but U3 mode is off, so it must be ignored and the install path used.
    EXPECT_EQ(plain.getSkypeInstallPath(), InstallPathSingleton::getInstallPath());
    branding->setIsU3(true);
    // A second controller is built after the mode has changed, and only this one takes the folder
    // from the variable.
    SyncSetupController u3(true, true);
    u3.start();
    EXPECT_EQ(u3.getSkypeInstallPath(), folder.filePath(QStringLiteral("u3")));
    qunsetenv("U3_APP_DATA_PATH");
}

TEST_F(SyncSetup, EveryResultHidesThePleaseWait)
{
    SyncSetupController controller(true, true);
    WindowRecord window(controller);
    // Covers two known kinds of request and the unknown one, because a result that is not
    // recognised must not leave the wait on screen.
    for (const auto type : { vl::core::REQUEST_SYNC_RUN, vl::core::REQUEST_SIZE_ESTIMATE, vl::core::REQUEST_UNKNOWN })
        controller.slot_processRequestResult(type, vl::core::RequestResult());
    // One hide for each result, although the wait was never shown here. The controller does not
    // check first whether it is visible.
    EXPECT_EQ(window.waitHidden, 3);
}

} // namespace
