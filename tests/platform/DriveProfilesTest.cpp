// Each profile's record lies with its copies on the drive as well as on the
// computer: the drive alone, plugged into a computer that never saw it, opens
// the login window, takes the password and restores everything; a record
// damaged on one side is healed from the other and said.

#include "StandInEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace {

using vl::test::wide;

constexpr wchar_t kPassword[] = L"S3cret!pass";
constexpr wchar_t kSuccessAnswer[] = L"<result><status>SUCCESS</status></result>";

class DriveProfilesTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_drive.isValid() && m_home.isValid());
        startOn(QString::fromStdWString(dataFolder()), home());
    }

    QString drive() const { return m_drive.path(); }
    QString home() const { return m_home.path(); }
    QString onDrive(const QString& file) const { return drive() + QStringLiteral("/profiles/Home/") + file; }
    QString onComputer(const QString& file) const
    {
        return QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Home/") + file;
    }

    // The program starting from the drive on a computer whose engine keeps
    // its data in `data` and finds the person's files in `personsHome`.
    void startOn(const QString& data, const QString& personsHome)
    {
        vlBackupControl_SetDataFolder(wide(data).c_str());
        write(data + QStringLiteral("/engine.ini"), "home=" + personsHome.toUtf8() + "\n");
        vlAPP_Setup(wide(drive()).c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        m_configFound = vlBackup_IsConfigFound(wide(drive()).c_str());
        vlBackup_Start(wide(drive()).c_str(), L"VelmoraBackup", L"1", L"1.0");
        backupEvents();
    }

    std::vector<std::wstring> backUp()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        return eventsUntil(L"sync_end");
    }
    std::vector<std::wstring> restore(const QString& id, const QString& destination)
    {
        EXPECT_STREQ(vlBackup_StartRestore(wide(id).c_str(), wide(destination).c_str()), kSuccessAnswer);
        return eventsUntil(L"copy_end");
    }
    std::vector<std::wstring> open(const wchar_t* password)
    {
        EXPECT_STREQ(vlBackup_SetCurrentProfile(L"Home", password), kSuccessAnswer);
        return backupEvents();
    }

    static bool holds(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part = {})
    {
        for (const auto& event : events)
            if (typeOf(event) == type && event.find(part) != std::wstring::npos)
                return true;
        return false;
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

    // The texts of the `name` elements of a read-items answer for `id`.
    static QStringList itemTexts(const QString& id, const QString& name)
    {
        const QString answer = QString::fromWCharArray(
            vlBackup_ReadItems(wide(QStringLiteral("<children><id>%1</id></children>").arg(id)).c_str(), 0));
        QStringList texts;
        const QRegularExpression element(QLatin1Char('<') + name + QStringLiteral(">([^<]*)<"));
        for (auto it = element.globalMatch(answer); it.hasNext();)
            texts << it.next().captured(1);
        return texts;
    }

    std::wstring m_configFound;

private:
    QTemporaryDir m_drive;
    QTemporaryDir m_home;
};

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
    for (const QString file : { QStringLiteral("account.xml"), QStringLiteral("profile.xml") })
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
        vlBackup_DeleteProfile(L"Home");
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
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        const auto events = eventsUntil(L"profile_last_backup_summary");
        for (const QString& folder : missing) {
            SCOPED_TRACE(folder.toStdString());
            EXPECT_TRUE(
                holds(events, L"sys_event", wide(folder) + L", chosen for this backup, is not on this computer"));
            // A failed row: the run ends "finished with errors".
            EXPECT_TRUE(holds(events, L"sync_item", L"<uri>" + wide(folder) + L"</uri><status>ERROR</status>"));
        }
        EXPECT_TRUE(
            holds(events, L"profile_last_backup_summary", L"<fileCount>2</fileCount><dataSize>1008</dataSize>"));
        const std::wstring profile = vlBackup_ReadProfile(L"Home");
        EXPECT_NE(profile.find(L"fileCount=\"2\""), std::wstring::npos);
        EXPECT_NE(profile.find(L"dataSize=\"1008\""), std::wstring::npos);

        vlBackup_DeleteProfile(L"Home");
        backupEvents();
    }
}

} // namespace
