// Start-up from the program's entry to its first window: which command-line
// action, configuration, running copies and passwords lead to a quit, the
// setup wizard, the engine start or the update check, with the exit codes.

#include "ControllerFixture.h"
#include "ProgramArguments.h"
#include "core/VlApplication.h"
#include "model/BackupProfileModel.h"
#include "parser/ProfileParser.h"
#include "vlBackup.h"

#include <QFileInfo>
#include <QTimer>

#include <vector>

namespace {

using vl::core::VlApplication;

// Asks the engine for the text of a key, so the expectations below follow what the engine answers
// and hold no copied wording. The temporary wide string lives until the call has returned.
QString translated(const char* key) { return QString::fromWCharArray(vlAPP_Translate(QString::fromLatin1(key).toStdWString().c_str())); }

// run() drives one whole start-up, and quitByTest then tells who ended it. A test prepares its
// drive and queued answers before run(), because that call comes back only when the program has
// ended.
class StartUp : public vl::test::ControllerFixture
{
protected:
    // Runs the real start-up with `arguments` after the program path. Once a
    // window has been made the test quits, as a user would; until then the
    // program goes its way, however slow the build or busy the machine: a
    // window or its own quit is what ends the wait, never a time. Only a
    // start that does neither for kHangGuardMs fails the test.
    int run(const QStringList& arguments, const char* productId = "VELMORAONLINE")
    {
        // The program path takes the place of argv[0], ahead of the options, and lies inside a
        // bundle in the test's own folder.
        QStringList all { folder.filePath(QStringLiteral("VelmoraBackup.app/Contents/MacOS/VelmoraBackup")) };
        all += arguments;
        vl::test::ProgramArguments argv(all);

        // Measures the whole wait. The timer below only sets how often the state is looked at.
        QElapsedTimer clock;
        clock.start();
        QTimer watchdog;
        // The callback fires only while an event loop turns inside startUp(), so the locals it
        // holds by reference are still alive.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            // A quit that is already under way is the program's own. Returning here leaves
            // quitByTest false, which the tests rely on to tell the two endings apart.
            if (VlApplication::isQuitRequested())
                return;
            // Without a window each tick returns early until the guard time is reached. Then the
            // failure is recorded and control still goes on to the quit, so that run() comes back
            // instead of hanging the suite.
            if (windows->made.isEmpty()) {
                if (clock.elapsed() < kHangGuardMs)
                    return;
                ADD_FAILURE() << "the start-up neither made a window nor quit in " << kHangGuardMs << " ms";
            }
            // Set only on the path where the test itself ends the program, whether after a window
            // or after the guard time.
            quitByTest = true;
            VlApplication::quit(false);
        });
        // Has to run before startUp() is entered, since nothing after that call is reached until
        // the program is over.
        watchdog.start(10);
        // Version and build go in as separate arguments. The update check test expects them joined
        // as "3.1.16189".
        return VlApplication::startUp(QString::fromLatin1(productId), QStringLiteral("3.1"), QStringLiteral("16189"),
            argv.argc(), argv.argv());
    }

    // Starts false for each test, as GoogleTest builds a new fixture object every time.
    bool quitByTest = false;

private:
    // Two minutes in milliseconds. It bounds a start that hangs and is no expected duration, so a
    // slow machine does not fail the test.
    static constexpr qint64 kHangGuardMs = 120000;
};

struct Decision;
// GoogleTest finds this overload through argument-dependent lookup, so it must stay in the
// namespace of Decision. Declared early, it is known before the parameterised test uses the type.
void PrintTo(const Decision& decision, std::ostream* out);

// One row of the decision table: the inputs up to copies, then the expected outcome. Rows are
// filled by position and several neighbours are bool, so a field put in the middle can shift the
// values and still compile.
struct Decision {
    // Also becomes the test's name, so two rows must still differ once spaces and punctuation have
    // turned into underscores.
    const char* name;
    QStringList arguments;
    bool configuration;
    int copies; // running copies the engine reports; 0 leaves the stand-in to count, -1 it cannot tell
    const char* firstWindow; // "" when none
    // Compared with the opposite of quitByTest: false means the program was still running with a
    // window when the watchdog ended it.
    bool quitsByItself;
    bool engineStart;
    bool updateCheck;
    const char* critical; // expected text, "" when none
    bool splashShown;
};

void PrintTo(const Decision& decision, std::ostream* out) { *out << decision.name; }

// Joins two translations around " 6 ", the smallest length accepted. The spaces belong to the
// middle part and not to the translations.
QString passwordLengthText()
{
    return translated("QT_BACKUP_BCKP_PROFILE_PASSWORD_LENGTH_ERROR") + QStringLiteral(" 6 ")
        + translated("QT_BACKUP_BCKP_PROFILE_CHARACTERS");
}

// The password case compares the assembled text, not a key.
const char kPasswordLength[] = "password length";

QString expectedCritical(const char* key)
{
    // No key means no message. The null string returned compares equal to the empty one that a run
    // without criticals yields.
    if (!*key)
        return {};
    // Compares the characters and not the pointers, so the marker is recognised wherever the row's
    // text is stored.
    if (QLatin1String(key) == QLatin1String(kPasswordLength))
        return passwordLengthText();
    return translated(key);
}

// StartUp already brings the test base class, so only the parameter interface is added to it.
class StartUpDecision : public StartUp, public ::testing::WithParamInterface<Decision>
{ };

TEST_P(StartUpDecision, LeadsToItsOutcome)
{
    const Decision& c = GetParam();
    const QString drive = makeDrive(QStringLiteral("drive"), c.configuration);
    if (c.copies > 0) {
        // Queued before run(), as the count is asked for during the start. A row with copies 2
        // gives count="2" and, on a configured drive without options, ends in the refusal of a
        // second copy.
        vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning",
            QStringLiteral("<process name=\"VelmoraBackup.app\" running=\"true\" count=\"%1\"/>")
                .arg(c.copies)
                .toStdWString()
                .c_str());
    } else if (c.copies < 0) {
        // An error takes the place of the count. The row that uses it expects a refusal with the
        // generic error, not a start as if no other copy were there.
        vlBackupControl_QueueAnswer(
            "vlAPP_IsProcessRunning", L"<error code=\"1\" criticity=\"HIGH\">No single-copy lock</error>");
    }
    const int code = run(QStringList { QStringLiteral("--datapath=") + drive } + c.arguments);

    EXPECT_EQ(code, 0);
    // value(0) gives an empty string when no window was made, which matches the "" of such rows
    // without reading past the list.
    EXPECT_EQ(windows->made.value(0), QString::fromLatin1(c.firstWindow));
    EXPECT_EQ(!quitByTest, c.quitsByItself);
    // Only whether the call happened is compared here, not how often.
    EXPECT_EQ(calls("vlBackup_Start") > 0, c.engineStart);
    EXPECT_EQ(calls("vlAPP_CheckForUpdate") > 0, c.updateCheck);
    // The first message decides. An empty list is read as no text instead of being indexed.
    const QString critical = windows->criticals.isEmpty() ? QString() : windows->criticals.first().second;
    EXPECT_EQ(critical, expectedCritical(c.critical));
    // The pointer is tested first, so a start that made no splash counts as one that showed none.
    EXPECT_EQ(windows->splash && windows->splash->timesShown > 0, c.splashShown);
    EXPECT_TRUE(VlApplication::isQuitRequested());
}

// The password rows sit on both sides of the minimum: six characters pass, five are refused, and
// an empty value passes. The two reset rows differ in the configuration alone, and only the
// configured one reaches the engine.
INSTANTIATE_TEST_SUITE_P(Table, StartUpDecision,
    ::testing::Values(
        Decision { "fresh drive opens the wizard", {}, false, 0, "setup", false, false, true, "", true },
        Decision { "configured drive starts the engine, then login", {}, true, 0, "login", false, true, true, "", true },
        Decision { "second copy refuses", {}, true, 2, "", true, false, false, "QT_SYNC_IHM_ALREADY_LAUNCHED", false },
        Decision { "no count, no second run", {}, true, -1, "", true, false, false, "QT_SYNC_GENERIC_ERROR", false },
        Decision { "reset without configuration quits", { "--reset", "--profile=Home" }, false, 0, "", true, false,
            false, "", false },
        Decision { "reset keeps the splash hidden", { "--reset", "--profile=Home" }, true, 0, "", true, true, true, "",
            false },
        Decision { "empty passwords pass", { "--pwd=", "--newpwd=" }, false, 0, "setup", false, false, true, "", true },
        Decision { "six-character password passes", { "--pwd=abcdef" }, false, 0, "setup", false, false, true, "",
            true },
        Decision { "short password refused", { "--pwd=abcde" }, false, 0, "", true, false, false, kPasswordLength,
            true },
        Decision { "short new password refused", { "--newpwd=abcde" }, true, 0, "", true, false, false,
            kPasswordLength, true },
        Decision { "stop quits without a window", { "--stop" }, true, 1, "", true, false, false, "", false },
        Decision { "quick stop with a copy running", { "--quickstop" }, true, 2, "", true, false, false, "", false },
        Decision { "move-to quits", { "--moveto=/elsewhere" }, true, 0, "", true, false, false, "", false }),
    [](const ::testing::TestParamInfo<Decision>& info) {
        // GoogleTest takes only letters, digits and underscores in a name, so "move-to quits"
        // becomes "move_to_quits".
        std::string name = info.param.name;
        // isalnum is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char in the loop.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The password-length text is assembled from two keys around the minimum.
TEST_F(StartUp, ShortPasswordMessageNamesTheMinimum)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    // Five characters, one below the minimum, so the length check is what refuses the start.
    run({ QStringLiteral("--datapath=") + drive, QStringLiteral("--pwd=abcde") });
    // Stops the test here when the list is empty, since first() must not be called on an empty
    // list.
    ASSERT_EQ(windows->criticals.size(), 1);
    EXPECT_EQ(windows->criticals.first(), qMakePair(QStringLiteral("VelmoraBackup.app"), passwordLengthText()));
}

// The tray agent's launch asks for a profile that the drive does not hold:
// the refusal is the program's own text, in the engine's words where it has
// them and in English where it answers the key empty.
class ProfileNotOnTheDrive : public StartUp, public ::testing::WithParamInterface<std::pair<const wchar_t*, const char*>>
{ };

TEST_P(ProfileNotOnTheDrive, IsRefusedInTheEnginesWordsOrInEnglish)
{
    const auto& [translation, expected] = GetParam();
    // Has to be set before the start looks the key up. The row with an empty translation leads to
    // the English text.
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_STARTUP_PROFILE_NOT_ON_DRIVE", translation);
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    run({ QStringLiteral("--datapath=") + drive, QStringLiteral("--force-backup"),
        QStringLiteral("--profile=Home & Work") });
    ASSERT_EQ(windows->criticals.size(), 1);
    // Read as UTF-8 because the French text holds characters outside ASCII. The ampersand of "Home
    // & Work" must come through unchanged, neither escaped nor dropped.
    EXPECT_EQ(windows->criticals.first().second, QString::fromUtf8(expected));
    EXPECT_TRUE(windows->made.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Texts, ProfileNotOnTheDrive,
    ::testing::Values(std::make_pair(L"Le profil \u00ab %1 \u00bb n'est pas sur ce disque.",
                          "Le profil \u00ab Home & Work \u00bb n'est pas sur ce disque."),
        std::make_pair(L"",
            "The profile \"Home & Work\" is not on this drive, so it cannot be backed up from here. Plug in the drive "
            "that holds it, or start the program without a profile to set this drive up.")));

TEST_F(StartUp, StopWithoutOtherCopyStartsTheSiblingWithQuickStop)
{
    const QString drive = makeDrive(QStringLiteral("drive"), true);
    // A count of 1 is this process alone, so there is no other copy to ask and the work goes to
    // the sibling program.
    vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning", L"<process count=\"1\"/>");
    run({ QStringLiteral("--datapath=") + drive, QStringLiteral("--stop") });
    ASSERT_EQ(started.size(), 1);
    // Taken from the running test binary, so the expectation does not depend on what that binary
    // is called.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(started.first().program.endsWith(QStringLiteral("/My Backup/") + program)) << started.first().program.toStdString();
    EXPECT_EQ(started.first().arguments, QStringList { QStringLiteral("--quickstop") });
    EXPECT_TRUE(quitCopies.isEmpty());
}

TEST_F(StartUp, QuickStopWithCopiesRunningAsksThemToQuit)
{
    const QString drive = makeDrive(QStringLiteral("drive"), true);
    vlBackupControl_QueueAnswer("vlAPP_IsProcessRunning", L"<process count=\"3\"/>");
    run({ QStringLiteral("--datapath=") + drive, QStringLiteral("--quickstop") });
    // Three copies still lead to a single request, made by program name and not once per copy.
    EXPECT_EQ(quitCopies, QStringList { QStringLiteral("VelmoraBackup.app") });
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(StartUp, MissingDataPathIsAGenericError)
{
    // Nothing creates this folder, so the data path does not exist when the start looks at it.
    run({ QStringLiteral("--datapath=") + folder.filePath(QStringLiteral("no-such-drive")) });
    ASSERT_EQ(windows->criticals.size(), 1);
    EXPECT_EQ(windows->criticals.first().second, translated("QT_SYNC_GENERIC_ERROR"));
    EXPECT_EQ(calls("vlAPP_CheckForUpdate"), 0u);
    EXPECT_TRUE(windows->made.isEmpty());
}

TEST_F(StartUp, ResetDeletesTheNamedProfileOnceTheEngineRuns)
{
    // The configuration is needed to get as far as the engine: in the table above the same options
    // on a drive without one quit with no engine start.
    const QString drive = makeDrive(QStringLiteral("drive"), true);
    run({ QStringLiteral("--datapath=") + drive, QStringLiteral("--reset"), QStringLiteral("--profile=Home") });
    const auto deletes = vl::engine::control::callsOf("vlBackup_DeleteProfile");
    // Exactly one deletion is wanted, and the check also guards the front() below it.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(journalArgument(deletes.front(), 0), QStringLiteral("Home"));
    EXPECT_FALSE(quitByTest);
}

// The engine deletes the profile after its answer: the program quits once
// it reports the deletion's end, with the profile gone, not before.
TEST_F(StartUp, ResetQuitsOnceTheDeletionHasEnded)
{
    const QString drive = makeDrive(QStringLiteral("drive"), true);
    // The profile is made directly in the engine before the program starts, so that there is a
    // real record to delete.
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    const QString record = folder.filePath(QStringLiteral("engine/profiles/Home"));
    // Without this check the last expectation would also pass if the record had never existed.
    ASSERT_TRUE(QFileInfo(record).isDir());
    run({ QStringLiteral("--datapath=") + drive, QStringLiteral("--reset"), QStringLiteral("--profile=Home") });
    EXPECT_EQ(vl::engine::control::callsOf("vlBackup_DeleteProfile").size(), 1u);
    EXPECT_FALSE(quitByTest);
    EXPECT_FALSE(QFileInfo::exists(record)) << "the program quit before the deletion ended";
}

TEST_F(StartUp, UpdateCheckCarriesProductVersionAndFirstInstall)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    run({ QStringLiteral("--datapath=") + drive });
    const auto checks = vl::engine::control::callsOf("vlAPP_CheckForUpdate");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(journalArgument(checks.front(), 1), QStringLiteral("3.1.16189"));
    // The drive was made without a configuration, which is what the check reports as a first
    // installation.
    EXPECT_EQ(journalArgument(checks.front(), 9), QStringLiteral("FIRSTINSTALL"));
    EXPECT_EQ(VlApplication::getVersionNumber(), QStringLiteral("3.1.16189"));
}

TEST_F(StartUp, SetUpAnswerWithoutStartedEndsWithOne)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    vlBackupControl_QueueAnswer("vlAPP_Setup", L"<app started=\"false\"/>");
    // The answer is well formed but says started="false", and the exit code is 1 where the table's
    // runs end with 0.
    EXPECT_EQ(run({ QStringLiteral("--datapath=") + drive }), 1);
    EXPECT_TRUE(windows->made.isEmpty());
    EXPECT_EQ(calls("vlAPP_Start"), 0u);
    // A set-up that did not succeed is neither started nor torn down.
    EXPECT_EQ(calls("vlAPP_TearDown"), 0u);
}

TEST_F(StartUp, SetUpAnswerWithStartedInsideALongerTextSucceeds)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    // The attribute sits in a nested element behind another attribute, so neither the root element
    // nor the attribute's place may decide.
    vlBackupControl_QueueAnswer("vlAPP_Setup", L"<answer><app name=\"x\" started=\"true\"/></answer>");
    EXPECT_EQ(run({ QStringLiteral("--datapath=") + drive }), 0);
    EXPECT_EQ(windows->made.value(0), QStringLiteral("setup"));
}

TEST_F(StartUp, QuitBeforeTheLoopEndsWithOneAfterTearingDown)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    // Asked for before the start, so the request is already pending when the program would enter
    // its event loop.
    VlApplication::quit(false);
    EXPECT_EQ(run({ QStringLiteral("--datapath=") + drive }), 1);
    // The tear-down may happen more than once. What counts is that it is not skipped on this path.
    EXPECT_GE(calls("vlAPP_TearDown"), 1u);
    EXPECT_TRUE(windows->made.isEmpty());
}

TEST_F(StartUp, NtfsDriveIsRefusedInTheSystemLanguage)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    locale = "fr_FR";
    // The listing carries the same path as the --datapath option, which is how the NTFS entry
    // applies to this drive.
    const std::wstring drives = L"<drives><drive name=\"KEY\" path=\"" + drive.toStdWString()
        + L"\" fileSystem=\"NTFS\" driveType=\"REMOVABLE\" isSystemDisk=\"false\"/></drives>";
    // One answer for the data path's drive facts, one for the refusal's walk.
    vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", drives.c_str());
    // Queued twice because one answer serves one call.
    vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", drives.c_str());
    EXPECT_EQ(run({ QStringLiteral("--datapath=") + drive }), 1);
    ASSERT_EQ(windows->criticals.size(), 1);
    EXPECT_EQ(windows->criticals.first().second, translated("QT_BACKUP_BCKP_STARTUP_MAC_ON_NTFS"));
    // The system locale "fr_FR" arrives in the engine as "FR", and that although vlAPP_Setup is
    // never reached.
    EXPECT_EQ(QString::fromWCharArray(vlBackupControl_GetLanguage()), QStringLiteral("FR"));
    EXPECT_EQ(calls("vlAPP_Setup"), 0u);
}

TEST_F(StartUp, MetaTagsAreSetBeforeTheEngine)
{
    const QString drive = makeDrive(QStringLiteral("drive"), false);
    run({ QStringLiteral("--datapath=") + drive });
    // The expected value is one space, which is not the same as an empty tag.
    EXPECT_EQ(QString::fromWCharArray(vlBackupControl_GetMetaTag(L"CUSTOMERNAME")), QStringLiteral(" "));
    EXPECT_EQ(QString::fromWCharArray(vlBackupControl_GetMetaTag(L"DATASOURCE")), QStringLiteral("Outlook"));
    EXPECT_TRUE(QString::fromWCharArray(vlBackupControl_GetMetaTag(L"VELMORA_CONTACT_LINK"))
                    .endsWith(QStringLiteral("/client/contact.jsp")));
    // Any text will do here, only an empty tag fails.
    EXPECT_FALSE(QString::fromWCharArray(vlBackupControl_GetMetaTag(L"PRODUCTLINE")).isEmpty());
}

// "--changepassword" on the backup line: the program waits for the engine to
// change the password before it quits.
TEST_F(StartUp, ChangePasswordWaitsForTheChange)
{
    // The data path is the engine's own folder, where the profile created next has its record.
    const QString engineFolder = folder.filePath(QStringLiteral("engine"));
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"oldpass1", L"hint"), L"SUCCESS");
    run({ QStringLiteral("--datapath=") + engineFolder, QStringLiteral("--changepassword"),
        QStringLiteral("--profile=Home"), QStringLiteral("--oldpwd=oldpass1"), QStringLiteral("--newpwd=newpass1") });
    // The program must have ended by itself. Had it kept waiting, the watchdog would have set this
    // flag.
    EXPECT_FALSE(quitByTest);
    EXPECT_TRUE(windows->criticals.isEmpty());
    EXPECT_EQ(calls("vlBackup_ChangeCurrentProfilePassword"), 1u);
    EXPECT_TRUE(windows->made.isEmpty());
}

// A profile made without a password that gets one from the command line is
// one with a password from then on: the login window reads it as encrypted
// (it asks for the password) and the password opens it.
TEST_F(StartUp, PasswordGivenFromTheCommandLineOpensTheProfileFromTheLoginWindow)
{
    const QString engineFolder = folder.filePath(QStringLiteral("engine"));
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
    // The old password is passed but empty, to match the profile that was created without one.
    run({ QStringLiteral("--datapath=") + engineFolder, QStringLiteral("--changepassword"),
        QStringLiteral("--profile=Home"), QStringLiteral("--oldpwd="), QStringLiteral("--newpwd=newpass1") });
    EXPECT_TRUE(windows->criticals.isEmpty());
    ASSERT_EQ(calls("vlBackup_ChangeCurrentProfilePassword"), 1u);
    // Leaves the profile that the password change worked on, so the login further down is a new
    // one.
    vlBackup_LogOffCurrentProfile();

    // What the login window is given of the profile, as the program reads it.
    vl::model::BackupProfileModel profile;
    vl::parser::ProfileParser::load(QString::fromWCharArray(vlBackup_ReadProfile(L"Home")), profile, false);
    EXPECT_TRUE(profile.isEncrypted());
    EXPECT_NE(std::wstring(vlBackup_ListProfilesExt(L"")).find(L"doCrypt=\"true\""), std::wstring::npos);
    // Takes away the events that are already waiting, so a profile_loaded found below belongs to
    // the login that follows.
    vlBackup_GetEvents(0);
    EXPECT_STREQ(vlBackup_SetCurrentProfile(L"Home", L"newpass1"), L"<result><status>SUCCESS</status></result>");
    // SUCCESS above is only the answer to the call. The event shows that the profile was really
    // loaded with the new password.
    EXPECT_NE(std::wstring(vlBackup_GetEvents(250)).find(L"profile_loaded"), std::wstring::npos);
}

TEST_F(StartUp, ChangePasswordWithAWrongOldPasswordSaysSo)
{
    const QString engineFolder = folder.filePath(QStringLiteral("engine"));
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"oldpass1", L"hint"), L"SUCCESS");
    // Both passwords have eight characters and pass the length check, so the wrong old one is the
    // only reason left to refuse.
    run({ QStringLiteral("--datapath=") + engineFolder, QStringLiteral("--changepassword"),
        QStringLiteral("--profile=Home"), QStringLiteral("--oldpwd=wrongpw1"), QStringLiteral("--newpwd=newpass1") });
    EXPECT_FALSE(quitByTest);
    ASSERT_EQ(windows->criticals.size(), 1);
    EXPECT_EQ(windows->criticals.first().second, translated("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
    // The old password is found wrong before the engine is asked for the change, so that call must
    // not appear.
    EXPECT_EQ(calls("vlBackup_ChangeCurrentProfilePassword"), 0u);
}

} // namespace
