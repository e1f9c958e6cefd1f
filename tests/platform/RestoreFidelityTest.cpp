// A restore gives back the same file: its date and permission bits, so that a
// live backup sees nothing new; an encrypted copy comes back only through its
// authentication, also for a profile whose first copies were plain; and what
// lies in a copy's place without being a file never holds up a restore, Stop
// or quit. On the stand-in engine over temporary folders.

#include "StandInEngine.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using vl::test::wide;

constexpr wchar_t kSuccessAnswer[] = L"<result><status>SUCCESS</status></result>";

class RestoreFidelityTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
        ASSERT_TRUE(m_drive.isValid());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
    }

    void TearDown() override
    {
        // A restore the old engine left waiting on a pipe is let go before the engine is reset.
        for (const QString& fifo : m_fifos)
            release(fifo);
        StandInEngineTest::TearDown();
    }

    QString source() const { return m_source.path(); }
    QString drive() const { return m_drive.path(); }
    QString docs() const { return source() + QStringLiteral("/docs"); }
    QString copyOf(const QString& original) const
    {
        return drive() + QStringLiteral("/profiles/Home/files") + original;
    }
    QString versionsOf(const QString& original) const
    {
        return drive() + QStringLiteral("/profiles/Home/versions") + original;
    }
    QStringList versionStamps(const QString& original) const
    {
        return QDir(versionsOf(original)).entryList(QDir::Files, QDir::Name);
    }

    // Makes and opens the profile "Home", its rule on the source's "docs".
    void openProfile(const wchar_t* password, int revisions)
    {
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", password, L""), L"SUCCESS");
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", password), kSuccessAnswer);
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" nbRevisionToKeep=\"%1\"/><syncRules>"
                                           "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%2"
                                           "</target></targets><filters/></syncRule></syncRules></options></profile>")
                                .arg(revisions)
                                .arg(docs());
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), kSuccessAnswer);
        backupEvents();
    }

    std::vector<std::wstring> backUp()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        return eventsUntil(L"sync_end");
    }

    std::vector<std::wstring> restore(const QString& id, const QString& destination, int timeoutMs = 20000)
    {
        EXPECT_STREQ(vlBackup_StartRestore(wide(id).c_str(), wide(destination).c_str()), kSuccessAnswer);
        return eventsUntil(L"copy_end", timeoutMs);
    }

    // A file with that content, modification time and permission bits.
    static void put(const QString& path, const QByteArray& content, const QDateTime& modified, mode_t mode)
    {
        write(path, content);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    static mode_t modeOf(const QString& path)
    {
        struct stat info {
        };
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    static qint64 modifiedMs(const QString& path)
    {
        return QFileInfo(path).lastModified().toMSecsSinceEpoch();
    }

    static std::wstring statusOf(const std::vector<std::wstring>& events, const QString& uri)
    {
        for (const auto& event : events) {
            if (typeOf(event) == L"fs_event" && event.find(L"<uri>" + wide(uri) + L"</uri>") != std::wstring::npos) {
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

    // Backup events until one of `type` that holds `part`, or until the time-out.
    std::vector<std::wstring> eventsUntilOne(const std::wstring& type, const std::wstring& part)
    {
        std::vector<std::wstring> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& event : backupEvents()) {
                all.push_back(event);
                if (typeOf(event) == type && event.find(part) != std::wstring::npos)
                    return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no " << std::string(type.begin(), type.end()) << " with "
                      << std::string(part.begin(), part.end());
        return all;
    }
    // The events of the live run until it has looked again, after now: it
    // backs up a file written now.
    std::vector<std::wstring> liveLooked()
    {
        const QString file = docs() + QStringLiteral("/look%1.txt").arg(m_looks++);
        write(file, "look");
        return eventsUntilOne(L"sync_item", L"<uri>" + wide(file) + L"</uri>");
    }

    // A named pipe where a copy should lie; let go at the end of the test.
    void pipeAt(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        m_fifos << path;
    }
    // Opens the pipe's writing end when someone waits to read it, so that they read its end.
    static void release(const QString& fifo)
    {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
    QStringList m_fifos;
    int m_looks = 0;
};

// A restored file has the modification time and the permission bits of its
// copy, which are the backed-up file's: restoring the current version over
// the file gives the live backup nothing to do; restoring an older version
// makes exactly one new revision, and no older version is pushed out.
TEST_F(RestoreFidelityTest, RestoredFileKeepsItsDateAndPermissionsAndLiveBackupAddsNoRevision)
{
    struct Case {
        const char* name;
        const wchar_t* password;
    };
    for (const Case& c : { Case{ "plain copies", L"" }, Case{ "encrypted copies", L"S3cret!pass" } }) {
        SCOPED_TRACE(c.name);
        const QString letter = docs() + QStringLiteral("/letter.txt");
        const QString script = docs() + QStringLiteral("/tool.sh");
        const QDateTime first = QDateTime::currentDateTime().addDays(-20);
        const QDateTime second = QDateTime::currentDateTime().addDays(-10);
        put(letter, "first words", first, 0640);
        put(script, "#!/bin/sh\n", first, 0750);
        openProfile(c.password, 3);
        backUp();
        put(letter, "second words, longer", second, 0640);
        backUp();
        ASSERT_EQ(versionStamps(letter).size(), 1);

        // Into another folder: date and permissions as backed up.
        const QString out = source() + QStringLiteral("/out");
        const auto events = restore(QStringLiteral("device:") + docs(), out);
        EXPECT_EQ(statusOf(events, letter), L"COPIED");
        EXPECT_EQ(read(out + QStringLiteral("/docs/letter.txt")), QByteArray("second words, longer"));
        EXPECT_EQ(modifiedMs(out + QStringLiteral("/docs/letter.txt")), second.toMSecsSinceEpoch());
        EXPECT_EQ(modifiedMs(out + QStringLiteral("/docs/tool.sh")), first.toMSecsSinceEpoch());
        EXPECT_EQ(modeOf(out + QStringLiteral("/docs/letter.txt")), mode_t(0640));
        EXPECT_EQ(modeOf(out + QStringLiteral("/docs/tool.sh")), mode_t(0750));

        // Over the file itself, with the live backup watching.
        vlBackupControl_SetLiveInterval(20);
        ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
        eventsUntil(L"sync_end");
        ASSERT_TRUE(QFile::remove(letter));
        auto looked = restore(QStringLiteral("device:") + letter, QString());
        EXPECT_EQ(read(letter), QByteArray("second words, longer"));
        EXPECT_EQ(modifiedMs(letter), second.toMSecsSinceEpoch());
        for (int look = 0; look < 2; ++look) {
            const auto more = liveLooked();
            looked.insert(looked.end(), more.begin(), more.end());
        }
        EXPECT_FALSE(holds(looked, L"sync_item", L"<uri>" + wide(letter) + L"</uri>"));
        EXPECT_EQ(versionStamps(letter).size(), 1);

        // The older version back over it: one revision more, the older ones kept.
        const QString older = QStringLiteral("version:") + letter + QLatin1Char('@') + versionStamps(letter).front();
        const std::wstring letterItem = L"<uri>" + wide(letter) + L"</uri>";
        if (!holds(restore(older, QString()), L"sync_item", letterItem))
            eventsUntilOne(L"sync_item", letterItem); // the live run saw the older version come back
        EXPECT_EQ(read(letter), QByteArray("first words"));
        EXPECT_EQ(modifiedMs(letter), first.toMSecsSinceEpoch());
        liveLooked();
        liveLooked();
        EXPECT_EQ(versionStamps(letter).size(), 2);
        EXPECT_EQ(read(copyOf(letter)).contains("first words"), QString::fromWCharArray(c.password).isEmpty());

        vlBackup_StopSync(L"live");
        EXPECT_EQ(vlBackupControl_WaitForWork(5000), 1);
        vlBackup_DeleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A profile that got its password after its first (plain) copies: the next
// backup makes its copies again, encrypted. An encrypted copy whose first
// bytes were damaged, current or older, is refused and the person's file
// stays as it was; the plain copies from before still come back.
TEST_F(RestoreFidelityTest, DamagedEncryptedCopyOfAProfileWithOlderPlainCopiesIsRefused)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    const QString other = docs() + QStringLiteral("/other.txt");
    put(letter, "plain days", QDateTime::currentDateTime().addDays(-30), 0644);
    put(other, "never changed", QDateTime::currentDateTime().addDays(-30), 0644);
    openProfile(L"", 3);
    backUp();
    ASSERT_EQ(read(copyOf(letter)), QByteArray("plain days"));
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"S3cret!pass", L""), kSuccessAnswer);

    put(letter, "sealed days", QDateTime::currentDateTime().addDays(-20), 0644);
    backUp();
    put(letter, "latest words", QDateTime::currentDateTime().addDays(-10), 0644);
    backUp();
    ASSERT_FALSE(read(copyOf(letter)).contains("latest"));
    const QStringList stamps = versionStamps(letter);
    ASSERT_EQ(stamps.size(), 2); // the plain one, then the first encrypted one

    // Undamaged, each comes back as it was.
    const QString out = source() + QStringLiteral("/out");
    restore(QStringLiteral("device:") + letter, out);
    EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("latest words"));
    restore(QStringLiteral("device:") + other, out);
    EXPECT_EQ(read(out + QStringLiteral("/other.txt")), QByteArray("never changed"));
    restore(QStringLiteral("version:") + letter + QLatin1Char('@') + stamps[0], out + QStringLiteral("/v0"));
    EXPECT_EQ(read(out + QStringLiteral("/v0/letter.txt")), QByteArray("plain days"));

    struct Case {
        const char* name;
        QString copy;
        QString id;
    };
    const Case cases[] = {
        { "current copy", copyOf(letter), QStringLiteral("device:") + letter },
        { "older version", versionsOf(letter) + QLatin1Char('/') + stamps[1],
            QStringLiteral("version:") + letter + QLatin1Char('@') + stamps[1] },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = read(c.copy);
        ASSERT_GT(damaged.size(), 8);
        damaged.replace(0, 8, "garbage!");
        write(c.copy, damaged);
        write(letter, "the person's own");
        const auto events = restore(c.id, QString());
        EXPECT_EQ(statusOf(events, letter), L"NOT_COPIED");
        EXPECT_TRUE(holds(events, L"sys_event", L"damaged"));
        EXPECT_EQ(read(letter), QByteArray("the person's own"));
        EXPECT_EQ(QDir(docs()).entryList(QDir::Files | QDir::Hidden),
            QStringList({ QStringLiteral("letter.txt"), QStringLiteral("other.txt") }));
    }
}

// Encrypted copies of files around the sizes where the copy is read and
// written in pieces come back byte for byte.
TEST_F(RestoreFidelityTest, EncryptedCopiesOfEverySizeComeBackByteForByte)
{
    constexpr int kChunk = 1 << 20;
    const int sizes[] = { 0, 1, 4095, kChunk - 1, kChunk, kChunk + 1, kChunk + 36, 2 * kChunk + 17 };
    for (const int size : sizes) {
        QByteArray content(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            content[i] = char((i * 7 + size) % 251);
        write(docs() + QStringLiteral("/f%1.bin").arg(size), content);
    }
    openProfile(L"S3cret!pass", 0);
    backUp();
    const QString out = source() + QStringLiteral("/out");
    const auto events = restore(QStringLiteral("device:") + docs(), out);
    for (const int size : sizes) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("/f%1.bin").arg(size);
        EXPECT_EQ(read(copyOf(docs() + name)).size(), size + 36);
        EXPECT_EQ(statusOf(events, docs() + name), L"COPIED");
        EXPECT_EQ(read(out + QStringLiteral("/docs") + name), read(docs() + name));
    }
}

// A named pipe where a copy should lie is reported and skipped, never opened:
// the restore ends, and Stop and quit return at once while one is under way.
TEST_F(RestoreFidelityTest, PipeInACopysPlaceIsSkippedAndStopReturns)
{
    for (const wchar_t* password : { L"", L"S3cret!pass" }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        write(docs() + QStringLiteral("/a.txt"), "first");
        write(docs() + QStringLiteral("/z.txt"), "last");
        openProfile(password, 0);
        backUp();
        const QString pipe = docs() + QStringLiteral("/m.txt");
        pipeAt(copyOf(pipe));

        const QString out = source() + QStringLiteral("/out");
        auto events = restore(QStringLiteral("device:") + docs(), out, 5000);
        if (!holds(events, L"copy_end")) {
            ADD_FAILURE() << "the restore waits on the pipe";
            release(copyOf(pipe));
            eventsUntil(L"copy_end");
        }
        EXPECT_EQ(statusOf(events, pipe), L"NOT_COPIED");
        EXPECT_EQ(statusOf(events, docs() + QStringLiteral("/z.txt")), L"COPIED");
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/docs/m.txt")));
        EXPECT_EQ(read(out + QStringLiteral("/docs/z.txt")), QByteArray("last"));

        struct End {
            const char* name;
            const wchar_t* (*call)();
        };
        for (const End& end : { End{ "stop restore", vlBackup_StopRestore }, End{ "stop", vlBackup_Stop },
                 End{ "tear down", vlBackup_TearDown } }) {
            SCOPED_TRACE(end.name);
            ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", password), kSuccessAnswer);
            vlBackupControl_SetItemDelay(50);
            ASSERT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + docs()).c_str(), wide(out).c_str()),
                kSuccessAnswer);
            eventsUntilOne(L"fs_event", L"<uri>" + wide(pipe) + L"</uri>"); // past the pipe
            auto stopped = std::async(std::launch::async, end.call);
            const bool returned = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            EXPECT_TRUE(returned) << "did not return";
            if (!returned)
                release(copyOf(pipe));
            stopped.wait();
            eventsUntil(L"copy_end");
            vlBackupControl_SetItemDelay(0);
        }
        vlBackup_DeleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

} // namespace
