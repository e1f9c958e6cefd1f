// The tray agent: drives with a copy of the backup application appearing and
// going, the launch decision and its command line, the password prompt, the
// drive's button, the notices, the self-update and the removal mode.

#include "ControllerFixture.h"
#include "FakeTrayAgent.h"
#include "TestBranding.h"
#include "controller/BackupManagerController.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "vlBackup.h"

#include <QFile>
#include <QSignalSpy>

namespace {

using vl::controller::BackupManagerController;
using vl::core::VlApplication;

// The application name set here comes back in the self-update test, where the first argument of
// vlAPP_LaunchUpdate must be the install path followed by "/VelmoraAgentUnderTest.app". Change the
// two together.
class AgentBranding : public vl::test::TestBranding
{
public:
    bool isBackupManager() const override { return true; }
    QString getApplicationName() const override { return QStringLiteral("VelmoraAgentUnderTest.app"); }
};

// Looks the key up when called, through the same action controller the engine's texts come from,
// so the expectations compare with whatever text is in force and repeat no wording.
QString translated(const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); }

class TrayAgent : public vl::test::ControllerFixture
{
protected:
    // Prepares everything but the agent: windows, branding, version and drive folder must be in
    // place before it is built. Each test calls makeAgent itself, so it can choose the options or
    // change translations first.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        trayWindows = vl::test::installFakeTrayAgentWindows();
        vl::branding::BrandingSingleton::setBranding(QSharedPointer<AgentBranding>::create());
        // The two parts make up 3.1.16189, the version the self-update cases are measured against:
        // a profile saved by 3.1.16189 brings no update, one saved by 3.2.00001 does.
        VlApplication::setVersionNumber(QStringLiteral("3.1"), QStringLiteral("16189"));
        drives = folder.filePath(QStringLiteral("drives"));
        QDir().mkpath(drives);
        vlBackupControl_WatchDrives(wide(drives).c_str(), 0);
        vlAPP_SetEventCallBack(&vl::core::AppActionController::eventCallback, nullptr);
    }

    // The agent is destroyed first, while the fake windows and the fixture's engine it was built
    // on still exist. Only then are the windows unregistered and the fixture taken down.
    void TearDown() override
    {
        agent.reset();
        vl::controller::ITrayAgentWindows::setInstance({});
        ControllerFixture::TearDown();
    }

    // The options are parsed before the agent is built, with "agent" standing in for the program
    // name at the head of the list. When a test calls this in a loop, the new agent is built
    // before the assignment destroys the previous one, so both exist for a moment.
    void makeAgent(const QStringList& arguments = {})
    {
        VlApplication::commandLine.parse(QStringList { QStringLiteral("agent") } + arguments);
        agent = std::make_unique<BackupManagerController>();
    }

    // A drive folder holding a copy of the backup application with these programs.
    QString plugCopy(const QString& drive, const QStringList& programs = { QStringLiteral("VelmoraBackup") })
    {
        const QString macos = drives + QLatin1Char('/') + drive + QStringLiteral("/VelmoraBackup.app/Contents/MacOS");
        QDir().mkpath(macos);
        // With an empty list the loop writes nothing, yet the bundle folders made above remain.
        // That is how a copy without a program is prepared.
        for (const QString& name : programs) {
            QFile program(macos + QLatin1Char('/') + name);
            program.open(QIODevice::WriteOnly);
            program.write("#!/bin/sh\n");
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The canonical path has symbolic links resolved, so comparisons hold even where the
        // temporary folder lies behind a link. It would be empty for a path that does not exist,
        // so the folders have to be made first.
        return QDir(drives + QLatin1Char('/') + drive + QStringLiteral("/VelmoraBackup.app")).canonicalPath();
    }

    // Queues one answer for the next profile listing, so call it before the engine starts on the
    // copy, and again for a further start, as the button test does. Escaping lets a name such as
    // "Home & Work" pass through the XML attribute. Passing the three texts to a single arg call
    // also keeps a percent sign in the name from being taken for a placeholder.
    static void defaultProfile(const QString& name, bool encrypted, const QString& hint = QString())
    {
        const QString answer = QStringLiteral("<profiles><profile name=\"%1\" doCrypt=\"%2\" isDefault=\"true\" "
                                              "recovery=\"%3\"/></profiles>")
                                   .arg(name.toHtmlEscaped(), encrypted ? QStringLiteral("true") : QStringLiteral("false"),
                                       hint.toHtmlEscaped());
        vlBackupControl_QueueAnswer("vlBackup_ListProfilesExt", wide(answer).c_str());
    }

    // Queues one answer to the process question, so it must come before the step that asks. A
    // count of 2 gives running="true" count="2"; a count of 0 gives running="false".
    static void processesRunning(int count)
    {
        const QString answer = QStringLiteral("<process running=\"%1\" count=\"%2\"/>")
                                   .arg(count > 0 ? QStringLiteral("true") : QStringLiteral("false"))
                                   .arg(count);
        vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning", wide(answer).c_str());
    }

    // The engine started on the copy and the launch decision taken.
    bool engineStartedOnCopy(size_t starts = 1)
    {
        // The journal entry for the profile listing only shows that the engine was asked; the
        // decision follows later, hence the second wait. The number of starts is counted from the
        // last clearing of the journal, so a loop that clears it can keep the default of 1.
        return waitUntil([&] { return calls("vlBackup_ListProfilesExt") >= starts; }) && caughtUp();
    }

    // A later notice, sent the way the engine's notices reach the agent: once
    // the agent has shown it, it has handled everything that came before.
    bool caughtUp()
    {
        // Taken before the event is queued, so that an unplugged notice from an earlier call
        // cannot pass for the new one. Calling this adds a balloon of its own, so a test that
        // looks at the last balloon has to do so without calling it in between.
        const qsizetype before = tray()->balloons.size();
        vlBackupControl_QueueAppEvent(L"<event type=\"backup_installation_device_unplugged\"/>");
        vlBackupControl_DeliverAppEvents();
        const QString unplugged = translated("QT_MANAGER_DRIVE_UNPLUGGED_BALOON");
        // Both conditions are needed: a notice from earlier work also makes the list longer, and
        // only the text tells that the last one is the notice sent here.
        return waitUntil([&] {
            const QList<vl::test::Balloon>& shown = tray()->balloons;
            return shown.size() > before && shown.last().text == unplugged;
        });
    }

    QSharedPointer<vl::test::FakeTrayIcon> tray() const { return trayWindows->tray; }

    QSharedPointer<vl::test::FakeTrayAgentWindows> trayWindows;
    // Empty until makeAgent is called; TearDown resets it explicitly instead of leaving it to the
    // order in which the fields are destroyed.
    std::unique_ptr<BackupManagerController> agent;
    // The watched folder. Each folder directly inside it plays the part of a drive, so making or
    // removing one is plugging or unplugging.
    QString drives;
};

// The whole way through the stand-in engine: the agent starts, scans, finds
// the prepared drive, launches its copy; then the drive goes.
TEST_F(TrayAgent, PreparedDriveAppearsAndGoes)
{
    makeAgent();
    auto* engine = vl::core::AppActionController::getInstance().data();
    // The agent exists by now, so it receives the engine's start and answers with the scan. The
    // wait below makes sure the scan was requested before the drive appears.
    engine->processEngineStarted();
    ASSERT_TRUE(waitUntil([&] { return calls("vlAPP_ScanDevices") == 1; }));
    EXPECT_EQ(tray()->toolTip, translated("QT_MANAGER_SCANNING_TOOLTIP"));

    const QString copy = plugCopy(QStringLiteral("KEY"));
    // Drives are looked at when the test asks for it. The look reports one change here for the
    // arrival and one again further down for the departure.
    EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    EXPECT_EQ(started.first().program, copy + QStringLiteral("/Contents/MacOS/VelmoraBackup"));
    EXPECT_TRUE(started.first().arguments.isEmpty());
    const auto journal = vl::engine::control::callsOf("vlBackup_Start");
    ASSERT_EQ(journal.size(), 1u);
    // The engine is started on the folder that holds the bundle, not on the bundle: for
    // drives/KEY/VelmoraBackup.app the argument is drives/KEY.
    EXPECT_EQ(journalArgument(journal.front(), 0), QFileInfo(copy).absolutePath());
    // Launching the copy tears the engine down and frees the agent. The case of a copy that
    // already runs differs: there the engine is stopped and no teardown is made.
    EXPECT_EQ(calls("vlBackup_TearDown"), 1u);
    EXPECT_FALSE(agent->isInstallationHandled());

    QDir(drives + QStringLiteral("/KEY")).removeRecursively();
    EXPECT_EQ(vlBackupControl_CheckDrives(), 1u);
    ASSERT_TRUE(waitUntil([&] { return tray()->toolTip == translated("QT_MANAGER_DRIVE_UNPLUGGED_TOOLTOP"); }));
    EXPECT_EQ(tray()->balloons.last().icon, int(QSystemTrayIcon::Warning));
    EXPECT_EQ(started.size(), 1);
}

TEST_F(TrayAgent, WorkingFolderIsTheDriveFolderHoldingTheCopy)
{
    makeAgent();
    QString workingFolder;
    // This starter takes the place of the usual one in order to catch the working folder. It still
    // has to append to the started list, because the wait below looks at that list, and it returns
    // true to report a successful start.
    vl::core::DetachedProcess::setStarter(
        [&](const QString& program, const QStringList& arguments, const QString& wd, const QByteArray&) {
        started.append({ program, arguments });
        workingFolder = wd;
        return true;
    });
    const QString copy = plugCopy(QStringLiteral("KEY"));
    agent->slot_installationFound(copy);
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    EXPECT_EQ(workingFolder, QFileInfo(copy).absolutePath());
}

TEST_F(TrayAgent, SecondCopyIsIgnoredUntilTheFirstIsLaunched)
{
    makeAgent();
    const QString first = plugCopy(QStringLiteral("ONE"));
    const QString second = plugCopy(QStringLiteral("TWO"));
    agent->slot_installationFound(first);
    // Comes straight after the first call with no wait between them, so the first copy is still
    // being handled. The second is dropped and not queued: the engine is started once, and the
    // copy is launched only when it is reported again below.
    agent->slot_installationFound(second);
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    EXPECT_TRUE(started.first().program.startsWith(first));
    EXPECT_EQ(vl::engine::control::callsOf("vlBackup_Start").size(), 1u);

    // Launched: the agent is free for the next drive.
    agent->slot_installationFound(second);
    ASSERT_TRUE(waitUntil([&] { return started.size() == 2; }));
    EXPECT_TRUE(started.last().program.startsWith(second));
}

TEST_F(TrayAgent, CopyAlreadyRunningStopsTheEngineAndFreesTheAgent)
{
    makeAgent();
    const QString copy = plugCopy(QStringLiteral("KEY"));
    // Queued before the copy is reported, since the agent asks on its way to the launch decision.
    processesRunning(1);
    agent->slot_installationFound(copy);
    ASSERT_TRUE(engineStartedOnCopy());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(calls("vlBackup_Stop"), 1u);
    EXPECT_EQ(calls("vlBackup_TearDown"), 0u);
    EXPECT_FALSE(agent->isInstallationHandled());
    const auto asked = vl::engine::control::callsOf("vlAPP_IsProcessRunning");
    ASSERT_FALSE(asked.empty());
    // The question is put with the bundle's name and without its path. The last call is examined
    // because it is the one made for this copy.
    EXPECT_EQ(journalArgument(asked.back(), 0), QStringLiteral("VelmoraBackup.app"));

    agent->slot_installationFound(copy);
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
}

TEST_F(TrayAgent, DefaultProfileWithoutPasswordIsForcedToBackUp)
{
    makeAgent();
    defaultProfile(QStringLiteral("Home & Work"), false);
    agent->slot_installationFound(plugCopy(QStringLiteral("KEY")));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    // The name arrives unescaped and as a single argument, spaces and ampersand included, with no
    // quotes added.
    EXPECT_EQ(started.first().arguments,
        (QStringList { QStringLiteral("--force-backup"), QStringLiteral("--profile=Home & Work") }));
}

// Wrong password, then the right one; the password reaches the launched
// program and nothing else: no log line, no engine journal in the clear.
TEST_F(TrayAgent, WrongPasswordThenRightOne)
{
    QStringList messages;
    // Qt takes a plain function pointer as message handler, so the lambda below cannot capture the
    // local list. The static pointer is its way to reach it.
    static QStringList* sink = nullptr;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });

    makeAgent();
    defaultProfile(QStringLiteral("Home"), true, QStringLiteral("the usual"));
    agent->slot_installationFound(plugCopy(QStringLiteral("KEY")));
    ASSERT_TRUE(waitUntil([&] { return trayWindows->prompt && trayWindows->prompt->timesShown == 1; }));
    auto prompt = trayWindows->prompt;
    EXPECT_EQ(prompt->name, QStringLiteral("Home"));
    EXPECT_EQ(prompt->hint, QStringLiteral("the usual"));
    EXPECT_FALSE(prompt->badPassword);
    EXPECT_TRUE(started.isEmpty());

    // The answer only says that the engine accepted the call; the verdict follows as an event. An
    // agent that took SUCCESS for a correct password would launch here, which the check on the
    // started list rules out.
    vlBackupControl_QueueAnswer("vlBackup_SetCurrentProfile", L"<result><status>SUCCESS</status></result>");
    vlBackupControl_QueueReaction("vlBackup_SetCurrentProfile", L"<event type=\"wrong_password\"/>");
    prompt->login(QStringLiteral("guess-one"));
    // The same prompt is shown a second time, now marked as following a bad password. No new one
    // is created, which the count of one prompt made confirms at the end.
    ASSERT_TRUE(waitUntil([&] { return prompt->timesShown == 2; }));
    EXPECT_TRUE(prompt->badPassword);
    EXPECT_TRUE(started.isEmpty());

    vlBackupControl_QueueAnswer("vlBackup_SetCurrentProfile", L"<result><status>SUCCESS</status></result>");
    vlBackupControl_QueueReaction("vlBackup_SetCurrentProfile", L"<event type=\"profile_loaded\"/>");
    prompt->login(QStringLiteral("s3cret-pass"));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    // The password travels on the copy's standard input, never its argument list.
    EXPECT_EQ(started.first().arguments,
        (QStringList { QStringLiteral("--force-backup"), QStringLiteral("--profile=Home"),
            QStringLiteral("--pwd-stdin") }));
    EXPECT_EQ(started.first().input, QByteArray("s3cret-pass"));
    EXPECT_EQ(trayWindows->promptsMade, 1);

    // The previous handler is put back before the collected lines are read and before the local
    // list they were written to goes out of scope.
    qInstallMessageHandler(previous);
    for (const QString& line : messages)
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret-pass"))) << line.toStdString();
    EXPECT_FALSE(QString::fromWCharArray(vlBackupControl_JournalText()).contains(QStringLiteral("s3cret-pass")));
}

// A cancelled prompt must not leave the agent deaf to every later drive.
TEST_F(TrayAgent, CancelledPromptLetsTheNextDriveBeHandled)
{
    makeAgent();
    defaultProfile(QStringLiteral("Home"), true);
    const QString copy = plugCopy(QStringLiteral("KEY"));
    agent->slot_installationFound(copy);
    ASSERT_TRUE(waitUntil([&] { return trayWindows->prompt && trayWindows->prompt->timesShown == 1; }));
    // Cancelling takes effect within the call, so the state is checked at once. The next drive has
    // no encrypted profile queued and is therefore launched without a prompt.
    trayWindows->prompt->cancel();
    EXPECT_FALSE(agent->isInstallationHandled());

    agent->slot_installationFound(plugCopy(QStringLiteral("OTHER")));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
}

// An engine that failed to start must not keep the agent busy for ever.
TEST_F(TrayAgent, EngineStartErrorLetsTheNextDriveBeHandled)
{
    makeAgent();
    const wchar_t refusal[] = L"<error code=\"65700\" criticity=\"HIGH\">No configuration</error>";
    vlBackupControl_QueueAnswer("vlBackup_Start", refusal);
    // The refusal is given both as the answer to vlBackup_Start and as the last error, so the two
    // sources agree whichever the agent reads.
    vlBackupControl_SetLastError(refusal);
    agent->slot_installationFound(plugCopy(QStringLiteral("KEY")));
    // No wait is needed: the failed start is dealt with before the slot returns. The queued
    // refusal is used up by then, so the start for the next drive succeeds.
    EXPECT_FALSE(agent->isInstallationHandled());
    EXPECT_TRUE(started.isEmpty());

    agent->slot_installationFound(plugCopy(QStringLiteral("OTHER")));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
}

TEST_F(TrayAgent, ButtonModeWaitsForTheButton)
{
    makeAgent();
    // Button mode is switched on through the engine's translation table and has to be set before
    // the copy is reported.
    vlBackupControl_SetTranslation(L"BUTTON_MODE", L"true");
    defaultProfile(QStringLiteral("Home"), false);
    const QString copy = plugCopy(QStringLiteral("KEY"));
    agent->slot_installationFound(copy);
    ASSERT_TRUE(engineStartedOnCopy());
    EXPECT_TRUE(started.isEmpty());
    // While it waits for the button the agent keeps the copy and counts as busy, unlike after a
    // launch or a cancelled prompt.
    EXPECT_TRUE(agent->isInstallationHandled());

    // A default profile saved by a later version: the button launches all the same.
    defaultProfile(QStringLiteral("Home"), false);
    vlBackupControl_PushButton();
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    // Index 1 is the profile, after "--force-backup" at index 0. Should the list be shorter, value
    // returns an empty string and the check fails without a crash.
    EXPECT_EQ(started.first().arguments.value(1), QStringLiteral("--profile=Home"));
    EXPECT_EQ(calls("vlAPP_LaunchUpdate"), 0u);
    // One start came when the copy was found and the other when the button was pushed. That second
    // start lists the profiles anew, which is why the default profile was queued twice.
    EXPECT_EQ(vl::engine::control::callsOf("vlBackup_Start").size(), 2u);
}

// Without a found copy the button must not start the engine on the folder of an empty path.
TEST_F(TrayAgent, ButtonDoesNothingWhileNoCopyIsKnown)
{
    makeAgent();
    vlBackupControl_PushButton();
    // That no call was made proves nothing until the agent has dealt with the push, so the test
    // waits for a later notice first.
    ASSERT_TRUE(caughtUp());
    EXPECT_EQ(calls("vlBackup_Setup"), 0u);
    EXPECT_EQ(calls("vlBackup_Start"), 0u);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(TrayAgent, SecondAgentQuitsRightAfterStart)
{
    makeAgent();
    // The count includes the agent that asks: 1 means it is alone, as in the removal test, and 2
    // means another was there before it.
    processesRunning(2);
    agent->slot_engineAppStarted();
    EXPECT_TRUE(VlApplication::isQuitRequested());
    EXPECT_EQ(calls("vlAPP_ScanDevices"), 0u);
}

TEST_F(TrayAgent, NoAutoScanStillShowsTheScanningNotice)
{
    makeAgent({ QStringLiteral("--no-autoscan") });
    // The option holds back only the scan request. The tool tip is set all the same, and the agent
    // keeps running.
    agent->slot_engineAppStarted();
    EXPECT_EQ(calls("vlAPP_ScanDevices"), 0u);
    EXPECT_EQ(tray()->toolTip, translated("QT_MANAGER_SCANNING_TOOLTIP"));
    EXPECT_FALSE(VlApplication::isQuitRequested());
}

// Nothing outside the copy's own bundle is started.
TEST_F(TrayAgent, ProgramOutsideTheBundleIsNotStarted)
{
    makeAgent();
    const QString outside = folder.filePath(QStringLiteral("elsewhere"));
    QFile program(outside);
    program.open(QIODevice::WriteOnly);
    program.close();
    // The outside file exists and is executable, so a missing or unusable program cannot explain
    // the refusal; only its place outside the bundle can.
    program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QString bundle = drives + QStringLiteral("/KEY/VelmoraBackup.app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    // The first argument is the target and the second the link to create. The bundle is built by
    // hand here because plugCopy would put a regular file where the link has to be.
    QFile::link(outside, bundle + QStringLiteral("/Contents/MacOS/VelmoraBackup"));
    agent->slot_installationFound(bundle);
    // Waits until the launch decision has been taken; an empty list of started programs would
    // otherwise only mean that nothing had happened yet.
    ASSERT_TRUE(engineStartedOnCopy());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(agent->isInstallationHandled());
}

// Only a copy that starts is announced; otherwise the person is told it did not.
TEST_F(TrayAgent, CopyThatCannotStartIsNotAnnouncedAsStarting)
{
    // The first two rows fail for different reasons: in one the starter would succeed but there is
    // no program to give it, in the other the program is there and the starter returns false. Both
    // must end in the same notice.
    struct Case {
        const char* name;
        bool programInBundle;
        bool startSucceeds;
        const char* balloon;
    };
    const Case cases[] = {
        { "no program in the bundle", false, true, "QT_MANAGER_BRACKUP_LAUNCH_FAILED_BALOON" },
        { "the start fails", true, false, "QT_MANAGER_BRACKUP_LAUNCH_FAILED_BALOON" },
        { "the start succeeds", true, true, "QT_MANAGER_BRACKUP_LAUNCHING_BALOON" },
    };
    int drive = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeAgent();
        vl::core::DetachedProcess::setStarter(
            [&](const QString& program, const QStringList& arguments, const QString&, const QByteArray&) {
                started.append({ program, arguments });
                return c.startSucceeds;
            });
        const QString name = QStringLiteral("KEY%1").arg(++drive);
        const QString copy = plugCopy(name, c.programInBundle ? QStringList { QStringLiteral("VelmoraBackup") }
                                                              : QStringList {});
        // Cleared once the agent is built and before the copy is reported, so the checks below see
        // this round's notices alone.
        tray()->balloons.clear();
        agent->slot_installationFound(copy);
        // The journal is not cleared between rounds, so the teardowns add up to 1, 2 and 3,
        // matching the drive number. The engine is torn down after a failed launch too.
        ASSERT_TRUE(waitUntil([&] { return calls("vlBackup_TearDown") == size_t(drive); }));
        ASSERT_FALSE(tray()->balloons.isEmpty());
        EXPECT_EQ(tray()->balloons.last().text, translated(c.balloon));
        // Looks at every balloon and not just the last: a launching notice followed by a failure
        // notice would satisfy the check above.
        for (const auto& balloon : tray()->balloons)
            if (!c.startSucceeds || !c.programInBundle)
                EXPECT_NE(balloon.text, translated("QT_MANAGER_BRACKUP_LAUNCHING_BALOON"));
        EXPECT_FALSE(agent->isInstallationHandled());
    }
}

TEST_F(TrayAgent, NoticeTable)
{
    // A null tool tip means the old one must stay, and a null balloon that none is shown. The icon
    // values are those of QSystemTrayIcon: 0 for none, 1 for information, 2 for a warning. The
    // rows for 7 and -1 lie just outside the range of notices 0 to 6 and must change nothing.
    struct Case {
        const char* name;
        int notice;
        bool iconSet;
        const char* toolTip;
        const char* balloon;
        int icon;
        int milliseconds;
    };
    const Case cases[] = {
        { "close first", 0, false, nullptr, "QT_MANAGER_CLOSE_BEFORE_UNINSTALL", 2, 5000 },
        { "uninstalling", 1, false, "QT_MANAGER_SCANNING_TOOLTIP", "QT_MANAGER_UNINSTALLING", 0, 1000 },
        { "scanning", 2, true, "QT_MANAGER_SCANNING_TOOLTIP", "QT_MANAGER_SCANNING_BALOON", 0, 1000 },
        { "found", 3, true, "QT_MANAGER_BRACKUP_LAUNCHING_TOOLTIP", "QT_MANAGER_BRACKUP_LAUNCHING_TOOLTIP", 1, 5000 },
        { "unplugged", 4, true, "QT_MANAGER_DRIVE_UNPLUGGED_TOOLTOP", "QT_MANAGER_DRIVE_UNPLUGGED_BALOON", 2, 5000 },
        { "launching", 5, true, "QT_MANAGER_BRACKUP_LAUNCHING_TOOLTIP", "QT_MANAGER_BRACKUP_LAUNCHING_BALOON", 1,
            5000 },
        { "launch failed", 6, true, "QT_MANAGER_BRACKUP_LAUNCH_FAILED_TOOLTIP", "QT_MANAGER_BRACKUP_LAUNCH_FAILED_BALOON",
            2, 5000 },
        { "past the end", 7, false, nullptr, nullptr, 0, 0 },
        { "negative", -1, false, nullptr, nullptr, 0, 0 },
    };
    makeAgent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker text no notice uses, so a tool tip left alone can be told from one that was
        // set.
        tray()->toolTip = QStringLiteral("before");
        tray()->iconChanges = 0;
        tray()->balloons.clear();
        agent->showBalloon(c.notice);
        EXPECT_EQ(tray()->iconChanges, c.iconSet ? 1 : 0);
        EXPECT_EQ(tray()->toolTip, c.toolTip ? translated(c.toolTip) : QStringLiteral("before"));
        if (!c.balloon) {
            EXPECT_TRUE(tray()->balloons.isEmpty());
            continue;
        }
        ASSERT_EQ(tray()->balloons.size(), 1);
        EXPECT_EQ(tray()->balloons.first().title, translated("PRODUCTNAME"));
        EXPECT_EQ(tray()->balloons.first().text, translated(c.balloon));
        EXPECT_EQ(tray()->balloons.first().icon, c.icon);
        EXPECT_EQ(tray()->balloons.first().milliseconds, c.milliseconds);
    }
}

// The failed start is the program's own notice: an engine that does not know
// its keys still has it told, in English.
TEST_F(TrayAgent, LaunchFailedIsToldByAnEngineWithoutItsTexts)
{
    // Both keys are blanked before the agent is built. The expected texts are written out below
    // because translated would ask for the same blanked keys.
    vlBackupControl_SetTranslation(L"QT_MANAGER_BRACKUP_LAUNCH_FAILED_TOOLTIP", L"");
    vlBackupControl_SetTranslation(L"QT_MANAGER_BRACKUP_LAUNCH_FAILED_BALOON", L"");
    makeAgent();
    agent->showBalloon(BackupManagerController::NOTICE_LAUNCH_FAILED);
    EXPECT_EQ(tray()->toolTip, QStringLiteral("Your backup could not be started"));
    ASSERT_EQ(tray()->balloons.size(), 1);
    EXPECT_EQ(tray()->balloons.first().text, QStringLiteral("The backup program on your drive could not be started."));
}

// On a desktop a tray icon without a picture cannot be seen: the agent shows
// its picture from the start, before any notice.
TEST_F(TrayAgent, TrayIconShowsWithItsPictureFromTheStart)
{
    makeAgent({ QStringLiteral("--no-autoscan") });
    EXPECT_TRUE(tray()->visible);
    // Being visible with a picture at the end is not enough: this records that the picture was
    // already set at the moment the icon was shown.
    EXPECT_TRUE(tray()->pictureWhenShown);
    ASSERT_FALSE(tray()->icon.isNull());
    // The scanning picture: the agent starts by looking for drives.
    EXPECT_EQ(tray()->icon.pixmap(64).toImage(), QIcon(QStringLiteral(":/res/images/Blue_64x64.png")).pixmap(64).toImage());
    EXPECT_TRUE(tray()->balloons.isEmpty());
}

TEST_F(TrayAgent, TrayWithoutMessagesGetsImageAndToolTipOnly)
{
    makeAgent();
    // Building the agent already sets a picture, so the counter is reset for the check below to
    // count only the change made by the notice.
    tray()->iconChanges = 0;
    tray()->messages = false;
    agent->showBalloon(BackupManagerController::NOTICE_UNPLUGGED);
    EXPECT_EQ(tray()->iconChanges, 1);
    EXPECT_EQ(tray()->toolTip, translated("QT_MANAGER_DRIVE_UNPLUGGED_TOOLTOP"));
    EXPECT_TRUE(tray()->balloons.isEmpty());
}

TEST_F(TrayAgent, RemovalQuitsAfterFiveSeconds)
{
    // The agents field counts this one as well. A value of -1 selects an answer without a count,
    // which must be treated like another running agent: the software is not removed when it is
    // unknown who else is running.
    struct Case {
        const char* name;
        int agents;
        bool uninstalled;
        const char* balloon;
    };
    const Case cases[] = {
        { "alone", 1, true, "QT_MANAGER_UNINSTALLING" },
        { "another agent runs", 2, false, "QT_MANAGER_CLOSE_BEFORE_UNINSTALL" },
        { "no count", -1, false, "QT_MANAGER_CLOSE_BEFORE_UNINSTALL" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each round its own call counts; without it the removal made in the first row would
        // still be counted in the other two.
        vlBackupControl_ClearJournal();
        makeAgent({ QStringLiteral("--uninstall") });
        if (c.agents < 0)
            vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning", L"<process/>");
        else
            processesRunning(c.agents);
        agent->slot_engineAppStarted();
        EXPECT_EQ(calls("vlAPP_XstallSoftware"), c.uninstalled ? 1u : 0u);
        EXPECT_EQ(calls("vlAPP_ScanDevices"), 0u);
        ASSERT_FALSE(tray()->balloons.isEmpty());
        EXPECT_EQ(tray()->balloons.last().text, translated(c.balloon));
        // The test does not sit out the delay. It checks that the timer runs with the right
        // interval and that no quit has been requested yet, which leaves time to read the notice.
        EXPECT_TRUE(agent->isQuitTimerActive());
        EXPECT_EQ(agent->getQuitTimerInterval(), BackupManagerController::kQuitDelayMs);
        EXPECT_FALSE(VlApplication::isQuitRequested());
    }
}

TEST_F(TrayAgent, VersionsCompareAsNumbers)
{
    // The rows include pairs that a comparison as text gets wrong: "10.0.00000" sorts before
    // "3.1.16189" though 10 is above 3, and "3.1.9999" sorts after it though 9999 is below 16189.
    // An additional part, as in 3.1.16189.1, makes a version newer.
    struct Case {
        const char* current;
        const char* other;
        bool newer;
    };
    const Case cases[] = {
        { "3.1.16189", "3.2.00001", true },
        { "3.1.16189", "3.1.16189", false },
        { "3.1.16189", "10.0.00000", true },
        { "3.1.16189", "2.7.00000", false },
        { "3.1.16189", "3.1.9999", false },
        { "3.1.16189", "3.1.16189.1", true },
        { "10.0.00000", "3.1.16189", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " vs " + c.other);
        EXPECT_EQ(BackupManagerController::isNewerVersion(QLatin1String(c.current), QLatin1String(c.other)), c.newer);
    }
}

TEST_F(TrayAgent, VersionFromProfileOptions)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* version;
    };
    // A version that cannot be read becomes 2.0.0. This is older than the agent's 3.1.16189, so a
    // profile without the attribute, or one that is not valid XML, brings no self-update.
    const Case cases[] = {
        { "present", "<profile><options><gui version=\"3.2.00001\"/></options></profile>", "3.2.00001" },
        { "no attribute", "<profile><options><gui/></options></profile>", "2.0.0" },
        { "no gui", "<profile><options/></profile>", "2.0.0" },
        { "not xml", "<profile><options>", "2.0.0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupManagerController::getVersionFromOption(QLatin1String(c.xml)), QLatin1String(c.version));
    }
}

TEST_F(TrayAgent, SelfUpdateFromACopySavedByALaterVersion)
{
    struct Case {
        const char* name;
        const char* savedBy;
        QStringList programs;
        QStringList arguments;
        bool updated;
    };
    const Case cases[] = {
        { "later", "3.2.00001", { QStringLiteral("VelmoraBackup") }, {}, true },
        { "ten", "10.0.00000", { QStringLiteral("VelmoraBackup") }, {}, true },
        { "same", "3.1.16189", { QStringLiteral("VelmoraBackup") }, {}, false },
        { "two programs", "3.2.00001", { QStringLiteral("A"), QStringLiteral("B") }, {}, false },
        { "no auto update", "3.2.00001", { QStringLiteral("VelmoraBackup") }, { QStringLiteral("--no-auto-update") },
            false },
    };
    int drive = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Launches and journal entries of the previous round must go: engineStartedOnCopy would
        // otherwise find the old profile listing, and the size checks would count earlier
        // launches.
        started.clear();
        vlBackupControl_ClearJournal();
        makeAgent(c.arguments);
        defaultProfile(QStringLiteral("Home"), false);
        const QString profile = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                               "<gui version=\"%1\"/></options></profile>")
                                    .arg(QLatin1String(c.savedBy));
        // The version is read from this profile answer, so it must be queued, together with the
        // default profile, before the copy is reported.
        vlBackupControl_QueueAnswer("vlBackup_ReadProfile", wide(profile).c_str());
        const QString copy = plugCopy(QStringLiteral("KEY%1").arg(++drive), c.programs);
        agent->slot_installationFound(copy);
        ASSERT_TRUE(engineStartedOnCopy());
        const auto updates = vl::engine::control::callsOf("vlAPP_LaunchUpdate");
        if (!c.updated) {
            EXPECT_TRUE(updates.empty());
            // Where no update is due, the copy is launched in the usual way.
            EXPECT_EQ(started.size(), 1);
            continue;
        }
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(journalArgument(updates.front(), 0),
            vl::core::InstallPathSingleton::getInstallPath() + QStringLiteral("/VelmoraAgentUnderTest.app"));
        // The update is taken from the program inside the copy's bundle and not from the bundle
        // folder, while the argument before it names the installed application.
        EXPECT_EQ(journalArgument(updates.front(), 1), copy + QStringLiteral("/Contents/MacOS/VelmoraBackup"));
        EXPECT_EQ(journalArgument(updates.front(), 2), QStringLiteral("0"));
        EXPECT_TRUE(started.isEmpty());
        // An update takes the place of the launch: nothing is started, and the agent goes on
        // counting the copy as handled, whereas after a launch it is free again.
        EXPECT_TRUE(agent->isInstallationHandled());
    }
}

} // namespace
