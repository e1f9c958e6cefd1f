// A restore writes only inside its folder: a link the person (or another
// user) put at a folder's place, or one a damaged drive names where a folder
// of the restore goes, is left as it is, nothing is placed through it, and
// the files below it are said not restored. Every folder comes back with its
// date, also after a restore cut short (stopped, its drive pulled) and done
// again. On the stand-in engine over temporary folders.

#include "QtPrinters.h"
#include "StandInEngine.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {

using vl::test::wide;

constexpr wchar_t kSuccessAnswer[] = L"<result><status>SUCCESS</status></result>";

// What pulls the drive on the engine's own thread, at a restore's n-th batch written.
struct Puller {
    int after = 0;
    std::atomic_int reached{ 0 };
    std::atomic_bool pulled{ false };
    QString drive;
    QString parked;
};
Puller g_puller;

// What holds a restore's events at its n-th batch in place, long past the
// time teardown waits for it: teardown cuts it off there.
std::atomic_int g_heldAfter{ 0 };
std::atomic_int g_renamed{ 0 };
std::atomic_bool g_held{ false };

void holdEvents(const char* point, void*)
{
    if (std::strcmp(point, "restore-renamed") != 0 || ++g_renamed != g_heldAfter.load())
        return;
    vlBackupControl_SetDriveStall(6000);
    g_held = true;
}

void pullNow(const char* point, void*)
{
    if (g_puller.pulled.load() || std::strcmp(point, "restore-written") != 0 || ++g_puller.reached < g_puller.after)
        return;
    QDir().rename(g_puller.drive, g_puller.parked);
    g_puller.pulled = true;
}

QByteArray at(const QString& path) { return QFile::encodeName(path); }

// One entry of a tree as lstat sees it: its type, its content (a file's
// bytes, a link's target) and its modification time.
struct Entry {
    char type = '?';
    QByteArray content;
    qint64 seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Entry& other) const
    {
        return type == other.type && content == other.content && seconds == other.seconds
            && nanoseconds == other.nanoseconds;
    }
};

std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
    return out << entry.type << " " << entry.content.left(40).toStdString() << " @" << entry.seconds << "."
               << entry.nanoseconds;
}

Entry entryOf(const QString& path)
{
    Entry entry;
    struct stat info {
    };
    if (::lstat(at(path).constData(), &info) != 0)
        return entry;
    entry.seconds = info.st_mtim.tv_sec;
    entry.nanoseconds = info.st_mtim.tv_nsec;
    if (S_ISDIR(info.st_mode)) {
        entry.type = 'd';
    } else if (S_ISLNK(info.st_mode)) {
        entry.type = 'l';
        char target[4096] = {};
        const ssize_t size = ::readlink(at(path).constData(), target, sizeof target);
        entry.content = QByteArray(target, size < 0 ? 0 : int(size));
    } else if (S_ISREG(info.st_mode)) {
        entry.type = 'f';
        QFile file(path);
        entry.content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return entry;
}

// Every entry below `root` by its path there, links never followed.
std::map<QString, Entry> snapshot(const QString& root)
{
    std::map<QString, Entry> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[path.mid(root.size())] = entryOf(path);
    }
    return entries;
}

// Removes what stands at `path`: a link itself, never what it leads to.
void removeAll(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        ASSERT_TRUE(QFile::remove(path));
    else
        QDir(path).removeRecursively();
}

void setDate(const QString& path, qint64 seconds, long nanoseconds)
{
    const struct timespec times[2] = { { seconds, 0 }, { seconds, nanoseconds } };
    ASSERT_EQ(::utimensat(AT_FDCWD, at(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

class RestoreFoldersTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_drive.isValid());
        ASSERT_TRUE(m_elsewhere.isValid());
        vlBackupControl_SetTreeFolders(wide(home()).c_str(), wide(drive()).c_str());
    }
    void TearDown() override
    {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        StandInEngineTest::TearDown();
    }

    QString home() const { return m_home.path(); }
    QString drive() const { return m_drive.path(); }
    QString docs() const { return home() + QStringLiteral("/docs"); }
    // Another disk, or another user's folder: no restore writes there.
    QString elsewhere() const { return m_elsewhere.path(); }

    std::vector<std::wstring> backUp()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        return eventsUntil(L"sync_end");
    }
    std::vector<std::wstring> restore(const QString& id, const QString& destination, int timeoutMs = kEventWaitMs)
    {
        EXPECT_STREQ(vlBackup_StartRestore(wide(id).c_str(), wide(destination).c_str()), kSuccessAnswer);
        return eventsUntil(L"copy_end", {}, timeoutMs);
    }

    static std::wstring elementOf(const std::wstring& event, const std::wstring& name)
    {
        const auto start = event.find(L"<" + name + L">");
        if (start == std::wstring::npos)
            return {};
        const auto from = start + name.size() + 2;
        return event.substr(from, event.find(L"</" + name + L">", from) - from);
    }
    // The status of the restore's file event for `uri` ("" when there is none).
    static std::wstring statusOf(const std::vector<std::wstring>& events, const QString& uri)
    {
        for (const auto& event : events)
            if (typeOf(event) == L"fs_event" && elementOf(event, L"uri") == wide(uri))
                return elementOf(event, L"status");
        return {};
    }
    static bool holds(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part)
    {
        for (const auto& event : events)
            if (typeOf(event) == type && event.find(part) != std::wstring::npos)
                return true;
        return false;
    }

    // Each folder below `root` (and `root` itself) with the date it has.
    static std::map<QString, Entry> folderDates(const QString& root)
    {
        std::map<QString, Entry> dates;
        dates[QString()] = entryOf(root);
        for (const auto& [path, entry] : snapshot(root)) {
            if (entry.type == 'd')
                dates[path] = entry;
        }
        return dates;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_drive;
    QTemporaryDir m_elsewhere;
};

// A folder moved to another disk with a link left in its place (or a link
// put there by another user of a shared folder), at the restored folder's
// place, below it, or above the item restored: nothing is written where the
// link leads, the link stays, each file below it is said not restored with
// the reason, and the rest come back.
TEST_F(RestoreFoldersTest, LinkAtAFoldersPlaceIsLeftAndNothingGoesThroughIt)
{
    struct Case {
        const char* name;
        const char* linkAt; // below the home
        const char* restored; // the id's path below the home
        bool chosenFolder; // restored into a folder chosen, not to the original place
    };
    const Case cases[] = {
        { "below the folder restored", "/docs/photos", "/docs", false },
        { "above the item restored", "/docs/photos", "/docs/photos/2020", false },
        { "at the folder restored", "/docs", "/docs", false },
        { "in a folder chosen", "/out/docs/photos", "/docs", true },
    };
    write(docs() + QStringLiteral("/a.txt"), "a");
    write(docs() + QStringLiteral("/photos/2020/p.jpg"), "picture");
    write(docs() + QStringLiteral("/photos/2020/deep/q.jpg"), "deeper picture");
    write(docs() + QStringLiteral("/photos/r.jpg"), "another");
    openProfileOn(docs(), L"Home", L"", 2);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    const std::map<QString, Entry> backedUp = snapshot(docs());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeAll(docs());
        removeAll(home() + QStringLiteral("/out"));
        const QString moved = elsewhere() + QStringLiteral("/moved");
        QDir(moved).removeRecursively();
        write(moved + QStringLiteral("/theirs.txt"), "someone else's");
        const QString link = home() + QLatin1String(c.linkAt);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_EQ(::symlink(at(moved).constData(), at(link).constData()), 0);
        const std::map<QString, Entry> before = snapshot(elsewhere());

        const QString out = c.chosenFolder ? home() + QStringLiteral("/out") : QString();
        const auto events = restore(QStringLiteral("device:") + home() + QLatin1String(c.restored), out);
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");

        EXPECT_EQ(snapshot(elsewhere()), before) << "written where the link leads";
        EXPECT_EQ(entryOf(link).type, 'l');
        EXPECT_EQ(entryOf(link).content, at(moved));
        // Where the files go: in the chosen folder below "docs", else at their own paths.
        const QString base = c.chosenFolder ? out + QStringLiteral("/docs") : docs();
        for (const auto& [path, entry] : backedUp) {
            if (entry.type != 'f' || !(QStringLiteral("/docs") + path).startsWith(QLatin1String(c.restored)))
                continue;
            SCOPED_TRACE(path.toStdString());
            const QString uri = docs() + path;
            const bool behindLink = (base + path).startsWith(link + QLatin1Char('/'));
            EXPECT_EQ(statusOf(events, uri), behindLink ? L"NOT_COPIED" : L"COPIED");
            if (behindLink) {
                EXPECT_TRUE(holds(events, L"sys_event", L"<uri>" + wide(uri) + L" was not restored: a link stands"));
                EXPECT_TRUE(holds(events, L"sys_event", wide(link)));
            } else {
                EXPECT_EQ(read(base + path), entry.content);
            }
        }
    }
}

// A damaged or hand-made drive names a link where a folder of the restore
// goes (one that holds only folders, so that the link would come before
// them): the folder comes back with its date, the link does not, and
// nothing is made where the link would have led.
TEST_F(RestoreFoldersTest, LinkRecordWhereAFolderOfTheRestoreGoesIsNotRestored)
{
    const qint64 old = QDateTime::currentDateTime().addDays(-40).toSecsSinceEpoch();
    write(docs() + QStringLiteral("/a.txt"), "a");
    ASSERT_TRUE(QDir().mkpath(docs() + QStringLiteral("/x/empty/inner")));
    for (const char* folder : { "/x/empty/inner", "/x/empty", "/x" })
        setDate(docs() + QLatin1String(folder), old, 125);
    openProfileOn(docs(), L"Home", L"", 2);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    const QString record = drive() + QStringLiteral("/profiles/Home/links") + docs() + QStringLiteral("/x");
    const QString target = elsewhere() + QStringLiteral("/there");
    ASSERT_TRUE(QDir().mkpath(target));
    write(record, at(target));

    for (const bool original : { false, true }) {
        SCOPED_TRACE(original ? "to the original place" : "into a folder chosen");
        const QString base = original ? docs() : home() + QStringLiteral("/out/docs");
        QDir(docs()).removeRecursively();
        const auto events = restore(QStringLiteral("device:") + docs(), original ? QString() : home() + "/out");
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
        EXPECT_EQ(statusOf(events, docs() + QStringLiteral("/x")), L"NOT_COPIED");
        EXPECT_TRUE(holds(events, L"sys_event", L"a folder of this restore is at"));
        EXPECT_TRUE(QDir(target).isEmpty()) << "a folder was made where the link leads";
        EXPECT_EQ(read(base + QStringLiteral("/a.txt")), QByteArray("a"));
        for (const char* folder : { "/x/empty/inner", "/x/empty", "/x" }) {
            SCOPED_TRACE(folder);
            const Entry entry = entryOf(base + QLatin1String(folder));
            EXPECT_EQ(entry.type, 'd');
            EXPECT_EQ(entry.seconds, old);
            EXPECT_EQ(entry.nanoseconds, 125);
        }
    }
}

// A restore cut short (stopped at its n-th file, its drive pulled at its
// n-th batch, or cut off by the program's teardown) and then done again
// gives every folder its backed-up date, those the cut one made too; a
// folder that stood before is the person's. Once cut off, a restore changes
// nothing more in its folder.
TEST_F(RestoreFoldersTest, RestoreCutShortThenDoneAgainGivesEveryFolderItsDate)
{
    enum class Cut { Stop, DrivePulled, Quit };
    struct Case {
        const char* name;
        Cut cut;
        int at;
    };
    const Case cases[] = { { "stopped at its 7th file", Cut::Stop, 7 }, { "stopped at its 40th file", Cut::Stop, 40 },
        { "drive pulled at its 2nd batch", Cut::DrivePulled, 2 },
        { "drive pulled at its 5th batch", Cut::DrivePulled, 5 }, { "quit at its 3rd batch", Cut::Quit, 3 } };
    const qint64 old = QDateTime::currentDateTime().addDays(-50).toSecsSinceEpoch();
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                write(docs() + QStringLiteral("/f%1/g%2/file%3.txt").arg(i).arg(j).arg(k), "content");
        write(docs() + QStringLiteral("/f%1/top.txt").arg(i), "top");
    }
    ASSERT_TRUE(QDir().mkpath(docs() + QStringLiteral("/f3/empty")));
    int n = 0;
    std::map<QString, Entry> dates = folderDates(docs());
    for (auto& [path, entry] : dates) {
        if (path.isEmpty())
            continue;
        setDate(docs() + path, old + n, 1000 + n);
        ++n;
    }
    dates = folderDates(docs());
    dates.erase(QString()); // the folder restored into is the person's
    openProfileOn(docs(), L"Home", L"", 2);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    const QString parked = elsewhere() + QStringLiteral("/parked");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All gone but one folder, which stands with the person's own date.
        QDir(docs()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(docs() + QStringLiteral("/f5")));
        setDate(docs() + QStringLiteral("/f5"), old - 7, 7);
        if (c.cut == Cut::Stop) {
            vlBackupControl_HoldAfterItems(c.at);
            ASSERT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + docs()).c_str(), L""), kSuccessAnswer);
            eventsUntil(L"fs_event", L"<status>COPIED</status>");
            vlBackup_StopRestore();
            const auto cut = eventsUntil(L"copy_end");
            vlBackupControl_HoldAfterItems(0);
            EXPECT_EQ(elementOf(cut.back(), L"status"), L"INTERRUPTED");
        } else if (c.cut == Cut::Quit) {
            g_heldAfter = c.at;
            g_renamed = 0;
            g_held = false;
            vlBackupControl_SetCopyBatch(8);
            vlBackupControl_SetCopyPointHook(&holdEvents, nullptr);
            ASSERT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + docs()).c_str(), L""), kSuccessAnswer);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!g_held.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(g_held.load()) << "the restore never reached its batch " << c.at;
            vlBackup_StopRestore();
            vlBackup_TearDown();
            vlBackupControl_SetDriveStall(0);
            const std::map<QString, Entry> atTheCut = snapshot(docs());
            ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1) << "the restore cut off never ended";
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
            vlBackupControl_SetCopyBatch(0);
            EXPECT_EQ(snapshot(docs()), atTheCut) << "changed after it was cut off";
            ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccessAnswer);
            backupEvents();
        } else {
            g_puller.after = c.at;
            g_puller.reached = 0;
            g_puller.pulled = false;
            g_puller.drive = drive();
            g_puller.parked = parked;
            vlBackupControl_SetCopyBatch(8);
            vlBackupControl_SetCopyPointHook(&pullNow, nullptr);
            const auto cut = restore(QStringLiteral("device:") + docs(), QString());
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
            vlBackupControl_SetCopyBatch(0);
            ASSERT_TRUE(g_puller.pulled.load());
            EXPECT_EQ(elementOf(cut.back(), L"status"), L"INTERRUPTED");
            ASSERT_TRUE(QDir().rename(parked, drive()));
            vlBackupControl_CheckDrive();
            backupEvents();
        }
        const auto again = restore(QStringLiteral("device:") + docs(), QString());
        EXPECT_EQ(elementOf(again.back(), L"status"), L"COMPLETE");
        const std::map<QString, Entry> restored = folderDates(docs());
        for (const auto& [path, entry] : dates) {
            SCOPED_TRACE(path.toStdString());
            ASSERT_EQ(restored.count(path), 1u);
            if (path == QStringLiteral("/f5")) {
                EXPECT_NE(restored.at(path).seconds, entry.seconds) << "the person's folder took the backed-up date";
                continue;
            }
            EXPECT_EQ(restored.at(path).seconds, entry.seconds);
            EXPECT_EQ(restored.at(path).nanoseconds, entry.nanoseconds);
        }
    }
}

// A restore to the original place over a home that partly stands: each
// folder that stood (the home, the restored folder, one emptied, one only
// passed through) keeps the date it had before, however many files went
// into it; each folder the restore made has its backed-up date.
TEST_F(RestoreFoldersTest, RestoreInPlaceKeepsTheDatesOfFoldersThatStood)
{
    const qint64 old = QDateTime::currentDateTime().addDays(-30).toSecsSinceEpoch();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            write(docs() + QStringLiteral("/f%1/g%2/file.txt").arg(i).arg(j), "content");
    write(docs() + QStringLiteral("/top.txt"), "top");
    int n = 0;
    for (const auto& [path, entry] : folderDates(docs())) {
        setDate(docs() + path, old + n, 100 + n);
        ++n;
    }
    setDate(home(), old - 1, 1);
    const std::map<QString, Entry> backedUp = folderDates(docs());
    openProfileOn(docs(), L"Home", L"", 0);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));

    // f0 is gone and comes back whole; f1 stands emptied, with a date of
    // the person's; f2 stands whole but for one file; top.txt is gone.
    QDir(docs() + QStringLiteral("/f0")).removeRecursively();
    QDir(docs() + QStringLiteral("/f1/g0")).removeRecursively();
    ASSERT_TRUE(QFile::remove(docs() + QStringLiteral("/f1/g1/file.txt")));
    ASSERT_TRUE(QFile::remove(docs() + QStringLiteral("/f2/g1/file.txt")));
    ASSERT_TRUE(QFile::remove(docs() + QStringLiteral("/top.txt")));
    setDate(docs() + QStringLiteral("/f1"), old - 7, 7);
    setDate(docs() + QStringLiteral("/f1/g1"), old - 8, 8);
    setDate(docs() + QStringLiteral("/f2/g1"), old - 9, 9);
    setDate(docs(), old - 10, 10);
    const std::map<QString, Entry> before = folderDates(home());

    const auto restored = restore(QStringLiteral("device:") + docs(), QString());
    ASSERT_EQ(elementOf(restored.back(), L"status"), L"COMPLETE");
    EXPECT_EQ(read(docs() + QStringLiteral("/top.txt")), QByteArray("top"));
    EXPECT_EQ(read(docs() + QStringLiteral("/f1/g1/file.txt")), QByteArray("content"));
    const std::map<QString, Entry> after = folderDates(home());
    for (const auto& [path, entry] : before) {
        SCOPED_TRACE("stood: " + (path.isEmpty() ? std::string("the home") : path.toStdString()));
        ASSERT_EQ(after.count(path), 1u);
        EXPECT_EQ(after.at(path).seconds, entry.seconds);
        EXPECT_EQ(after.at(path).nanoseconds, entry.nanoseconds);
    }
    for (const QString& made : { QStringLiteral("/f0"), QStringLiteral("/f0/g0"), QStringLiteral("/f0/g1"),
             QStringLiteral("/f1/g0") }) {
        SCOPED_TRACE("made: " + made.toStdString());
        ASSERT_EQ(after.count(QStringLiteral("/docs") + made), 1u);
        EXPECT_EQ(after.at(QStringLiteral("/docs") + made).seconds, backedUp.at(made).seconds);
        EXPECT_EQ(after.at(QStringLiteral("/docs") + made).nanoseconds, backedUp.at(made).nanoseconds);
    }
}

// A tree deeper than the folders a restore keeps open on its way comes back
// whole, into a folder chosen and over a part of it that stood, every
// folder it made with its date.
TEST_F(RestoreFoldersTest, DeepTreeComesBackWithEveryFolderDated)
{
    const qint64 old = QDateTime::currentDateTime().addDays(-70).toSecsSinceEpoch();
    QString deepest = docs();
    for (int level = 0; level < 45; ++level) {
        deepest += QStringLiteral("/l%1").arg(level);
        write(deepest + QStringLiteral("/f.txt"), QByteArray::number(level));
    }
    int n = 0;
    for (const auto& [path, entry] : folderDates(docs()))
        setDate(docs() + path, old + n++, 77);
    openProfileOn(docs(), L"Home", L"", 2);
    ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
    const std::map<QString, Entry> backedUp = snapshot(docs());

    const QString out = home() + QStringLiteral("/out");
    // A part that stood: the person's, with what is in it.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/docs/l0/l1")));
    const auto events = restore(QStringLiteral("device:") + docs(), out);
    EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
    const std::map<QString, Entry> restored = snapshot(out + QStringLiteral("/docs"));
    for (const auto& [path, entry] : backedUp) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(restored.count(path), 1u);
        if (path == QStringLiteral("/l0") || path == QStringLiteral("/l0/l1"))
            EXPECT_NE(restored.at(path).seconds, entry.seconds);
        else
            EXPECT_EQ(restored.at(path), entry);
    }
}

// The replay of trees of files, folders and links, each backed up, then a
// folder of it moved to another disk with a link left in its place and the
// tree restored to its place: nothing changes where the link leads, the
// link stays, and the rest of the tree comes back with its links and dates.
TEST_F(RestoreFoldersTest, ReplayOfTreesWithALinkPlantedAtAFoldersPlace)
{
    for (const quint32 seed : { 3u, 17u, 91u, 2024u }) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        const qint64 old = QDateTime::currentDateTime().addDays(-60).toSecsSinceEpoch();
        QStringList folders { QString() };
        for (int i = 0; i < 12; ++i) {
            const QString folder = folders[random.bounded(folders.size())] + QStringLiteral("/d%1").arg(i);
            ASSERT_TRUE(QDir().mkpath(docs() + folder));
            folders << folder;
        }
        for (int i = 0; i < 30; ++i) {
            const QString path = docs() + folders[random.bounded(folders.size())] + QStringLiteral("/f%1").arg(i);
            if (random.bounded(4) == 0) {
                ASSERT_EQ(::symlink(i % 2 ? "../elsewhere" : "f0", at(path).constData()), 0);
                setDate(path, old + i, 0);
            } else {
                write(path, QByteArray::number(random.generate()));
                setDate(path, old + i, 0);
            }
        }
        for (int i = 1; i < folders.size(); ++i)
            setDate(docs() + folders[i], old + 100 + i, 0);
        openProfileOn(docs(), L"Home", L"", 2);
        ASSERT_TRUE(holds(backUp(), L"sync_end", L"COMPLETE"));
        const std::map<QString, Entry> backedUp = snapshot(docs());

        // A folder, not the top, moved to another disk and a link left in its place.
        const QString planted = folders[1 + random.bounded(folders.size() - 1)];
        // The rest of the tree is gone; the folders above the link stand, the person's.
        const QString moved = elsewhere() + QStringLiteral("/moved%1").arg(seed);
        ASSERT_EQ(::rename(at(docs() + planted).constData(), at(moved).constData()), 0);
        QDir(docs()).removeRecursively();
        QDir(moved).removeRecursively();
        write(moved + QStringLiteral("/theirs"), "theirs");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(docs() + planted).path()));
        ASSERT_EQ(::symlink(at(moved).constData(), at(docs() + planted).constData()), 0);
        const std::map<QString, Entry> before = snapshot(elsewhere());

        const auto events = restore(QStringLiteral("device:") + docs(), QString());
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
        EXPECT_EQ(snapshot(elsewhere()), before);
        EXPECT_EQ(entryOf(docs() + planted).content, at(moved));
        const std::map<QString, Entry> restored = snapshot(docs());
        for (const auto& [path, entry] : backedUp) {
            SCOPED_TRACE(path.toStdString());
            if ((path + QLatin1Char('/')).startsWith(planted + QLatin1Char('/'))) {
                if (path != planted && entry.type != 'd') {
                    EXPECT_EQ(statusOf(events, docs() + path), L"NOT_COPIED");
                }
                continue;
            }
            ASSERT_EQ(restored.count(path), 1u);
            if (entry.type == 'd' && planted.startsWith(path + QLatin1Char('/')))
                EXPECT_EQ(restored.at(path).type, 'd');
            else
                EXPECT_EQ(restored.at(path), entry);
        }
        deleteProfile(L"Home");
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(elsewhere()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
        QDir(drive()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(drive()));
    }
}

// A real tree with links (VL_RESTORE_REAL_TREE names it, such as
// /usr/share/doc), backed up, restored to its own place with the drive
// pulled half-way, then again: every file, link and folder as it was.
// Its size is the machine's, so it is run by hand:
//   VL_RESTORE_REAL_TREE=/usr/share/doc test_platform --gtest_also_run_disabled_tests \
//     --gtest_filter=RestoreFoldersTest.DISABLED_RealTree*
TEST_F(RestoreFoldersTest, DISABLED_RealTreeRestoredAfterItsDriveWasPulledIsWhole)
{
    const QString tree = qEnvironmentVariable("VL_RESTORE_REAL_TREE");
    ASSERT_FALSE(tree.isEmpty()) << "VL_RESTORE_REAL_TREE names no tree";
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), tree, docs() }), 0);
    const std::map<QString, Entry> original = snapshot(docs());
    // Thousands of files on a busy machine: long waits, each ends with its run.
    constexpr int kLongWaitMs = 3600000;
    openProfileOn(docs(), L"Home", L"", 2);
    EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
    ASSERT_TRUE(holds(eventsUntil(L"sync_end", {}, kLongWaitMs), L"sync_end", L"COMPLETE"));
    QDir(docs()).removeRecursively();

    g_puller.after = 10;
    g_puller.reached = 0;
    g_puller.pulled = false;
    g_puller.drive = drive();
    g_puller.parked = elsewhere() + QStringLiteral("/parked");
    vlBackupControl_SetCopyBatch(50);
    vlBackupControl_SetCopyPointHook(&pullNow, nullptr);
    const auto cut = restore(QStringLiteral("device:") + docs(), QString(), kLongWaitMs);
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    vlBackupControl_SetCopyBatch(0);
    ASSERT_TRUE(g_puller.pulled.load());
    EXPECT_EQ(elementOf(cut.back(), L"status"), L"INTERRUPTED");
    ASSERT_TRUE(QDir().rename(g_puller.parked, drive()));
    vlBackupControl_CheckDrive();
    backupEvents();
    const auto again = restore(QStringLiteral("device:") + docs(), QString(), kLongWaitMs);
    EXPECT_EQ(elementOf(again.back(), L"status"), L"COMPLETE");

    const std::map<QString, Entry> restored = snapshot(docs());
    int files = 0, links = 0, folders = 0, wrong = 0;
    for (const auto& [path, entry] : original) {
        const auto found = restored.find(path);
        const bool same = found != restored.end() && found->second == entry;
        EXPECT_TRUE(same) << path.toStdString() << ": " << entry << " came back as "
                          << (found == restored.end() ? Entry() : found->second);
        wrong += same ? 0 : 1;
        (entry.type == 'd' ? folders : entry.type == 'l' ? links : files) += 1;
    }
    EXPECT_EQ(restored.size(), original.size());
    const auto restoredByTheCut = std::count_if(cut.begin(), cut.end(),
        [](const std::wstring& event) { return event.find(L"<status>COPIED</status>") != std::wstring::npos; });
    std::printf("real tree: %zd restored before the drive was pulled; %d files, %d links, %d folders compared; "
                "%d differ; %zu entries after\n",
        restoredByTheCut, files, links, folders, wrong, restored.size());
}

} // namespace
