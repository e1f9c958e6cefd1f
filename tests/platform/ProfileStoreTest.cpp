// The engine's profile store: profiles kept as files under the data folder,
// opened with a password check, never storing a password in the clear.

#include "StandInEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QFile>

namespace {

using vl::test::StandInEngineTest;
using ProfileStore = StandInEngineTest;

// True when some file under `folder` holds `text` (as UTF-8).
bool anyFileHolds(const QString& folder, const QString& text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

TEST_F(ProfileStore, CreateThenListAndRead_GivesTheProfileBack)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L"my cat"), L"SUCCESS");

    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
    const std::wstring profile = vlBackup_ReadProfile(L"Home");
    EXPECT_EQ(profile.rfind(L"<profile>", 0), 0u);
    EXPECT_NE(profile.find(L"name=\"Home\""), std::wstring::npos);
    EXPECT_NE(profile.find(L"recovery=\"my cat\""), std::wstring::npos);
    EXPECT_NE(profile.find(L"<options"), std::wstring::npos);
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""),
        L"<profiles><profile name=\"Home\" recovery=\"my cat\" isDefault=\"false\" doCrypt=\"true\"/></profiles>");
    EXPECT_STREQ(vlBackupDesktop_ListProfiles(), L"<profiles><name available=\"true\">Home</name></profiles>");
}

TEST_F(ProfileStore, SecondCreateOfTheSameName_AnswersExisting)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    EXPECT_STREQ(vlBackup_CreateProfile(L"Home", L"other", L""), L"EXISTING");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
}

TEST_F(ProfileStore, UnknownProfile_ReadsAsErrorAndSetsTheLastError)
{
    const std::wstring answer = vlBackup_ReadProfile(L"Nobody");
    EXPECT_EQ(answer.rfind(L"<error code=\"", 0), 0u);
    EXPECT_EQ(std::wstring(vlBackup_GetLastError()), answer);
    vlBackup_ClearLastError();
    EXPECT_STREQ(vlBackup_GetLastError(), L"");
}

TEST_F(ProfileStore, WrongPassword_GivesWrongPasswordEvent)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    EXPECT_STREQ(vlBackup_SetCurrentProfile(L"Home", L"Secret"), L"<result><status>SUCCESS</status></result>");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"wrong_password");
    EXPECT_EQ(std::wstring(vlBackup_UpdateCurrentProfile(L"<profile/>")).rfind(L"<error ", 0), 0u);
}

TEST_F(ProfileStore, RightPassword_LoadsTheProfileWithItsXml)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"profile_loaded");
    EXPECT_NE(events[0].find(L"<profile>"), std::wstring::npos);
    EXPECT_NE(events[0].find(L"name=\"Home\""), std::wstring::npos);
}

TEST_F(ProfileStore, Delete_RemovesTheProfileAndEndsWithItsEvent)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    EXPECT_STREQ(vlBackup_DeleteProfile(L"Home"), L"<result><status>SUCCESS</status></result>");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles></profiles>");
    auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"deleteprofile_end");

    EXPECT_EQ(std::wstring(vlBackup_DeleteProfile(L"Home")).rfind(L"<error ", 0), 0u);
    events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"deleteprofile_error");
    EXPECT_STREQ(vlBackup_CreateProfile(L"Home", L"again", L""), L"SUCCESS");
}

TEST_F(ProfileStore, DataSurvivesAReloadFromItsFolder)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L"hint"), L"SUCCESS");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Work", L"other", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(
                     L"<profile><profileinfo><login name=\"Home\"/></profileinfo><options><gui version=\"3.1\"/></options></profile>"),
        L"<result><status>SUCCESS</status></result>");
    vlBackup_SetDefaultProfile(L"Work");

    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());

    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name><name>Work</name></profiles>");
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"version=\"3.1\""), std::wstring::npos);
    EXPECT_NE(std::wstring(vlBackup_ListProfilesExt(L"")).find(L"name=\"Work\" recovery=\"\" isDefault=\"true\""),
        std::wstring::npos);
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    vlBackup_SetCurrentProfile(L"Work", L"wrong");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(typeOf(events[0]), L"profile_loaded");
    EXPECT_EQ(typeOf(events[1]), L"wrong_password");
    EXPECT_STREQ(vlBackup_IsConfigFound(dataFolder().c_str()), L"true");
}

TEST_F(ProfileStore, ChangedPassword_OpensWithTheNewOneOnly)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"old", L"old hint"), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"old");
    EXPECT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"new", L"new hint"), L"<result><status>SUCCESS</status></result>");
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"recovery=\"new hint\""), std::wstring::npos);
    backupEvents();

    vlBackup_SetCurrentProfile(L"Home", L"old");
    vlBackup_SetCurrentProfile(L"Home", L"new");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(typeOf(events[0]), L"wrong_password");
    EXPECT_EQ(typeOf(events[1]), L"profile_loaded");
}

TEST_F(ProfileStore, Passwords_NeverReachTheEngineFilesInTheClear)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"Tr0ub4dor", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"Tr0ub4dor");
    vlBackup_UpdateCurrentProfile(L"<profile><profileinfo><login name=\"Home\"/>"
                                  L"<online login=\"me@example.org\" password=\"0nl1neSecret\"/></profileinfo></profile>");
    vlBackup_ChangeCurrentProfilePassword(L"C0rrectHorse", L"");

    EXPECT_FALSE(anyFileHolds(QString::fromStdWString(dataFolder()), QStringLiteral("Tr0ub4dor")));
    EXPECT_FALSE(anyFileHolds(QString::fromStdWString(dataFolder()), QStringLiteral("C0rrectHorse")));
    EXPECT_FALSE(anyFileHolds(QString::fromStdWString(dataFolder()), QStringLiteral("0nl1neSecret")));
    // The session still hands the online password back to the application.
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"password=\"0nl1neSecret\""), std::wstring::npos);
}

TEST_F(ProfileStore, LogOff_ClosesTheProfileWithBeginAndEndEvents)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    backupEvents();
    EXPECT_STREQ(vlBackup_LogOffCurrentProfile(), L"<result><status>SUCCESS</status></result>");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(typeOf(events[0]), L"logoff_begin_event");
    EXPECT_EQ(typeOf(events[1]), L"logoff_end_event");
    EXPECT_EQ(std::wstring(vlBackup_UpdateCurrentProfile(L"<profile/>")).rfind(L"<error ", 0), 0u);
}

// A password makes the profile an encrypted one: the login window asks for it.
TEST_F(ProfileStore, PasswordMarksTheProfileEncrypted)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Open", L"", L""), L"SUCCESS");
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""),
        L"<profiles><profile name=\"Home\" recovery=\"\" isDefault=\"false\" doCrypt=\"true\"/>"
        L"<profile name=\"Open\" recovery=\"\" isDefault=\"false\" doCrypt=\"false\"/></profiles>");
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"doCrypt=\"true\""), std::wstring::npos);
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Open")).find(L"doCrypt=\"false\""), std::wstring::npos);
}

// A new profile covers the local disk the engine was given, so that its
// first backup has files to copy; without one it covers nothing.
// The engine finds the person's home when the program starts it ($HOME, or
// the home its settings file names) and a new profile covers it.
TEST_F(ProfileStore, NewProfileCoversTheHomeTheEngineFinds)
{
    QTemporaryDir home;
    QTemporaryDir chosen;
    ASSERT_TRUE(home.isValid() && chosen.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    const QString settings = QString::fromStdWString(dataFolder()) + QStringLiteral("/engine.ini");
    struct Case {
        const char* name;
        QByteArray settings; // empty: no settings file
        QString covered;
    };
    const Case cases[] = {
        { "the person's home", {}, home.path() },
        { "a home the settings name", "online=false\nhome=" + chosen.path().toLocal8Bit() + "\n", chosen.path() },
        // An unusable setting never falls back to $HOME: nothing is covered.
        { "a relative home is not taken", "home=relative/folder\n", {} },
        { "a missing home is not taken", "home=" + chosen.path().toLocal8Bit() + "/none\n", {} },
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settings);
        if (!c.settings.isEmpty()) {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings);
        }
        vlAPP_Setup(L"", L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        const std::wstring name = L"Profile" + std::to_wstring(++number);
        ASSERT_STREQ(vlBackup_CreateProfile(name.c_str(), L"secret", L""), L"SUCCESS");
        const QString profile = QString::fromStdWString(vlBackup_ReadProfile(name.c_str()));
        if (c.covered.isEmpty()) {
            EXPECT_FALSE(profile.contains(QStringLiteral("<target>"))) << profile.toStdString();
            continue;
        }
        EXPECT_TRUE(profile.contains(QStringLiteral("type=\"FILE\"")) && profile.contains(QStringLiteral("location=\"LOCAL\"")))
            << profile.toStdString();
        EXPECT_TRUE(profile.contains(QStringLiteral("<target>") + QDir::cleanPath(c.covered) + QStringLiteral("</target>")))
            << profile.toStdString();
    }
    qputenv("HOME", savedHome);
}

// A profile file that does not read is told as damaged in the event log; the
// profile opens as one of this computer, and the damaged file is kept as it
// was when the profile is stored again.
TEST_F(ProfileStore, DamagedProfileFileIsReportedAndKept)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    const QString file = QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Home/profile.xml");
    const QByteArray damaged("<profile><profileinfo><login name=\"Ho\x01\xff");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
    }
    vlBackupControl_SetDataFolder(dataFolder().c_str()); // read again, as at the next start
    backupEvents();
    ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L"secret"), L"<result><status>SUCCESS</status></result>");
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(typeOf(events[0]), L"sys_event");
    EXPECT_NE(events[0].find(L"damaged"), std::wstring::npos);
    EXPECT_EQ(typeOf(events[1]), L"profile_loaded");
    const QString loaded = QString::fromStdWString(events[1]);
    EXPECT_FALSE(loaded.contains(QStringLiteral("hostId=\"\""))) << loaded.toStdString();

    const std::wstring xml = vlBackup_ReadProfile(L"Home");
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(xml.c_str()), L"<result><status>SUCCESS</status></result>");
    QFile kept(file + QStringLiteral(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    // Stored again, the profile reads and is no longer reported.
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    backupEvents();
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    const auto later = backupEvents();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(typeOf(later[0]), L"profile_loaded");
}

// A drive that holds the backup folder of one of the engine's profiles is a
// configured one: the next start opens the login window.
TEST_F(ProfileStore, DriveWithAProfilesBackupFolderIsConfigured)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const std::wstring path = drive.path().toStdWString();
    ASSERT_STREQ(vlBackup_CreateProfile(L"My Home", L"secret", L""), L"SUCCESS");
    EXPECT_STREQ(vlBackup_IsConfigFound(path.c_str()), L"false");
    ASSERT_TRUE(QDir().mkpath(drive.filePath(QStringLiteral("profiles/Someone"))));
    EXPECT_STREQ(vlBackup_IsConfigFound(path.c_str()), L"false");
    ASSERT_TRUE(QDir().mkpath(drive.filePath(QStringLiteral("profiles/My%20Home"))));
    EXPECT_STREQ(vlBackup_IsConfigFound(path.c_str()), L"true");
}

// The program's own drive (its install path) is configured once the engine's
// drive folder, where the stand-in copies when none was chosen, holds a
// profile's backup folder.
// The program's drive (the install path it starts the engine with) holds a
// new profile's folder from its creation on: the next start opens the login
// window even when the first backup copied nothing.
TEST_F(ProfileStore, NewProfileLivesOnTheProgramsDrive)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const std::wstring path = drive.path().toStdWString();
    vlAPP_Setup(path.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
    EXPECT_STREQ(vlBackup_IsConfigFound(path.c_str()), L"false");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    EXPECT_TRUE(QFileInfo(drive.filePath(QStringLiteral("profiles/Home"))).isDir());
    EXPECT_STREQ(vlBackup_IsConfigFound(path.c_str()), L"true");
    // Another folder is not the program's drive.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    EXPECT_STREQ(vlBackup_IsConfigFound(other.path().toStdWString().c_str()), L"false");
}

TEST_F(ProfileStore, EmptyFolder_HoldsNoConfiguration)
{
    EXPECT_STREQ(vlBackup_IsConfigFound(dataFolder().c_str()), L"false");
    EXPECT_STREQ(vlBackup_IsConfigFound(L""), L"false");
}

TEST_F(ProfileStore, UserAppDataPath_IsTheDataFolder)
{
    EXPECT_EQ(std::wstring(vlBackup_GetUserAppDataPath()), dataFolder());
    EXPECT_EQ(std::wstring(vlBackupControl_GetDataFolder()), dataFolder());
    EXPECT_STRNE(vlBackup_GetLogonUserName(), L"");
}

} // namespace
