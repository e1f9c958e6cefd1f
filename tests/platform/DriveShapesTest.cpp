// Every file the person has is backed up, whatever shape took its place
// before, and only the person's files come back: the engine's own temporary
// files (a copy or a restore on its way in) are never backed up, listed,
// counted or restored, a person's file named like one keeps its copy, and a
// drive alone never decides that a plain file in a copy's place is genuine.
// On the stand-in engine started as the program starts it, over temporary
// folders.

#include "DriveAndHome.h"

#include "GuardedFile.h"
#include "WithoutFileRights.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace {

using vl::test::wide;

class DriveShapesTest : public vl::test::DriveAndHomeTest
{
protected:
    QString docs() const { return home() + QStringLiteral("/docs"); }
    QString backup() const { return drive() + QStringLiteral("/profiles/Home"); }
    QString copyOf(const QString& original) const { return backup() + QStringLiteral("/files") + original; }

    // Makes and opens the profile "Home" backing up "docs", keeping `revisions` older versions.
    void openProfile(const wchar_t* password, int revisions) { openProfileOn(docs(), L"Home", password, revisions); }

    // A pass from its own start: the figures an earlier pass sent after its
    // end may still be waiting.
    std::vector<std::wstring> backUp()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        eventsUntil(L"presync_begin");
        return eventsUntil(L"sync_end");
    }
    // A pass and the figures that follow it.
    std::vector<std::wstring> backUpWithFigures()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        eventsUntil(L"presync_begin");
        return eventsUntil(L"profile_last_backup_summary");
    }

    static std::wstring elementOf(const std::wstring& event, const std::wstring& name)
    {
        const auto start = event.find(L"<" + name + L">");
        if (start == std::wstring::npos)
            return {};
        const auto from = start + name.size() + 2;
        return event.substr(from, event.find(L"</" + name + L">", from) - from);
    }
    // The paths the events of `type` name with that status.
    static std::set<QString> named(
        const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& status)
    {
        std::set<QString> paths;
        for (const auto& event : events)
            if (typeOf(event) == type && elementOf(event, L"status") == status)
                paths.insert(QString::fromStdWString(elementOf(event, L"uri")));
        return paths;
    }
    static bool mentions(const std::vector<std::wstring>& events, const std::wstring& part)
    {
        for (const auto& event : events)
            if (event.find(part) != std::wstring::npos)
                return true;
        return false;
    }
    // The names the restore tree lists in the drive's copy of `folder`.
    static QStringList listed(const QString& folder)
    {
        const QString answer
            = QString::fromWCharArray(vlBackup_GetChildren(wide(QStringLiteral("device:") + folder).c_str(), 0));
        QStringList names;
        const QRegularExpression id(QStringLiteral("<id>device:([^<]*)</id>"));
        for (auto it = id.globalMatch(answer); it.hasNext();)
            names << QFileInfo(it.next().captured(1)).fileName();
        names.sort();
        return names;
    }
};

// A file that became a folder of the same name, and a folder that became a
// file: the next run backs up the new one, and the old one is kept as an
// older version that restores, whatever the profile keeps of replaced copies.
TEST_F(DriveShapesTest, FileAndFolderThatTookEachOthersPlaceAreBothBackedUp)
{
    for (const int revisions : { 0, 3 }) {
        SCOPED_TRACE(revisions);
        const QString report = docs() + QStringLiteral("/report");
        const QString album = docs() + QStringLiteral("/album");
        write(report, "the report as a file");
        write(album + QStringLiteral("/one.jpg"), "photo one");
        write(album + QStringLiteral("/trip/two.jpg"), "photo two");
        openProfile(kPassword, revisions);
        backUp();

        ASSERT_TRUE(QFile::remove(report));
        write(report + QStringLiteral("/part1.txt"), "the report's first part");
        ASSERT_TRUE(QDir(album).removeRecursively());
        write(album, "the album as a file");
        const auto events = backUp();
        EXPECT_FALSE(mentions(events, L"<status>ERROR"));
        EXPECT_EQ(named(events, L"sync_item", L"BACKEDUP"),
            std::set<QString>({ report + QStringLiteral("/part1.txt"), album }));
        EXPECT_EQ(elementOf(events.back(), L"status"), L"COMPLETE");
        // A second run finds everything backed up.
        EXPECT_TRUE(named(backUp(), L"sync_item", L"BACKEDUP").empty());

        const QString out = home() + QStringLiteral("/out");
        restore(QStringLiteral("device:") + docs(), out);
        EXPECT_EQ(read(out + QStringLiteral("/docs/report/part1.txt")), QByteArray("the report's first part"));
        EXPECT_EQ(read(out + QStringLiteral("/docs/album")), QByteArray("the album as a file"));

        const QStringList reportVersions = itemTexts(QStringLiteral("device:") + report, QStringLiteral("version"));
        ASSERT_EQ(reportVersions.size(), 1);
        restore(reportVersions[0], out + QStringLiteral("/older"));
        EXPECT_EQ(read(out + QStringLiteral("/older/report")), QByteArray("the report as a file"));
        for (const QString& photo : { QStringLiteral("/one.jpg"), QStringLiteral("/trip/two.jpg") }) {
            SCOPED_TRACE(photo.toStdString());
            const QStringList versions = itemTexts(QStringLiteral("versions:") + album + photo, QStringLiteral("id"));
            ASSERT_EQ(versions.size(), 1);
            restore(versions[0], out + QStringLiteral("/older"));
            EXPECT_EQ(read(out + QStringLiteral("/older") + photo.mid(photo.lastIndexOf(QLatin1Char('/')))),
                photo == QStringLiteral("/one.jpg") ? QByteArray("photo one") : QByteArray("photo two"));
        }

        ASSERT_STREQ(deleteProfile(L"Home").c_str(), kSuccessAnswer);
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A folder that became a file: the copies of the folder's files, kept on the
// drive, are older versions of the file, reached from the file's row (alone,
// or among its folder's rows, where one id stands for them) as the copy of a
// file that became a folder is from the folder's; each restores byte for
// byte, on a plain and on an encrypted profile.
TEST_F(DriveShapesTest, FolderThatBecameAFileHasItsFilesAsOlderVersions)
{
    for (const wchar_t* password : { L"", kPassword }) {
        SCOPED_TRACE(password[0] ? "encrypted" : "plain");
        const QString album = docs() + QStringLiteral("/album");
        write(album + QStringLiteral("/one.jpg"), "photo one");
        write(album + QStringLiteral("/trip/two.jpg"), "photo two");
        write(docs() + QStringLiteral("/notes.txt"), "notes");
        openProfile(password, 0);
        backUp();
        ASSERT_TRUE(QDir(album).removeRecursively());
        write(album, "the album as a file");
        backUp();

        const QStringList alone = itemTexts(QStringLiteral("device:") + album, QStringLiteral("version"));
        const QString request = QStringLiteral("<children><id>device:%1</id><id>device:%2/notes.txt</id></children>")
                                    .arg(album, docs());
        const QString rows = QString::fromWCharArray(vlBackup_ReadItems(wide(request).c_str(), 0));
        EXPECT_TRUE(rows.contains(QStringLiteral("<version>versions:") + album + QStringLiteral("</version>")));
        const QStringList expanded = itemTexts(QStringLiteral("versions:") + album, QStringLiteral("id"));
        EXPECT_EQ(itemTexts(QStringLiteral("versions:") + album, QStringLiteral("name")),
            QStringList({ QStringLiteral("one.jpg"), QStringLiteral("two.jpg") }));
        EXPECT_EQ(expanded, alone);
        ASSERT_EQ(alone.size(), 2);
        const QString out = home() + QStringLiteral("/out");
        for (const QString& version : alone) {
            SCOPED_TRACE(version.toStdString());
            const auto events = restore(version, out);
            EXPECT_FALSE(mentions(events, L"NOT_COPIED"));
        }
        EXPECT_EQ(read(out + QStringLiteral("/one.jpg")), QByteArray("photo one"));
        EXPECT_EQ(read(out + QStringLiteral("/two.jpg")), QByteArray("photo two"));
        // The folder's listing still gives the file as it is now.
        restore(QStringLiteral("device:") + docs(), out);
        EXPECT_EQ(read(out + QStringLiteral("/docs/album")), QByteArray("the album as a file"));

        ASSERT_STREQ(deleteProfile(L"Home").c_str(), kSuccessAnswer);
        backupEvents();
        QDir(docs()).removeRecursively();
        QDir(out).removeRecursively();
    }
}

// A person's files named like the engine's temporary files (".vltmp-" and ten
// letters or digits, "<name>.vlpart" beside <name>) are the person's: backed
// up, counted, listed, and kept on the drive after the person deletes them,
// also when the engine next copies into that folder.
TEST_F(DriveShapesTest, PersonsFilesNamedLikeTheEngineTemporariesKeepTheirCopies)
{
    const QString lookAlike = docs() + QStringLiteral("/.vltmp-abcdefghij");
    const QString part = docs() + QStringLiteral("/notes.txt.vlpart");
    write(lookAlike, "mine, 20 bytes long!");
    write(docs() + QStringLiteral("/notes.txt"), "notes");
    write(part, "mine too");
    openProfile(L"", 0);
    const auto first = backUpWithFigures();
    EXPECT_EQ(named(first, L"sync_item", L"BACKEDUP"),
        std::set<QString>({ lookAlike, part, docs() + QStringLiteral("/notes.txt") }));
    EXPECT_EQ(elementOf(first.back(), L"fileCount"), L"3");

    ASSERT_TRUE(QFile::remove(lookAlike));
    ASSERT_TRUE(QFile::remove(part));
    write(docs() + QStringLiteral("/notes.txt"), "notes, longer now");
    write(docs() + QStringLiteral("/new.txt"), "new");
    const auto second = backUpWithFigures();
    EXPECT_EQ(named(second, L"sync_item", L"BACKEDUP"), std::set<QString>({ docs() + QStringLiteral("/new.txt") }));
    EXPECT_EQ(elementOf(second.back(), L"fileCount"), L"4");
    EXPECT_EQ(elementOf(second.back(), L"dataSize"), std::to_wstring(20 + 17 + 8 + 3));
    EXPECT_EQ(listed(docs()),
        QStringList({ QStringLiteral(".vltmp-abcdefghij"), QStringLiteral("new.txt"), QStringLiteral("notes.txt"),
            QStringLiteral("notes.txt.vlpart") }));

    const QString out = home() + QStringLiteral("/out");
    restore(QStringLiteral("device:") + docs(), out);
    EXPECT_EQ(read(out + QStringLiteral("/docs/.vltmp-abcdefghij")), QByteArray("mine, 20 bytes long!"));
    EXPECT_EQ(read(out + QStringLiteral("/docs/notes.txt.vlpart")), QByteArray("mine too"));
}

// What an engine is writing is never the person's: a temporary file held by
// its writer (a restore of this engine or of another on the same home) is
// left out of a backup and the file it becomes is backed up; what a copy cut
// short left in the engine's own folder on the drive is never listed,
// counted or restored.
TEST_F(DriveShapesTest, WhatTheEngineIsWritingIsNeverBackedUpListedOrRestored)
{
    write(docs() + QStringLiteral("/a.txt"), "a");
    openProfile(L"", 0);
    backUp();

    std::filesystem::path temporary;
    const std::filesystem::path letter(QFile::encodeName(docs() + QStringLiteral("/letter.txt")).toStdString());
    {
        const vl::guarded::Fd writing(vl::guarded::createTemporary(letter, temporary, 0644));
        ASSERT_GE(writing.get(), 0);
        ASSERT_EQ(::write(writing.get(), "half", 4), 4);
        const auto events = backUp();
        EXPECT_FALSE(mentions(events, L".vltmp-"));
        EXPECT_EQ(QDir(copyOf(docs())).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("a.txt") }));
        ASSERT_EQ(::rename(temporary.c_str(), letter.c_str()), 0);
    }
    EXPECT_EQ(
        named(backUp(), L"sync_item", L"BACKEDUP"), std::set<QString>({ docs() + QStringLiteral("/letter.txt") }));

    write(backup() + QStringLiteral("/partial/.vltmp-0123456789"), "cut short");
    EXPECT_EQ(listed(docs()), QStringList({ QStringLiteral("a.txt"), QStringLiteral("letter.txt") }));
    const auto figures = backUpWithFigures();
    EXPECT_EQ(elementOf(figures.back(), L"fileCount"), L"2");
    const QString out = home() + QStringLiteral("/out");
    const auto events = restore(QStringLiteral("device:") + docs(), out);
    EXPECT_FALSE(mentions(events, L".vltmp-"));
    EXPECT_EQ(QDir(out + QStringLiteral("/docs")).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("a.txt"), QStringLiteral("letter.txt") }));
}

// On a drive an earlier engine laid out (its temporary files among the
// copies, no folder of the engine's own), a person's files named like those
// temporary files are the person's, told by nothing but what the drive holds:
// listed and restored byte for byte on the computer that backed them up after
// it deleted them, on a new computer with another home, and after the first
// backup of this engine made its own folder there. The drive cannot tell a
// copy an earlier engine cut short from them either, and keeps it: a plain
// one comes back as it is, an encrypted one fails its check and is said damaged.
TEST_F(DriveShapesTest, PersonsFilesNamedLikeAnEarlierEnginesLeftoversAreListedAndRestoredEverywhere)
{
    const std::map<QString, QByteArray> files = {
        { QStringLiteral(".vltmp-abcdefghij"), "mine, 20 bytes long!" },
        { QStringLiteral("notes.txt"), "notes" },
        { QStringLiteral("notes.txt.vlpart"), "mine too" },
        { QStringLiteral("x.vlpart"), "beside a folder x" },
        { QStringLiteral("x/inner.txt"), "inside x" },
    };
    for (const auto& [name, content] : files)
        write(docs() + QLatin1Char('/') + name, content);
    openProfile(L"", 0);
    backUp();
    ASSERT_TRUE(QDir(backup() + QStringLiteral("/partial")).removeRecursively());
    for (const char* gone : { ".vltmp-abcdefghij", "notes.txt.vlpart", "x.vlpart" })
        ASSERT_TRUE(QFile::remove(docs() + QLatin1Char('/') + QLatin1String(gone)));
    QTemporaryDir newData;
    QTemporaryDir newHome;
    ASSERT_TRUE(newData.isValid() && newHome.isValid());

    const auto everyFileComesBack = [&](const std::map<QString, QByteArray>& expected) {
        QStringList names;
        for (const auto& [name, content] : expected)
            names << name.section(QLatin1Char('/'), 0, 0);
        names.removeDuplicates();
        names.sort();
        EXPECT_EQ(listed(docs()), names);
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        const auto events = restore(QStringLiteral("device:") + docs(), out.path());
        EXPECT_TRUE(named(events, L"fs_event", L"NOT_COPIED").empty());
        for (const auto& [name, content] : expected)
            EXPECT_EQ(read(out.path() + QStringLiteral("/docs/") + name), content) << name.toStdString();
    };
    const auto onNewComputer = [&] {
        vlBackupControl_Reset();
        startOn(newData.path(), newHome.path());
        open(L"");
    };
    const auto onThisComputer = [&] {
        vlBackupControl_Reset();
        restart();
        open(L"");
    };
    {
        SCOPED_TRACE("on the computer that backed them up, after it deleted them");
        everyFileComesBack(files);
    }
    {
        SCOPED_TRACE("on a new computer");
        onNewComputer();
        everyFileComesBack(files);
    }
    {
        SCOPED_TRACE("beside the engine's own folder, made since");
        onThisComputer();
        write(docs() + QStringLiteral("/new.txt"), "new");
        backUp();
        ASSERT_TRUE(QFileInfo(backup() + QStringLiteral("/partial")).isDir());
        std::map<QString, QByteArray> now = files;
        now[QStringLiteral("new.txt")] = "new";
        everyFileComesBack(now);
        onNewComputer();
        everyFileComesBack(now);
    }
}

// A copy an earlier engine cut short among the copies of an encrypted
// profile is no copy of the person's file of that name: it is listed, as the
// drive cannot tell, and its restore is refused as damaged, never written.
TEST_F(DriveShapesTest, EncryptedCopyAnEarlierEngineCutShortIsSaidDamaged)
{
    write(docs() + QStringLiteral("/a.txt"), "a letter long enough to be cut short");
    openProfile(kPassword, 0);
    backUp();
    ASSERT_TRUE(QDir(backup() + QStringLiteral("/partial")).removeRecursively());
    const QString cutShort = docs() + QStringLiteral("/.vltmp-9876543210");
    write(copyOf(cutShort), read(copyOf(docs() + QStringLiteral("/a.txt"))).left(30));
    EXPECT_EQ(listed(docs()), QStringList({ QStringLiteral(".vltmp-9876543210"), QStringLiteral("a.txt") }));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const auto events = restore(QStringLiteral("device:") + docs(), out.path());
    EXPECT_EQ(named(events, L"fs_event", L"NOT_COPIED"), std::set<QString>({ cutShort }));
    EXPECT_TRUE(mentions(events, L"damaged"));
    EXPECT_EQ(QDir(out.path() + QStringLiteral("/docs")).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("a.txt") }));
}

// An engine's temporary file says whose it is by its name, whether or not
// the disk keeps locks: one held by its writer, one whose writer lost its
// lock (a disk without locks), and one a restore cut short left behind are
// never backed up. The next restore into that folder clears what a writer
// left, never one still being written, and never a person's file named like
// one (an earlier engine's form, or the engine's form with a wrong check).
TEST_F(DriveShapesTest, AnEnginesTemporaryIsKnownByItsNameAndTheNextRestoreThereClearsWhatWasLeft)
{
    write(docs() + QStringLiteral("/a.txt"), "a");
    const QStringList persons { QStringLiteral(".vltmp-abcdefghij"), QStringLiteral(".vltmp-abcdefghij-abcdef") };
    for (const QString& name : persons)
        write(docs() + QLatin1Char('/') + name, "the person's own");
    openProfile(L"", 0);
    EXPECT_EQ(named(backUp(), L"sync_item", L"BACKEDUP"),
        std::set<QString>({ docs() + QStringLiteral("/a.txt"), docs() + QLatin1Char('/') + persons[0],
            docs() + QLatin1Char('/') + persons[1] }));

    enum class Writer { Holds, LostItsLock, Gone };
    struct Case {
        const char* name;
        Writer writer;
    };
    const Case cases[] = { { "held by its writer", Writer::Holds },
        { "its writer without a lock, as on a disk without locks", Writer::LostItsLock },
        { "left by a restore cut short", Writer::Gone } };
    std::vector<std::unique_ptr<vl::guarded::Fd>> writers;
    std::map<Writer, QString> temporaries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path temporary;
        const std::filesystem::path letter(QFile::encodeName(docs() + QStringLiteral("/letter.txt")).toStdString());
        auto writing = std::make_unique<vl::guarded::Fd>(vl::guarded::createTemporary(letter, temporary, 0644));
        ASSERT_GE(writing->get(), 0);
        ASSERT_EQ(::write(writing->get(), "half", 4), 4);
        temporaries[c.writer] = QFile::decodeName(temporary.c_str());
        if (c.writer == Writer::LostItsLock)
            ASSERT_EQ(::flock(writing->get(), LOCK_UN), 0);
        if (c.writer == Writer::Gone)
            writing.reset();
        else
            writers.push_back(std::move(writing));
        const auto events = backUp();
        EXPECT_TRUE(named(events, L"sync_item", L"BACKEDUP").empty());
        EXPECT_FALSE(mentions(events, L"letter"));
        EXPECT_EQ(QDir(copyOf(docs())).entryList(QDir::Files | QDir::Hidden),
            QStringList({ persons[0], persons[1], QStringLiteral("a.txt") }));
    }

    // Restored into the folder they are in.
    write(docs() + QStringLiteral("/a.txt"), "a, changed");
    const auto events = restore(QStringLiteral("device:") + docs() + QStringLiteral("/a.txt"), docs());
    EXPECT_TRUE(holds(events, L"copy_end", L"COMPLETE"));
    EXPECT_EQ(read(docs() + QStringLiteral("/a.txt")), QByteArray("a"));
    EXPECT_TRUE(QFileInfo::exists(temporaries[Writer::Holds]));
    EXPECT_FALSE(QFileInfo::exists(temporaries[Writer::Gone]));
    for (const QString& name : persons)
        EXPECT_EQ(read(docs() + QLatin1Char('/') + name), QByteArray("the person's own")) << name.toStdString();
}

// The figures of what the drive holds count every folder of copies they can
// read and say which one they could not: a part is never given as the whole.
TEST_F(DriveShapesTest, FiguresCountWhatCanBeReadAndSayWhatCouldNot)
{
    write(docs() + QStringLiteral("/a.txt"), QByteArray(10, 'a'));
    write(docs() + QStringLiteral("/shut/b.txt"), QByteArray(20, 'b'));
    write(docs() + QStringLiteral("/z/c.txt"), QByteArray(30, 'c'));
    openProfile(L"", 0);
    EXPECT_EQ(elementOf(backUpWithFigures().back(), L"fileCount"), L"3");
    // Its thread gone, the next run's thread is one this thread starts.
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);

    const QByteArray shut = QFile::encodeName(copyOf(docs() + QStringLiteral("/shut")));
    ASSERT_EQ(::chmod(shut.constData(), 0), 0);
    const auto reopen = qScopeGuard([&shut] { ::chmod(shut.constData(), 0755); });
    // Also as root: the run's worker is started by this thread, without the rights to read past permissions.
    const vl::test::WithoutFileRights unprivileged;
    ASSERT_TRUE(unprivileged.given());
    const int opened = ::open(shut.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened >= 0)
        ::close(opened);
    ASSERT_LT(opened, 0) << "this thread still reads a folder whatever its permissions say";
    const auto events = backUpWithFigures();
    EXPECT_EQ(elementOf(events.back(), L"fileCount"), L"2");
    EXPECT_EQ(elementOf(events.back(), L"dataSize"), L"40");
    EXPECT_TRUE(mentions(events, L"leave out what could not be read: " + wide(QString::fromUtf8(shut))));
}

// A profile whose key came after its first copies reads a plain copy only
// through the sealed list of them. A drive whose list was removed, whose
// record no longer says the list was made and whose only encrypted copy was
// replaced by a plain file never gives that file back on a computer that did
// not give the profile its key, and no backup there seals it into a new list.
TEST_F(DriveShapesTest, DriveWithItsListRemovedNeverRestoresForeignBytes)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    const QString other = docs() + QStringLiteral("/other.txt");
    write(letter, "plain days");
    write(other, "other days");
    openProfile(L"", 0);
    backUp();
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kPassword, L""), kSuccessAnswer);
    const QString list = backup() + QStringLiteral("/plain-copies");
    ASSERT_NE(read(list), QByteArray("<missing>"));
    // The letter's copy stays plain, the person has it no longer; the other's is made again, sealed.
    ASSERT_TRUE(QFile::remove(letter));
    write(other, "other, sealed now");
    backUp();
    vlBackup_LogOffCurrentProfile();
    backupEvents();

    ASSERT_TRUE(QFile::remove(list));
    const QString account = backup() + QStringLiteral("/account.xml");
    QByteArray record = read(account);
    ASSERT_TRUE(record.contains(" plainCopiesListed=\"true\""));
    write(account, record.replace(" plainCopiesListed=\"true\"", ""));
    write(copyOf(other), "foreign bytes");

    QTemporaryDir newData;
    QTemporaryDir newHome;
    ASSERT_TRUE(newData.isValid() && newHome.isValid());
    vlBackupControl_Reset();
    startOn(newData.path(), newHome.path());
    ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", kPassword), kSuccessAnswer);
    backupEvents();
    const QString out = newHome.path() + QStringLiteral("/out");
    const auto events = restore(QStringLiteral("device:") + other, out);
    EXPECT_EQ(named(events, L"fs_event", L"NOT_COPIED"), std::set<QString>({ other }));
    EXPECT_EQ(read(out + QStringLiteral("/other.txt")), QByteArray("<missing>"));
    backUp();
    EXPECT_EQ(read(list), QByteArray("<missing>")) << "made again from what the drive holds";
}

// The computer that gave the profile its password while the drive was away
// lists the copies made before as soon as it opens the profile with the
// drive there, and restores them.
TEST_F(DriveShapesTest, PasswordGivenWithTheDriveAwayKeepsThePlainCopiesReadable)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    write(letter, "plain days");
    openProfile(L"", 0);
    backUp();
    vlBackup_LogOffCurrentProfile();
    backupEvents();

    const QString data = QString::fromStdWString(dataFolder());
    startOn(data, home(), drive() + QStringLiteral("/unplugged"));
    ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", L""), kSuccessAnswer);
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kPassword, L""), kSuccessAnswer);
    vlBackup_LogOffCurrentProfile();
    backupEvents();

    const QString list = backup() + QStringLiteral("/plain-copies");
    EXPECT_EQ(read(list), QByteArray("<missing>"));
    startOn(data, home());
    ASSERT_STREQ(vlBackup_SetCurrentProfile(L"Home", kPassword), kSuccessAnswer);
    backupEvents();
    EXPECT_NE(read(list), QByteArray("<missing>"));
    const QString out = home() + QStringLiteral("/out");
    EXPECT_EQ(
        named(restore(QStringLiteral("device:") + letter, out), L"fs_event", L"COPIED"), std::set<QString>({ letter }));
    EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("plain days"));
    const QByteArray made = read(list);
    backUp();
    EXPECT_EQ(read(list), made) << "made once";
}

// The copies made before the password go with the profile when the person
// moves its data elsewhere, and so does the sealed list that vouches for them.
TEST_F(DriveShapesTest, MovedProfileStillRestoresTheCopiesMadeBeforeItsPassword)
{
    const QString letter = docs() + QStringLiteral("/letter.txt");
    write(letter, "plain days");
    openProfile(L"", 0);
    backUp();
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kPassword, L""), kSuccessAnswer);
    ASSERT_NE(read(backup() + QStringLiteral("/plain-copies")), QByteArray("<missing>"));
    const QString moved = home() + QStringLiteral("/moved/Home");
    ASSERT_STREQ(vlBackupDesktop_MoveCurrentProfile(wide(moved).c_str()), kSuccessAnswer);
    backupEvents();

    const QString out = home() + QStringLiteral("/out");
    EXPECT_EQ(
        named(restore(QStringLiteral("device:") + letter, out), L"fs_event", L"COPIED"), std::set<QString>({ letter }));
    EXPECT_EQ(read(out + QStringLiteral("/letter.txt")), QByteArray("plain days"));
}

} // namespace
