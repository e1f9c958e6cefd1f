// Backup runs, live runs and size estimates of the stand-in engine on
// temporary folders, driven through its C and control interfaces.

#include "StandInEngine.h"

#include "PointHold.h"

#include "Selection.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

using vl::test::wide;

class BackupRunTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
        ASSERT_TRUE(m_drive.isValid());
        ASSERT_TRUE(m_staging.isValid());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
        // No password: the copies are plain, as these tests read them.
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Home", L"");
        backupEvents();
    }

    QString source() const { return m_source.path(); }
    QString drive() const { return m_drive.path(); }
    // The open profile's own folder on the drive.
    QString backup() const { return drive() + QStringLiteral("/profiles/Home"); }

    // A file of `size` bytes appears whole at `relative`: written outside the
    // source and renamed in, so a watching run never sees it half written.
    void write(const QString& relative, qint64 size, const QDateTime& modified = {})
    {
        const QString path = source() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        const QString staged = m_staging.filePath(QStringLiteral("file"));
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(QByteArray(int(size), 'x')), size);
        file.flush(); // a later flush would stamp the file anew
        if (modified.isValid())
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()), 0);
    }

    // Each case starts on an empty drive that stays plugged in: its folder
    // is kept, as a folder gone is a drive unplugged, which the engine's poll
    // reports whenever it happens to look. It looks now, where a drive taken
    // away would show before the next run's start. The profile's own folder
    // is made again, as the profile's making made it: a run never makes it.
    void emptyDrive()
    {
        QDir folder(drive());
        for (const QFileInfo& entry :
            folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                ASSERT_TRUE(QDir(entry.filePath()).removeRecursively()) << entry.filePath().toStdString();
            else
                ASSERT_TRUE(folder.remove(entry.fileName())) << entry.filePath().toStdString();
        }
        ASSERT_TRUE(QDir().mkpath(backup()));
        vlBackupControl_CheckDrive();
    }

    // Makes the open profile back up `rules` (syncRule elements) keeping `revisions` versions.
    void useRules(const QString& rules, int revisions = 0)
    {
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" doLiveSync=\"false\" doSyncInStart=\"false\" "
                                           "nbRevisionToKeep=\"%1\"/><syncRules>%2</syncRules></options></profile>")
                                .arg(revisions)
                                .arg(rules);
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), L"<result><status>SUCCESS</status></result>");
    }

    QString fileRule(const QStringList& targets, const QString& filters = {}, const QStringList& excluded = {},
        const QString& location = QStringLiteral("LOCAL"))
    {
        QString xml = QStringLiteral("<syncRule type=\"FILE\" location=\"%1\"><targets>").arg(location);
        for (const QString& target : targets)
            xml += QStringLiteral("<target>") + source() + target + QStringLiteral("</target>");
        for (const QString& target : excluded)
            xml += QStringLiteral("<target exclude=\"true\">") + source() + target + QStringLiteral("</target>");
        return xml + QStringLiteral("</targets><filters>") + filters + QStringLiteral("</filters></syncRule>");
    }

    static std::wstring element(const std::wstring& event, const std::wstring& name)
    {
        const std::wstring open = L"<" + name + L">";
        const auto start = event.find(open);
        if (start == std::wstring::npos)
            return {};
        const auto end = event.find(L"</" + name + L">", start);
        return event.substr(start + open.size(), end - start - open.size());
    }

    // Items of the run by status: original path relative to the source folder.
    std::map<std::wstring, std::set<QString>> itemsOf(const std::vector<std::wstring>& events)
    {
        std::map<std::wstring, std::set<QString>> items;
        for (const auto& event : events)
            if (typeOf(event) == L"sync_item")
                items[element(event, L"status")].insert(
                    QString::fromStdWString(element(event, L"uri")).mid(source().size()));
        return items;
    }

    std::set<QString> copiedFiles() const
    {
        std::set<QString> files;
        const QString root = backup() + QStringLiteral("/files") + source();
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(it.next().mid(root.size()));
        return files;
    }

    // The run's events from its own start to its end. Before its start come
    // only the last run's figures, which that run sends after its end.
    std::vector<std::wstring> runToEnd(const wchar_t* kind = L"sync")
    {
        vlBackup_StartSync(kind);
        EXPECT_STREQ(vlBackup_GetLastError(), L"");
        std::vector<std::wstring> events = eventsUntil(L"presync_begin");
        if (events.empty() || typeOf(events.back()) != L"presync_begin")
            return events;
        for (auto event = events.begin(); event + 1 != events.end(); ++event)
            EXPECT_EQ(typeOf(*event), L"profile_last_backup_summary") << QString::fromStdWString(*event).toStdString();
        events.erase(events.begin(), events.end() - 1);
        const auto rest = eventsUntil(L"sync_end");
        events.insert(events.end(), rest.begin(), rest.end());
        return events;
    }

private:
    QTemporaryDir m_source;
    QTemporaryDir m_drive;
    QTemporaryDir m_staging;
};

TEST_F(BackupRunTest, Run_CopiesExactlyWhatTheRulesSelect)
{
    const QDateTime old = QDateTime::currentDateTime().addDays(-40);
    write(QStringLiteral("docs/a.txt"), 10);
    write(QStringLiteral("docs/b.JPG"), 20);
    write(QStringLiteral("docs/big.txt"), 5000);
    write(QStringLiteral("docs/old.txt"), 10, old);
    write(QStringLiteral("docs/tmp/c.txt"), 10);
    write(QStringLiteral("docs/tmp/keep/d.txt"), 10);
    write(QStringLiteral("music/e.mp3"), 10);
    write(QStringLiteral("noext"), 10);

    struct Case {
        const char* name;
        QString rules;
        std::set<QString> expected;
    };
    const QString docs = QStringLiteral("/docs");
    const Case cases[] = {
        { "all files of one folder", fileRule({ docs }),
            { "/docs/a.txt", "/docs/b.JPG", "/docs/big.txt", "/docs/old.txt", "/docs/tmp/c.txt",
                "/docs/tmp/keep/d.txt" } },
        { "extensions, any letter case", fileRule({ QString() }, "<filter type=\"EXTENSION\">jpg,mp3</filter>"),
            { "/docs/b.JPG", "/music/e.mp3" } },
        { "empty extension list selects nothing", fileRule({ docs }, "<filter type=\"EXTENSION\"></filter>"), {} },
        { "size limit, inclusive", fileRule({ docs }, "<filter type=\"MAX_SIZE\">20</filter>"),
            { "/docs/a.txt", "/docs/b.JPG", "/docs/old.txt", "/docs/tmp/c.txt", "/docs/tmp/keep/d.txt" } },
        { "earliest date",
            fileRule({ docs },
                "<filter type=\"EXTENSION\">txt</filter><filter type=\"MIN_DATE\">"
                    + old.addDays(1).toString("yyyyMMdd") + "</filter>"),
            { "/docs/a.txt", "/docs/big.txt", "/docs/tmp/c.txt", "/docs/tmp/keep/d.txt" } },
        { "greatest age",
            fileRule({ docs }, "<filter type=\"MAX_AGE\">30</filter><filter type=\"MAX_SIZE\">10</filter>"),
            { "/docs/a.txt", "/docs/tmp/c.txt", "/docs/tmp/keep/d.txt" } },
        { "excluded folder with an included one inside",
            fileRule({ docs, "/docs/tmp/keep" }, "<filter type=\"MAX_SIZE\">10</filter>", { "/docs/tmp" }),
            { "/docs/a.txt", "/docs/old.txt", "/docs/tmp/keep/d.txt" } },
        { "two rules, one file once",
            fileRule({ "/music" }) + fileRule({ docs }, "<filter type=\"EXTENSION\">jpg</filter>"),
            { "/music/e.mp3", "/docs/b.JPG" } },
        { "online rules are not for the drive", fileRule({ docs }, {}, {}, "ONLINE"), {} },
        { "a target out of the local root or with .. is ignored",
            "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>/etc</target><target>" + source()
                + "/docs/../music</target></targets><filters/></syncRule>",
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyDrive();
        useRules(c.rules);
        const auto events = runToEnd();
        EXPECT_EQ(copiedFiles(), c.expected);
        EXPECT_EQ(itemsOf(events)[L"BACKEDUP"], c.expected);
        EXPECT_EQ(element(events.back(), L"status"), L"COMPLETE");
    }
}

TEST_F(BackupRunTest, Run_ReportsItsPhasesInOrder)
{
    write(QStringLiteral("docs/a.txt"), 10);
    write(QStringLiteral("docs/b.txt"), 10);
    useRules(fileRule({ "/docs" }));
    const auto events = runToEnd();
    std::vector<std::wstring> types;
    for (const auto& event : events)
        types.push_back(typeOf(event));
    // Each copy is said under way once written, then backed up once its batch is durable.
    const std::vector<std::wstring> expected = { L"presync_begin", L"presync_info", L"presync_end", L"sync_begin",
        L"sync_item", L"sync_item", L"sync_item", L"sync_item", L"sync_end" };
    ASSERT_EQ(types, expected);
    EXPECT_EQ(element(events[1], L"count"), L"2");
    EXPECT_EQ(element(events[4], L"id").rfind(L"device:" + wide(source()), 0), 0u);
    std::vector<std::wstring> statuses;
    for (size_t item = 4; item < 8; ++item)
        statuses.push_back(element(events[item], L"status"));
    EXPECT_EQ(statuses, (std::vector<std::wstring>{ L"BACKINGUP", L"BACKINGUP", L"BACKEDUP", L"BACKEDUP" }));
    EXPECT_EQ(element(events[4], L"uri"), element(events[6], L"uri"));
    EXPECT_EQ(element(events[5], L"uri"), element(events[7], L"uri"));
}

TEST_F(BackupRunTest, SecondRun_CopiesOnlyChangesAndKeepsTheAllowedVersions)
{
    struct Case {
        const char* name;
        int revisions;
        int expectedVersions;
    };
    const Case cases[] = { { "no versions", 0, 0 }, { "two versions of three changes", 2, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyDrive();
        write(QStringLiteral("docs/same.txt"), 10);
        write(QStringLiteral("docs/changing.txt"), 1, QDateTime::currentDateTime().addSecs(-3600 * 20));
        useRules(fileRule({ "/docs" }), c.revisions);
        runToEnd();
        for (int change = 1; change <= 3; ++change) {
            write(QStringLiteral("docs/changing.txt"), 1 + change,
                QDateTime::currentDateTime().addSecs(-3600 * (10 - change)));
            const auto items = itemsOf(runToEnd());
            EXPECT_EQ(items.size(), 2u);
            EXPECT_EQ(items.at(L"UPDATING"), std::set<QString>({ "/docs/changing.txt" }));
            EXPECT_EQ(items.at(L"UPDATED"), std::set<QString>({ "/docs/changing.txt" }));
        }
        EXPECT_EQ(QFileInfo(backup() + "/files" + source() + "/docs/changing.txt").size(), 4);
        const QDir versions(backup() + "/versions" + source() + "/docs/changing.txt");
        EXPECT_EQ(versions.entryList(QDir::Files).size(), c.expectedVersions);
        if (c.expectedVersions == 2) {
            // The newest earlier versions stay: sizes 2 and 3.
            qint64 sizes = 0;
            for (const QFileInfo& info : versions.entryInfoList(QDir::Files))
                sizes += info.size();
            EXPECT_EQ(sizes, 5);
        }
    }
}

// A new profile carries the engine settings the application writes its
// choices into; at their defaults the runs keep three older versions.
TEST_F(BackupRunTest, NewProfile_CarriesEngineSettingsAndKeepsOlderVersions)
{
    const std::wstring profile = vlBackup_ReadProfile(L"Home");
    for (const wchar_t* attribute :
        { L"isSetupDone=\"false\"", L"doLiveSync=\"false\"", L"doSyncInStart=\"false\"", L"nbRevisionToKeep=\"3\"" }) {
        SCOPED_TRACE(QString::fromWCharArray(attribute).toStdString());
        EXPECT_NE(profile.find(L"<engine"), std::wstring::npos);
        EXPECT_NE(profile.find(attribute), std::wstring::npos);
    }

    // The new profile's own rule covers the local disk the engine was given.
    write(QStringLiteral("docs/letter.txt"), 1, QDateTime::currentDateTime().addSecs(-3600 * 20));
    runToEnd();
    for (int change = 1; change <= 4; ++change) {
        write(
            QStringLiteral("docs/letter.txt"), 1 + change, QDateTime::currentDateTime().addSecs(-3600 * (10 - change)));
        EXPECT_EQ(itemsOf(runToEnd()).at(L"UPDATED"), std::set<QString>({ "/docs/letter.txt" }));
    }
    const QDir versions(backup() + "/versions" + source() + "/docs/letter.txt");
    EXPECT_EQ(versions.entryList(QDir::Files).size(), 3);
}

TEST_F(BackupRunTest, Stop_EndsInterruptedWithTheCopiedFilesIntact)
{
    // More than the first batch of copies holds: the stop comes while the run goes on.
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i)
        write(QStringLiteral("docs/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), 100 + i);
    useRules(fileRule({ "/docs" }));
    // Held after its first file, once it is reported: the stop finds it copying, whatever the load.
    vlBackupControl_HoldAfterItems(1);
    vlBackup_StartSync(L"sync");
    auto events = eventsUntil(L"sync_item", L"<status>BACKEDUP</status>");
    vlBackup_StopSync(L"sync");
    const auto rest = eventsUntil(L"sync_end");
    events.insert(events.end(), rest.begin(), rest.end());

    EXPECT_EQ(element(events.back(), L"status"), L"INTERRUPTED");
    const auto copied = copiedFiles();
    EXPECT_EQ(itemsOf(events)[L"BACKEDUP"], copied);
    EXPECT_EQ(copied.size(), 1u);
    for (const QString& file : copied)
        EXPECT_EQ(QFileInfo(backup() + "/files" + source() + file).size(), QFileInfo(source() + file).size());
    EXPECT_TRUE(QDir(backup() + "/files" + source() + "/docs").entryList({ "*.vlpart" }, QDir::Files).isEmpty());
}

// A stop that comes after the run's last look for one, while the copy of its
// last file is being written: that copy is cut short, its file is said
// neither backed up nor failed, the pass is INTERRUPTED, and the next run
// copies what this one did not.
TEST_F(BackupRunTest, Stop_DuringTheLastCopyEndsInterruptedAndSaysNothingOfThatFile)
{
    constexpr int kCount = 3;
    std::set<QString> all;
    for (int i = 0; i < kCount; ++i) {
        write(QStringLiteral("docs/f%1.txt").arg(i), 100 + i);
        all.insert(QStringLiteral("/docs/f%1.txt").arg(i));
    }
    useRules(fileRule({ "/docs" }));
    struct Asked {
        std::atomic_int seen{ 0 };
    };
    static Asked asked;
    asked.seen = 0;
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void*) {
            // On the run's own thread: the stop is asked for and returns at once.
            if (std::string(point) == "copy-asked" && ++asked.seen == kCount)
                vlBackup_StopSync(L"sync");
        },
        nullptr);
    const auto events = runToEnd();
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    ASSERT_EQ(asked.seen.load(), kCount);
    EXPECT_EQ(element(events.back(), L"status"), L"INTERRUPTED");
    auto items = itemsOf(events);
    const std::set<QString> reported = items[L"BACKEDUP"];
    items.erase(L"BACKEDUP");
    // Said being written before the stop cut it short: never said backed up or failed.
    items.erase(L"BACKINGUP");
    EXPECT_TRUE(items.empty()) << "a file cut short by the stop was said "
                               << QString::fromStdWString(items.begin()->first).toStdString();
    EXPECT_LT(reported.size(), all.size());
    EXPECT_EQ(copiedFiles(), reported);

    std::set<QString> rest;
    std::set_difference(all.begin(), all.end(), reported.begin(), reported.end(), std::inserter(rest, rest.end()));
    const auto next = runToEnd();
    EXPECT_EQ(element(next.back(), L"status"), L"COMPLETE");
    EXPECT_EQ(itemsOf(next), (std::map<std::wstring, std::set<QString>>{ { L"BACKINGUP", rest }, { L"BACKEDUP", rest } }));
    EXPECT_EQ(copiedFiles(), all);
}

// The flush that makes a batch durable fails (a drive's write error): the
// copies it was to put on the disk are said failed and go, and those of the
// batch before too, already in place with the file's size and date: those
// stay, their data durable, for the copy each replaced is gone from its place.
// Every file keeps a copy on the drive, with versions kept or none. The next
// run writes every failed one again, and the version each replaced stays the
// one before it: a copy whose name may not have reached the disk is never
// kept as a version in place of a good one.
TEST_F(BackupRunTest, CopiesWhoseFlushFailedAreWrittenAgainAndNoFileIsLeftWithoutACopy)
{
    constexpr int kCount = 12;
    const auto name = [](int i) { return QStringLiteral("/docs/f%1.txt").arg(i, 2, 10, QLatin1Char('0')); };
    for (int revisions : { 0, 2 }) {
        SCOPED_TRACE("versions kept: " + std::to_string(revisions));
        emptyDrive();
        const QDateTime first = QDateTime::currentDateTime().addSecs(-7200);
        const QDateTime second = first.addSecs(3600);
        for (int i = 0; i < kCount; ++i)
            write(name(i).mid(1), 10, first);
        useRules(fileRule({ "/docs" }), revisions);
        ASSERT_EQ(element(runToEnd().back(), L"status"), L"COMPLETE");
        for (int i = 0; i < kCount; ++i)
            write(name(i).mid(1), 20, second);

        // The first batch is made durable and put in place; the next flush, which
        // was to put its names on the disk and make the second batch durable, fails.
        vlBackupControl_SetCopyBatch(4);
        static std::atomic_int durable;
        durable = 0;
        vlBackupControl_SetCopyPointHook(
            [](const char* point, void*) {
                if (std::string(point) == "batch-durable" && durable++ == 0)
                    vlBackupControl_FailNextFlush(EIO);
            },
            nullptr);
        const auto failing = runToEnd();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        vlBackupControl_SetCopyBatch(0);
        auto items = itemsOf(failing);
        const std::set<QString> failed = items[L"ERROR"];
        // The batch before the failed flush holds at least one.
        ASSERT_GE(failed.size(), 2u);
        bool said = false;
        for (const auto& event : failing)
            said = said
                || (typeOf(event) == L"sys_event" && event.find(L"could not be made durable") != std::wstring::npos);
        EXPECT_TRUE(said);
        // Each file has a whole copy in its place: the new one put there, or the one before.
        int stayed = 0;
        for (int i = 0; i < kCount; ++i) {
            SCOPED_TRACE(name(i).toStdString());
            const QFileInfo copy(backup() + "/files" + source() + name(i));
            ASSERT_TRUE(copy.exists());
            EXPECT_TRUE(copy.size() == 10 || copy.size() == 20) << copy.size();
            stayed += failed.count(name(i)) && copy.size() == 20 ? 1 : 0;
        }
        EXPECT_GE(stayed, 1);

        const auto again = runToEnd();
        EXPECT_EQ(element(again.back(), L"status"), L"COMPLETE");
        EXPECT_EQ(
            itemsOf(again), (std::map<std::wstring, std::set<QString>>{ { L"UPDATING", failed }, { L"UPDATED", failed } }));
        for (int i = 0; i < kCount; ++i) {
            SCOPED_TRACE(name(i).toStdString());
            const QFileInfo copy(backup() + "/files" + source() + name(i));
            EXPECT_EQ(copy.size(), 20);
            EXPECT_EQ(copy.lastModified().toMSecsSinceEpoch(), second.toMSecsSinceEpoch());
            // The one version is the first content, backed up by the first run.
            const QFileInfoList versions
                = QDir(backup() + "/versions" + source() + name(i)).entryInfoList(QDir::Files | QDir::Hidden);
            ASSERT_EQ(versions.size(), revisions > 0 ? 1 : 0);
            if (revisions > 0) {
                EXPECT_EQ(versions.front().size(), 10);
                EXPECT_EQ(versions.front().lastModified().toMSecsSinceEpoch(), first.toMSecsSinceEpoch());
            }
        }
        EXPECT_TRUE(itemsOf(runToEnd()).empty());
    }
}

// The flush of a batch fails and its copies stay in place with the files'
// sizes and dates: the computer notes them before the run ends, so that the
// program started anew writes each again and keeps none of them as a version.
// Where even the note cannot be written, or read, the run says the copies may
// pass for good ones.
TEST_F(BackupRunTest, CopiesWhoseFlushFailedAndThatStayedAreWrittenAgainAfterARestart)
{
    constexpr int kCount = 4;
    const QDateTime first = QDateTime::currentDateTime().addSecs(-7200);
    const auto name = [](int i) { return QStringLiteral("docs/f%1.txt").arg(i); };
    const auto writeAll = [&](qint64 size, const QDateTime& modified) {
        for (int i = 0; i < kCount; ++i)
            write(name(i), size, modified);
    };
    const auto failFlush = [] {
        vlBackupControl_SetCopyPointHook(
            [](const char* point, void*) {
                if (std::string(point) == "batch-durable")
                    vlBackupControl_FailNextFlush(EIO);
            },
            nullptr);
    };
    const auto restart = [this] {
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
        ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), L"<result><status>SUCCESS</status></result>");
        backupEvents();
    };
    std::set<QString> all;
    for (int i = 0; i < kCount; ++i)
        all.insert(QLatin1Char('/') + name(i));
    writeAll(10, first);
    useRules(fileRule({ "/docs" }), 2);
    ASSERT_EQ(element(runToEnd().back(), L"status"), L"COMPLETE");

    writeAll(20, first.addSecs(3600));
    failFlush();
    const auto failing = runToEnd();
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    ASSERT_EQ(itemsOf(failing)[L"ERROR"], all);
    for (const QString& file : all)
        ASSERT_EQ(QFileInfo(backup() + "/files" + source() + file).size(), 20) << "stayed in place";

    restart();
    const auto again = runToEnd();
    EXPECT_EQ(itemsOf(again), (std::map<std::wstring, std::set<QString>>{ { L"UPDATING", all }, { L"UPDATED", all } }));
    for (const QString& file : all) {
        SCOPED_TRACE(file.toStdString());
        // The one version is the first content: the copy that stayed is not one.
        const QFileInfoList versions
            = QDir(backup() + "/versions" + source() + file).entryInfoList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(versions.size(), 1);
        EXPECT_EQ(versions.front().size(), 10);
    }
    // Written again once: the note goes with the good copies.
    restart();
    EXPECT_TRUE(itemsOf(runToEnd()).empty());

    // The note cannot be written (a folder stands at its place): the run says so.
    const QFileInfoList notes = QDir(QString::fromStdWString(dataFolder()) + QStringLiteral("/unconfirmed"))
                                    .entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    ASSERT_EQ(notes.size(), 1);
    ASSERT_TRUE(QFile::remove(notes.front().filePath()));
    ASSERT_TRUE(QDir().mkpath(notes.front().filePath()));
    writeAll(30, first.addSecs(7200));
    failFlush();
    const auto unnoted = runToEnd();
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    EXPECT_EQ(itemsOf(unnoted)[L"ERROR"], all);
    bool said = false;
    for (const auto& event : unnoted)
        said = said || (typeOf(event) == L"sys_event" && event.find(L"could not be noted on this computer") != std::wstring::npos);
    EXPECT_TRUE(said);
    // Nor can it be read after a restart: the run says that too.
    restart();
    const auto unread = runToEnd();
    said = false;
    for (const auto& event : unread)
        said = said || (typeOf(event) == L"sys_event" && event.find(L"could not be read") != std::wstring::npos);
    EXPECT_TRUE(said);
}

// The flush that makes the folders of the copies durable (their dates, and
// what was set aside from their way) fails: the run says so, whatever the
// error, and the next run, whose flush holds, says nothing of it.
TEST_F(BackupRunTest, AFailedFlushOfTheCopiesFoldersIsSaid)
{
    const auto said = [](const std::vector<std::wstring>& events) {
        return std::count_if(events.begin(), events.end(), [](const std::wstring& event) {
            return typeOf(event) == L"sys_event" && event.find(L"The folders of the copies") != std::wstring::npos
                && event.find(L"could not be made durable") != std::wstring::npos;
        });
    };
    static std::atomic_int error;
    for (const int fault : { EIO, ENOSPC }) {
        SCOPED_TRACE(std::strerror(fault));
        emptyDrive();
        write(QStringLiteral("docs/sub/a.txt"), 10);
        useRules(fileRule({ "/docs" }));
        error = fault;
        vlBackupControl_SetCopyPointHook(
            [](const char* point, void*) {
                if (std::string(point) == "folders-kept")
                    vlBackupControl_FailNextFlush(error.load());
            },
            nullptr);
        const auto failing = runToEnd();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        EXPECT_EQ(itemsOf(failing)[L"BACKEDUP"], std::set<QString>({ "/docs/sub/a.txt" }));
        EXPECT_EQ(said(failing), 1);
        // A folder dated anew has its flush again, which holds.
        ASSERT_TRUE(QDir().mkpath(source() + QStringLiteral("/docs/sub/new")));
        EXPECT_EQ(said(runToEnd()), 0);
        QDir(source() + QStringLiteral("/docs")).removeRecursively();
    }
}

// The note of copies to be written again forgets a file no longer there,
// whose copy no run writes again; a note that is damaged is said once and
// made again, not said at every run.
TEST_F(BackupRunTest, TheNoteOfCopiesToWriteAgainForgetsFilesGoneAndIsMadeAgainWhenDamaged)
{
    const auto name = [](int i) { return QStringLiteral("docs/f%1.txt").arg(i); };
    for (int i = 0; i < 3; ++i)
        write(name(i), 10, QDateTime::currentDateTime().addSecs(-7200));
    useRules(fileRule({ "/docs" }));
    ASSERT_EQ(element(runToEnd().back(), L"status"), L"COMPLETE");
    for (int i = 0; i < 3; ++i)
        write(name(i), 20);
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void*) {
            if (std::string(point) == "batch-durable")
                vlBackupControl_FailNextFlush(EIO);
        },
        nullptr);
    ASSERT_EQ(itemsOf(runToEnd())[L"ERROR"].size(), 3u);
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    const QFileInfoList notes = QDir(QString::fromStdWString(dataFolder()) + QStringLiteral("/unconfirmed"))
                                    .entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    ASSERT_EQ(notes.size(), 1);
    const QString note = notes.front().filePath();
    ASSERT_TRUE(read(note).contains("f0.txt"));

    ASSERT_TRUE(QFile::remove(source() + QLatin1Char('/') + name(0)));
    const auto again = runToEnd();
    EXPECT_EQ(itemsOf(again)[L"UPDATED"], std::set<QString>({ "/docs/f1.txt", "/docs/f2.txt" }));
    EXPECT_FALSE(read(note).contains("f0.txt")) << read(note).toStdString();

    const auto saidUnread = [](const std::vector<std::wstring>& events) {
        return std::count_if(events.begin(), events.end(), [](const std::wstring& event) {
            return typeOf(event) == L"sys_event" && event.find(L"could not be read") != std::wstring::npos;
        });
    };
    {
        QFile damaged(note);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a note\n");
    }
    EXPECT_EQ(saidUnread(runToEnd()), 1);
    EXPECT_EQ(saidUnread(runToEnd()), 0);
}

// An earlier engine wrote "<name>.vlpart" beside the copy of <name>; the
// drive cannot tell one it left from a person's file of that name, so it
// stays as it is, and the copy is written in its own place.
TEST_F(BackupRunTest, PartialCopyLeftByAnEarlierEngineStaysAndTheCopyIsWritten)
{
    write(QStringLiteral("docs/a.txt"), 10);
    const QString copy = backup() + "/files" + source() + "/docs/a.txt";
    QDir().mkpath(QFileInfo(copy).path());
    QFile stale(copy + ".vlpart");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale and longer than the file");
    stale.close();
    useRules(fileRule({ "/docs" }));
    vlBackup_StartSync(L"sync");
    const auto events = eventsUntil(L"sync_end");
    EXPECT_EQ(itemsOf(events)[L"BACKEDUP"], std::set<QString>({ "/docs/a.txt" }));
    EXPECT_EQ(QFileInfo(copy).size(), 10);
    QFile kept(copy + ".vlpart");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("stale and longer than the file"));
}

// The figures count copies only: what a copy cut short left in the engine's
// own folder is not. Every file among the copies is, named like an earlier
// engine's temporary files or not: the drive cannot tell one it left there
// from a person's file, which is restored and so counts.
TEST_F(BackupRunTest, FiguresCountCopiesNotLeftovers)
{
    write(QStringLiteral("docs/a.txt"), 10);
    write(QStringLiteral("docs/own.vlpart"), 5);
    useRules(fileRule({ "/docs" }));
    runToEnd();
    const auto plant = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'y'));
    };
    plant(backup() + "/partial/.vltmp-0123abcdef");
    runToEnd();
    std::wstring summary = eventsUntil(L"profile_last_backup_summary").back();
    EXPECT_EQ(element(summary, L"fileCount"), L"2");
    EXPECT_EQ(element(summary, L"dataSize"), L"15");

    ASSERT_TRUE(QDir(backup() + "/partial").removeRecursively());
    const QString copies = backup() + "/files" + source() + "/docs/";
    for (const char* lookAlike : { ".vltmp-0123abcdef", "a.txt.vlpart" })
        plant(copies + lookAlike);
    runToEnd();
    summary = eventsUntil(L"profile_last_backup_summary").back();
    EXPECT_EQ(element(summary, L"fileCount"), L"4");
    EXPECT_EQ(element(summary, L"dataSize"), L"215");
}

TEST_F(BackupRunTest, FullDrive_GivesDiskFullItemsForWhatDoesNotFit)
{
    write(QStringLiteral("docs/a.txt"), 600);
    write(QStringLiteral("docs/b.txt"), 600);
    write(QStringLiteral("docs/c.txt"), 300);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetDriveFreeSpace(1000);
    const auto events = runToEnd();
    auto items = itemsOf(events);
    EXPECT_EQ(items[L"BACKEDUP"].size(), 2u);
    EXPECT_TRUE(items[L"BACKEDUP"].count("/docs/c.txt"));
    EXPECT_EQ(items[L"ERROR_DISK_FULL"].size(), 1u);
    EXPECT_EQ(copiedFiles(), items[L"BACKEDUP"]);
    EXPECT_EQ(element(events.back(), L"status"), L"COMPLETE");
}

// A stored choice of files beyond what the engine reads is said as what it
// is, never taken for a choice of nothing: a backup that copies nothing
// without a word leaves the person thinking their files are safe.
TEST_F(BackupRunTest, Run_AChoiceOfFilesBeyondWhatIsReadIsSaid)
{
    write(QStringLiteral("docs/a.txt"), 10);
    QString rules;
    for (int i = 0; i <= vl::engine::selection::kMostRules; ++i)
        rules += fileRule({ "/docs" });
    useRules(rules);
    const auto events = runToEnd();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(element(events.back(), L"status"), L"INTERRUPTED");
    const bool said = std::any_of(events.begin(), events.end(), [](const std::wstring& event) {
        return event.find(L"sys_event") != std::wstring::npos && event.find(L"more rules") != std::wstring::npos;
    });
    EXPECT_TRUE(said);
    EXPECT_TRUE(copiedFiles().empty());
}

TEST_F(BackupRunTest, Start_RefusedWhileARunIsGoingOrWithoutAProfile)
{
    for (int i = 0; i < 5; ++i)
        write(QStringLiteral("docs/f%1.txt").arg(i), 10);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetItemDelay(50);
    vlBackup_StartSync(L"sync");
    vlBackup_StartSync(L"live");
    EXPECT_NE(std::wstring(vlBackup_GetLastError()).find(L"in progress"), std::wstring::npos);
    vlBackup_ClearLastError();
    vlBackup_StopSync(L"sync");
    vlBackup_StartSync(L"bogus");
    EXPECT_STRNE(vlBackup_GetLastError(), L"");
}

TEST_F(BackupRunTest, Live_ReportsChangedFilesAfterItsFirstPassUntilStopped)
{
    write(QStringLiteral("docs/a.txt"), 10);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(20);
    const auto first = runToEnd(L"live");
    EXPECT_EQ(typeOf(first.front()), L"presync_begin");
    EXPECT_EQ(itemsOf(first)[L"BACKEDUP"], std::set<QString>({ "/docs/a.txt" }));

    write(QStringLiteral("docs/a.txt"), 11);
    write(QStringLiteral("docs/new.txt"), 5);
    std::map<std::wstring, std::set<QString>> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (seen[L"UPDATED"].empty() || seen[L"BACKEDUP"].empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        for (const auto& [status, items] : itemsOf(backupEvents()))
            seen[status].insert(items.begin(), items.end());
    }
    EXPECT_EQ(seen[L"UPDATED"], std::set<QString>({ "/docs/a.txt" }));
    EXPECT_EQ(seen[L"BACKEDUP"], std::set<QString>({ "/docs/new.txt" }));
    vlBackup_StopSync(L"sync");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
}

// Once a live run only watches, a backup asked for is a pass made now, with
// its phases and end; a restore may run beside the watch.
TEST_F(BackupRunTest, Live_WatchingLetsABackupPassAndARestoreThrough)
{
    write(QStringLiteral("docs/a.txt"), 10);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(60000);
    runToEnd(L"live");
    write(QStringLiteral("docs/b.txt"), 7);
    const auto pass = runToEnd(L"live");
    EXPECT_EQ(typeOf(pass.front()), L"presync_begin");
    EXPECT_EQ(itemsOf(pass)[L"BACKEDUP"], std::set<QString>({ "/docs/b.txt" }));
    EXPECT_EQ(element(pass.back(), L"status"), L"COMPLETE");

    QTemporaryDir restored;
    ASSERT_TRUE(restored.isValid());
    const std::wstring id = L"device:" + (source() + QStringLiteral("/docs/a.txt")).toStdWString();
    EXPECT_STREQ(vlBackup_StartRestore(id.c_str(), restored.path().toStdWString().c_str()),
        L"<result><status>SUCCESS</status></result>");
    EXPECT_EQ(element(eventsUntil(L"copy_end").back(), L"status"), L"COMPLETE");
    vlBackup_StopSync(L"sync");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
}

// No date a file carries changes how its copies are kept: one of the first
// second of 1970, with any fraction, has its earlier content kept as a
// version when it changes, as any other file.
TEST_F(BackupRunTest, AFilesDateNeverKeepsItsEarlierContentFromBeingAVersion)
{
    const struct timespec dates[] = { { 0, 987654321 }, { 1, 987654321 }, { 0, 0 } };
    for (const struct timespec& date : dates) {
        SCOPED_TRACE(date.tv_sec * 1000000000LL + date.tv_nsec);
        emptyDrive();
        write(QStringLiteral("docs/old.txt"), 10);
        const std::string path = QFile::encodeName(source() + QStringLiteral("/docs/old.txt")).toStdString();
        const struct timespec times[2] = { date, date };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        useRules(fileRule({ "/docs" }), 2);
        ASSERT_EQ(itemsOf(runToEnd())[L"BACKEDUP"], std::set<QString>({ "/docs/old.txt" }));
        write(QStringLiteral("docs/old.txt"), 30);
        ASSERT_EQ(itemsOf(runToEnd())[L"UPDATED"], std::set<QString>({ "/docs/old.txt" }));
        const QString versions = backup() + QStringLiteral("/versions") + source() + QStringLiteral("/docs/old.txt");
        const QStringList kept = QDir(versions).entryList(QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(QFileInfo(versions + QLatin1Char('/') + kept.front()).size(), 10);
    }
}

// A file written to while it is copied (a download, a large save) is never
// said backed up as it was cut, nor its cut copy kept: it is copied again
// in the same run, whole, and only what was backed up before it is a version.
TEST_F(BackupRunTest, FileWrittenWhileItIsCopiedIsCopiedAgainWholeAndItsCutCopyIsNeverKept)
{
    constexpr int kHalf = 2 << 20;
    struct Case {
        const char* name;
        bool before; // a copy of it was backed up before
    };
    for (const Case& c : { Case { "new file", false }, Case { "file backed up before", true } }) {
        SCOPED_TRACE(c.name);
        emptyDrive();
        const QString file = source() + QStringLiteral("/docs/download.bin");
        useRules(fileRule({ "/docs" }), 3);
        if (c.before) {
            write(QStringLiteral("docs/download.bin"), 100, QDateTime::currentDateTime().addSecs(-600));
            ASSERT_EQ(itemsOf(runToEnd())[L"BACKEDUP"], std::set<QString>({ "/docs/download.bin" }));
        }
        write(QStringLiteral("docs/download.bin"), kHalf);
        struct Growing {
            std::string path;
            std::atomic_int reads { 0 };
        };
        static Growing growing;
        growing.path = QFile::encodeName(file).toStdString();
        growing.reads = 0;
        // The rest of the file arrives while its first half is copied.
        vlBackupControl_SetCopyPointHook(
            [](const char* point, void*) {
                if (std::string(point) != "copy-read" || growing.reads++ != 0)
                    return;
                FILE* out = std::fopen(growing.path.c_str(), "ab");
                if (!out)
                    return;
                const std::string rest(kHalf, 'y');
                std::fwrite(rest.data(), 1, rest.size(), out);
                std::fclose(out);
            },
            nullptr);
        const auto events = runToEnd();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        ASSERT_GE(growing.reads.load(), 2);
        EXPECT_EQ(element(events.back(), L"status"), L"COMPLETE");
        auto items = itemsOf(events);
        EXPECT_EQ(items[c.before ? L"UPDATED" : L"BACKEDUP"], std::set<QString>({ "/docs/download.bin" }));
        EXPECT_TRUE(items[L"ERROR"].empty());
        const QString copy = backup() + QStringLiteral("/files") + file;
        EXPECT_EQ(QFileInfo(copy).size(), 2 * kHalf);
        EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(file).lastModified());
        const QString versions = backup() + QStringLiteral("/versions") + file;
        const QStringList kept = QDir(versions).entryList(QDir::Files);
        ASSERT_EQ(kept.size(), c.before ? 1 : 0);
        if (c.before)
            EXPECT_EQ(QFileInfo(versions + QLatin1Char('/') + kept.front()).size(), 100);
        // Nothing left for the next run: what was copied is the file as it is.
        EXPECT_TRUE(itemsOf(runToEnd()).empty());
    }
}

// Appends a byte to a file each time the engine has read a copy's data: a
// file written to at every look (a log, a mail box, a virtual disk).
struct Appender {
    std::string path;
    std::atomic_int reads { 0 };

    static Appender& on(const QString& file)
    {
        static Appender appender;
        appender.path = QFile::encodeName(file).toStdString();
        appender.reads = 0;
        vlBackupControl_SetCopyPointHook(&Appender::reached, &appender);
        return appender;
    }

    static void reached(const char* point, void* user)
    {
        auto& self = *static_cast<Appender*>(user);
        if (std::string(point) != "copy-read")
            return;
        ++self.reads;
        if (FILE* out = std::fopen(self.path.c_str(), "ab")) {
            std::fputc('+', out);
            std::fclose(out);
        }
    }
};

// A file written to at every look is backed up all the same, as it was read,
// after a bounded number of copies, with a warning said once; the copy made
// while it stood still stays as a version until a still copy takes its place,
// also where the profile keeps none. Once still, it is copied as any file,
// and its copy kept as read, reported backed up, is a version as any other.
TEST_F(BackupRunTest, AFileWrittenAtEveryLookIsBackedUpAsReadAndItsStillCopyStays)
{
    const QString relative = QStringLiteral("docs/mail.box");
    const QString file = source() + QLatin1Char('/') + relative;
    const QString copy = backup() + QStringLiteral("/files") + file;
    const QString versions = backup() + QStringLiteral("/versions") + file;
    const auto warnings = [](const std::vector<std::wstring>& events) {
        return std::count_if(events.begin(), events.end(), [](const std::wstring& event) {
            return typeOf(event) == L"sys_event"
                && event.find(L"was being written while it was copied") != std::wstring::npos;
        });
    };
    for (int revisions : { 0, 2 }) {
        SCOPED_TRACE("versions kept: " + std::to_string(revisions));
        emptyDrive();
        useRules(fileRule({ "/docs" }), revisions);
        write(relative, 10, QDateTime::currentDateTime().addSecs(-600));
        ASSERT_EQ(itemsOf(runToEnd())[L"BACKEDUP"], std::set<QString>({ "/docs/mail.box" }));

        write(relative, 20);
        Appender& appender = Appender::on(file);
        const auto events = runToEnd();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        EXPECT_EQ(element(events.back(), L"status"), L"COMPLETE");
        auto items = itemsOf(events);
        EXPECT_EQ(items[L"UPDATED"], std::set<QString>({ "/docs/mail.box" }));
        EXPECT_TRUE(items[L"ERROR"].empty());
        EXPECT_EQ(warnings(events), 1);
        // Copied a bounded number of times, the last one kept.
        EXPECT_EQ(appender.reads.load(), 3);
        EXPECT_GE(QFileInfo(copy).size(), 20);
        QFileInfoList kept = QDir(versions).entryInfoList(QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.front().size(), 10);

        // Still now: its copy is the file; the copy kept as read is a version
        // within the count, and the still one goes by it.
        const qint64 keptAsRead = QFileInfo(copy).size();
        const auto still = runToEnd();
        EXPECT_EQ(itemsOf(still)[L"UPDATED"], std::set<QString>({ "/docs/mail.box" }));
        EXPECT_EQ(warnings(still), 0);
        EXPECT_EQ(read(copy), read(file));
        kept = QDir(versions).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
        ASSERT_EQ(kept.size(), revisions > 0 ? 2 : 0);
        if (revisions > 0) {
            EXPECT_EQ(kept.front().size(), 10);
            EXPECT_EQ(kept.back().size(), keptAsRead);
        }
        EXPECT_TRUE(itemsOf(runToEnd()).empty());
    }
}

// A file caught being written at run after run: each copy kept as read was
// reported backed up and is a version once the next replaces it, within the
// profile's count, oldest gone first; the last copy made while the file
// stood still stays besides, one and not one per run, until a still copy is
// current again. The tree lists what the drive holds, each restoring.
TEST_F(BackupRunTest, EveryCopyKeptAsReadIsAVersionAndOneStillCopyStaysBesides)
{
    const QString relative = QStringLiteral("docs/mail.box");
    const QString file = source() + QLatin1Char('/') + relative;
    const QString versions = backup() + QStringLiteral("/versions") + file;
    // The sizes of the versions after each run: the first copy is still (10
    // bytes), then four runs each keep one as read (the first with the two
    // bytes written while it was copied before; a file known never still is
    // then copied once a run, as read), then one still again. Oldest by
    // date go first: the 22 bytes carry the date their appends gave them.
    struct Case {
        int revisions;
        std::vector<std::multiset<qint64>> after; // runs 2 to 6
    };
    const Case cases[] = {
        { 3, { { 10 }, { 10, 22 }, { 10, 22, 30 }, { 10, 22, 30, 40 }, { 22, 40, 50 } } },
        { 0, { { 10 }, { 10 }, { 10 }, { 10 }, {} } },
    };
    QTemporaryDir outs;
    ASSERT_TRUE(outs.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE("versions kept: " + std::to_string(c.revisions));
        emptyDrive();
        useRules(fileRule({ "/docs" }), c.revisions);
        write(relative, 10, QDateTime::currentDateTime().addSecs(-600));
        ASSERT_EQ(itemsOf(runToEnd())[L"BACKEDUP"], std::set<QString>({ "/docs/mail.box" }));
        for (std::size_t run = 0; run < c.after.size(); ++run) {
            SCOPED_TRACE("run " + std::to_string(run + 2));
            const bool written = run + 1 < c.after.size();
            // Each content dated apart: a version's name is its date's second.
            write(relative, qint64(20 + 10 * run), QDateTime::currentDateTime().addSecs(qint64(run) * 10 - 500));
            if (written)
                Appender::on(file);
            const auto events = runToEnd();
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
            EXPECT_EQ(element(events.back(), L"status"), L"COMPLETE");
            EXPECT_EQ(itemsOf(events)[L"UPDATED"], std::set<QString>({ "/docs/mail.box" }));
            std::multiset<qint64> sizes;
            for (const QFileInfo& version : QDir(versions).entryInfoList(QDir::Files))
                sizes.insert(version.size());
            EXPECT_EQ(sizes, c.after[run]);
            // Listed as the drive holds them, each restoring as it stood.
            const QStringList ids = itemTexts(QStringLiteral("versions:") + file, QStringLiteral("id"));
            std::multiset<qint64> restored;
            for (int i = 0; i < ids.size(); ++i) {
                const QString out = outs.filePath(QStringLiteral("v%1").arg(i));
                vlBackup_StartRestore(wide(ids[i]).c_str(), wide(out).c_str());
                eventsUntil(L"copy_end");
                restored.insert(QFileInfo(out + QStringLiteral("/mail.box")).size());
                QDir(out).removeRecursively();
            }
            EXPECT_EQ(restored, c.after[run]);
        }
    }
}

// The note of the copies kept as read cannot be saved: the run says so, and
// the copy kept as read never takes the place of the still one unnoted (it
// would pass for a still one once the program starts again, and the still
// copy could go). Once the note can be saved, the copy kept as read is
// noted, and the still copy stays among the versions.
TEST_F(BackupRunTest, ANoteOfCopiesKeptAsReadThatCannotBeSavedIsSaidAndLetsNoneInUnnoted)
{
    const QString relative = QStringLiteral("docs/mail.box");
    const QString file = source() + QLatin1Char('/') + relative;
    const QString copy = backup() + QStringLiteral("/files") + file;
    const QString versions = backup() + QStringLiteral("/versions") + file;
    const QString notes = QString::fromStdWString(dataFolder()) + QStringLiteral("/unconfirmed");
    const auto said = [](const std::vector<std::wstring>& events) {
        return std::count_if(events.begin(), events.end(), [](const std::wstring& event) {
            return typeOf(event) == L"sys_event" && event.find(L"could not be written") != std::wstring::npos
                && event.find(L"kept as read") != std::wstring::npos;
        });
    };
    useRules(fileRule({ "/docs" }), 1);
    write(relative, 10, QDateTime::currentDateTime().addSecs(-600));
    ASSERT_EQ(itemsOf(runToEnd())[L"BACKEDUP"], std::set<QString>({ "/docs/mail.box" }));

    // A file stands where the notes' folder belongs.
    QDir(notes).removeRecursively();
    {
        QFile blocker(notes);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    write(relative, 20, QDateTime::currentDateTime().addSecs(-300));
    Appender::on(file);
    const auto unnoted = runToEnd();
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    EXPECT_EQ(said(unnoted), 1);
    EXPECT_EQ(itemsOf(unnoted)[L"ERROR"], std::set<QString>({ "/docs/mail.box" }));
    // The still copy is the file's copy still, and no version.
    EXPECT_EQ(QFileInfo(copy).size(), 10);
    EXPECT_TRUE(QDir(versions).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(QFile::remove(notes));
    Appender::on(file);
    const auto noted = runToEnd();
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    EXPECT_EQ(said(noted), 0);
    EXPECT_EQ(itemsOf(noted)[L"UPDATED"], std::set<QString>({ "/docs/mail.box" }));
    EXPECT_GT(QFileInfo(copy).size(), 10);
    const QFileInfoList kept = QDir(versions).entryInfoList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.front().size(), 10);
    QStringList lines;
    for (const QFileInfo& note : QDir(notes).entryInfoList(QDir::Files))
        lines << QString::fromUtf8(read(note.filePath())).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.filter(QStringLiteral("mail.box read ")).size() == 1) << lines.join('|').toStdString();
}

// Under live backup a file written to without pause is on the drive after
// the first pass, and is then copied at growing intervals, not at every
// pass, with its warning said once for the whole run. A file changed by
// hand between passes is the passes' clock.
TEST_F(BackupRunTest, Live_AFileNeverStillIsCopiedAtGrowingIntervalsAndSaidOnce)
{
    constexpr int kPasses = 12;
    const QString file = source() + QStringLiteral("/docs/grow.log");
    write(QStringLiteral("docs/grow.log"), 10);
    write(QStringLiteral("docs/clock.txt"), 1);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(20);
    Appender& appender = Appender::on(file);
    const auto stopped = qScopeGuard([] {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        vlBackup_StopSync(L"live");
    });
    ASSERT_STREQ(vlBackup_StartSync(L"live"), L"<result><status>SUCCESS</status></result>");
    std::vector<std::wstring> events = eventsUntil(L"sync_end");
    EXPECT_EQ(itemsOf(events)[L"BACKEDUP"], std::set<QString>({ "/docs/grow.log", "/docs/clock.txt" }));
    EXPECT_TRUE(QFileInfo::exists(backup() + QStringLiteral("/files") + file));
    for (int pass = 2; pass <= kPasses + 1; ++pass) {
        write(QStringLiteral("docs/clock.txt"), pass);
        const auto more = eventsUntil(L"sync_item", L"clock.txt</uri><status>UPDATED");
        events.insert(events.end(), more.begin(), more.end());
    }
    // The clock's own reads, one a pass, and those of the file never still.
    const int fileReads = appender.reads.load() - (kPasses + 1);
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    ASSERT_STREQ(vlBackup_StopSync(L"live"), L"<result><status>SUCCESS</status></result>");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    const auto rest = backupEvents();
    events.insert(events.end(), rest.begin(), rest.end());
    // Three at the first pass, then one a pass after waits that double: far
    // fewer than three at each of the passes the clock counted.
    EXPECT_GE(fileReads, 3);
    EXPECT_LE(fileReads, 3 + 8) << fileReads << " copies";
    EXPECT_TRUE(itemsOf(events)[L"ERROR"].empty());
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const std::wstring& event) {
                      return event.find(L"was being written while it was copied") != std::wstring::npos;
                  }),
        1);
}

// A file said being copied always gets its final word, also when its
// failure is the one said at the pass before (each flush failing under live
// backup): its row never stays "being backed up".
TEST_F(BackupRunTest, Live_AFileSaidBeingCopiedAlwaysHasItsFinalWord)
{
    write(QStringLiteral("docs/a.txt"), 10);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(20);
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void*) {
            if (std::string(point) == "batch-durable")
                vlBackupControl_FailNextFlush(EIO);
        },
        nullptr);
    const auto stopped = qScopeGuard([] {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        vlBackup_StopSync(L"live");
    });
    ASSERT_STREQ(vlBackup_StartSync(L"live"), L"<result><status>SUCCESS</status></result>");
    std::vector<std::wstring> statuses;
    int underWay = 0;
    while (underWay < 4) {
        for (const auto& event : eventsUntil(L"sync_item", L"a.txt</uri>")) {
            if (typeOf(event) != L"sync_item")
                continue;
            statuses.push_back(element(event, L"status"));
            underWay += statuses.back() == L"BACKINGUP" || statuses.back() == L"UPDATING" ? 1 : 0;
        }
    }
    std::wstring said;
    for (const auto& status : statuses)
        said += status + L' ';
    for (std::size_t i = 0; i + 1 < statuses.size(); ++i) {
        if (statuses[i] == L"BACKINGUP" || statuses[i] == L"UPDATING")
            EXPECT_EQ(statuses[i + 1], L"ERROR") << QString::fromStdWString(said).toStdString();
    }
}

// Holds the first pass that reaches the flush of a batch once armed, until
// released: a live pass caught making its copies durable.
class FlushHold
{
public:
    static FlushHold& arm()
    {
        static FlushHold hold;
        std::lock_guard lock(hold.m_mutex);
        hold.m_armed = true;
        hold.m_reached = false;
        hold.m_released = false;
        vlBackupControl_SetCopyPointHook(&FlushHold::at, &hold);
        return hold;
    }

    [[nodiscard]] bool waitReached()
    {
        std::unique_lock lock(m_mutex);
        // As long as the engine's events are awaited: a busy machine is slow to reach it.
        return m_changed.wait_for(lock, std::chrono::minutes(2), [this] { return m_reached; });
    }
    [[nodiscard]] bool held()
    {
        std::lock_guard lock(m_mutex);
        return m_reached && !m_released;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_armed = false;
        m_changed.notify_all();
    }

private:
    static void at(const char* point, void* user)
    {
        auto* hold = static_cast<FlushHold*>(user);
        if (std::string(point) != "batch-durable")
            return;
        std::unique_lock lock(hold->m_mutex);
        if (!std::exchange(hold->m_armed, false))
            return;
        hold->m_reached = true;
        hold->m_changed.notify_all();
        hold->m_changed.wait(lock, [hold] { return hold->m_released; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_reached = false;
    bool m_released = false;
};

// Where a live pass is caught: its first pass, or one after it, which copies
// a change it saw.
enum class LivePass { First, Later };

struct LiveCase {
    const char* name;
    LivePass pass;
    const wchar_t* asked; // the kind of backup asked for meanwhile
};

// A backup asked for while a live pass makes its copies durable is taken at
// once, while the pass is still held: the pass ends, and the run asked for
// follows with its own start and end. Live backup goes on after it: a later
// change is still copied.
TEST_F(BackupRunTest, Live_ABackupAskedForDuringAPassFollowsItAndLiveGoesOn)
{
    const LiveCase cases[] = { { "first pass, live asked", LivePass::First, L"live" },
        { "first pass, backup asked", LivePass::First, L"sync" },
        { "later pass, live asked", LivePass::Later, L"live" },
        { "later pass, backup asked", LivePass::Later, L"sync" } };
    int round = 0;
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        emptyDrive();
        write(QStringLiteral("docs/a.txt"), 10);
        useRules(fileRule({ "/docs" }));
        vlBackupControl_SetLiveInterval(20);
        if (c.pass == LivePass::Later)
            runToEnd(L"live");
        FlushHold& hold = FlushHold::arm();
        const auto released = qScopeGuard([&hold] { hold.release(); });
        if (c.pass == LivePass::First) {
            ASSERT_STREQ(vlBackup_StartSync(L"live"), L"<result><status>SUCCESS</status></result>");
        } else {
            write(QStringLiteral("docs/b%1.txt").arg(round), 7);
        }
        ASSERT_TRUE(hold.waitReached());

        EXPECT_STREQ(vlBackup_StartSync(c.asked), L"<result><status>SUCCESS</status></result>");
        EXPECT_STREQ(vlBackup_GetLastError(), L"");
        // The call did not wait for the pass: it is still held.
        EXPECT_TRUE(hold.held());
        hold.release();

        // The pass held, when it is the first, ends with its own end; then the run asked for.
        if (c.pass == LivePass::First)
            eventsUntil(L"sync_end");
        std::vector<std::wstring> asked = eventsUntil(L"presync_begin");
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(typeOf(asked.back()), L"presync_begin");
        EXPECT_NE(asked.back().find(L"kind=\"" + std::wstring(c.asked) + L"\""), std::wstring::npos);
        asked = eventsUntil(L"sync_end");
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(element(asked.back(), L"status"), L"COMPLETE");
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                      [](const std::wstring& event) { return typeOf(event) == L"presync_begin"; }),
            0);

        const QString later = QStringLiteral("/docs/later%1.txt").arg(round);
        write(later.mid(1), 5);
        EXPECT_EQ(itemsOf(eventsUntil(L"sync_item", wide(later) + L"</uri><status>BACKEDUP"))[L"BACKEDUP"].count(later), 1u);
        EXPECT_TRUE(copiedFiles().count(later));
        vlBackup_StopSync(L"sync");
        EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
        backupEvents();
    }
}

// The same for a restore asked for at that moment: it is taken and ends
// beside the held pass, and live backup still copies a later change.
TEST_F(BackupRunTest, Live_ARestoreAskedForDuringAPassRunsBesideItAndLiveGoesOn)
{
    const LiveCase cases[] = { { "first pass", LivePass::First, nullptr }, { "later pass", LivePass::Later, nullptr } };
    int round = 0;
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        emptyDrive();
        write(QStringLiteral("docs/a.txt"), 10);
        useRules(fileRule({ "/docs" }));
        runToEnd(L"sync");
        vlBackupControl_SetLiveInterval(20);
        if (c.pass == LivePass::Later)
            runToEnd(L"live");
        FlushHold& hold = FlushHold::arm();
        const auto released = qScopeGuard([&hold] { hold.release(); });
        write(QStringLiteral("docs/b%1.txt").arg(round), 7);
        if (c.pass == LivePass::First) {
            ASSERT_STREQ(vlBackup_StartSync(L"live"), L"<result><status>SUCCESS</status></result>");
        }
        ASSERT_TRUE(hold.waitReached());

        QTemporaryDir restored;
        ASSERT_TRUE(restored.isValid());
        const std::wstring id = L"device:" + wide(source() + QStringLiteral("/docs/a.txt"));
        EXPECT_STREQ(vlBackup_StartRestore(id.c_str(), wide(restored.path()).c_str()),
            L"<result><status>SUCCESS</status></result>");
        EXPECT_EQ(element(eventsUntil(L"copy_end").back(), L"status"), L"COMPLETE");
        EXPECT_EQ(QFileInfo(restored.path() + QStringLiteral("/a.txt")).size(), 10);
        hold.release();

        const QString later = QStringLiteral("/docs/later%1.txt").arg(round);
        write(later.mid(1), 5);
        EXPECT_EQ(itemsOf(eventsUntil(L"sync_item", wide(later) + L"</uri><status>BACKEDUP"))[L"BACKEDUP"].count(later), 1u);
        vlBackup_StopSync(L"sync");
        EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
        backupEvents();
    }
}

// A drive swapped during a live pass (the drive folder pulled, another one
// at its place) takes none of the rest of that pass's copies: each is said as
// failed with what happened, and what was copied before stays on the drive
// that was pulled.
TEST_F(BackupRunTest, Live_ADriveSwappedDuringAPassTakesNoneOfItsCopies)
{
    write(QStringLiteral("docs/a.txt"), 10);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(600000);
    runToEnd(L"live");
    constexpr int kCount = 80;
    for (int i = 0; i < kCount; ++i)
        write(QStringLiteral("docs/s%1.txt").arg(i), 10 + i);
    vlBackupControl_SetItemDelay(50);
    ASSERT_STREQ(vlBackup_StartSync(L"live"), L"<result><status>SUCCESS</status></result>");
    std::vector<std::wstring> events = eventsUntil(L"sync_item", L"BACKEDUP");

    // Swapped while a batch is written and not yet on the disk: a swap at a
    // batch's edge would leave no copy under way, and none said failed.
    QTemporaryDir pulled;
    ASSERT_TRUE(pulled.isValid());
    const QString moved = pulled.path() + QStringLiteral("/profiles");
    {
        vl::test::PointHold held("batch-written");
        ASSERT_TRUE(held.waitReached(120000)) << "no batch was written after the first one was reported";
        ASSERT_EQ(std::rename(QFile::encodeName(drive() + QStringLiteral("/profiles")).constData(),
                      QFile::encodeName(moved).constData()),
            0);
        QDir().mkpath(backup() + QStringLiteral("/files"));
        QFile theirs(backup() + QStringLiteral("/files/theirs.txt"));
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write("another profile's copy");
    }
    for (const auto& event : eventsUntil(L"sync_end"))
        events.push_back(event);
    vlBackup_StopSync(L"sync");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);

    std::set<QString> there;
    QDirIterator it(backup(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        there.insert(it.next().mid(backup().size()));
    EXPECT_EQ(there, std::set<QString>({ QStringLiteral("/files/theirs.txt") }));
    auto items = itemsOf(events);
    EXPECT_FALSE(items[L"BACKEDUP"].empty());
    EXPECT_FALSE(items[L"ERROR"].empty());
    // The pass ends where the swap is found: the files after it are not each
    // said failed, the end says why once.
    EXPECT_LE(items[L"BACKEDUP"].size() + items[L"ERROR"].size(), std::size_t(kCount));
    for (const QString& file : items[L"BACKEDUP"])
        EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/Home/files") + source() + file)) << file.toStdString();
    for (const QString& file : items[L"ERROR"])
        EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/Home/files") + source() + file)) << file.toStdString();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const std::wstring& event) {
                      return typeOf(event) == L"sys_event"
                          && event.find(L"Another drive folder now stands") != std::wstring::npos;
                  }),
        1);
    EXPECT_EQ(QDir(moved + QStringLiteral("/Home/partial")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Older versions are trimmed in the folder a version was just put in: a link
// put in that folder's place meanwhile leads no removal anywhere else.
TEST_F(BackupRunTest, TrimmingVersionsRemovesNothingThroughALinkPutInTheirPlace)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-3);
    write(QStringLiteral("docs/a.txt"), 10, start);
    useRules(fileRule({ "/docs" }), 1);
    runToEnd();
    write(QStringLiteral("docs/a.txt"), 11, start.addSecs(60));
    runToEnd();

    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QStringList stamps { QStringLiteral("20000101T000000"), QStringLiteral("20000102T000000"),
        QStringLiteral("20000103T000000") };
    for (const QString& stamp : stamps) {
        QFile file(outside.path() + QLatin1Char('/') + stamp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not the engine's");
    }
    struct Swap {
        QString versions;
        QString aside;
        QString outside;
        bool done = false;
    };
    static Swap swap;
    swap = { backup() + QStringLiteral("/versions") + source() + QStringLiteral("/docs/a.txt"),
        backup() + QStringLiteral("/versions-aside"), outside.path(), false };
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void*) {
            if (std::string(point) != "version-set-aside" || std::exchange(swap.done, true))
                return;
            std::rename(QFile::encodeName(swap.versions).constData(), QFile::encodeName(swap.aside).constData());
            QFile::link(swap.outside, swap.versions);
        },
        nullptr);
    write(QStringLiteral("docs/a.txt"), 12, start.addSecs(120));
    runToEnd();
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    EXPECT_TRUE(swap.done);
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), stamps);
    // The folder the version went to kept only the newest.
    EXPECT_EQ(QDir(swap.aside).entryList(QDir::Files).size(), 1);
}

// After its first pass, what live backup copies is counted in the profile's
// last-backup figures.
TEST_F(BackupRunTest, Live_FiguresCountWhatItAdds)
{
    write(QStringLiteral("docs/a.txt"), 10);
    write(QStringLiteral("docs/b.txt"), 20);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(20);
    ASSERT_STREQ(vlBackup_StartSync(L"live"), L"<result><status>SUCCESS</status></result>");
    EXPECT_EQ(element(eventsUntil(L"profile_last_backup_summary").back(), L"fileCount"), L"2");

    write(QStringLiteral("docs/c.txt"), 30);
    write(QStringLiteral("docs/more/d.txt"), 40);
    std::wstring summary;
    while (element(summary, L"fileCount") != L"4") {
        const auto events = eventsUntil(L"profile_last_backup_summary");
        if (events.empty() || typeOf(events.back()) != L"profile_last_backup_summary")
            break;
        summary = events.back();
    }
    EXPECT_EQ(element(summary, L"fileCount"), L"4");
    EXPECT_EQ(element(summary, L"dataSize"), L"100");
    const std::wstring profile = vlBackup_ReadProfile(L"Home");
    EXPECT_NE(profile.find(L"fileCount=\"4\""), std::wstring::npos);
    EXPECT_NE(profile.find(L"dataSize=\"100\""), std::wstring::npos);
    vlBackup_StopSync(L"sync");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
}

// A file live backup cannot copy is said once, with the reason, not at every
// look; and once more when the file changes. Each look is shown by a file it
// backs up that was written after the one before.
TEST_F(BackupRunTest, Live_AFileItCannotCopyIsSaidOnceWithItsReason)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    write(QStringLiteral("docs/report"), 5);
    write(QStringLiteral("docs/a.txt"), 10);
    useRules(fileRule({ "/docs" }));
    vlBackupControl_SetLiveInterval(20);
    runToEnd(L"live");

    struct Case {
        const char* name;
        QString file; // relative to the source folder
        std::wstring reason;
    };
    const Case cases[] = {
        // Something that is no copy stands on the drive where the folder's copies go.
        { "pipe on the drive in its way", QStringLiteral("/docs/piped/inner.txt"), L"neither a folder nor a copy" },
        { "link on the drive in its way", QStringLiteral("/docs/linked/f.txt"), L"a link stands" },
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(backup() + QStringLiteral("/files") + source() + QStringLiteral("/docs/piped"))
                           .constData(),
                  0644),
        0);
    ASSERT_TRUE(
        QFile::link(outside.path(), backup() + QStringLiteral("/files") + source() + QStringLiteral("/docs/linked")));
    for (const Case& c : cases)
        write(c.file.mid(1), 7);

    std::vector<std::wstring> events;
    int tick = 0;
    const auto looks = [&](int count) {
        for (int i = 0; i < count; ++i, ++tick) {
            const QString file = QStringLiteral("/docs/tick%1.txt").arg(tick);
            write(file.mid(1), 1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
            while (!itemsOf(events)[L"BACKEDUP"].count(file)) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no look backed up " << file.toStdString();
                for (auto& event : backupEvents())
                    events.push_back(std::move(event));
            }
        }
    };
    const auto said = [&events, this](const Case& c, const std::wstring& type, const std::wstring& part) {
        const std::wstring path = wide(source() + c.file);
        return std::count_if(events.begin(), events.end(), [&](const std::wstring& event) {
            return typeOf(event) == type && event.find(path) != std::wstring::npos
                && event.find(part) != std::wstring::npos;
        });
    };
    looks(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(said(c, L"sync_item", L"<status>ERROR</status>"), 1);
        EXPECT_EQ(said(c, L"sys_event", c.reason), 1);
    }

    for (const Case& c : cases)
        write(c.file.mid(1), 9);
    looks(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(said(c, L"sync_item", L"<status>ERROR</status>"), 2);
        EXPECT_EQ(said(c, L"sys_event", c.reason), 2);
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    vlBackup_StopSync(L"sync");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
}

TEST_F(BackupRunTest, Run_NeverWritesThroughALinkOnTheDrive)
{
    QTemporaryDir outside;
    write(QStringLiteral("docs/a.txt"), 10);
    QDir().mkpath(backup() + "/files" + source());
    ASSERT_TRUE(QFile::link(outside.path(), backup() + "/files" + source() + "/docs"));
    useRules(fileRule({ "/docs" }));
    const auto items = itemsOf(runToEnd());
    EXPECT_EQ(items.at(L"ERROR"), std::set<QString>({ "/docs/a.txt" }));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// Size estimates.

TEST_F(BackupRunTest, Estimate_SumsTheRulesAndEnds)
{
    write(QStringLiteral("docs/a.txt"), 100);
    write(QStringLiteral("docs/b.jpg"), 50);
    write(QStringLiteral("music/c.mp3"), 7);
    struct Case {
        const char* name;
        QString rules;
        std::wstring expected;
    };
    const Case cases[] = {
        { "one rule", fileRule({ "/docs" }), L"150" },
        { "sum over rules, local and online",
            fileRule({ "/docs" }, "<filter type=\"EXTENSION\">txt</filter>") + fileRule({ "/music" }, {}, {}, "ONLINE"),
            L"107" },
        { "nothing selected", fileRule({}), L"0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackup_StartSizeEstimator(wide("<syncRules>" + c.rules + "</syncRules>").c_str());
        const auto events = eventsUntil(L"size_end");
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(typeOf(events[0]), L"size_estimate");
        EXPECT_EQ(element(events[0], L"size"), c.expected);
    }
}

TEST_F(BackupRunTest, Estimate_StopEndsTheWalkAndANewStartReplacesIt)
{
    vlBackup_StartSizeEstimator(wide("<syncRules>" + fileRule({ "" }) + "</syncRules>").c_str());
    vlBackup_StopSizeEstimator();
    const auto stopped = backupEvents();
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(typeOf(stopped.back()), L"size_end");
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);

    write(QStringLiteral("docs/a.txt"), 9);
    vlBackup_StartSizeEstimator(wide("<syncRules>" + fileRule({ "/docs" }) + "</syncRules>").c_str());
    vlBackup_StartSizeEstimator(wide("<syncRules>" + fileRule({ "/nothing" }) + "</syncRules>").c_str());
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    const auto events = backupEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(typeOf(events.back()), L"size_end");
    EXPECT_EQ(element(events[events.size() - 2], L"size"), L"0");
}

// Each estimate ends with exactly one "size_end", however it is stopped: by
// its own stop (said by the call, or by the estimate when it got there
// first) or by the engine's. Stopped as it begins, an estimate once said
// none at all.
TEST_F(BackupRunTest, Estimate_StoppedAsItBeginsSaysExactlyOneEnd)
{
    for (int i = 0; i < 40; ++i)
        write(QStringLiteral("docs/%1/a.txt").arg(i), 3);
    struct Case {
        const char* name;
        const wchar_t* (*stop)();
    };
    const Case cases[] = {
        { "its own stop", &vlBackup_StopSizeEstimator },
        { "the engine's stop", &vlBackup_Stop },
    };
    constexpr int kRounds = 30;
    const std::wstring rules = wide("<syncRules>" + fileRule({ "" }) + "</syncRules>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < kRounds; ++round) {
            vlBackup_StartSizeEstimator(rules.c_str());
            c.stop();
        }
        ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
        int ends = 0;
        std::wstring before;
        for (const std::wstring& event : backupEvents()) {
            const std::wstring type = typeOf(event);
            if (type == L"size_end")
                ++ends;
            // A figure is only ever said right before its own end.
            if (before == L"size_estimate") {
                EXPECT_EQ(type, L"size_end");
            }
            before = type;
        }
        EXPECT_EQ(ends, kRounds);
    }
}

} // namespace
