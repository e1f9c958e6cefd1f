// What the stand-in engine keeps of the person's data on the drive and in its
// data folder: an encrypted profile's copies are encrypted and restore byte
// for byte, a deleted profile leaves nothing behind, and a profile file that
// does not read is kept, every one of them.

#include "StandInEngine.h"
#include "WithoutFileRights.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

namespace {

using vl::test::wide;

constexpr wchar_t kPassword[] = L"S3cret!pass";
constexpr wchar_t kSuccessAnswer[] = L"<result><status>SUCCESS</status></result>";
// Written into every test file: found on the drive only in a plain copy.
const QByteArray kMarker = QByteArrayLiteral("readable words of the person's letter ");

class DriveDataTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
        ASSERT_TRUE(m_drive.isValid());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
    }

    QString source() const { return m_source.path(); }
    QString drive() const { return m_drive.path(); }
    QString backup(const QString& profile) const { return drive() + QStringLiteral("/profiles/") + profile; }
    QString copyOf(const QString& profile, const QString& relative) const
    {
        return backup(profile) + QStringLiteral("/files") + source() + relative;
    }
    QString profileFile(const QString& profile) const
    {
        return QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/") + profile
            + QStringLiteral("/profile.xml");
    }

    static QByteArray letter(int size)
    {
        QByteArray text;
        while (text.size() < size)
            text += kMarker;
        return text.left(size);
    }

    // Makes and opens a profile whose rule covers the source's "docs" folder.
    void openProfile(const wchar_t* name, const wchar_t* password, int revisions = 0)
    {
        openProfileOn(source() + QStringLiteral("/docs"), name, password, revisions);
    }

    std::vector<std::wstring> backUp()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        return eventsUntil(L"sync_end");
    }

    // Restores the copy of the source's `relative` into `destination`.
    std::vector<std::wstring> restore(const QString& id, const QString& destination)
    {
        EXPECT_STREQ(vlBackup_StartRestore(wide(id).c_str(), wide(destination).c_str()), kSuccessAnswer);
        return eventsUntil(L"copy_end");
    }
    QString deviceId(const QString& relative) const { return QStringLiteral("device:") + source() + relative; }

    static std::wstring statusOf(const std::vector<std::wstring>& events, const QString& uri)
    {
        for (const auto& event : events) {
            if (typeOf(event) == L"fs_event" && event.find(wide(uri)) != std::wstring::npos) {
                const auto start = event.find(L"<status>") + 8;
                return event.substr(start, event.find(L'<', start) - start);
            }
        }
        return {};
    }

    static bool holds(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part = {})
    {
        for (const auto& event : events)
            if (typeOf(event) == type && event.find(part) != std::wstring::npos)
                return true;
        return false;
    }

    static std::set<QString> filesBelow(const QString& folder)
    {
        std::set<QString> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(it.next().mid(folder.size()));
        return files;
    }

private:
    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

// With a password the copies on the drive are encrypted, without one they
// are plain; either way a restore gives back the very bytes, and the trees
// give the sizes of the person's files.
TEST_F(DriveDataTest, CopiesAreEncryptedExactlyForAProfileWithAPasswordAndRestoreByteForByte)
{
    struct Case {
        const char* name;
        const wchar_t* profile;
        const wchar_t* password;
        bool encrypted;
    };
    const Case cases[] = { { "with a password", L"Safe", kPassword, true }, { "without", L"Open", L"", false } };
    // Several chunks, a small file and an empty one.
    const std::map<QString, QByteArray> files = { { "/docs/big.txt", letter((3 << 20) + 123) },
        { "/docs/small.txt", letter(100) }, { "/docs/sub/empty.txt", QByteArray() } };
    for (const auto& [relative, content] : files)
        write(source() + relative, content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString profile = QString::fromWCharArray(c.profile);
        openProfile(c.profile, c.password);
        backUp();
        for (const auto& [relative, content] : files) {
            SCOPED_TRACE(relative.toStdString());
            const QByteArray copy = read(copyOf(profile, relative));
            EXPECT_EQ(copy.contains(kMarker.left(20)), !c.encrypted && !content.isEmpty());
            EXPECT_EQ(copy == content, !c.encrypted);
            EXPECT_EQ(
                itemTexts(deviceId(relative), QStringLiteral("size")), QStringList(QString::number(content.size())));
        }
        // Nothing changed: the next run copies nothing.
        EXPECT_FALSE(holds(backUp(), L"sync_item"));

        const QString out = source() + QStringLiteral("/restored-") + profile;
        const auto events = restore(deviceId(QStringLiteral("/docs")), out);
        EXPECT_FALSE(holds(events, L"fs_event", L"NOT_COPIED"));
        for (const auto& [relative, content] : files)
            EXPECT_EQ(read(out + relative), content) << relative.toStdString();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
    // The password is nowhere in the clear.
    const QByteArray password = QString::fromWCharArray(kPassword).toUtf8();
    for (const QString& folder : { drive(), QString::fromStdWString(dataFolder()) })
        for (const QString& file : filesBelow(folder))
            EXPECT_FALSE(read(folder + file).contains(password)) << file.toStdString();
}

// A copy that was damaged, cut short or put in another file's place does not
// authenticate: it is reported as not copied, nothing half-restored is left,
// and what was at the destination stays.
TEST_F(DriveDataTest, DamagedOrAlteredCopyIsReportedAndNotRestored)
{
    struct Case {
        const char* name;
        void (*alter)(const QString& copy, const QString& other);
    };
    const Case cases[] = {
        { "a byte changed",
            [](const QString& copy, const QString&) {
                QByteArray bytes = read(copy);
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
                write(copy, bytes);
            } },
        { "cut short",
            [](const QString& copy, const QString&) { write(copy, read(copy).left(read(copy).size() - 5)); } },
        { "another file's copy", [](const QString& copy, const QString& other) { write(copy, read(other)); } },
        { "a plain file", [](const QString& copy, const QString&) { write(copy, letter(200)); } },
    };
    write(source() + QStringLiteral("/docs/a.txt"), letter(5000));
    write(source() + QStringLiteral("/docs/b.txt"), QByteArray(5000, 'b'));
    openProfile(L"Safe", kPassword);
    backUp();
    const QString copy = copyOf(QStringLiteral("Safe"), QStringLiteral("/docs/a.txt"));
    const QByteArray good = read(copy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(copy, good);
        c.alter(copy, copyOf(QStringLiteral("Safe"), QStringLiteral("/docs/b.txt")));
        const QString out = source() + QStringLiteral("/out");
        write(out + QStringLiteral("/a.txt"), "what was there");
        const auto events = restore(deviceId(QStringLiteral("/docs/a.txt")), out);
        EXPECT_EQ(statusOf(events, source() + QStringLiteral("/docs/a.txt")), L"NOT_COPIED");
        EXPECT_TRUE(holds(events, L"sys_event", L"damaged"));
        EXPECT_EQ(read(out + QStringLiteral("/a.txt")), QByteArray("what was there"));
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({ "a.txt" }));
    }
}

// The key stays the same under a new password: copies made before the
// change restore with the new one, and so do older versions, listed with
// their own sizes.
TEST_F(DriveDataTest, CopiesAndVersionsRestoreAfterAPasswordChange)
{
    const QString file = source() + QStringLiteral("/docs/a.txt");
    write(file, letter(1000));
    openProfile(L"Safe", kPassword, 2);
    backUp();
    write(file, letter(1500));
    QFile(file).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    backUp();

    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"N3w!password", L"hint"), kSuccessAnswer);
    vlBackup_LogOffCurrentProfile();
    ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Safe", L"N3w!password"), kSuccessAnswer);
    ASSERT_TRUE(holds(backupEvents(), L"profile_loaded"));

    const QStringList versions = itemTexts(deviceId(QStringLiteral("/docs/a.txt")), QStringLiteral("version"));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(itemTexts(versions[0], QStringLiteral("size")), QStringList(QStringLiteral("1000")));
    const QString out = source() + QStringLiteral("/out");
    restore(deviceId(QStringLiteral("/docs/a.txt")), out);
    EXPECT_EQ(read(out + QStringLiteral("/a.txt")), letter(1500));
    restore(versions[0], out + QStringLiteral("/old"));
    EXPECT_EQ(read(out + QStringLiteral("/old/a.txt")), letter(1000));
}

// "Delete this profile and its backed-up data": its folder on the drive
// goes with all it holds, links in it are removed, never followed.
TEST_F(DriveDataTest, DeletedProfileLeavesNothingOnTheDrive)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    write(outside.filePath(QStringLiteral("keep.txt")), "not the profile's");
    write(source() + QStringLiteral("/docs/a.txt"), letter(100));
    openProfile(L"Safe", kPassword);
    openProfile(L"Other", L"");
    backUp();
    vlBackup_LogOffCurrentProfile();
    ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Safe", kPassword), kSuccessAnswer);
    backUp();
    vlBackup_LogOffCurrentProfile();
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(backup(QStringLiteral("Safe")) + QStringLiteral("/files/away")).constData()),
        0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath(QStringLiteral("keep.txt"))).constData(),
                  QFile::encodeName(backup(QStringLiteral("Safe")) + QStringLiteral("/link.txt")).constData()),
        0);
    backupEvents();

    EXPECT_STREQ(deleteProfile(L"Safe").c_str(), kSuccessAnswer);
    const auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"deleteprofile_end");
    EXPECT_FALSE(QFileInfo::exists(backup(QStringLiteral("Safe"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdWString(dataFolder()) + QStringLiteral("/profiles/Safe")));
    EXPECT_EQ(std::wstring(vlBackup_ListProfiles()), L"<profiles><name>Other</name></profiles>");
    EXPECT_EQ(read(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("not the profile's"));
    // The other profile keeps its copies.
    EXPECT_EQ(read(copyOf(QStringLiteral("Other"), QStringLiteral("/docs/a.txt"))), letter(100));
}

// Makes a file impossible to remove for this thread while it lives: a folder
// without write permission, and for the superuser no right to pass by it.
class Undeletable
{
public:
    explicit Undeletable(const QString& file)
        : m_folder(QFile::encodeName(QFileInfo(file).path()))
    {
        m_set = ::chmod(m_folder.constData(), 0555) == 0 && m_rights.given();
    }
    ~Undeletable() { ::chmod(m_folder.constData(), 0755); }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    [[nodiscard]] bool isSet() const { return m_set; }

private:
    const QByteArray m_folder;
    const vl::test::WithoutFileRights m_rights;
    bool m_set = false;
};

// A deletion that cannot finish, or that a run is in the way of, is reported
// as failed: the profile stays and can be deleted once the way is clear.
TEST_F(DriveDataTest, DeletionThatCannotFinishIsReportedAndTheProfileStays)
{
    for (int i = 0; i < 20; ++i)
        write(source() + QStringLiteral("/docs/f%1.txt").arg(i), letter(100));
    openProfile(L"Safe", kPassword);
    backUp();
    // The run's thread has ended: the deletion's is made with this thread's rights.
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);

    {
        const Undeletable stuck(copyOf(QStringLiteral("Safe"), QStringLiteral("/docs/f3.txt")));
        ASSERT_TRUE(stuck.isSet());
        // Taken at once: that it could not finish is said at its end.
        EXPECT_STREQ(deleteProfile(L"Safe").c_str(), kSuccessAnswer);
        vlBackup_ClearLastError();
        const auto events = backupEvents();
        EXPECT_TRUE(holds(events, L"sys_event", L"not deleted completely"));
        EXPECT_TRUE(holds(events, L"deleteprofile_error"));
        EXPECT_FALSE(holds(events, L"deleteprofile_end"));
        EXPECT_EQ(std::wstring(vlBackup_ListProfiles()), L"<profiles><name>Safe</name></profiles>");
        EXPECT_TRUE(QFileInfo::exists(copyOf(QStringLiteral("Safe"), QStringLiteral("/docs/f3.txt"))));
    }

    // While a run copies into it.
    QDir(backup(QStringLiteral("Safe")) + QStringLiteral("/files")).removeRecursively();
    vlBackupControl_SetItemDelay(200);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
    eventsUntil(L"sync_begin");
    EXPECT_EQ(deleteProfile(L"Safe").rfind(L"<error", 0), 0u);
    vlBackup_ClearLastError();
    EXPECT_TRUE(holds(eventsUntil(L"deleteprofile_error"), L"sys_event", L"in progress"));
    vlBackup_StopSync(L"sync");
    eventsUntil(L"sync_end");

    EXPECT_STREQ(deleteProfile(L"Safe").c_str(), kSuccessAnswer);
    EXPECT_TRUE(holds(backupEvents(), L"deleteprofile_end"));
    EXPECT_FALSE(QFileInfo::exists(backup(QStringLiteral("Safe"))));
    EXPECT_EQ(std::wstring(vlBackup_ListProfiles()), L"<profiles></profiles>");
}

// Each damaged profile file is kept under a name of its own, byte for byte,
// and the event log names it.
TEST_F(DriveDataTest, EveryDamagedProfileFileIsKeptAndNamed)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS");
    const QString file = profileFile(QStringLiteral("Home"));
    const QByteArray damaged[] = { QByteArray("<profile><profileinfo><login name=\"Ho\x01\xff"),
        QByteArray("<profile>second damage"), QByteArray("<profile>third") };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        write(file, damaged[i]);
        vlBackupControl_SetDataFolder(dataFolder().c_str()); // read again, as at the next start
        backupEvents();
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", kPassword), kSuccessAnswer);
        const QString kept = file + (i == 0 ? QStringLiteral(".damaged") : QStringLiteral(".damaged.%1").arg(i + 1));
        EXPECT_TRUE(holds(backupEvents(), L"sys_event", L"kept as " + wide(kept)));
        const std::wstring xml = vlBackup_ReadProfile(L"Home");
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(xml.c_str()), kSuccessAnswer);
        vlBackup_LogOffCurrentProfile();
    }
    EXPECT_EQ(read(file + QStringLiteral(".damaged")), damaged[0]);
    EXPECT_EQ(read(file + QStringLiteral(".damaged.2")), damaged[1]);
    EXPECT_EQ(read(file + QStringLiteral(".damaged.3")), damaged[2]);
}

// A profile file in another encoding than UTF-8, as its declaration or its
// byte-order mark says, reads as written and is stored again unaltered.
TEST_F(DriveDataTest, ProfileFileInItsDeclaredEncodingReadsAsWritten)
{
    const QString folder = source() + QStringLiteral("/Café");
    const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options><syncRules>"
                                       "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target>"
                                       "</targets><filters/></syncRule></syncRules></options></profile>")
                            .arg(folder);
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "ISO-8859-1", QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") + xml.toLatin1() },
        { "UTF-16 with a byte-order mark",
            utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + xml) },
    };
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(profileFile(QStringLiteral("Home")), c.bytes);
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        backupEvents();
        EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"<target>" + wide(folder) + L"</target>"),
            std::wstring::npos);
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccessAnswer);
        EXPECT_FALSE(holds(backupEvents(), L"sys_event"));
        const std::wstring stored = vlBackup_ReadProfile(L"Home");
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(stored.c_str()), kSuccessAnswer);
        vlBackup_LogOffCurrentProfile();
        EXPECT_TRUE(QString::fromUtf8(read(profileFile(QStringLiteral("Home")))).contains(folder));
        EXPECT_FALSE(QFileInfo::exists(profileFile(QStringLiteral("Home")) + QStringLiteral(".damaged")));
    }
}

} // namespace
