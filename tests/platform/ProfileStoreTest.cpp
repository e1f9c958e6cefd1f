// The engine's profile store: profiles kept as files under the data folder,
// opened with a password check, never storing a password in the clear.

#include "StandInEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

using vl::test::StandInEngineTest;
using vl::test::wide;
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
    EXPECT_STREQ(deleteProfile(L"Home").c_str(), L"<result><status>SUCCESS</status></result>");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles></profiles>");
    auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"deleteprofile_end");

    EXPECT_EQ(deleteProfile(L"Home").rfind(L"<error ", 0), 0u);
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

// A profile XML nested deeper than a stored profile reads is refused before
// anything is written, with an error answer, however deep (no stack is
// exhausted writing it); the settings stored before stay, and the engine
// goes on.
TEST_F(ProfileStore, ProfileXmlNestedTooDeepIsRefusedAndTheEngineGoesOn)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    const std::wstring kept
        = L"<profile><profileinfo><login name=\"Home\"/></profileinfo><options><gui version=\"3.1\"/></options></profile>";
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(kept.c_str()), L"<result><status>SUCCESS</status></result>");
    for (const int depth : { 300, 5000 }) {
        SCOPED_TRACE(depth);
        std::wstring nested;
        for (int level = 0; level < depth; ++level)
            nested += L"<n>";
        for (int level = 0; level < depth; ++level)
            nested += L"</n>";
        const std::wstring xml = L"<profile><profileinfo><login name=\"Home\"/></profileinfo><options><gui "
                                 L"version=\"9.9\"/>"
            + nested + L"</options></profile>";
        EXPECT_EQ(std::wstring(vlBackup_UpdateCurrentProfile(xml.c_str())).rfind(L"<error ", 0), 0u);
        vlBackup_ClearLastError();
        EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"version=\"3.1\""), std::wstring::npos);
    }
    // Read again from its files, the profile is whole and keeps its settings.
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    backupEvents();
    vlBackup_SetCurrentProfile(L"Home", L"secret");
    const auto events = backupEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(typeOf(events.front()), L"profile_loaded");
    for (const auto& event : events)
        EXPECT_EQ(event.find(L"damaged"), std::wstring::npos);
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"version=\"3.1\""), std::wstring::npos);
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

// The text of an attribute of a profile's account file.
QString accountAttribute(const QString& folder, const QString& name)
{
    QFile file(folder + QStringLiteral("/account.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression attribute(QStringLiteral(" %1=\"([^\"]*)\"").arg(name));
    return attribute.match(QString::fromUtf8(file.readAll())).captured(1);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Other folders whose record names "Home" (a copied profile folder, a sync
// tool's conflict copy, a same-named profile from elsewhere) never take its
// place, whatever order the folders are listed in: its own password opens
// it, theirs does not, and its password check and key stay as they were.
TEST_F(ProfileStore, SecondRecordNamingAProfileLeavesItAsItWas)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        vlBackupControl_SetDataFolder(wide(data.path()).c_str());
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"mine", L""), L"SUCCESS");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Other", L"theirs", L""), L"SUCCESS");
        const QString profiles = data.path() + QStringLiteral("/profiles/");
        const QString home = profiles + QStringLiteral("Home");
        QByteArray other = fileBytes(profiles + QStringLiteral("Other/account.xml"));
        other.replace("name=\"Other\"", "name=\"Home\"");
        QStringList copies;
        for (int i = 0; i < 10; ++i) {
            copies << profiles + QStringLiteral("Home copy %1-%2").arg(round).arg(i);
            write(copies.last() + QStringLiteral("/account.xml"), other);
            write(copies.last() + QStringLiteral("/profile.xml"), fileBytes(profiles + QStringLiteral("Other/profile.xml")));
        }
        ASSERT_TRUE(QDir(profiles + QStringLiteral("Other")).removeRecursively());
        const QStringList kept = { QStringLiteral("hash"), QStringLiteral("salt"), QStringLiteral("key") };
        QStringList before;
        for (const QString& name : kept)
            before << accountAttribute(home, name);
        vlBackupControl_SetDataFolder(wide(data.path()).c_str()); // read again, as at the next start

        EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
        backupEvents();
        vlBackup_SetCurrentProfile(L"Home", L"theirs");
        EXPECT_EQ(typeOf(backupEvents().at(0)), L"wrong_password");
        vlBackup_SetCurrentProfile(L"Home", L"mine");
        const auto events = backupEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(typeOf(events.back()), L"profile_loaded");
        // The other records are said, not merged.
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::wstring& event) {
            return typeOf(event) == L"sys_event" && event.find(wide(copies.first())) != std::wstring::npos;
        }));
        const std::wstring xml = vlBackup_ReadProfile(L"Home");
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(xml.c_str()), L"<result><status>SUCCESS</status></result>");
        QStringList after;
        for (const QString& name : kept)
            after << accountAttribute(home, name);
        EXPECT_EQ(after, before);
        for (const QString& copy : copies)
            EXPECT_EQ(fileBytes(copy + QStringLiteral("/account.xml")), other);
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// Rounds beyond what the engine writes would hold every listing and login
// up: such a record is damaged, said in the event log, and the list answers
// at once without it.
TEST_F(ProfileStore, RecordWithRoundsBeyondWhatTheEngineWritesIsReportedAsDamaged)
{
    struct Case {
        const char* name;
        QByteArray attribute;
    };
    const Case cases[] = {
        { "password check", "iterations=\"" },
        { "sealed key", "keyIterations=\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleteProfile(L"Home");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret", L""), L"SUCCESS");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Work", L"secret", L""), L"SUCCESS");
        const QString account = QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Home/account.xml");
        QByteArray bytes = fileBytes(account);
        const int at = bytes.indexOf(" " + c.attribute) + 1 + c.attribute.size();
        ASSERT_GT(at, c.attribute.size());
        bytes.replace(at, bytes.indexOf('"', at) - at, "2147483647");
        write(account, bytes);
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        backupEvents();

        // Listed after the profiles that open, and reading it says why it does not.
        EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Work</name><name>Home</name></profiles>");
        EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"rounds"), std::wstring::npos);
        vlBackup_ClearLastError();
        const auto events = backupEvents();
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::wstring& event) {
            return typeOf(event) == L"sys_event" && event.find(L"rounds") != std::wstring::npos
                && event.find(wide(account.chopped(12))) != std::wstring::npos;
        }));
        EXPECT_STREQ(vlBackup_ListProfilesExt(L""),
            L"<profiles><profile name=\"Work\" recovery=\"\" isDefault=\"false\" doCrypt=\"true\"/></profiles>");
        EXPECT_EQ(std::wstring(vlBackup_SetCurrentProfile(L"Home", L"secret")).rfind(L"<error ", 0), 0u);
        EXPECT_EQ(fileBytes(account), bytes); // left as it is
        ASSERT_TRUE(QDir(account.chopped(12)).removeRecursively());
        deleteProfile(L"Work");
        backupEvents();
    }
}

// Whether a profile has a password is in its record: listing the profiles
// hashes nothing (a record whose check is of another password than its
// flag says is listed as its flag says).
TEST_F(ProfileStore, ListSaysWhetherAProfileHasAPasswordFromItsRecord)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Other", L"secret", L""), L"SUCCESS");
    const QString profiles = QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/");
    // Home's record with the password check of a password, its flag still saying none.
    QByteArray home = fileBytes(profiles + QStringLiteral("Home/account.xml"));
    for (const QString& name : { QStringLiteral("salt"), QStringLiteral("hash") })
        home.replace(accountAttribute(profiles + QStringLiteral("Home"), name).toUtf8(),
            accountAttribute(profiles + QStringLiteral("Other"), name).toUtf8());
    write(profiles + QStringLiteral("Home/account.xml"), home);
    vlBackupControl_SetDataFolder(dataFolder().c_str());

    EXPECT_STREQ(vlBackup_ListProfilesExt(L""),
        L"<profiles><profile name=\"Home\" recovery=\"\" isDefault=\"false\" doCrypt=\"false\"/>"
        L"<profile name=\"Other\" recovery=\"\" isDefault=\"false\" doCrypt=\"true\"/></profiles>");
}

// A profile file the reader takes but that would not read again once stored
// (a DTD it leans on, a NUL in a name, in UTF-8 or Latin-1) is damaged: kept
// byte for byte beside, said, and every answer about the profile is XML.
TEST_F(ProfileStore, ProfileFileThatCannotBeKeptAsItReadsIsDamaged)
{
    struct Case {
        const wchar_t* profile;
        QByteArray bytes;
    };
    const Case cases[] = {
        { L"Dtd",
            QByteArrayLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE profile [<!ENTITY place \"/home/me/Letters\">]>\n"
                              "<profile><profileinfo><login name=\"Dtd\"/></profileinfo><options><syncRules>"
                              "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>&place;</target>"
                              "</targets></syncRule></syncRules></options></profile>") },
        { L"DtdOutside",
            QByteArrayLiteral("<!DOCTYPE profile SYSTEM \"profile.dtd\">\n<profile><profileinfo><login "
                              "name=\"DtdOutside\"/></profileinfo><options>&rules;</options></profile>") },
        { L"NulUtf8",
            QByteArray("<profile><profileinfo><login name=\"NulUtf8\"/><stats fi\0le=\"1\"/></profileinfo></profile>",
                87) },
        { L"NulLatin1",
            QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<profile><profileinfo><login name=\"NulLatin1\"/>"
                       "<stats caf\xe9\0=\"1\"/></profileinfo></profile>",
                133) },
    };
    for (const Case& c : cases) {
        const QString name = QString::fromWCharArray(c.profile);
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(c.bytes.count('\0') + c.bytes.count("DOCTYPE"), 1) << "the file as meant";
        ASSERT_STREQ(vlBackup_CreateProfile(c.profile, L"secret", L""), L"SUCCESS");
        const QString file
            = QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/") + name + QStringLiteral("/profile.xml");
        write(file, c.bytes);
        vlBackupControl_SetDataFolder(dataFolder().c_str()); // read again, as at the next start
        backupEvents();

        const QString answer = QString::fromStdWString(vlBackup_ReadProfile(c.profile));
        QXmlStreamReader reader(answer);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith(QStringLiteral("</profile>"))) << answer.toStdString();
        vlBackup_SetCurrentProfile(c.profile, L"secret");
        const auto events = backupEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(typeOf(events.front()), L"sys_event");
        EXPECT_NE(events.front().find(L"kept as " + wide(file) + L".damaged"), std::wstring::npos);
        EXPECT_EQ(typeOf(events.back()), L"profile_loaded");
        EXPECT_EQ(fileBytes(file + QStringLiteral(".damaged")), c.bytes);
        const std::wstring xml = vlBackup_ReadProfile(c.profile);
        EXPECT_STREQ(vlBackup_UpdateCurrentProfile(xml.c_str()), L"<result><status>SUCCESS</status></result>");
        EXPECT_EQ(fileBytes(file + QStringLiteral(".damaged")), c.bytes);
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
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
