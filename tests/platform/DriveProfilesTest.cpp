// Each profile's record lies with its copies on the drive as well as on the
// computer: the drive alone, plugged into a computer that never saw it, opens
// the login window, takes the password and restores everything; a record
// damaged on one side is healed from the other and said.

#include "DriveAndHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashSeed>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cctype>
#include <functional>
#include <limits>
#include <string>

#include <sys/stat.h>

namespace {

using vl::test::wide;

class DriveProfilesTest : public vl::test::DriveAndHomeTest
{
protected:
    QString onDrive(const QString& file) const { return drive() + QStringLiteral("/profiles/Home/") + file; }
    QString onComputer(const QString& file) const
    {
        return QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Home/") + file;
    }

    // An attribute of the account file of a record; setting an empty one removes it.
    static QRegularExpression attribute(const QString& name)
    {
        return QRegularExpression(QStringLiteral(" %1=\"([^\"]*)\"").arg(name));
    }
    static QString accountAttribute(const QString& file, const QString& name)
    {
        return attribute(name).match(QString::fromUtf8(read(file))).captured(1);
    }
    static void setAccountAttribute(const QString& file, const QString& name, const QString& value)
    {
        QString text = QString::fromUtf8(read(file));
        text.replace(attribute(name), value.isEmpty() ? QString() : QStringLiteral(" %1=\"%2\"").arg(name, value));
        write(file, text.toUtf8());
    }

    // Kept beside under a name of its own, a pipe or a link too.
    static bool isSetAside(const QString& file)
    {
        return QFileInfo(file + QStringLiteral(".damaged")).isSymLink()
            || QFileInfo::exists(file + QStringLiteral(".damaged"));
    }

    // The right password opens the profile with the damage said, its letter
    // restores, and the damaged record is kept beside.
    void opensWithTheDamageSaid(const QString& damaged)
    {
        const auto events = open(kPassword);
        ASSERT_TRUE(holds(events, L"profile_loaded"));
        EXPECT_TRUE(holds(events, L"sys_event", L"damaged"));
        letterRestores();
        vlBackup_LogOffCurrentProfile();
        EXPECT_TRUE(isSetAside(damaged));
    }
};

// A case's words as a test's name: "account file on the drive" reads
// AccountFileOnTheDrive.
std::string identifier(const char* words)
{
    std::string name;
    bool wordStarts = true;
    for (const char* c = words; *c; ++c) {
        if (*c == '\'')
            continue;
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            wordStarts = true;
            continue;
        }
        name += wordStarts ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        wordStarts = false;
    }
    return name;
}

// The person's computer died: on a new one (a fresh home and data folder)
// the drive alone is found configured, lists its profile, takes its
// password and gives back every file and an older version byte for byte.
TEST_F(DriveProfilesTest, DriveAloneOnANewComputerOpensAndRestoresEverything)
{
    EXPECT_EQ(m_configFound, L"false");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L"the cat"), L"SUCCESS");
    open(kPassword);
    const QByteArray letterText("the first letter, which changes later");
    const QByteArray photo(100000, '\x7f');
    write(home() + QStringLiteral("/Letters/letter.txt"), letterText);
    write(home() + QStringLiteral("/Photos/photo.raw"), photo);
    backUp();
    write(home() + QStringLiteral("/Letters/letter.txt"), "the letter as it is now");
    QFile(home() + QStringLiteral("/Letters/letter.txt"))
        .setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    backUp();
    vlBackup_LogOffCurrentProfile();
    const QString oldHome = home();

    QTemporaryDir newData;
    QTemporaryDir newHome;
    ASSERT_TRUE(newData.isValid() && newHome.isValid());
    vlBackupControl_Reset();
    startOn(newData.path(), newHome.path());

    EXPECT_EQ(m_configFound, L"true");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
    EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"recovery=\"the cat\""), std::wstring::npos);
    // Made on another computer: not one of this computer's yet.
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""), L"<profiles></profiles>");
    EXPECT_TRUE(holds(open(L"not the password"), L"wrong_password"));
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));

    const QString out = newHome.path() + QStringLiteral("/restored");
    const QString letter = QStringLiteral("device:") + oldHome + QStringLiteral("/Letters/letter.txt");
    EXPECT_TRUE(holds(restore(QStringLiteral("device:") + oldHome, out), L"copy_end", L"COMPLETE"));
    const QString restored = out + QLatin1Char('/') + QFileInfo(oldHome).fileName();
    EXPECT_EQ(read(restored + QStringLiteral("/Letters/letter.txt")), QByteArray("the letter as it is now"));
    EXPECT_EQ(read(restored + QStringLiteral("/Photos/photo.raw")), photo);
    const QStringList versions = itemTexts(letter, QStringLiteral("version"));
    ASSERT_EQ(versions.size(), 1);
    restore(versions[0], out + QStringLiteral("/older"));
    EXPECT_EQ(read(out + QStringLiteral("/older/letter.txt")), letterText);
    // Opened here, it is one of this computer's profiles from now on.
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""),
        L"<profiles><profile name=\"Home\" recovery=\"the cat\" isDefault=\"false\" doCrypt=\"true\"/></profiles>");
}

// A profile made before its record was kept on the drive gets one there at
// its next open.
TEST_F(DriveProfilesTest, EarlierProfileIsMirroredOnItsDriveAtItsNextOpen)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    for (const QString& file : { QStringLiteral("account.xml"), QStringLiteral("profile.xml") })
        ASSERT_TRUE(QFile::remove(onDrive(file)));
    // As the engine wrote it before: no identity, no revision.
    setAccountAttribute(onComputer(QStringLiteral("account.xml")), QStringLiteral("id"), QString());
    startOn(QString::fromStdWString(dataFolder()), home());

    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    EXPECT_TRUE(QFileInfo::exists(onDrive(QStringLiteral("profile.xml"))));
    EXPECT_EQ(read(onDrive(QStringLiteral("account.xml"))), read(onComputer(QStringLiteral("account.xml"))));
    EXPECT_FALSE(accountAttribute(onDrive(QStringLiteral("account.xml")), QStringLiteral("id")).isEmpty());
}

// A record damaged on one side never refuses the login: the other side's
// opens, the damaged one is kept aside and written again, and the event log
// says so. Afterwards the healed side alone opens the profile.
TEST_F(DriveProfilesTest, RecordDamagedOnOneSideIsHealedFromTheOther)
{
    struct Case {
        const char* name;
        bool onTheDrive;
        std::function<void(const QString& account)> damage;
    };
    const auto garbage = [](const QString& account) { write(account, "<account name=\"Home\" salt=\"zz"); };
    const auto keyFlipped = [](const QString& account) {
        QString key = accountAttribute(account, QStringLiteral("key"));
        key[30] = key[30] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        setAccountAttribute(account, QStringLiteral("key"), key);
    };
    const auto hashFlipped = [](const QString& account) {
        QString hash = accountAttribute(account, QStringLiteral("hash"));
        hash[0] = hash[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        setAccountAttribute(account, QStringLiteral("hash"), hash);
    };
    const Case cases[] = {
        { "computer's record unreadable", false, garbage },
        { "drive's record unreadable", true, garbage },
        { "computer's sealed key damaged", false, keyFlipped },
        { "drive's sealed key damaged", true, keyFlipped },
        { "computer's password check damaged", false, hashFlipped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleteProfile(L"Home");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
        const QString damaged = c.onTheDrive ? onDrive(QStringLiteral("account.xml"))
                                             : onComputer(QStringLiteral("account.xml"));
        const QString healthy = c.onTheDrive ? onComputer(QStringLiteral("account.xml"))
                                             : onDrive(QStringLiteral("account.xml"));
        c.damage(damaged);
        startOn(QString::fromStdWString(dataFolder()), home());
        backupEvents();

        const auto events = open(kPassword);
        ASSERT_TRUE(holds(events, L"profile_loaded"));
        EXPECT_TRUE(holds(events, L"sys_event", L"damaged"));
        vlBackup_LogOffCurrentProfile();
        // Only the healed side is left: it opens on its own.
        ASSERT_TRUE(QFile::remove(healthy));
        startOn(QString::fromStdWString(dataFolder()), home());
        EXPECT_TRUE(holds(open(kPassword), L"profile_loaded"));
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
}

// A record file that is a pipe, a link (to /dev/zero, which never ends), a
// file larger than any record or one nested deeper than any record is
// damaged: the list answers at once, the profile opens from its other record,
// and what stood there is kept aside. Each case a test of its own, so that a
// busy machine runs them side by side.
void makePipe(const QString& path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}
void linkToEndless(const QString& path)
{
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
}
void makeHuge(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(qint64(64) << 20)); // sparse: no disk is filled
}
// Well-formed, or cut short, but nested far deeper than any record: the
// document reader would take minutes, or run out of stack, on a few kilobytes.
std::function<void(const QString&)> nested(int depth, bool closed)
{
    return [depth, closed](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray root = path.endsWith(QLatin1String("account.xml")) ? "account" : "profile";
        QByteArray text = "<" + root + " name=\"Home\">" + QByteArray("<p>").repeated(depth);
        if (closed)
            text += QByteArray("</p>").repeated(depth) + "</" + root + ">";
        ASSERT_EQ(file.write(text), text.size());
    };
}

struct StrangeRecord {
    const char* name;
    bool onTheDrive;
    const char* file;
    std::function<void(const QString& path)> make;
};
void PrintTo(const StrangeRecord& c, std::ostream* out) { *out << c.name; }

const StrangeRecord kStrangeRecords[] = {
    { "account file on the drive is a pipe", true, "account.xml", makePipe },
    { "account file on the computer is a pipe", false, "account.xml", makePipe },
    { "account file on the drive links to /dev/zero", true, "account.xml", linkToEndless },
    { "account file on the computer links to /dev/zero", false, "account.xml", linkToEndless },
    { "account file on the drive is huge", true, "account.xml", makeHuge },
    { "profile file on the drive is a pipe", true, "profile.xml", makePipe },
    { "profile file on the drive links to /dev/zero", true, "profile.xml", linkToEndless },
    { "account file on the drive is nested without end", true, "account.xml", nested(200000, false) },
    { "profile file on the drive is nested ten thousand deep", true, "profile.xml", nested(10000, true) },
};

class RecordFileThatIsNotARegularFileNeverHoldsTheListUp : public DriveProfilesTest,
                                                           public testing::WithParamInterface<StrangeRecord>
{
};

TEST_P(RecordFileThatIsNotARegularFileNeverHoldsTheListUp, Record)
{
    const StrangeRecord& c = GetParam();
    profileWithALetter();
    const QString bad = c.onTheDrive ? onDrive(QLatin1String(c.file)) : onComputer(QLatin1String(c.file));
    c.make(bad);
    restart();

    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
    ASSERT_NO_FATAL_FAILURE(opensWithTheDamageSaid(bad));
    EXPECT_TRUE(QFileInfo(bad).isFile() && !QFileInfo(bad).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(DriveProfilesTest, RecordFileThatIsNotARegularFileNeverHoldsTheListUp,
    testing::ValuesIn(kStrangeRecords),
    [](const testing::TestParamInfo<StrangeRecord>& info) { return identifier(info.param.name); });

// Alone on a new computer's list, such a record is said and left as it is.
TEST_F(DriveProfilesTest, RecordFileThatIsNotARegularFileAloneOnANewComputerIsListedAndSaid)
{
    profileWithALetter();
    QTemporaryDir newData;
    ASSERT_TRUE(newData.isValid());
    makePipe(onDrive(QStringLiteral("account.xml")));
    startOn(newData.path(), home());
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
    EXPECT_TRUE(holds(backupEvents(), L"sys_event", L"not a regular file"));
}

// On a new computer, a drive whose only profile's record does not read (a
// pipe, a link, half a file, a file of another kind or an empty one at its
// account file) is alike in every case: it
// counts as set up, its list names the profile, reading or opening it says
// why it cannot be opened, and a new profile of that name is refused; the
// record stays as it was.
TEST_F(DriveProfilesTest, ProfileWhoseRecordDoesNotReadIsListedAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const wchar_t* why;
    };
    const Case cases[] = {
        { "a pipe",
            [](const QString& path) {
                QFile::remove(path);
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            },
            L"it is not a regular file" },
        { "a link to a record elsewhere",
            [](const QString& path) {
                const QString elsewhere = path + QStringLiteral(".elsewhere");
                ASSERT_TRUE(QFile::rename(path, elsewhere));
                ASSERT_TRUE(QFile::link(elsewhere, path));
            },
            L"it is not a regular file" },
        { "half a file",
            [](const QString& path) {
                const QByteArray whole = read(path);
                ASSERT_GT(whole.size(), 100);
                write(path, whole.left(whole.size() / 2));
            },
            L"it is cut short" },
        { "a file of another kind",
            [](const QString& path) { write(path, "<html><body>Holiday photos</body></html>"); },
            L"it is not a profile record" },
        { "bytes that are no text",
            [](const QString& path) { write(path, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); },
            L"it is not a profile record" },
        { "an empty file", [](const QString& path) { write(path, QByteArray()); }, L"it is empty" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        profileWithALetter();
        const QString account = onDrive(QStringLiteral("account.xml"));
        c.make(account);
        const QFileInfo before(account);
        QTemporaryDir newData;
        ASSERT_TRUE(newData.isValid());
        startOn(newData.path(), home());

        EXPECT_EQ(m_configFound, L"true");
        EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
        for (const std::wstring answer : { std::wstring(vlBackup_ReadProfile(L"Home")),
                 std::wstring(vlBackup_SetCurrentProfile(L"Home", kPassword)) }) {
            EXPECT_EQ(answer.rfind(L"<error ", 0), 0u) << answer;
            EXPECT_NE(answer.find(L"the profile cannot be opened"), std::wstring::npos) << answer;
            EXPECT_NE(answer.find(c.why), std::wstring::npos) << answer;
            EXPECT_NE(answer.find(wide(drive())), std::wstring::npos) << answer;
            // What the person can still do, in a whole sentence.
            EXPECT_NE(answer.find(L"make a new profile with another name."), std::wstring::npos) << answer;
            vlBackup_ClearLastError();
        }
        EXPECT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"EXISTING");
        backupEvents();
        const QFileInfo after(account);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_FALSE(QFileInfo::exists(account + QStringLiteral(".damaged")));
    }
}

// On a new computer, a drive whose profiles folder is a link to one
// elsewhere: the engine reads and writes no profile through it, and all its
// answers say the same thing: the drive is set up, its list names the
// profile, opening it says the link is why it cannot be opened, and a new
// profile does not take its name. Nothing is written through the link.
TEST_F(DriveProfilesTest, DriveWhoseProfilesFolderIsALinkSaysItsProfileCannotBeOpened)
{
    profileWithALetter();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString place = drive() + QStringLiteral("/profiles");
    const QString outside = elsewhere.path() + QStringLiteral("/profiles");
    ASSERT_TRUE(QDir().rename(place, outside));
    ASSERT_TRUE(QFile::link(outside, place));
    const QByteArray account = read(outside + QStringLiteral("/Home/account.xml"));
    QTemporaryDir newData;
    ASSERT_TRUE(newData.isValid());
    startOn(newData.path(), home());

    EXPECT_EQ(m_configFound, L"true");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
    for (const std::wstring answer : { std::wstring(vlBackup_ReadProfile(L"Home")),
             std::wstring(vlBackup_SetCurrentProfile(L"Home", kPassword)) }) {
        EXPECT_EQ(answer.rfind(L"<error ", 0), 0u) << answer;
        EXPECT_NE(answer.find(L"the folder " + wide(place) + L" on the drive is a link"), std::wstring::npos)
            << answer;
        vlBackup_ClearLastError();
    }
    EXPECT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"EXISTING");
    backupEvents();
    EXPECT_EQ(read(outside + QStringLiteral("/Home/account.xml")), account);
    EXPECT_TRUE(QFileInfo(place).isSymLink());
    ASSERT_TRUE(QFile::remove(place));
}

// On a new computer the profile's only settings file, on its drive, is
// damaged: the profile opens with new settings, said as such, and its
// last-backup figures still say what the drive holds for it.
TEST_F(DriveProfilesTest, DamagedSettingsOnANewComputerKeepTheFiguresOfTheDrive)
{
    profileWithALetter();
    write(onDrive(QStringLiteral("profile.xml")), "<profile><profileinfo><login name=\"Ho");
    QTemporaryDir newData;
    ASSERT_TRUE(newData.isValid());
    startOn(newData.path(), home());
    const std::wstring size = L"dataSize=\"" + std::to_wstring(sizeof(kLetter) - 1) + L"\"";
    // Before it is opened the login window shows what the drive holds, not nothing.
    const std::wstring before = vlBackup_ReadProfile(L"Home");
    EXPECT_NE(before.find(L"fileCount=\"1\""), std::wstring::npos) << before;
    EXPECT_NE(before.find(size), std::wstring::npos) << before;

    const auto events = open(kPassword);
    EXPECT_TRUE(holds(events, L"sys_event", L"the profile opens with new settings"));
    EXPECT_TRUE(holds(events, L"profile_loaded", L"fileCount=\"1\""));
    EXPECT_TRUE(holds(events, L"profile_loaded", size));
    const std::wstring stored = vlBackup_ReadProfile(L"Home");
    EXPECT_NE(stored.find(L"fileCount=\"1\""), std::wstring::npos) << stored;
    EXPECT_NE(stored.find(size), std::wstring::npos) << stored;
    EXPECT_NE(stored.find(L"isSetupDone=\"false\""), std::wstring::npos) << stored;
}

// Those figures are counted over the whole drive, which takes as long as the
// drive is large: the other engine on the data folder (the tray agent) is not
// held up by it. Caught while the login counts, a second engine lists the
// profiles and saves its choice of default, and ends; the login ends as well,
// with the figures.
TEST_F(DriveProfilesTest, DamagedSettingsAreCountedWhileTheOtherEngineGoesOn)
{
    profileWithALetter();
    write(onDrive(QStringLiteral("profile.xml")), "<profile><profileinfo><login name=\"Ho");
    QTemporaryDir newData;
    ASSERT_TRUE(newData.isValid());
    startOn(newData.path(), home());

    struct Agent {
        QString data;
        QString drive;
        int runs = 0;
        bool ended = false;
        QString said;
    };
    static Agent agent;
    agent = { newData.path(), drive() };
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void* user) {
            auto* agent = static_cast<Agent*>(user);
            if (std::string(point) != "figures-count" || agent->runs++ > 0)
                return;
            QProcess second;
            second.start(QStringLiteral(VL_SECOND_ENGINE), { QStringLiteral("once"), agent->data, agent->drive });
            agent->ended = second.waitForStarted(kEventWaitMs) && second.waitForFinished(kEventWaitMs)
                && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
            if (!agent->ended) {
                // Let it go once the login has ended: no process outlives the test.
                agent->said = QString::fromUtf8(second.readAllStandardError());
                second.kill();
                second.waitForFinished(kEventWaitMs);
            }
        },
        &agent);
    const auto events = open(kPassword);
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    EXPECT_EQ(agent.runs, 1);
    EXPECT_TRUE(agent.ended) << "the second engine waited for the login's count " << agent.said.toStdString();
    EXPECT_TRUE(holds(events, L"profile_loaded", L"fileCount=\"1\""));
    const std::wstring stored = vlBackup_ReadProfile(L"Home");
    EXPECT_NE(stored.find(L"fileCount=\"1\""), std::wstring::npos) << stored;
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
}

// A link the drive holds at a record's place is never written through: the
// file it leads to stays as it was, and the record is written in its place.
TEST_F(DriveProfilesTest, LinkAtARecordOnTheDriveIsNotWrittenThrough)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (const QString& file : { QStringLiteral("profile.xml"), QStringLiteral("account.xml") }) {
        SCOPED_TRACE(file.toStdString());
        deleteProfile(L"Home");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
        // The link leads to a file that reads as the record itself.
        const QString target = elsewhere.path() + QLatin1Char('/') + file;
        QFile::remove(target);
        ASSERT_TRUE(QFile::rename(onDrive(file), target));
        ASSERT_TRUE(QFile::link(target, onDrive(file)));
        const QByteArray before = read(target);
        restart();

        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        vlBackup_SetDefaultProfile(L"Home"); // a save, on both sides
        vlBackup_LogOffCurrentProfile();
        EXPECT_EQ(read(target), before);
        EXPECT_FALSE(QFileInfo(onDrive(file)).isSymLink());
        EXPECT_EQ(read(onDrive(QStringLiteral("account.xml"))), read(onComputer(QStringLiteral("account.xml"))));
    }
}

// A record whose sealed key is gone (on either side, the newer one too) is
// damaged, never a profile from before its copies were encrypted: the
// profile keeps its own key, its copies restore, and the record is set aside.
TEST_F(DriveProfilesTest, RecordWithoutItsSealedKeyNeverGetsANewKey)
{
    struct Case {
        const char* name;
        bool onTheDrive;
        bool newer;
    };
    const Case cases[] = {
        { "on the drive", true, false },
        { "on the computer", false, false },
        { "on the drive, the newer record", true, true },
        { "on the computer, the newer record", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profileWithALetter();
        const QString keyless
            = c.onTheDrive ? onDrive(QStringLiteral("account.xml")) : onComputer(QStringLiteral("account.xml"));
        const QString key = accountAttribute(keyless, QStringLiteral("key"));
        ASSERT_FALSE(key.isEmpty());
        for (const QString& attribute :
            { QStringLiteral("key"), QStringLiteral("keySalt"), QStringLiteral("keyIterations") })
            setAccountAttribute(keyless, attribute, QString());
        if (c.newer)
            setAccountAttribute(keyless, QStringLiteral("revision"), QStringLiteral("40"));
        restart();

        EXPECT_TRUE(holds(open(L"not the password"), L"wrong_password"));
        ASSERT_NO_FATAL_FAILURE(opensWithTheDamageSaid(keyless));
        for (const QString& side :
            { onDrive(QStringLiteral("account.xml")), onComputer(QStringLiteral("account.xml")) }) {
            EXPECT_EQ(accountAttribute(side, QStringLiteral("key")), key);
            EXPECT_TRUE(accountAttribute(side, QStringLiteral("plainCopies")).isEmpty());
        }
    }

    // With its key nowhere, the profile is not opened: nothing is written.
    profileWithALetter();
    for (const QString& side : { onDrive(QStringLiteral("account.xml")), onComputer(QStringLiteral("account.xml")) })
        setAccountAttribute(side, QStringLiteral("key"), QString());
    const QByteArray drivesRecord = read(onDrive(QStringLiteral("account.xml")));
    restart();
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
    EXPECT_TRUE(holds(backupEvents(), L"sys_event", L"sealed key is missing"));
    EXPECT_EQ(read(onDrive(QStringLiteral("account.xml"))), drivesRecord);
}

// A newer record damaged within what the engine accepts (its password check's
// or sealed key's salt, rounds or bytes changed, its counts raised as by a
// later save or a later password change) never refuses the right password
// while the other side holds the good record, also after a save before the
// login; a wrong password is still refused, and the good record is written
// again on both sides. Each case a test of its own, so that a busy machine
// runs them side by side.
struct NewerDamage {
    const char* name;
    bool onTheDrive;
    QString counter; // raised by one, or set to 40 for "revision"
    std::vector<QString> raisedParts;
    std::vector<QString> flippedParts;
    bool savedBeforeTheLogin = false;
};
void PrintTo(const NewerDamage& c, std::ostream* out) { *out << c.name; }

const QString kIterations = QStringLiteral("iterations");
const QString kSecrets = QStringLiteral("secretsRevision");
const QString kRevision = QStringLiteral("revision");
const NewerDamage kNewerDamages[] = {
    { "check's rounds, later save, on the drive", true, kRevision, { kIterations }, {} },
    { "check's rounds, later save, on the computer", false, kRevision, { kIterations }, {} },
    { "check's rounds, later password, on the drive", true, kSecrets, { kIterations }, {} },
    { "check's rounds, later password, on the computer", false, kSecrets, { kIterations }, {} },
    { "check's salt, later password", true, kSecrets, {}, { QStringLiteral("salt") } },
    { "check's hash, later password", true, kSecrets, {}, { QStringLiteral("hash") } },
    { "key's rounds, later password", true, kSecrets, { QStringLiteral("keyIterations") }, {} },
    { "check's and key's rounds, later password", true, kSecrets, { kIterations, QStringLiteral("keyIterations") },
        {} },
    { "check's hash and sealed key, later password", false, kSecrets, {},
        { QStringLiteral("hash"), QStringLiteral("key") } },
    { "check's rounds, later password, saved before the login", true, kSecrets, { kIterations }, {}, true },
    { "check's rounds, later password, on the computer, saved before the login", false, kSecrets, { kIterations }, {},
        true },
};

class DamagedNewerRecordDoesNotRefuseTheRightPassword : public DriveProfilesTest,
                                                        public testing::WithParamInterface<NewerDamage>
{
};

TEST_P(DamagedNewerRecordDoesNotRefuseTheRightPassword, Damage)
{
    const auto raised = [](const QString& account, const QString& name) {
        setAccountAttribute(account, name, QString::number(accountAttribute(account, name).toLongLong() + 1));
    };
    const auto flipped = [](const QString& account, const QString& name) {
        QString text = accountAttribute(account, name);
        text[4] = text[4] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        setAccountAttribute(account, name, text);
    };
    const QStringList parts = { QStringLiteral("salt"), QStringLiteral("hash"), kIterations, QStringLiteral("key"),
        QStringLiteral("keySalt"), QStringLiteral("keyIterations") };
    const NewerDamage& c = GetParam();
    profileWithALetter();
    const QString damaged
        = c.onTheDrive ? onDrive(QStringLiteral("account.xml")) : onComputer(QStringLiteral("account.xml"));
    QStringList good;
    for (const QString& part : parts)
        good << accountAttribute(damaged, part);
    for (const QString& part : c.raisedParts)
        raised(damaged, part);
    for (const QString& part : c.flippedParts)
        flipped(damaged, part);
    if (c.counter == kRevision)
        setAccountAttribute(damaged, kRevision, QStringLiteral("40"));
    else
        raised(damaged, c.counter);
    restart();
    if (c.savedBeforeTheLogin) {
        EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
        vlBackup_SetDefaultProfile(L"Home");
        restart();
    }

    EXPECT_TRUE(holds(open(L"not the password"), L"wrong_password"));
    ASSERT_NO_FATAL_FAILURE(opensWithTheDamageSaid(damaged));
    for (const QString& side : { onDrive(QStringLiteral("account.xml")), onComputer(QStringLiteral("account.xml")) }) {
        QStringList held;
        for (const QString& part : parts)
            held << accountAttribute(side, part);
        EXPECT_EQ(held, good) << side.toStdString();
    }
    restart();
    EXPECT_TRUE(holds(open(kPassword), L"profile_loaded"));
    vlBackup_LogOffCurrentProfile();
}

INSTANTIATE_TEST_SUITE_P(DriveProfilesTest, DamagedNewerRecordDoesNotRefuseTheRightPassword,
    testing::ValuesIn(kNewerDamages),
    [](const testing::TestParamInfo<NewerDamage>& info) { return identifier(info.param.name); });

// A password changed on another computer is never undone by a computer that
// saved its record more often while the drive was away (choosing the default
// profile counts): the old password is refused, the new one opens with the
// profile's own key, and the record with the old password is kept aside.
TEST_F(DriveProfilesTest, RecordSavedMoreOftenElsewhereDoesNotUndoAPasswordChange)
{
    constexpr wchar_t kNewPassword[] = L"N3w!password";
    // Choosing the default before the login saves both sides too.
    for (const bool savedBeforeTheLogin : { false, true }) {
        SCOPED_TRACE(savedBeforeTheLogin ? "saved before the login" : "opened at once");
        restart(); // on A, with the drive
        profileWithALetter();
        const QString computerA = QString::fromStdWString(dataFolder());

        // Computer B changes the password on the drive.
        QTemporaryDir dataB;
        QTemporaryDir homeB;
        QTemporaryDir away;
        ASSERT_TRUE(dataB.isValid() && homeB.isValid() && away.isValid());
        startOn(dataB.path(), homeB.path());
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kNewPassword, L"the new hint"), kSuccessAnswer);
        vlBackup_LogOffCurrentProfile();
        const QString changedHash = accountAttribute(onDrive(QStringLiteral("account.xml")), QStringLiteral("hash"));

        // Computer A, its drive away, saves its record again and again.
        startOn(computerA, home(), away.path() + QStringLiteral("/unplugged"));
        EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        for (const wchar_t* name : { L"Home", L"", L"Home" })
            vlBackup_SetDefaultProfile(name);
        vlBackup_LogOffCurrentProfile();
        ASSERT_GT(accountAttribute(onComputer(QStringLiteral("account.xml")), QStringLiteral("revision")).toLongLong(),
            accountAttribute(onDrive(QStringLiteral("account.xml")), QStringLiteral("revision")).toLongLong());

        // The drive is back on A.
        restart();
        if (savedBeforeTheLogin) {
            EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
            vlBackup_SetDefaultProfile(L"");
            restart();
        }
        EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
        EXPECT_TRUE(holds(open(kPassword), L"wrong_password"));
        const auto events = open(kNewPassword);
        ASSERT_TRUE(holds(events, L"profile_loaded"));
        // The person's own change: said as information, and the earlier
        // record kept under a name that does not call it damaged.
        EXPECT_TRUE(holds(events, L"sys_info", L"was changed on another computer"));
        EXPECT_FALSE(holds(events, L"sys_event"));
        EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"recovery=\"the new hint\""), std::wstring::npos);
        letterRestores();
        vlBackup_LogOffCurrentProfile();
        EXPECT_TRUE(QFileInfo::exists(onComputer(QStringLiteral("account.xml.replaced"))));
        EXPECT_FALSE(isSetAside(onComputer(QStringLiteral("account.xml"))));
        for (const QString& side :
            { onDrive(QStringLiteral("account.xml")), onComputer(QStringLiteral("account.xml")) })
            EXPECT_EQ(accountAttribute(side, QStringLiteral("hash")), changedHash);

        // B too still opens with the new password only.
        startOn(dataB.path(), homeB.path());
        EXPECT_TRUE(holds(open(kPassword), L"wrong_password"));
        EXPECT_TRUE(holds(open(kNewPassword), L"profile_loaded"));
    }
}

// A record at the largest revision a count can hold saves again without
// overflowing it, and keeps opening.
TEST_F(DriveProfilesTest, RecordAtTheLargestRevisionSavesWithoutOverflow)
{
    const QString largest = QString::number(std::numeric_limits<long long>::max());
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    for (const QString& side : { onDrive(QStringLiteral("account.xml")), onComputer(QStringLiteral("account.xml")) })
        setAccountAttribute(side, QStringLiteral("revision"), largest);
    restart();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    vlBackup_SetDefaultProfile(L"Home");
    vlBackup_LogOffCurrentProfile();
    for (const QString& side : { onDrive(QStringLiteral("account.xml")), onComputer(QStringLiteral("account.xml")) })
        EXPECT_EQ(accountAttribute(side, QStringLiteral("revision")), largest);
    restart();
    EXPECT_TRUE(holds(open(kPassword), L"profile_loaded"));
}

// The engine's own files in its data folder are read and written the same
// guarded way: a pipe there never holds the engine up, a link is never
// written through.
TEST_F(DriveProfilesTest, DataFolderFilesThatAreNotRegularFilesNeverHoldTheEngineUp)
{
    const QString data = QString::fromStdWString(dataFolder());
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + QStringLiteral("/desktop.xml")).constData(), 0600), 0);
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");

    // The list of moved profiles, a link to a file elsewhere, is replaced, not followed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.path() + QStringLiteral("/kept.xml");
    write(target, "<locations/>");
    ASSERT_TRUE(QFile::remove(data + QStringLiteral("/desktop.xml")));
    ASSERT_TRUE(QFile::link(target, data + QStringLiteral("/desktop.xml")));
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    ASSERT_STREQ(
        vlBackupDesktop_MoveCurrentProfile(wide(elsewhere.path() + QStringLiteral("/moved")).c_str()), kSuccessAnswer);
    EXPECT_EQ(read(target), QByteArray("<locations/>"));
    EXPECT_FALSE(QFileInfo(data + QStringLiteral("/desktop.xml")).isSymLink());
    vlBackup_LogOffCurrentProfile();

    // Its settings file a pipe: the engine starts with none.
    QFile::remove(data + QStringLiteral("/engine.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + QStringLiteral("/engine.ini")).constData(), 0600), 0);
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    vlBackup_Start(wide(drive()).c_str(), L"VelmoraBackup", L"1", L"1.0");
    EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
}

// A profile's settings read as they were written in any process. The XML
// reader keeps an element's attributes in a hash seeded anew in each
// process, so writing a read profile out may order them otherwise: that
// order is no damage, and the profile never opens with new settings for it.
TEST_F(DriveProfilesTest, SettingsReadAsWrittenWhateverTheProcessHashesWith)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    // Many attributes on one element: the more, the likelier an order that
    // one more writing changes.
    const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                       "<engine isSetupDone=\"true\" doLiveSync=\"true\" doSyncInStart=\"true\" "
                                       "nbRevisionToKeep=\"7\" freeSpaceAlert=\"12\" scanHidden=\"false\" "
                                       "keepDeleted=\"true\" pauseOnBattery=\"true\" maxFileSize=\"0\" "
                                       "language=\"EN\" startMinimized=\"false\" autoStart=\"true\" "
                                       "mailBackup=\"false\" favoritesBackup=\"true\" reminderDays=\"14\" "
                                       "showTips=\"false\" bandwidth=\"0\" checkFreeSpace=\"true\" "
                                       "excludeTemporary=\"true\" backupOnPlug=\"false\"/>"
                                       "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1"
                                       "</target></targets><filters/></syncRule></syncRules></options></profile>")
                            .arg(home());
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), kSuccessAnswer);
    vlBackup_LogOffCurrentProfile();
    backupEvents();

    // Each round reads both records again under a hash seeded anew, as the next process would.
    for (int round = 0; round < 1000; ++round) {
        QHashSeed::resetRandomGlobalSeed();
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        const std::wstring profile = vlBackup_ReadProfile(L"Home");
        const bool kept = profile.find(L"nbRevisionToKeep=\"7\"") != std::wstring::npos
            && profile.find(L"doLiveSync=\"true\"") != std::wstring::npos;
        ASSERT_TRUE(kept) << "round " << round << ": " << QString::fromStdWString(profile).toStdString();
    }
}

// A drive carried to a new computer whose home lacks the profile's folders:
// the backup names each chosen folder that is not there, does not end as a
// plain success, and the last-backup figures still count what the drive
// holds for the profile, not the nothing this run found to copy.
TEST_F(DriveProfilesTest, OnANewComputerMissingFoldersAreNamedAndTheFiguresCountTheDrive)
{
    struct Case {
        const char* name;
        bool ownFolders; // rules on two folders of the home; else the profile's rule on the whole home
    };
    for (const Case& c : { Case{ "another home", false }, Case{ "the chosen folders gone", true } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir oldData;
        QTemporaryDir oldHome;
        QTemporaryDir newData;
        QTemporaryDir newHome;
        ASSERT_TRUE(oldData.isValid() && oldHome.isValid() && newData.isValid() && newHome.isValid());
        startOn(oldData.path(), oldHome.path());
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        const QStringList folders{ oldHome.path() + QStringLiteral("/Letters"),
            oldHome.path() + QStringLiteral("/Photos") };
        write(folders[0] + QStringLiteral("/letter.txt"), "a letter");
        write(folders[1] + QStringLiteral("/photo.raw"), QByteArray(1000, 'p'));
        if (c.ownFolders) {
            const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                               "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets>"
                                               "<target>%1</target><target>%2</target></targets><filters/>"
                                               "</syncRule></syncRules></options></profile>")
                                    .arg(folders[0], folders[1]);
            ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), kSuccessAnswer);
        }
        backUp();
        vlBackup_LogOffCurrentProfile();
        const QStringList missing = c.ownFolders ? folders : QStringList{ oldHome.path() };
        for (const QString& folder : missing)
            ASSERT_TRUE(QDir(folder).removeRecursively());

        vlBackupControl_Reset();
        startOn(newData.path(), c.ownFolders ? oldHome.path() : newHome.path());
        const auto opened = open(kPassword);
        ASSERT_TRUE(holds(opened, L"profile_loaded"));
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        const auto events = eventsUntil(L"profile_last_backup_summary");
        const std::wstring profile = vlBackup_ReadProfile(L"Home");
        // A miss says what the login and the run told, and the settings the profile has.
        std::wstring told;
        for (const auto* batch : { &opened, &events })
            for (const auto& event : *batch)
                told += event + L'\n';
        const std::string seen = "events:\n" + QString::fromStdWString(told).toStdString()
            + "the profile: " + QString::fromStdWString(profile).toStdString();
        for (const QString& folder : missing) {
            SCOPED_TRACE(folder.toStdString());
            EXPECT_TRUE(
                holds(events, L"sys_event", wide(folder) + L", chosen for this backup, is not on this computer"))
                << seen;
            // A failed row: the run ends "finished with errors".
            EXPECT_TRUE(holds(events, L"sync_item", L"<uri>" + wide(folder) + L"</uri><status>ERROR</status>"))
                << seen;
        }
        EXPECT_TRUE(
            holds(events, L"profile_last_backup_summary", L"<fileCount>2</fileCount><dataSize>1008</dataSize>"))
            << seen;
        EXPECT_NE(profile.find(L"fileCount=\"2\""), std::wstring::npos);
        EXPECT_NE(profile.find(L"dataSize=\"1008\""), std::wstring::npos);

        deleteProfile(L"Home");
        backupEvents();
    }
}

// A count or flag of an account file holding a value this engine never
// writes is damage, said and healed from the other record as any other; one
// missing (a record made before it) reads as 0 or false and is no damage.
// Each value a test of its own, so that a busy machine runs them side by side.
struct WrittenValue {
    const char* attribute;
    const char* value; // null: left out
    bool damaged;
};
void PrintTo(const WrittenValue& c, std::ostream* out)
{
    *out << c.attribute << "=" << (c.value ? std::string("\"") + c.value + "\"" : "(none)");
}
// The attribute and its value, the signs spelt out: revision_Minus1, hasPassword_Missing.
std::string nameOf(const WrittenValue& c)
{
    std::string name = std::string(c.attribute) + "_";
    if (!c.value)
        return name + "Missing";
    if (!*c.value)
        return name + "Empty";
    for (const char* v = c.value; *v; ++v) {
        switch (*v) {
        case '-': name += "Minus"; break;
        case '+': name += "Plus"; break;
        case ' ': name += "Space"; break;
        case '.': name += "Dot"; break;
        default: name += *v;
        }
    }
    return name;
}

const WrittenValue kWrittenValues[] = {
    { "revision", "12x", true },
    { "revision", "-1", true },
    { "revision", " 3", true },
    { "revision", "+3", true },
    { "revision", "03", true },
    { "revision", "", true },
    { "revision", "1e3", true },
    { "revision", "99999999999999999999", true },
    { "secretsRevision", "0x1", true },
    { "secretsRevision", "1.0", true },
    { "hasPassword", "TRUE", true },
    { "hasPassword", "1", true },
    { "hasPassword", "", true },
    { "isDefault", "True", true },
    { "isDefault", "no", true },
    { "plainCopies", "TRUE", true },
    { "plainCopiesListed", "yes", true },
    { "iterations", "0", true }, // made "0<rounds>" below
    { "revision", nullptr, false },
    { "revision", "7", false },
    { "secretsRevision", nullptr, false },
    { "hasPassword", nullptr, false },
    { "hasPassword", "true", false },
    { "isDefault", nullptr, false },
    { "isDefault", "true", false },
};

class CountOrFlagThatTheEngineNeverWritesIsDamage : public DriveProfilesTest,
                                                    public testing::WithParamInterface<WrittenValue>
{
};

TEST_P(CountOrFlagThatTheEngineNeverWritesIsDamage, Value)
{
    const WrittenValue& c = GetParam();
    const QString name = QString::fromLatin1(c.attribute);
    deleteProfile(L"Home");
    backupEvents();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    const QString account = onComputer(QStringLiteral("account.xml"));
    QString value = c.value ? QString::fromLatin1(c.value) : QString();
    if (name == QLatin1String("iterations"))
        value += accountAttribute(account, name);
    QString text = QString::fromUtf8(read(account)).replace(attribute(name), QString());
    if (c.value)
        text.replace(QStringLiteral("<account "), QStringLiteral("<account %1=\"%2\" ").arg(name, value));
    write(account, text.toUtf8());
    const QByteArray written = read(account);
    restart();

    const auto events = open(kPassword);
    ASSERT_TRUE(holds(events, L"profile_loaded"));
    EXPECT_EQ(holds(events, L"sys_event", L"damaged"), c.damaged);
    EXPECT_EQ(QFileInfo::exists(account + QStringLiteral(".damaged")), c.damaged);
    if (c.damaged) {
        EXPECT_EQ(read(account + QStringLiteral(".damaged")), written); // kept as it was
        // Written again from the drive's record, with what the engine writes.
        EXPECT_EQ(read(account), read(onDrive(QStringLiteral("account.xml"))));
        EXPECT_NE(accountAttribute(account, name), value);
    }
    vlBackup_LogOffCurrentProfile();
    backupEvents();
}

INSTANTIATE_TEST_SUITE_P(DriveProfilesTest, CountOrFlagThatTheEngineNeverWritesIsDamage,
    testing::ValuesIn(kWrittenValues),
    [](const testing::TestParamInfo<WrittenValue>& info) { return nameOf(info.param); });

} // namespace
