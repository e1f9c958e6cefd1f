// A profile's state, decided from its two records as they are at that moment
// under one lock of this computer's engines: a password given while the
// drive was away reaches it, a list of plain copies the drive refused is
// made at the next backup, two engines on one data folder keep the password
// just given, and the first profile is made on an account without a data home.

#include "DriveAndHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

using vl::test::wide;

class ProfileStateTest : public vl::test::DriveAndHomeTest
{
protected:
    QString onDrive(const QString& file) const { return drive() + QStringLiteral("/profiles/Home/") + file; }
    QString onComputer(const QString& file) const
    {
        return QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Home/") + file;
    }
    static QString accountAttribute(const QString& file, const QString& name)
    {
        return QRegularExpression(QStringLiteral(" %1=\"([^\"]*)\"").arg(name))
            .match(QString::fromUtf8(read(file)))
            .captured(1);
    }

    // The letter with new content and a later date, so the next backup copies it.
    void changeLetter(const QByteArray& content, int secondsLater)
    {
        const QString letter = home() + QStringLiteral("/Letters/letter.txt");
        write(letter, content);
        QFile(letter).setFileTime(
            QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime);
    }

    // On a computer that never saw the drive: the password given last opens
    // (`refused` does not), the letter restores as `now` and its one older
    // version as `before`.
    void onANewComputer(const wchar_t* password, const wchar_t* refused, const QByteArray& now, const QByteArray& before)
    {
        QTemporaryDir newData;
        QTemporaryDir newHome;
        ASSERT_TRUE(newData.isValid() && newHome.isValid());
        vlBackupControl_Reset();
        startOn(newData.path(), newHome.path());
        EXPECT_TRUE(holds(open(refused), L"wrong_password"));
        ASSERT_TRUE(holds(open(password), L"profile_loaded"));
        const QString out = newHome.path() + QStringLiteral("/restored");
        const auto events = restore(QStringLiteral("device:") + home(), out);
        EXPECT_TRUE(holds(events, L"copy_end", L"COMPLETE"));
        EXPECT_FALSE(holds(events, L"fs_event", L"NOT_COPIED"));
        EXPECT_EQ(read(out + QLatin1Char('/') + QFileInfo(home()).fileName() + QStringLiteral("/Letters/letter.txt")),
            now);
        const QStringList versions = itemTexts(
            QStringLiteral("device:") + home() + QStringLiteral("/Letters/letter.txt"), QStringLiteral("version"));
        ASSERT_EQ(versions.size(), 1);
        const auto older = restore(versions[0], out + QStringLiteral("/older"));
        EXPECT_FALSE(holds(older, L"fs_event", L"NOT_COPIED"));
        EXPECT_EQ(read(out + QStringLiteral("/older/letter.txt")), before);
        vlBackup_LogOffCurrentProfile();
    }
};

// A profile without a password backs up; the program starts with the drive
// away and the password is given; later it starts with the drive there,
// opens the profile and backs up. The drive alone, on a new computer, then
// opens with that password only, and every copy restores byte for byte.
TEST_F(ProfileStateTest, PasswordGivenWhileTheDriveIsAwayReachesTheDrive)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(L""), L"profile_loaded"));
    changeLetter("the letter before the password", 0);
    backUp();
    vlBackup_LogOffCurrentProfile();

    QTemporaryDir away;
    ASSERT_TRUE(away.isValid());
    startOn(QString::fromStdWString(dataFolder()), home(), away.path() + QStringLiteral("/unplugged"));
    ASSERT_TRUE(holds(open(L""), L"profile_loaded"));
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kPassword, L"the cat"), kSuccessAnswer);
    vlBackup_LogOffCurrentProfile();

    restart(); // the drive is back
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    changeLetter("the letter with the password", 5);
    backUp();
    vlBackup_LogOffCurrentProfile();
    EXPECT_EQ(accountAttribute(onDrive(QStringLiteral("account.xml")), QStringLiteral("hasPassword")),
        QStringLiteral("true"));
    EXPECT_EQ(accountAttribute(onDrive(QStringLiteral("account.xml")), QStringLiteral("hash")),
        accountAttribute(onComputer(QStringLiteral("account.xml")), QStringLiteral("hash")));

    onANewComputer(kPassword, L"", "the letter with the password", "the letter before the password");
}

// The list of the copies made before the password, refused by the drive when
// the password is given (something in its place, or the profile's folder
// reached through a link at that moment), is made at the next backup: the
// copy made before the password restores, here and on a new computer.
TEST_F(ProfileStateTest, PlainCopiesListRefusedAtThePasswordChangeIsMadeAtTheNextBackup)
{
    const QString folder = drive() + QStringLiteral("/profiles/Home");
    struct Case {
        const char* name;
        std::function<void()> refuse;
        std::function<void()> accept;
    };
    const Case cases[] = {
        { "a folder in the list's place", [&] { QDir().mkpath(folder + QStringLiteral("/plain-copies/in the way")); },
            [] {} },
        { "the profile's folder reached through a link",
            [&] {
                ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".real")));
                ASSERT_TRUE(QFile::link(folder + QStringLiteral(".real"), folder));
            },
            [&] {
                ASSERT_TRUE(QFile::remove(folder));
                ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".real"), folder));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        deleteProfile(L"Home");
        backupEvents();
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        ASSERT_TRUE(holds(open(L""), L"profile_loaded"));
        changeLetter("the letter before the password", 0);
        backUp();

        c.refuse();
        ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kPassword, L""), kSuccessAnswer);
        backupEvents();
        c.accept();

        changeLetter("the letter with the password", 5);
        const auto run = backUp();
        EXPECT_TRUE(holds(run, L"sync_end", L"COMPLETE") || !holds(run, L"sync_end", L"INTERRUPTED"));
        vlBackup_LogOffCurrentProfile();
        backupEvents();

        onANewComputer(kPassword, L"", "the letter with the password", "the letter before the password");
    }
}

// The program and the tray agent on one data folder: one changes the
// password again and again while the other lists the profiles and chooses
// the default. After every change both records hold the password just given.
TEST_F(ProfileStateTest, TwoEnginesOnOneDataFolderKeepThePasswordJustGiven)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));

    QProcess agent;
    agent.start(QStringLiteral(VL_SECOND_ENGINE),
        { QStringLiteral("loop"), QString::fromStdWString(dataFolder()), drive() });
    ASSERT_TRUE(agent.waitForStarted(kEventWaitMs));
    const auto stop = qScopeGuard([&agent] {
        agent.closeWriteChannel();
        agent.waitForFinished(kEventWaitMs);
    });
    ASSERT_TRUE(agent.waitForReadyRead(kEventWaitMs)) << "waited for the second engine to say it is ready";
    ASSERT_EQ(agent.readLine().trimmed(), QByteArray("ready"));

    const long long first
        = accountAttribute(onComputer(QStringLiteral("account.xml")), QStringLiteral("secretsRevision")).toLongLong();
    std::wstring password;
    constexpr int kChanges = 60;
    int kept = 0;
    for (int change = 1; change <= kChanges; ++change) {
        password = L"password " + std::to_wstring(change);
        ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(password.c_str(), L""), kSuccessAnswer);
        const QString here = read(onComputer(QStringLiteral("account.xml")));
        const QString there = read(onDrive(QStringLiteral("account.xml")));
        const auto secrets = [](const QString& text, const char* name) {
            return QRegularExpression(QStringLiteral(" %1=\"([^\"]*)\"").arg(QLatin1String(name))).match(text).captured(1);
        };
        const QString expected = QString::number(first + change);
        if (secrets(here, "secretsRevision") == expected && secrets(there, "secretsRevision") == expected
            && secrets(here, "hash") == secrets(there, "hash"))
            ++kept;
    }
    EXPECT_EQ(kept, kChanges) << "changes whose password one side did not keep: " << kChanges - kept;
    agent.closeWriteChannel();
    ASSERT_TRUE(agent.waitForFinished(kEventWaitMs));
    EXPECT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();
    vlBackup_LogOffCurrentProfile();

    // Either side alone opens with the last password, and only with it.
    restart();
    EXPECT_TRUE(holds(open(L"password 59"), L"wrong_password"));
    EXPECT_TRUE(holds(open(password.c_str()), L"profile_loaded"));
    vlBackup_LogOffCurrentProfile();
    QTemporaryDir newData;
    ASSERT_TRUE(newData.isValid());
    vlBackupControl_Reset();
    startOn(newData.path(), home());
    EXPECT_TRUE(holds(open(L"password 59"), L"wrong_password"));
    EXPECT_TRUE(holds(open(password.c_str()), L"profile_loaded"));
}

// On a fresh account the folders above the engine's own (the data home) are
// not there yet: the first profile is made all the same. Where they cannot
// be made, the answer says FAILED and the last error and the event log say why.
TEST_F(ProfileStateTest, FirstProfileIsMadeWithoutADataHome)
{
    QTemporaryDir account;
    ASSERT_TRUE(account.isValid());
    write(account.path() + QStringLiteral("/a file"), "not a folder");
    struct Case {
        const char* name;
        QByteArray dataHome; // empty: unset, the home's .local/share is taken
        QByteArray home;
        bool made;
    };
    const Case cases[] = {
        { "data home missing", QFile::encodeName(account.path() + QStringLiteral("/fresh/.local/share")), {}, true },
        { "home without .local/share", {}, QFile::encodeName(account.path() + QStringLiteral("/home")), true },
        { "a file where a folder goes", QFile::encodeName(account.path() + QStringLiteral("/a file/share")), {},
            false },
    };
    const std::optional<QByteArray> oldDataHome
        = qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    const QByteArray oldHome = qgetenv("HOME");
    const auto putBack = qScopeGuard([&] {
        if (oldDataHome)
            qputenv("XDG_DATA_HOME", *oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", oldHome);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", c.dataHome);
        if (!c.home.isEmpty()) {
            QDir().mkpath(QFile::decodeName(c.home));
            qputenv("HOME", c.home);
        }
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(nullptr);
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        backupEvents();
        const QString engineFolder = QString::fromWCharArray(vlBackupControl_GetDataFolder());
        ASSERT_TRUE(engineFolder.startsWith(account.path()));
        if (c.made) {
            EXPECT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
            EXPECT_TRUE(QFileInfo(engineFolder + QStringLiteral("/profiles/Home/account.xml")).isFile());
            EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
        } else {
            EXPECT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"FAILED");
            const std::wstring error = vlBackup_GetLastError();
            EXPECT_NE(error.find(L"Not a directory"), std::wstring::npos) << QString::fromStdWString(error).toStdString();
            EXPECT_TRUE(holds(backupEvents(), L"sys_event", L"could not be made"));
        }
    }
    vlBackupControl_Reset();
}

} // namespace
