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
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
    void openProfile(const wchar_t* password, int revisions) { openProfileOn(docs(), L"Home", password, revisions); }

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

    // Restores the items into `destination`; the restore's events.
    std::vector<std::wstring> restoreAll(const QStringList& ids, const QString& destination)
    {
        QString targets = QStringLiteral("<targets>");
        for (const QString& id : ids)
            targets += QStringLiteral("<target>") + id.toHtmlEscaped() + QStringLiteral("</target>");
        targets += QStringLiteral("</targets>");
        EXPECT_STREQ(vlBackup_StartRestoreFromIdList(wide(targets).c_str(), wide(destination).c_str()),
            kSuccessAnswer);
        return eventsUntil(L"copy_end");
    }
    static std::wstring elementOf(const std::wstring& event, const std::wstring& name)
    {
        const auto start = event.find(L"<" + name + L">");
        if (start == std::wstring::npos)
            return {};
        const auto from = start + name.size() + 2;
        return event.substr(from, event.find(L"</" + name + L">", from) - from);
    }
    // The restore's file event for `uri`, empty when there is none.
    static std::wstring fileEvent(const std::vector<std::wstring>& events, const QString& uri)
    {
        for (const auto& event : events)
            if (typeOf(event) == L"fs_event" && elementOf(event, L"uri") == wide(uri))
                return event;
        return {};
    }
    QString plainRecord() const { return drive() + QStringLiteral("/profiles/Home/plain-copies"); }
    // The events of the live run until it has looked again, after now: it
    // backs up a file written now.
    std::vector<std::wstring> liveLooked()
    {
        const QString file = docs() + QStringLiteral("/look%1.txt").arg(m_looks++);
        write(file, "look");
        return eventsUntil(L"sync_item", L"<uri>" + wide(file) + L"</uri><status>BACKEDUP</status>");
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

    // The contents of the versions of `original` the tree lists, in its
    // order (oldest first), each restored from its id; their dates beside.
    struct Listed {
        std::vector<std::string> contents;
        std::vector<std::string> dates;
    };
    Listed listedVersions(const QString& original)
    {
        Listed listed;
        const QString versions = QStringLiteral("versions:") + original;
        for (const QString& date : itemTexts(versions, QStringLiteral("lastModification")))
            listed.dates.push_back(date.toStdString());
        const QStringList ids = itemTexts(versions, QStringLiteral("id"));
        for (int i = 0; i < ids.size(); ++i) {
            const QString out = source() + QStringLiteral("/listed/v%1").arg(i);
            QDir(out).removeRecursively();
            restore(ids[i], out);
            listed.contents.push_back(read(out + original.mid(original.lastIndexOf(QLatin1Char('/')))).toStdString());
        }
        QDir(source() + QStringLiteral("/listed")).removeRecursively();
        return listed;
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
        const std::wstring letterItem = L"<uri>" + wide(letter) + L"</uri><status>UPDATED";
        if (!holds(restore(older, QString()), L"sync_item", letterItem))
            eventsUntil(L"sync_item", letterItem); // the live run saw the older version come back
        EXPECT_EQ(read(letter), QByteArray("first words"));
        EXPECT_EQ(modifiedMs(letter), first.toMSecsSinceEpoch());
        liveLooked();
        liveLooked();
        EXPECT_EQ(versionStamps(letter).size(), 2);
        EXPECT_EQ(read(copyOf(letter)).contains("first words"), QString::fromWCharArray(c.password).isEmpty());

        vlBackup_StopSync(L"live");
        EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A file changed just before a restore puts its backed-up version back over
// it, while live backup goes to copy the changed file: before it opens the
// file (it copies the file put back), or once it has read it (the copy is
// dropped, as the file changed meanwhile). Either way the file as it now
// stands is the one the drive holds: live backup copies it no second time,
// and keeps no version of it.
TEST_F(RestoreFidelityTest, FileARestorePutBackDuringItsLiveCopyIsNeitherCopiedAgainNorKeptAsAVersion)
{
    struct Case {
        const char* name;
        const wchar_t* password;
        const char* point; // where live backup is when the restore puts the file back
    };
    const Case cases[] = {
        { "plain copies, before the copy", L"", "copy-asked" },
        { "plain copies, during the copy", L"", "copy-read" },
        { "encrypted copies, before the copy", L"S3cret!pass", "copy-asked" },
        { "encrypted copies, during the copy", L"S3cret!pass", "copy-read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString big = docs() + QStringLiteral("/big.bin");
        QByteArray backedUp(4 << 20, 'a');
        for (int i = 0; i < backedUp.size(); i += 4096)
            backedUp[i] = char(i / 4096);
        put(big, backedUp, QDateTime::currentDateTime().addDays(-3), 0644);
        openProfile(c.password, 3);
        backUp();
        vlBackupControl_SetLiveInterval(20);
        ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
        eventsUntil(L"sync_end");

        // Live backup reads the changed file, and waits there until the restore is done.
        static std::promise<void> reading;
        static std::promise<void> restored;
        reading = {};
        restored = {};
        static std::atomic_bool first;
        first = true;
        vlBackupControl_SetCopyPointHook(
            [](const char* point, void* at) {
                if (std::string(point) == static_cast<const char*>(at) && first.exchange(false)) {
                    reading.set_value();
                    restored.get_future().wait_for(std::chrono::milliseconds(kEventWaitMs));
                }
            },
            const_cast<char*>(c.point));
        const QString staged = source() + QStringLiteral("/changed.bin");
        put(staged, QByteArray(5 << 20, 'b'), QDateTime::currentDateTime().addDays(-1), 0644);
        ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(big).constData()), 0);
        ASSERT_EQ(reading.get_future().wait_for(std::chrono::milliseconds(kEventWaitMs)), std::future_status::ready)
            << "waited for the restore to reach " << c.point;
        auto looked = restore(QStringLiteral("device:") + big, QString());
        restored.set_value();
        EXPECT_EQ(statusOf(looked, big), L"COPIED");
        for (int look = 0; look < 2; ++look) {
            const auto more = liveLooked();
            looked.insert(looked.end(), more.begin(), more.end());
        }
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        EXPECT_EQ(read(big), backedUp);
        EXPECT_TRUE(versionStamps(big).isEmpty());
        // Written once, the copy the file changed during: nothing of it stays.
        EXPECT_EQ(std::count_if(looked.begin(), looked.end(),
                      [&big](const std::wstring& event) {
                          return event.find(L"<uri>" + wide(big) + L"</uri><status>UPDATING") != std::wstring::npos;
                      }),
            1);
        EXPECT_EQ(QFileInfo(copyOf(big)).lastModified(), QFileInfo(big).lastModified());

        vlBackup_StopSync(L"live");
        EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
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

// A copy written under a key, read by a profile open without it (its
// record on the drive says it has no password), is refused and named with
// its reason, current copy and older version alike: its ciphertext is never
// written where the person's file goes, and the plain copies beside it come back.
TEST_F(RestoreFidelityTest, EncryptedCopyIsNeverRestoredByAProfileOpenWithoutItsKey)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    const QString note = docs() + QStringLiteral("/note.txt");
    write(letter, "the letter, written under a key");
    openProfileOn(docs(), L"Sealed", L"S3cret!pass", 0);
    backUp();
    const QByteArray sealed = read(drive() + QStringLiteral("/profiles/Sealed/files") + letter);
    ASSERT_TRUE(sealed.startsWith(QByteArray("VLCR\x01", 5)));
    vlBackup_LogOffCurrentProfile();
    backupEvents();

    write(note, "a plain note");
    openProfile(L"", 1);
    backUp();
    write(letter, "the letter, changed");
    backUp();
    const QStringList stamps = versionStamps(letter);
    ASSERT_EQ(stamps.size(), 1);
    struct Case {
        const char* name;
        QString copy;
        QString id;
    };
    const Case cases[] = {
        { "current copy", copyOf(letter), QStringLiteral("device:") + docs() },
        { "older version", versionsOf(letter) + QLatin1Char('/') + stamps[0],
            QStringLiteral("version:") + letter + QLatin1Char('@') + stamps[0] },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray plain = read(c.copy);
        write(c.copy, sealed);
        const QString out = source() + QStringLiteral("/out");
        const auto events = restore(c.id, out);
        EXPECT_EQ(statusOf(events, letter), L"NOT_COPIED");
        EXPECT_EQ(elementOf(fileEvent(events, letter), L"cause"), L"ENCRYPTED");
        EXPECT_TRUE(holds(events, L"sys_event", wide(letter) + L" on the drive is encrypted"));
        EXPECT_TRUE(holds(events, L"copy_end", L"COMPLETE"));
        QDirIterator written(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (written.hasNext()) {
            const QString file = written.next();
            EXPECT_FALSE(read(file).startsWith("VLCR")) << file.toStdString();
            EXPECT_NE(QFileInfo(file).fileName(), QStringLiteral("letter.txt"));
        }
        if (c.id.startsWith(QStringLiteral("device:"))) {
            EXPECT_EQ(statusOf(events, note), L"COPIED");
            EXPECT_EQ(read(out + QStringLiteral("/docs/note.txt")), QByteArray("a plain note"));
        }
        write(c.copy, plain);
        QDir(out).removeRecursively();
    }
}

// Encrypted copies of files around the sizes where the copy is read and
// written in pieces, and of one sent on to the disk in parts while it is
// written, come back byte for byte.
TEST_F(RestoreFidelityTest, EncryptedCopiesOfEverySizeComeBackByteForByte)
{
    constexpr int kChunk = 1 << 20;
    const int sizes[] = { 0, 1, 4095, kChunk - 1, kChunk, kChunk + 1, kChunk + 36, 2 * kChunk + 17, 17 * kChunk + 3 };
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
        EXPECT_STREQ(
            vlBackup_StartRestore(wide(QStringLiteral("device:") + docs()).c_str(), wide(out).c_str()), kSuccessAnswer);
        const Awaited restored = awaitEvent(L"copy_end");
        if (restored.timedOut) {
            // Freed, so that the engine's worker can end.
            release(copyOf(pipe));
            eventsUntil(L"copy_end");
            FAIL() << "the restore waits on the pipe: " << restored.account;
        }
        const std::vector<std::wstring>& events = restored.events;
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
            eventsUntil(L"fs_event", L"<uri>" + wide(pipe) + L"</uri>"); // past the pipe
            auto stopped = std::async(std::launch::async, end.call);
            const bool returned = stopped.wait_for(std::chrono::milliseconds(kEventWaitMs)) == std::future_status::ready;
            EXPECT_TRUE(returned) << "did not return";
            if (!returned)
                release(copyOf(pipe));
            stopped.wait();
            eventsUntil(L"copy_end");
            vlBackupControl_SetItemDelay(0);
        }
        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// Only permission bits come back: a copy on the drive that carries
// set-user-id, set-group-id or sticky bits (written elsewhere) never gives
// them to the person's file.
TEST_F(RestoreFidelityTest, RestoreGivesBackOnlyPermissionBits)
{
    for (const wchar_t* password : { L"", L"S3cret!pass" }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        const QString tool = docs() + QStringLiteral("/tool.sh");
        put(tool, "#!/bin/sh\n", QDateTime::currentDateTime().addDays(-3), 0755);
        openProfile(password, 0);
        backUp();
        ASSERT_EQ(::chmod(QFile::encodeName(copyOf(tool)).constData(), 07755), 0);
        ASSERT_EQ(modeOf(copyOf(tool)) & 07000, mode_t(07000));

        const QString out = source() + QStringLiteral("/out");
        const auto events = restore(QStringLiteral("device:") + tool, out);
        EXPECT_EQ(statusOf(events, tool), L"COPIED");
        EXPECT_EQ(read(out + QStringLiteral("/tool.sh")), QByteArray("#!/bin/sh\n"));
        EXPECT_EQ(modeOf(out + QStringLiteral("/tool.sh")), mode_t(0755));

        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A profile that got its password after its first copies: only the copies
// the engine itself wrote plain come back plain. A plain copy altered on the
// drive (same size and date), a record of plain copies that was altered, and
// a record no seal vouches for are refused, named, and leave the person's
// file as it was; the other files of the restore still come back.
TEST_F(RestoreFidelityTest, AlteredPlainCopiesRecordOrPlainCopyIsRefused)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    const QString other = docs() + QStringLiteral("/other.txt");
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    put(letter, "plain days", old, 0644);
    put(other, "other days", old, 0644);
    openProfile(L"", 3);
    backUp();
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"S3cret!pass", L""), kSuccessAnswer);
    put(letter, "sealed days", QDateTime::currentDateTime().addDays(-20), 0644);
    put(other, "other sealed", QDateTime::currentDateTime().addDays(-20), 0644);
    backUp();
    const QStringList letterStamps = versionStamps(letter);
    const QStringList otherStamps = versionStamps(other);
    ASSERT_EQ(letterStamps.size(), 1);
    ASSERT_EQ(otherStamps.size(), 1);
    const QString letterPlain = versionsOf(letter) + QLatin1Char('/') + letterStamps[0];
    const QString otherPlain = versionsOf(other) + QLatin1Char('/') + otherStamps[0];
    const QString letterId = QStringLiteral("version:") + letter + QLatin1Char('@') + letterStamps[0];
    const QString otherId = QStringLiteral("version:") + other + QLatin1Char('@') + otherStamps[0];
    ASSERT_EQ(read(letterPlain), QByteArray("plain days"));
    const QByteArray record = read(plainRecord());
    ASSERT_NE(record, QByteArray("<missing>"));

    // As written, both older plain versions come back.
    const QString out = source() + QStringLiteral("/out");
    auto events = restoreAll({ letterId, otherId }, out);
    EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("plain days"));
    EXPECT_EQ(read(out + QStringLiteral("/other.txt")), QByteArray("other days"));
    QDir(out).removeRecursively();

    const QByteArray oldLine = QByteArray::number(10) + ' ' + QByteArray::number(old.toSecsSinceEpoch()) + ' '
        + QFile::encodeName(letter).toPercentEncoding("/") + '\n';
    struct Case {
        const char* name;
        std::function<void()> alter;
        bool otherRefused; // the whole record is refused, not only the one copy
    };
    const Case cases[] = {
        { "plain copy altered, same size and date",
            [&] { put(letterPlain, "evil days!", old, 0644); }, false },
        { "record altered",
            [&] {
                put(letterPlain, "evil days!", old, 0644);
                write(plainRecord(), record + oldLine);
            },
            true },
        { "record without a seal",
            [&] {
                write(plainRecord(), "# vlBackup: copies written plain, before the profile's key\n" + oldLine);
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(plainRecord(), record);
        c.alter();
        write(out + QStringLiteral("/letter.txt"), "the person's own");
        events = restoreAll({ letterId, otherId }, out);
        EXPECT_EQ(statusOf(events, letter), L"NOT_COPIED");
        EXPECT_EQ(elementOf(fileEvent(events, letter), L"cause"), L"DAMAGED");
        EXPECT_TRUE(holds(events, L"sys_event", L"The copy of " + wide(letter) + L" on the drive is damaged"));
        EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("the person's own"));
        EXPECT_EQ(holds(events, L"sys_event", L"The record of the copies written plain"), c.otherRefused);
        EXPECT_EQ(statusOf(events, other), c.otherRefused ? L"NOT_COPIED" : L"COPIED");
        EXPECT_EQ(read(out + QStringLiteral("/other.txt")), c.otherRefused ? QByteArray("<missing>") : "other days");
        QDir(out).removeRecursively();
        put(letterPlain, "plain days", old, 0644);
    }
}

// The list of plain copies altered on the drive is refused, and the copies
// it named, whose originals are gone, are still what the drive holds: the
// last-backup figures count them as the list of what can be restored shows
// them, at their own size.
TEST_F(RestoreFidelityTest, FiguresAgreeWithTheRestoreListWhenThePlainCopiesListIsRefused)
{
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    put(docs() + QStringLiteral("/letter.txt"), QByteArray(60, 'l'), old, 0644);
    put(docs() + QStringLiteral("/note.txt"), QByteArray(30, 'n'), old, 0644);
    put(docs() + QStringLiteral("/list.txt"), QByteArray(11, 'i'), old, 0644);
    openProfile(L"", 3);
    backUp();
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"S3cret!pass", L""), kSuccessAnswer);
    const QByteArray record = read(plainRecord());
    ASSERT_NE(record, QByteArray("<missing>"));
    write(plainRecord(), record + "60 0 00 /elsewhere\n");
    // The originals are gone (a new computer): the plain copies stay as they are.
    for (const char* name : { "letter.txt", "note.txt", "list.txt" })
        ASSERT_TRUE(QFile::remove(docs() + QLatin1Char('/') + QLatin1String(name)));

    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
    const std::wstring summary = eventsUntil(L"profile_last_backup_summary").back();
    // The sizes the list of what can be restored gives the three copies.
    qint64 listed = 0;
    for (const char* name : { "letter.txt", "note.txt", "list.txt" }) {
        const QString id = QStringLiteral("device:") + docs() + QLatin1Char('/') + QLatin1String(name);
        const QString answer = QString::fromWCharArray(vlBackup_ReadItems(
            wide(QStringLiteral("<children><id>%1</id></children>").arg(id.toHtmlEscaped())).c_str(), 0));
        const auto size = QRegularExpression(QStringLiteral("<size>(\\d+)</size>")).match(answer);
        EXPECT_TRUE(size.hasMatch()) << answer.toStdString();
        listed += size.captured(1).toLongLong();
    }
    EXPECT_EQ(listed, 101);
    EXPECT_EQ(elementOf(summary, L"fileCount"), L"3");
    EXPECT_EQ(elementOf(summary, L"dataSize"), std::to_wstring(listed));
}

// The plain copies are recorded and sealed the moment the profile gets its
// key: a copy altered before the next backup is not restored as the person's.
TEST_F(RestoreFidelityTest, PlainCopiesAreSealedWhenThePasswordIsSet)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    put(letter, "plain days", old, 0644);
    openProfile(L"", 3);
    backUp();
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"S3cret!pass", L""), kSuccessAnswer);
    ASSERT_NE(read(plainRecord()), QByteArray("<missing>"));

    put(drive() + QStringLiteral("/profiles/Home/files") + letter, "evil days!", old, 0644);
    const QString out = source() + QStringLiteral("/out");
    const auto events = restoreAll({ QStringLiteral("device:") + letter }, out);
    EXPECT_EQ(statusOf(events, letter), L"NOT_COPIED");
    EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("<missing>"));
}

// The sealed list is made once, when the profile gets its key, and the
// profile's record remembers it: a list deleted from the drive is missing for
// good. Neither a restore nor a backup makes it again from what the drive
// holds then, so a plain copy altered after the deletion is refused.
TEST_F(RestoreFidelityTest, DeletedPlainCopiesListIsNeverMadeAgain)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    const QString other = docs() + QStringLiteral("/other.txt");
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    for (const bool encryptedCopies : { false, true }) {
        SCOPED_TRACE(encryptedCopies ? "beside an encrypted copy" : "no encrypted copy");
        put(letter, "plain days", old, 0644);
        put(other, "other days", old, 0644);
        openProfile(L"", 0);
        backUp();
        ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"S3cret!pass", L""), kSuccessAnswer);
        ASSERT_NE(read(plainRecord()), QByteArray("<missing>"));
        if (encryptedCopies) {
            put(other, "other sealed", QDateTime::currentDateTime().addDays(-1), 0644);
            backUp();
        }
        ASSERT_TRUE(QFile::remove(plainRecord()));
        put(copyOf(letter), "evil days!", old, 0644);

        const QString out = source() + QStringLiteral("/out");
        const auto events = restoreAll({ QStringLiteral("device:") + letter }, out);
        EXPECT_EQ(statusOf(events, letter), L"NOT_COPIED");
        EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("<missing>"));
        EXPECT_EQ(read(plainRecord()), QByteArray("<missing>")) << "made again by a restore";
        backUp();
        EXPECT_EQ(read(plainRecord()), QByteArray("<missing>")) << "made again by a backup";

        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// Every name the disk holds is backed up, left out and restored as itself:
// "doc" and "doc " (and a name ending in a no-break space) are three files,
// and names of 248 to 255 bytes have their copies and come back.
TEST_F(RestoreFidelityTest, NamesKeepEveryCharacterAndEveryLength)
{
    const QStringList spaced
        = { QStringLiteral("doc"), QStringLiteral("doc "), QStringLiteral("doc\u00A0"), QStringLiteral(" doc") };
    QStringList longNames;
    for (int bytes = 248; bytes <= 255; ++bytes)
        longNames << QString(bytes, QLatin1Char('n'));
    longNames << QString(126, QChar(0x00E9)) + QStringLiteral("abc"); // 255 bytes of UTF-8
    const QStringList names = spaced + longNames;
    for (const wchar_t* password : { L"", L"S3cret!pass" }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        for (int i = 0; i < names.size(); ++i)
            write(docs() + QLatin1Char('/') + names[i], "content " + QByteArray::number(i));
        openProfile(password, 0);
        std::set<std::wstring> backedUp;
        for (const auto& event : backUp())
            if (typeOf(event) == L"sync_item" && elementOf(event, L"status") == L"BACKEDUP")
                backedUp.insert(elementOf(event, L"uri"));
        QStringList ids;
        for (const QString& name : names) {
            SCOPED_TRACE(name.size());
            EXPECT_EQ(backedUp.count(wide(docs() + QLatin1Char('/') + name)), 1u);
            ids << QStringLiteral("device:") + docs() + QLatin1Char('/') + name;
        }
        EXPECT_EQ(backedUp.size(), std::size_t(names.size()));

        const QString out = source() + QStringLiteral("/out");
        const auto events = restoreAll(ids, out);
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].size());
            EXPECT_EQ(statusOf(events, docs() + QLatin1Char('/') + names[i]), L"COPIED");
            EXPECT_EQ(read(out + QLatin1Char('/') + names[i]), "content " + QByteArray::number(i));
        }
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), names.size());

        // Leaving out "doc " leaves "doc" in.
        deleteProfile(L"Home");
        backupEvents();
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", password, L""), L"SUCCESS");
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", password), kSuccessAnswer);
        const QString excluded = QString::fromStdWString(vlBackup_ExcludeTargetUri(
            wide(QStringLiteral("<targets><target>%1</target></targets>").arg(docs().toHtmlEscaped())).c_str(),
            wide(docs() + QStringLiteral("/doc ")).c_str()));
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" nbRevisionToKeep=\"0\"/><syncRules>"
                                           "<syncRule type=\"FILE\" location=\"LOCAL\">%1<filters/></syncRule>"
                                           "</syncRules></options></profile>")
                                .arg(excluded);
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), kSuccessAnswer);
        backupEvents();
        backUp();
        EXPECT_TRUE(QFileInfo::exists(copyOf(docs() + QStringLiteral("/doc"))));
        EXPECT_TRUE(QFileInfo::exists(copyOf(docs() + QStringLiteral("/doc\u00A0"))));
        EXPECT_FALSE(QFileInfo::exists(copyOf(docs() + QStringLiteral("/doc "))));

        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A restore of four files whose first cannot be written (a folder stands in
// its place) restores the other three, names the first with its reason, and
// says nothing of a full disk.
TEST_F(RestoreFidelityTest, FileThatCannotBeWrittenIsNamedAndTheRestComeBack)
{
    for (const wchar_t* password : { L"", L"S3cret!pass" }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        const QStringList names = { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
            QStringLiteral("d.txt") };
        for (const QString& name : names)
            write(docs() + QLatin1Char('/') + name, name.toUtf8());
        openProfile(password, 0);
        backUp();
        const QString out = source() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/docs/a.txt/inside")));

        const auto events = restore(QStringLiteral("device:") + docs(), out);
        const QString first = docs() + QStringLiteral("/a.txt");
        EXPECT_EQ(statusOf(events, first), L"NOT_COPIED");
        const std::wstring cause = elementOf(fileEvent(events, first), L"cause");
        EXPECT_FALSE(cause.empty());
        EXPECT_NE(cause, L"DISK_FULL");
        EXPECT_TRUE(holds(events, L"sys_event", wide(first) + L" was not restored"));
        EXPECT_TRUE(holds(events, L"sys_event", L"a folder stands in its place"));
        for (const QString& name : names.mid(1)) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(statusOf(events, docs() + QLatin1Char('/') + name), L"COPIED");
            EXPECT_EQ(read(out + QStringLiteral("/docs/") + name), name.toUtf8());
        }
        EXPECT_TRUE(QFileInfo(out + QStringLiteral("/docs/a.txt/inside")).isDir());
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");

        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A restore puts in place only what it wrote: what another puts at the
// name of its temporary file while the batch is made durable (a link to
// elsewhere, a file of other content; a folder others can write to) is
// never renamed into the person's folder. Each such file is said not
// restored, with its reason, and the others come back.
TEST_F(RestoreFidelityTest, SomethingPutAtARestoresTemporaryNameIsNeverRenamedIntoPlace)
{
    const QStringList names = { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt") };
    for (const QString& name : names)
        write(docs() + QLatin1Char('/') + name, name.toUtf8());
    openProfile(L"", 0);
    backUp();
    const QString out = source() + QStringLiteral("/out");
    const QString elsewhere = source() + QStringLiteral("/elsewhere.txt");
    write(elsewhere, "not the restore's");
    enum class Put { Link, File };
    struct Swap {
        Put put;
        QString folder; // where the temporaries are
        QString target;
        QStringList swapped;
    };
    static Swap swap;
    for (const Put put : { Put::Link, Put::File }) {
        SCOPED_TRACE(put == Put::Link ? "a link" : "a file");
        swap = { put, out + QStringLiteral("/docs"), elsewhere, {} };
        // Each of a and b's temporaries is replaced; c's is left.
        vlBackupControl_SetCopyPointHook(
            [](const char* point, void*) {
                if (std::string(point) != "restore-durable")
                    return;
                // The point comes once a batch: what an earlier one put there is left alone.
                for (const QString& name : QDir(swap.folder).entryList(QDir::Files | QDir::System | QDir::Hidden)) {
                    const QString path = swap.folder + QLatin1Char('/') + name;
                    const QByteArray held = read(path);
                    if (name.contains(QStringLiteral(".txt")) || (held != "a.txt" && held != "b.txt"))
                        continue;
                    swap.swapped << held;
                    QFile::remove(path);
                    if (swap.put == Put::Link)
                        QFile::link(swap.target, path);
                    else
                        write(path, "put there by another");
                }
            },
            nullptr);
        const auto events = restore(QStringLiteral("device:") + docs(), out);
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        ASSERT_EQ(swap.swapped.size(), 2);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const QString uri = docs() + QLatin1Char('/') + name;
            const QString restored = out + QStringLiteral("/docs/") + name;
            if (swap.swapped.contains(name)) {
                EXPECT_EQ(statusOf(events, uri), L"NOT_COPIED");
                EXPECT_TRUE(holds(events, L"sys_event", wide(uri) + L" was not restored"));
                EXPECT_FALSE(QFileInfo(restored).isSymLink());
                EXPECT_FALSE(QFileInfo::exists(restored));
            } else {
                EXPECT_EQ(statusOf(events, uri), L"COPIED");
                EXPECT_EQ(read(restored), name.toUtf8());
            }
        }
        EXPECT_EQ(read(elsewhere), QByteArray("not the restore's"));
        QDir(out).removeRecursively();
    }
}

// Restore rows name a file by its own path: restoring the whole drive, or
// into a folder given with a trailing slash, never makes one start "//".
TEST_F(RestoreFidelityTest, RestoredPathsNeverStartWithTwoSlashes)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    write(letter, "words");
    openProfile(L"", 0);
    backUp();
    const QString out = source() + QStringLiteral("/out");
    struct Case {
        const char* name;
        QString id;
        QString destination;
        QString restored;
    };
    const Case cases[] = {
        { "whole drive", QStringLiteral("device:/"), out, out + letter },
        { "folder with a trailing slash", QStringLiteral("device:") + docs(), out + QStringLiteral("/"),
            out + QStringLiteral("/docs/letter.txt") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto events = restore(c.id, c.destination);
        const std::wstring event = fileEvent(events, letter);
        EXPECT_EQ(elementOf(event, L"status"), L"COPIED");
        EXPECT_EQ(elementOf(event, L"destination"), wide(c.restored));
        for (const auto& each : events) {
            EXPECT_NE(elementOf(each, L"uri").rfind(L"//", 0), 0u) << std::string(each.begin(), each.end());
            EXPECT_EQ(elementOf(each, L"destination").find(L"//"), std::wstring::npos);
        }
        EXPECT_EQ(read(c.restored), QByteArray("words"));
        QDir(out).removeRecursively();
    }
}

// A copy is written under a temporary name in the engine's own folder: one
// an interrupted engine left there is removed by the next backup. One an
// earlier engine left among the copies is kept, as are the copies of files
// whose names look like the engine's own (".vlpart"): the drive cannot tell
// them from the person's files.
TEST_F(RestoreFidelityTest, LeftoverTemporaryCopyGoesAndLookAlikeNamesStay)
{
    write(docs() + QStringLiteral("/a.txt"), "a");
    write(docs() + QStringLiteral("/a.txt.vlpart"), "not a partial copy");
    openProfile(L"", 0);
    backUp();
    EXPECT_EQ(read(copyOf(docs() + QStringLiteral("/a.txt.vlpart"))), QByteArray("not a partial copy"));
    const QString own = drive() + QStringLiteral("/profiles/Home/partial");
    const QString earlier = copyOf(docs()) + QStringLiteral("/.vltmp-0123456789");
    struct Case {
        const char* name;
        QString leftover;
        bool kept;
    };
    for (const Case& c : { Case{ "in the engine's own folder", own + QStringLiteral("/.vltmp-0123456789"), false },
             Case{ "among the copies, by an earlier engine", earlier, true } }) {
        SCOPED_TRACE(c.name);
        if (c.leftover == earlier) {
            ASSERT_TRUE(QDir(own).removeRecursively());
        }
        write(c.leftover, "cut short");
        write(docs() + QStringLiteral("/a.txt"), "a, changed " + QByteArray(c.name));
        write(docs() + QStringLiteral("/a.txt.vlpart"), "still not a partial copy " + QByteArray(c.name));
        backUp();
        EXPECT_EQ(QFileInfo::exists(c.leftover), c.kept);
        EXPECT_EQ(read(copyOf(docs() + QStringLiteral("/a.txt"))), "a, changed " + QByteArray(c.name));
        EXPECT_EQ(
            read(copyOf(docs() + QStringLiteral("/a.txt.vlpart"))), "still not a partial copy " + QByteArray(c.name));
        QStringList copies({ QStringLiteral("a.txt"), QStringLiteral("a.txt.vlpart") });
        if (c.kept)
            copies.prepend(QFileInfo(c.leftover).fileName());
        EXPECT_EQ(QDir(copyOf(docs())).entryList(QDir::Files | QDir::Hidden), copies);
    }
}

// A file saved many times within one second (live backup, an unpacked
// archive, a tool that keeps dates) keeps a version of each content a run
// backed up, never one in place of another: each is listed, oldest first,
// with the date of its second, and restores; the profile's number of
// versions drops the oldest first, however many there were in that second.
TEST_F(RestoreFidelityTest, VersionsWithinOneSecondAreEachKeptAndDroppedOldestFirst)
{
    constexpr int kKept = 3;
    for (const wchar_t* password : { L"", L"S3cret!pass" }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        openProfile(password, kKept);
        const QString letter = docs() + QStringLiteral("/letter.txt");
        const QDateTime second = QDateTime::fromSecsSinceEpoch(1700000000);
        const auto content = [](int save) { return QByteArray("save ") + QByteArray::number(save); };
        // Twelve saves within one second, then two a second apart: more than
        // ten in one second, so that a tenth of them comes after the ninth.
        QDateTime saved[14];
        for (int save = 0; save < 14; ++save)
            saved[save] = save < 12 ? second.addMSecs(save * 80) : second.addMSecs(1000 * (save - 11) + 200);
        for (int save = 0; save < 14; ++save) {
            SCOPED_TRACE(save);
            put(letter, content(save), saved[save], 0644);
            ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
            const int versions = std::min(save, kKept);
            const QStringList dates
                = itemTexts(QStringLiteral("versions:") + letter, QStringLiteral("lastModification"));
            ASSERT_EQ(dates.size(), versions);
            if (save != 2 && save < 11)
                continue;
            const Listed listed = listedVersions(letter);
            std::vector<std::string> expected;
            std::vector<std::string> expectedDates;
            for (int older = save - versions; older < save; ++older) {
                expected.push_back(content(older).toStdString());
                expectedDates.push_back(saved[older].toString(QStringLiteral("yyyyMMdd'T'hhmmss")).toStdString());
            }
            EXPECT_EQ(listed.contents, expected);
            EXPECT_EQ(listed.dates, expectedDates);
        }
        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
    }
}

// When clocks go back, an hour of stamps comes twice: a version of the
// second time through keeps its own name beside one of the first, and the
// versions are ordered, and dropped, by the time each was saved, not by the
// hour their names show.
class ClocksGoBackTest : public RestoreFidelityTest
{
protected:
    // The zone is changed while no thread of the engine runs: the C library
    // reads TZ unguarded as the engine's threads take local times.
    void SetUp() override
    {
        vlBackupControl_Reset();
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        m_zone = qgetenv("TZ");
        // Eastern time: on 3 November 2024 at 02:00 daylight time the clocks go back to 01:00.
        qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0");
        ::tzset();
        RestoreFidelityTest::SetUp();
    }
    void TearDown() override
    {
        RestoreFidelityTest::TearDown();
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_hadZone = false;
    QByteArray m_zone;
};

TEST_F(ClocksGoBackTest, VersionsOfTheHourRepeatedWhenClocksGoBackAreKeptInTheOrderSaved)
{
    struct Save {
        const char* content;
        qint64 utc;
        const char* stamp;
    };
    const Save saves[] = {
        { "01:30 daylight", 1730611800, "20241103T013000" },
        { "01:45 daylight", 1730612700, "20241103T014500" },
        { "01:15 standard", 1730614500, "20241103T011500" },
        { "01:30 standard", 1730615400, "20241103T013000" },
        { "01:40 standard", 1730616000, "20241103T014000" },
        { "01:50 standard", 1730616600, "20241103T015000" },
    };
    // Four kept: the second 01:30 is set aside while the first is still there.
    constexpr int kKept = 4;
    openProfile(L"", kKept);
    const QString letter = docs() + QStringLiteral("/letter.txt");
    for (int save = 0; save < int(std::size(saves)); ++save) {
        SCOPED_TRACE(saves[save].content);
        put(letter, saves[save].content, QDateTime::fromSecsSinceEpoch(saves[save].utc, Qt::UTC), 0644);
        ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
        const Listed listed = listedVersions(letter);
        std::vector<std::string> expected;
        std::vector<std::string> dates;
        for (int older = std::max(0, save - kKept); older < save; ++older) {
            expected.push_back(saves[older].content);
            dates.push_back(saves[older].stamp);
        }
        EXPECT_EQ(listed.contents, expected);
        EXPECT_EQ(listed.dates, dates);
    }
}

// Live backup goes on beside a restore into the person's folders. What its
// looks see of folders the restore is filling carries the restore's times,
// not the person's: the drive keeps each folder's own date, and the restore
// gives it back.
TEST_F(RestoreFidelityTest, FoldersRestoredWhileLiveBackupLooksKeepTheirDates)
{
    const auto dateOf = [](const QString& path) {
        struct stat info {
        };
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return std::pair<time_t, long>(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const QStringList folders = { QStringLiteral("/a"), QStringLiteral("/a/b"), QStringLiteral("/a/b/c"),
        QStringLiteral("/d") };
    const time_t old = QDateTime::currentDateTime().addDays(-30).toSecsSinceEpoch();
    for (const QString& folder : folders)
        write(docs() + folder + QStringLiteral("/file.txt"), folder.toUtf8());
    for (int i = 0; i < folders.size(); ++i) {
        const struct timespec times[2] = { { old + i, 0 }, { old + i, 500 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(docs() + folders[i]).constData(), times, 0), 0);
    }
    openProfile(L"", 2);
    EXPECT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    for (int i = 0; i < folders.size(); ++i)
        ASSERT_EQ(dateOf(copyOf(docs() + folders[i])), std::make_pair(old + i, 500L)) << folders[i].toStdString();

    // Gone before live backup looks: a look at a folder being emptied would
    // rightly take the date the emptying gives it.
    QDir(docs() + QStringLiteral("/a")).removeRecursively();
    QDir(docs() + QStringLiteral("/d")).removeRecursively();
    vlBackupControl_SetLiveInterval(20);
    ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
    eventsUntil(L"sync_end");
    // Slow enough for live backup to look many times while the restore writes.
    vlBackupControl_SetItemDelay(150);
    const auto events = restore(QStringLiteral("device:") + docs(), QString());
    vlBackupControl_SetItemDelay(0);
    EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
    // A look after the restore, which sees the folders as they came back.
    liveLooked();
    for (int i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(folders[i].toStdString());
        EXPECT_EQ(read(docs() + folders[i] + QStringLiteral("/file.txt")), folders[i].toUtf8());
        EXPECT_EQ(dateOf(docs() + folders[i]), std::make_pair(old + i, 500L));
        EXPECT_EQ(dateOf(copyOf(docs() + folders[i])), std::make_pair(old + i, 500L));
    }
    vlBackup_StopSync(L"live");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
}

// A link in the chosen folders is backed up as a link (its target, never
// followed; encrypted with a password, as a file's content is) and comes
// back as a link with its date; each folder the restore makes comes back
// with its date, also one that holds only links or nothing. A second backup
// finds nothing changed.
TEST_F(RestoreFidelityTest, LinksComeBackAsLinksAndFoldersWithTheirDates)
{
    const auto at = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    const auto setDate = [&at](const QString& path, time_t seconds) {
        const struct timespec times[2] = { { seconds, 0 }, { seconds, 250000000 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, at(path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
    };
    struct Link {
        const char* path;
        const char* target;
    };
    const Link linksMade[] = { { "rel", "a.txt" }, { "abs", "/nowhere/at/all" }, { "folderLink", "sub" },
        { "onlyLinks/up", "../a.txt" }, { "sub/outside", "../../../../etc/passwd" } };
    const QStringList folderNames = { QString(), QStringLiteral("/sub"), QStringLiteral("/onlyLinks"),
        QStringLiteral("/empty") };
    const time_t old = QDateTime::currentDateTime().addDays(-30).toSecsSinceEpoch();
    for (const wchar_t* password : { L"", L"S3cret!pass" }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        write(docs() + QStringLiteral("/a.txt"), "a");
        write(docs() + QStringLiteral("/sub/b.txt"), "b");
        ASSERT_TRUE(QDir().mkpath(docs() + QStringLiteral("/onlyLinks")));
        ASSERT_TRUE(QDir().mkpath(docs() + QStringLiteral("/empty")));
        for (const Link& link : linksMade) {
            ASSERT_EQ(::symlink(link.target, at(docs() + QLatin1Char('/') + QLatin1String(link.path)).c_str()), 0);
            setDate(docs() + QLatin1Char('/') + QLatin1String(link.path), old + 60);
        }
        for (int i = 0; i < folderNames.size(); ++i)
            setDate(docs() + folderNames[i], old + i);
        openProfile(password, 2);
        const auto first = backUp();
        EXPECT_TRUE(holds(first, L"sync_end", L"COMPLETE"));
        for (const Link& link : linksMade)
            EXPECT_TRUE(holds(first, L"sync_item",
                L"<uri>" + wide(docs() + QLatin1Char('/') + QLatin1String(link.path)) + L"</uri><status>BACKEDUP"))
                << link.path;
        // The target is the copy's content: with a password, never readable on the drive.
        const QString linkCopy = drive() + QStringLiteral("/profiles/Home/links") + docs() + QStringLiteral("/abs");
        ASSERT_TRUE(QFileInfo(linkCopy).isFile());
        EXPECT_FALSE(QFileInfo(linkCopy).isSymLink());
        EXPECT_EQ(read(linkCopy).contains("/nowhere/at/all"), password[0] == 0);
        EXPECT_FALSE(holds(backUp(), L"sync_item"));

        const QString out = source() + QStringLiteral("/out");
        const auto events = restore(QStringLiteral("device:") + docs(), out);
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
        for (const Link& link : linksMade) {
            SCOPED_TRACE(link.path);
            const QString restored = out + QStringLiteral("/docs/") + QLatin1String(link.path);
            EXPECT_EQ(statusOf(events, docs() + QLatin1Char('/') + QLatin1String(link.path)), L"COPIED");
            EXPECT_TRUE(QFileInfo(restored).isSymLink());
            char target[256] = {};
            ASSERT_GT(::readlink(at(restored).c_str(), target, sizeof target - 1), 0);
            EXPECT_STREQ(target, link.target);
            struct stat info {
            };
            ASSERT_EQ(::lstat(at(restored).c_str(), &info), 0);
            EXPECT_EQ(info.st_mtim.tv_sec, old + 60);
            EXPECT_EQ(info.st_mtim.tv_nsec, 250000000);
        }
        EXPECT_EQ(read(out + QStringLiteral("/docs/a.txt")), QByteArray("a"));
        EXPECT_EQ(read(out + QStringLiteral("/docs/sub/b.txt")), QByteArray("b"));
        for (int i = 0; i < folderNames.size(); ++i) {
            SCOPED_TRACE(folderNames[i].toStdString());
            struct stat info {
            };
            ASSERT_EQ(::lstat(at(out + QStringLiteral("/docs") + folderNames[i]).c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mtim.tv_sec, old + i);
            EXPECT_EQ(info.st_mtim.tv_nsec, 250000000);
        }
        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A change of kind is kept as the person has it now, and nothing of the old
// kind is lost: a link that became a folder (holding a file, or nothing)
// leaves no copy of the link in the folder's way, and the folder comes back
// as a folder; the copies of a folder that became a link are listed as that
// path's versions, and restore.
TEST_F(RestoreFidelityTest, AChangeOfKindComesBackAsItIsNowAndTheOldKindsCopiesAreListed)
{
    const auto at = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    for (const bool holdsAFile : { false, true }) {
        SCOPED_TRACE(holdsAFile ? "the folder holds a file" : "the folder is empty");
        write(docs() + QStringLiteral("/a.txt"), "a");
        ASSERT_EQ(::symlink("a.txt", at(docs() + QStringLiteral("/x")).c_str()), 0);
        write(docs() + QStringLiteral("/y/g.txt"), "g");
        openProfile(L"", 2);
        EXPECT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));

        // The link becomes a folder, the folder a link.
        ASSERT_TRUE(QFile::remove(docs() + QStringLiteral("/x")));
        ASSERT_TRUE(QDir().mkpath(docs() + QStringLiteral("/x")));
        if (holdsAFile)
            write(docs() + QStringLiteral("/x/f.txt"), "f");
        ASSERT_TRUE(QDir(docs() + QStringLiteral("/y")).removeRecursively());
        ASSERT_EQ(::symlink("a.txt", at(docs() + QStringLiteral("/y")).c_str()), 0);
        EXPECT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));

        const QString out = source() + QStringLiteral("/out");
        const auto events = restore(QStringLiteral("device:") + docs(), out);
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
        const QFileInfo folder(out + QStringLiteral("/docs/x"));
        EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
        // Said as the folder it is: nothing stood in its way.
        std::string said;
        for (const auto& event : events)
            said += QString::fromStdWString(event).toStdString() + "\n";
        EXPECT_EQ(said.find("stands in its place"), std::string::npos) << said;
        EXPECT_NE(statusOf(events, docs() + QStringLiteral("/x")), L"COPIED") << said;
        if (holdsAFile)
            EXPECT_EQ(read(out + QStringLiteral("/docs/x/f.txt")), QByteArray("f"));
        EXPECT_TRUE(QFileInfo(out + QStringLiteral("/docs/y")).isSymLink());

        // The path of the link lists the copy its folder held, which restores.
        const QStringList versions = itemTexts(QStringLiteral("device:") + docs() + QStringLiteral("/y"),
            QStringLiteral("version"));
        EXPECT_EQ(versions.size(), 1);
        if (versions.size() != 1)
            continue;
        const QString kept = source() + QStringLiteral("/kept");
        EXPECT_EQ(elementOf(restore(versions.front(), kept).back(), L"status"), L"COMPLETE");
        QStringList restored;
        for (QDirIterator it(kept, { QStringLiteral("g.txt") }, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            restored << it.next();
        ASSERT_EQ(restored.size(), 1);
        EXPECT_EQ(read(restored.front()), QByteArray("g"));

        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
        QDir(kept).removeRecursively();
    }
}

// A path whose kind changes and changes back, in each order (a file, a
// folder holding a file and a link, an empty folder, a link), is backed up as
// it is at each run, with nothing of its old kind in the way and no error;
// a restore of its folder gives it as it is; and every earlier copy of a
// file is listed with the path (under its versions, or under the folder it
// is now for the files of the folder it was) and restores as it stood.
TEST_F(RestoreFidelityTest, KindsChangedAndChangedBackKeepEveryEarlierCopyListed)
{
    enum Kind { File, Folder, EmptyFolder, Link };
    static const char* const kNames[] = { "file", "folder", "empty folder", "link" };
    struct Case {
        Kind was;
        Kind between;
        std::set<std::string> listed; // the contents of the earlier copies listed, restored
    };
    const Case cases[] = {
        { File, Folder, { "file-1", "q-2" } },
        { File, EmptyFolder, { "file-1" } },
        { File, Link, { "file-1" } },
        { Folder, File, { "file-2", "q-1" } },
        { Folder, Link, { "q-1" } },
        { EmptyFolder, File, { "file-2" } },
        { EmptyFolder, Link, {} },
        { Link, File, { "file-2" } },
        { Link, Folder, { "q-2" } },
        { Link, EmptyFolder, {} },
    };
    const QString path = docs() + QStringLiteral("/p");
    const auto at = [](const QString& where) { return QFile::encodeName(where).toStdString(); };
    const auto make = [&](Kind kind, int run) {
        struct stat info {
        };
        if (::lstat(at(path).c_str(), &info) == 0)
            ASSERT_TRUE(S_ISDIR(info.st_mode) ? QDir(path).removeRecursively() : QFile::remove(path));
        const QByteArray tag = QByteArray::number(run);
        switch (kind) {
        case File: write(path, "file-" + tag); break;
        case Folder:
            write(path + QStringLiteral("/q-%1.txt").arg(run), "q-" + tag);
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/deep")));
            ASSERT_EQ(::symlink(("nowhere-" + tag).constData(), at(path + QStringLiteral("/deep/e")).c_str()), 0);
            break;
        case EmptyFolder: ASSERT_TRUE(QDir().mkpath(path)); break;
        case Link: ASSERT_EQ(::symlink(("target-" + tag).constData(), at(path).c_str()), 0); break;
        }
    };
    // What a restore of the folder gives at `restored`: the path as it was made at `run`.
    const auto restoredAs = [&](const QString& restored, Kind kind, int run) {
        const QByteArray tag = QByteArray::number(run);
        const QFileInfo info(restored);
        char target[64] = {};
        switch (kind) {
        case File:
            EXPECT_TRUE(info.isFile() && !info.isSymLink());
            EXPECT_EQ(read(restored), "file-" + tag);
            break;
        case Folder:
            EXPECT_TRUE(info.isDir() && !info.isSymLink());
            EXPECT_EQ(QDir(restored).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                QStringList({ QStringLiteral("deep"), QStringLiteral("q-%1.txt").arg(run) }));
            EXPECT_EQ(read(restored + QStringLiteral("/q-%1.txt").arg(run)), "q-" + tag);
            EXPECT_GT(::readlink(at(restored + QStringLiteral("/deep/e")).c_str(), target, sizeof target - 1), 0);
            EXPECT_EQ(QByteArray(target), "nowhere-" + tag);
            break;
        case EmptyFolder:
            EXPECT_TRUE(info.isDir() && !info.isSymLink());
            EXPECT_TRUE(QDir(restored).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
            break;
        case Link:
            EXPECT_GT(::readlink(at(restored).c_str(), target, sizeof target - 1), 0);
            EXPECT_EQ(QByteArray(target), "target-" + tag);
            break;
        }
    };
    const QString out = source() + QStringLiteral("/out");
    // What a change of kind replaced has no newer copy of its kind: kept also where no versions are.
    for (const int revisions : { 0, 2 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kNames[c.was]) + " -> " + kNames[c.between] + " -> " + kNames[c.was]
                + ", versions kept: " + std::to_string(revisions));
            write(docs() + QStringLiteral("/a.txt"), "a");
            openProfile(L"", revisions);
            const Kind kinds[] = { c.was, c.between, c.was };
            for (int run = 1; run <= 3; ++run) {
                SCOPED_TRACE("run " + std::to_string(run));
                make(kinds[run - 1], run);
                const auto events = backUp();
                EXPECT_TRUE(holds(events, L"sync_end", L"COMPLETE"));
                EXPECT_FALSE(holds(events, L"sync_item", L"<status>ERROR"));
                EXPECT_FALSE(holds(events, L"sys_event"));
                const auto restored = restore(QStringLiteral("device:") + docs(), out);
                EXPECT_EQ(elementOf(restored.back(), L"status"), L"COMPLETE");
                restoredAs(out + QStringLiteral("/docs/p"), kinds[run - 1], run);
                QDir(out).removeRecursively();
            }
            // Listed with the path, each restoring as it stood.
            EXPECT_EQ(itemTexts(QStringLiteral("device:") + path, QStringLiteral("version")).isEmpty(), c.listed.empty());
            std::set<std::string> listed;
            const QStringList ids = itemTexts(QStringLiteral("versions:") + path, QStringLiteral("id"));
            for (int i = 0; i < ids.size(); ++i) {
                const QString kept = out + QStringLiteral("/v%1").arg(i);
                EXPECT_EQ(elementOf(restore(ids[i], kept).back(), L"status"), L"COMPLETE");
                for (QDirIterator it(kept, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
                    listed.insert(read(it.next()).toStdString());
            }
            EXPECT_EQ(listed, c.listed);

            deleteProfile(L"Home");
            backupEvents();
            QDir(docs()).removeRecursively();
            QDir(out).removeRecursively();
        }
    }
}

} // namespace
