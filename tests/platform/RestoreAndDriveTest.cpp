// Restores, file copies, stopping the engine and the profiles' own folders on
// the drive, on the stand-in engine over temporary folders.

#include "StandInEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using vl::test::wide;

class RestoreAndDriveTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
        ASSERT_TRUE(m_drive.isValid());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
        for (const wchar_t* name : { L"Home", L"Work" })
            ASSERT_STREQ(vlBackup_CreateProfile(name, L"pw", L""), L"SUCCESS");
        open(L"Home");
    }

    void open(const wchar_t* profile)
    {
        vlBackup_SetCurrentProfile(profile, L"pw");
        backupEvents();
    }

    QString source() const { return m_source.path(); }
    QString drive() const { return m_drive.path(); }
    QString backup(const QString& profile = QStringLiteral("Home")) const
    {
        return drive() + QStringLiteral("/profiles/") + profile;
    }


    // A backed-up copy of `original` (absolute) in the open profile's folder.
    void backedUp(const QString& original, const QByteArray& content, const QString& profile = QStringLiteral("Home"))
    {
        write(backup(profile) + QStringLiteral("/files") + original, content);
    }

    // Backs the source's "docs" up to the drive with a run of the engine.
    void backUpDocs()
    {
        const QString rule
            = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                             "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
                             "%1</target></targets><filters/></syncRule></syncRules></options></profile>")
                  .arg(source() + QStringLiteral("/docs"));
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(rule).c_str()), L"<result><status>SUCCESS</status></result>");
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
        ASSERT_TRUE(holds(eventsUntil(L"sync_end").back(), L"<status>COMPLETE</status>"));
    }

    static bool holds(const std::wstring& text, const std::wstring& part)
    {
        return text.find(part) != std::wstring::npos;
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

TEST_F(RestoreAndDriveTest, FailedCopyLeavesTheExistingFileAsItWas)
{
    const QString target = source() + QStringLiteral("/kept.txt");
    write(target, "mine");
    // Opens, then fails on its first read.
    EXPECT_STRNE(vlBackup_CopyFile(L"/proc/self/mem", wide(target).c_str()), L"");
    EXPECT_EQ(read(target), QByteArray("mine"));
    EXPECT_EQ(QDir(source()).entryList(QDir::Files | QDir::Hidden), QStringList({ "kept.txt" }));

    // A complete copy replaces it.
    write(source() + QStringLiteral("/new.txt"), "theirs");
    EXPECT_STREQ(vlBackup_CopyFile(wide(source() + QStringLiteral("/new.txt")).c_str(), wide(target).c_str()), L"");
    EXPECT_EQ(read(target), QByteArray("theirs"));
}

TEST_F(RestoreAndDriveTest, RestoreRunsOnTheWorkerAndStopsWhenAsked)
{
    // Copies made by a run of the engine under the profile's password, so that each one restores.
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i)
        write(source() + QStringLiteral("/docs/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
            QByteArray("content ") + QByteArray::number(i));
    backUpDocs();

    // Held after its first file: the stop finds it copying, whatever the load.
    vlBackupControl_HoldAfterItems(1);
    const QString target = source() + QStringLiteral("/out");
    EXPECT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + source() + QStringLiteral("/docs")).c_str(),
                     wide(target).c_str()),
        L"<result><status>SUCCESS</status></result>");
    // Not inside the call: it returned with the restore still going.
    EXPECT_EQ(vlBackupControl_WaitForWork(0), 0);
    // Only one copy job at a time: a backup asked for meanwhile follows the restore.
    vlBackupControl_HoldAfterItems(0);
    EXPECT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");

    auto events = eventsUntil(L"fs_event", L"<status>COPIED</status>");
    vlBackup_StopRestore();
    const auto rest = eventsUntil(L"copy_end");
    events.insert(events.end(), rest.begin(), rest.end());
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(holds(events.back(), L"<status>INTERRUPTED</status>"));
    for (const auto& event : events)
        EXPECT_NE(typeOf(event), L"presync_begin") << "the backup began beside the restore";
    eventsUntil(L"sync_end");
    QStringList reported;
    for (const auto& event : events) {
        if (!holds(event, L"<status>COPIED</status>"))
            continue;
        const auto start = event.find(L"<uri>") + 5;
        reported << QFileInfo(QString::fromStdWString(event.substr(start, event.find(L'<', start) - start))).fileName();
    }
    const QStringList restored = QDir(target + QStringLiteral("/docs")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(restored.size(), 1) << "the copying went on after the stop";
    reported.sort();
    EXPECT_EQ(reported, restored);
    for (const QString& name : restored)
        EXPECT_EQ(read(target + QStringLiteral("/docs/") + name), read(source() + QStringLiteral("/docs/") + name));
    EXPECT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
}

TEST_F(RestoreAndDriveTest, StopAndTearDownEndARunningBackupOrRestore)
{
    for (int i = 0; i < 5; ++i) {
        write(source() + QStringLiteral("/docs/f%1.txt").arg(i), "data");
        backedUp(source() + QStringLiteral("/docs/f%1.txt").arg(i), "copy");
    }
    const QString rule = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                        "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1"
                                        "</target></targets><filters/></syncRule></syncRules></options></profile>")
                             .arg(source() + QStringLiteral("/docs"));
    vlBackup_UpdateCurrentProfile(wide(rule).c_str());
    vlBackupControl_SetItemDelay(300);

    struct Case {
        const char* name;
        const wchar_t* (*end)();
    };
    for (const Case& c : { Case{ "stop", vlBackup_Stop }, Case{ "tear-down", vlBackup_TearDown } }) {
        SCOPED_TRACE(c.name);
        open(L"Home");
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
        c.end();
        EXPECT_EQ(vlBackupControl_WaitForWork(0), 1);
        EXPECT_TRUE(holds(eventsUntil(L"sync_end").back(), L"INTERRUPTED"));

        open(L"Home");
        ASSERT_STREQ(vlBackup_StartRestore(wide(QStringLiteral("device:") + source() + QStringLiteral("/docs")).c_str(),
                         wide(source() + QStringLiteral("/out")).c_str()),
            L"<result><status>SUCCESS</status></result>");
        c.end();
        EXPECT_EQ(vlBackupControl_WaitForWork(0), 1);
        EXPECT_TRUE(holds(eventsUntil(L"copy_end").back(), L"INTERRUPTED"));
    }
}

// Stop and restore called from two threads at once: no call throws, nothing
// crashes, and the engine is idle afterwards.
TEST_F(RestoreAndDriveTest, StopAndRestoreFromTwoThreadsAreSafe)
{
    for (int i = 0; i < 3; ++i)
        backedUp(source() + QStringLiteral("/docs/f%1.txt").arg(i), "copy");
    vlBackupControl_SetItemDelay(1);
    const std::wstring id = wide(QStringLiteral("device:") + source() + QStringLiteral("/docs"));
    const std::wstring out = wide(source() + QStringLiteral("/out"));
    std::atomic_int thrown{ 0 };
    const auto guarded = [&thrown](const auto& call) {
        try {
            call();
        } catch (...) {
            ++thrown;
        }
    };
    std::atomic_bool done{ false };
    std::thread stopper([&] {
        while (!done) {
            guarded([] { vlBackup_StopRestore(); });
            guarded([] { vlBackup_Stop(); });
        }
    });
    for (int i = 0; i < 1000; ++i)
        guarded([&] { vlBackup_StartRestore(id.c_str(), out.c_str()); });
    done = true;
    stopper.join();
    EXPECT_EQ(thrown.load(), 0);
    EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
}

// A restore stuck past its stop (a drive that stops answering, longer than a
// stopped job was once given) is never given up: it says its own end once it
// wakes, nothing of it reaches the next session, whose own restore ends once.
TEST_F(RestoreAndDriveTest, AJobStuckPastItsStopSaysNothingIntoTheNextSession)
{
    backedUp(source() + QStringLiteral("/docs/a.txt"), "copy");
    const std::wstring id = wide(QStringLiteral("device:") + source() + QStringLiteral("/docs"));
    const std::wstring out = wide(source() + QStringLiteral("/out"));
    vlBackupControl_SetDriveStall(4500);
    ASSERT_STREQ(vlBackup_StartRestore(id.c_str(), out.c_str()), L"<result><status>SUCCESS</status></result>");
    vlBackup_StopRestore();
    vlBackupControl_SetDriveStall(0);
    eventsUntil(L"copy_end", L"<status>INTERRUPTED</status>");

    vlBackup_TearDown();
    open(L"Home");
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1); // the old restore has woken and ended
    for (const auto& event : backupEvents())
        EXPECT_TRUE(typeOf(event) != L"copy_begin" && typeOf(event) != L"fs_event" && typeOf(event) != L"copy_end")
            << std::string(event.begin(), event.end());

    ASSERT_STREQ(vlBackup_StartRestore(id.c_str(), out.c_str()), L"<result><status>SUCCESS</status></result>");
    const auto events = eventsUntil(L"copy_end");
    for (const std::wstring type : { L"copy_begin", L"fs_event" }) {
        SCOPED_TRACE(std::string(type.begin(), type.end()));
        EXPECT_EQ(
            std::count_if(events.begin(), events.end(), [&type](const std::wstring& e) { return typeOf(e) == type; }),
            1);
    }
    EXPECT_TRUE(holds(events.back(), L"<status>COMPLETE</status>"));
}

TEST_F(RestoreAndDriveTest, EachProfileBacksUpToItsOwnFolderSeenOnlyWhileOpen)
{
    backedUp(QStringLiteral("/home/a.txt"), "home's", QStringLiteral("Home"));
    backedUp(QStringLiteral("/work/b.txt"), "work's", QStringLiteral("Work"));
    auto children = [](const wchar_t* id) { return std::wstring(vlBackup_GetChildren(id, 0)); };

    EXPECT_EQ(children(L"dao:device"), L"<children><id>device:/home</id></children>");
    EXPECT_EQ(children(L"device:/work").rfind(L"<error", 0), 0u);
    vlBackup_ClearLastError();

    open(L"Work");
    EXPECT_EQ(children(L"dao:device"), L"<children><id>device:/work</id></children>");
    const QString out = source() + QStringLiteral("/out");
    ASSERT_STREQ(
        vlBackup_StartRestore(L"device:/home/a.txt", wide(out).c_str()), L"<result><status>SUCCESS</status></result>");
    // Complete, with the missing file reported on its own.
    const auto events = eventsUntil(L"copy_end");
    EXPECT_TRUE(holds(events.back(), L"<status>COMPLETE</status>"));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::wstring& e) { return holds(e, L"FILE_NOT_FOUND"); }));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/a.txt"))); // another profile's copy

    vlBackup_LogOffCurrentProfile();
    EXPECT_EQ(children(L"dao:device"), L"<children></children>");
}

TEST_F(RestoreAndDriveTest, RunUpdatesTheLastBackupFiguresAndSendsTheSummary)
{
    write(source() + QStringLiteral("/docs/a.txt"), "12345");
    write(source() + QStringLiteral("/docs/b.txt"), "123");
    const QString rule = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                        "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1"
                                        "</target></targets><filters/></syncRule></syncRules></options></profile>")
                             .arg(source() + QStringLiteral("/docs"));
    vlBackup_UpdateCurrentProfile(wide(rule).c_str());
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    auto events = eventsUntil(L"profile_last_backup_summary");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(typeOf(events[events.size() - 2]), L"sync_end");
    const std::wstring summary = events.back();
    EXPECT_TRUE(holds(summary, L"<fileCount>2</fileCount><dataSize>8</dataSize>"));
    const auto date = summary.find(L"<date>");
    ASSERT_NE(date, std::wstring::npos);
    const std::wstring stamp = summary.substr(date + 6, 15);
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdWString(stamp), QStringLiteral("yyyyMMdd'T'hhmmss")).isValid());

    const std::wstring profile = vlBackup_ReadProfile(L"Home");
    EXPECT_TRUE(holds(profile, L"fileCount=\"2\""));
    EXPECT_TRUE(holds(profile, L"dataSize=\"8\""));
    EXPECT_TRUE(holds(profile, L"lastBackupDate=\"" + stamp + L"\""));
}

TEST_F(RestoreAndDriveTest, DriveFolderGoingAwayAndComingBackIsReportedOnce)
{
    auto plugEvents = [this] {
        std::vector<std::wstring> types;
        for (const auto& event : backupEvents())
            types.push_back(typeOf(event));
        return types;
    };
    using Types = std::vector<std::wstring>;
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{});

    ASSERT_TRUE(QDir(drive()).removeRecursively());
    vlBackupControl_CheckDrive();
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{ L"unplugged_device" });

    ASSERT_TRUE(QDir().mkpath(backup()));
    // The event poll looks again on its own, now and then.
    Types back;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (back.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        back = plugEvents();
    }
    EXPECT_EQ(back, Types{ L"replugged_device" });
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{});

    vlBackup_LogOffCurrentProfile();
    backupEvents();
    ASSERT_TRUE(QDir(drive()).removeRecursively());
    vlBackupControl_CheckDrive(); // nobody is logged in: nothing to watch
    EXPECT_EQ(plugEvents(), Types{});

    // A drive away when the profile was opened was never unplugged; nor is
    // one that comes without the profile's folder (an empty mount folder).
    open(L"Home");
    ASSERT_TRUE(QDir().mkpath(drive()));
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{});
    ASSERT_TRUE(QDir().mkpath(backup()));
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{});
    ASSERT_TRUE(QDir(drive()).removeRecursively());
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{ L"unplugged_device" });

    // The profile's folder gone, an empty folder left where the drive was, is a drive unplugged too.
    ASSERT_TRUE(QDir().mkpath(backup()));
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{ L"replugged_device" });
    ASSERT_TRUE(QDir(backup()).removeRecursively());
    vlBackupControl_CheckDrive();
    EXPECT_EQ(plugEvents(), Types{ L"unplugged_device" });
}

TEST_F(RestoreAndDriveTest, FolderRowsNameTheirVersionsWhichComeWhenAskedFor)
{
    const QString docs = source() + QStringLiteral("/docs");
    backedUp(docs + QStringLiteral("/a.txt"), "new");
    backedUp(docs + QStringLiteral("/b.txt"), "bee");
    backedUp(docs + QStringLiteral("/sub/c.txt"), "c");
    QDir().mkpath(backup() + QStringLiteral("/files") + docs + QStringLiteral("/empty"));
    for (const char* stamp : { "20240101T100000", "20240201T100000" })
        write(backup() + QStringLiteral("/versions") + docs + QStringLiteral("/a.txt/") + QLatin1String(stamp), "old");
    auto items = [](const QString& ids) {
        return QString::fromWCharArray(
            vlBackup_ReadItems(wide(QStringLiteral("<children>") + ids + QStringLiteral("</children>")).c_str(), 0));
    };
    auto id
        = [](const QString& text) { return QStringLiteral("<id>") + text.toHtmlEscaped() + QStringLiteral("</id>"); };
    const QString device = QStringLiteral("device:") + docs;

    const QString children = QString::fromWCharArray(vlBackup_GetChildren(wide(device).c_str(), 0));
    EXPECT_EQ(children,
        QStringLiteral("<children>") + id(device + "/empty") + id(device + "/sub") + id(device + "/a.txt")
            + id(device + "/b.txt") + QStringLiteral("</children>"));

    // A folder's rows: one id stands for a file's versions; only non-empty folders have children.
    const QString rows = QString::fromWCharArray(vlBackup_ReadItems(wide(children).c_str(), 0));
    EXPECT_EQ(rows.count(QStringLiteral("<item>")), 4);
    EXPECT_EQ(rows.count(QStringLiteral("<hasChildren>true</hasChildren>")), 1);
    EXPECT_TRUE(rows.contains(QStringLiteral("<versions><version>versions:") + docs + "/a.txt</version></versions>"));
    EXPECT_EQ(rows.count(QStringLiteral("<versions>")), 1);
    // Any part of the list, in any order, names them alike.
    const QString part = items(id(device + "/b.txt") + id(device + "/sub") + id(device + "/a.txt"));
    EXPECT_EQ(part.count(QStringLiteral("<item>")), 3);
    EXPECT_TRUE(part.contains(QStringLiteral("<versions><version>versions:") + docs + "/a.txt</version></versions>"));
    EXPECT_EQ(part.count(QStringLiteral("<versions>")), 1);

    // That id, or the file on its own, gives each version.
    const QString versions = items(id(QStringLiteral("versions:") + docs + "/a.txt"));
    EXPECT_EQ(versions.count(QStringLiteral("<item>")), 2);
    EXPECT_TRUE(versions.contains(QStringLiteral("<id>version:") + docs + "/a.txt@20240201T100000</id>"));
    EXPECT_TRUE(versions.contains(QStringLiteral("<lastModification>20240101T100000</lastModification>")));
    const QString one = items(id(device + "/a.txt"));
    EXPECT_TRUE(one.contains(QStringLiteral("<version>version:") + docs + "/a.txt@20240101T100000</version>"));
    EXPECT_TRUE(
        items(id(QStringLiteral("versions:") + docs + "/../../etc")).endsWith(QStringLiteral("<items></items>")));

    // Dates in local time, as the file system gives them.
    const QFileInfo b(backup() + QStringLiteral("/files") + docs + QStringLiteral("/b.txt"));
    EXPECT_TRUE(items(id(device + "/b.txt"))
                    .contains(QStringLiteral("<lastModification>")
                        + b.lastModified().toString(QStringLiteral("yyyyMMdd'T'hhmmss"))
                        + QStringLiteral("</lastModification>")));
}

// Versions as a drive holds them, whatever wrote them: the stamp alone, as an
// earlier engine named every one, beside the numbered ones of that second,
// also on a drive copied without its dates. They are listed oldest first by
// the time their names say, a tenth of one second after its ninth, each
// dated by its name.
TEST_F(RestoreAndDriveTest, VersionsAreListedByTheTimeTheirNamesSayThenByTheirNumber)
{
    const QString docs = source() + QStringLiteral("/docs");
    backedUp(docs + QStringLiteral("/a.txt"), "new");
    const QString folder = backup() + QStringLiteral("/versions") + docs + QStringLiteral("/a.txt/");
    const QStringList names{ QStringLiteral("20240101T100000"), QStringLiteral("20240101T100000-1"),
        QStringLiteral("20240101T100000-2"), QStringLiteral("20240101T100000-10"), QStringLiteral("20240201T090000") };
    // Written today and in another order: the files' own dates tell nothing.
    for (const int i : { 3, 4, 1, 0, 2 })
        write(folder + names[i], names[i].toUtf8());
    QStringList ids;
    for (const QString& name : names)
        ids << QStringLiteral("version:") + docs + QStringLiteral("/a.txt@") + name;
    const QString versions = QStringLiteral("versions:") + docs + QStringLiteral("/a.txt");
    EXPECT_EQ(itemTexts(versions, QStringLiteral("id")).join(QLatin1Char(' ')).toStdString(),
        ids.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(itemTexts(versions, QStringLiteral("lastModification")).join(QLatin1Char(' ')).toStdString(),
        "20240101T100000 20240101T100000 20240101T100000 20240101T100000 20240201T090000");
}

TEST_F(RestoreAndDriveTest, InclusionStatesAnswerOnlyWhatIsTrue)
{
    const QString targets = QStringLiteral("<targets><target>/a</target><target exclude=\"true\">/a/x</target>"
                                           "<target>/b/y</target></targets>");
    const QString uris = QStringLiteral("<uris><uri>/a</uri><uri>/a/x</uri><uri>/b</uri><uri>/c</uri></uris>");
    EXPECT_STREQ(vlBackup_GetUriInclusionState(wide(targets).c_str(), wide(uris).c_str()),
        L"<uris><uri included=\"true\" hasChildrenExcluded=\"true\"/><uri/><uri hasChildrenIncluded=\"true\"/>"
        L"<uri/></uris>");
}

} // namespace
