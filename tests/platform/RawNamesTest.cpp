// A file whose name is not UTF-8 (a Latin-1 name from an old archive) is
// backed up under its own bytes, listed in the trees with a readable name,
// reached by the id the trees give and restored byte for byte under its own
// name, plain or encrypted.

#include "StandInEngine.h"

#include <QXmlStreamReader>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::wide;

// Names as the disk holds them: Qt cannot spell these.
const QByteArray kLatinFile = "caf\xE9.txt";
// The escape ends before the "m", which is no hex digit, so the name is five bytes with a lone
// 0xFC, which is not valid UTF-8.
const QByteArray kLatinFolder = "Alb\xFCm";
// The single undecodable byte 0xE9 shows as one U+FFFD, so this is the text to look for in trees
// and events, never a path to open.
const QString kShownFile = QStringLiteral("caf\uFFFD.txt");

// Goes straight to the system calls, so the bytes of the path reach the disk without passing
// through QString. An existing file is emptied first.
bool writeRaw(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // The close comes first in the condition, so the descriptor is released even after a short or
    // failed write; either failure makes the result false.
    return ::close(fd) == 0 && written;
}

QByteArray readRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // The marker text keeps a file that cannot be opened apart from an empty one, and shows up in
    // the message of a failed comparison.
    if (fd < 0)
        return "<missing>";
    QByteArray content;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, got);
    ::close(fd);
    return content;
}

bool existsRaw(const QByteArray& path)
{
    struct stat info {
    };
    // lstat looks at the entry itself, so a folder counts as well, and a link counts even if its
    // target is gone.
    return ::lstat(path.constData(), &info) == 0;
}

// The texts of every element `name` in one answer or event (the last event
// of a poll still ends with its list's closing tag).
QStringList valuesOf(QString xml, const QString& name)
{
    // The closing tag is nine characters long. Left on the last event it would be an end tag
    // without a start, and the reader would report an error.
    if (xml.endsWith(QLatin1String("</events>")))
        xml.chop(9);
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Text of child elements is joined into the value instead of raising an error. The reader
        // then stands at the element's end, so an element of the same name nested inside gives no
        // value of its own.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            values << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // An error also ends the loop above, so a malformed answer fails the test here while the
    // values read before it are still returned.
    EXPECT_FALSE(reader.hasError()) << xml.toStdString();
    return values;
}

struct Item {
    QString id;
    QString name;
    QString uri;
};

// Each test starts from a source with two files: one with a Latin-1 name in a plain folder, and
// one with a plain name in a Latin-1 folder. openProfile must run before onDrive, which builds its
// path from the profile's name.
class RawNames : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        // A fatal failure here makes the test framework skip the test body; TearDown still runs.
        ASSERT_TRUE(m_source.isValid() && m_drive.isValid() && m_out.isValid());
        // The source path as bytes. Raw names are appended to it as QByteArray, because a detour
        // through QString would replace their odd byte and name another file.
        m_native = QFile::encodeName(m_source.path());
        ASSERT_EQ(::mkdir(m_native + "/Archive", 0755), 0);
        ASSERT_EQ(::mkdir(m_native + "/" + kLatinFolder, 0755), 0);
        ASSERT_TRUE(writeRaw(m_native + "/Archive/" + kLatinFile, "Latin-1 name\n\x01\xFF"));
        ASSERT_TRUE(writeRaw(m_native + "/" + kLatinFolder + "/song.txt", "in a Latin-1 folder"));
        // The source is handed over first and the drive second; onDrive looks for the copies below
        // the second.
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
    }

    void TearDown() override
    {
        StandInEngineTest::TearDown();
        // QTemporaryDir cannot remove what Qt cannot name.
        std::error_code ignored;
        for (const QString& path : { m_source.path(), m_drive.path(), m_out.path(),
                 QString::fromStdWString(dataFolder()) }) {
            // Built from a byte string, the path keeps its names unchanged, and so do the entries
            // listed below it.
            const std::filesystem::path folder = QFile::encodeName(path).toStdString();
            // The entries are gathered before any is removed, since it is unspecified whether a
            // directory iterator notices changes made while it runs. The top folders themselves
            // stay.
            std::vector<std::filesystem::path> entries;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                entries.push_back(entry.path());
            for (const auto& entry : entries)
                std::filesystem::remove_all(entry, ignored);
        }
    }

    void openProfile(const wchar_t* name, const wchar_t* password)
    {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_STREQ(vlBackup_CreateProfile(name, password, L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(name, password);
        // Takes the events of the opening out of the way, so that later reads begin with those of
        // the work under test.
        backupEvents();
        m_profile = QString::fromWCharArray(name).toUtf8();
    }

    // Where the open profile keeps the copy of a file below the source.
    QByteArray onDrive(const QByteArray& below) const
    {
        // The whole source path is repeated below "files". With source /tmp/s, drive /tmp/d and
        // profile Plain, "/Archive/a" gives /tmp/d/profiles/Plain/files/tmp/s/Archive/a. m_native
        // and below each bring their own leading slash.
        return QFile::encodeName(m_drive.path()) + "/profiles/" + m_profile + "/files" + m_native + below;
    }

    // The items of a folder of a tree, as the trees read them.
    static std::vector<Item> itemsOf(const QString& nodeId)
    {
        // Two steps: the answer listing the children is passed on unchanged as the request that
        // reads their items.
        const QString children = QString::fromStdWString(vlBackup_GetChildren(wide(nodeId).c_str(), 0x208));
        const QString answer = QString::fromStdWString(vlBackup_ReadItems(wide(children).c_str(), 0));
        std::vector<Item> items;
        QXmlStreamReader reader(answer);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            // An item element opens a new entry, and the elements after it fill the last one. Only
            // the first id is kept, so a later id inside the same item cannot replace it; anything
            // before the first item is passed over.
            if (reader.name() == QLatin1String("item"))
                items.emplace_back();
            else if (reader.name() == QLatin1String("id") && !items.empty() && items.back().id.isEmpty())
                items.back().id = reader.readElementText();
            else if (reader.name() == QLatin1String("name") && !items.empty())
                items.back().name = reader.readElementText();
            else if (reader.name() == QLatin1String("uri") && !items.empty())
                items.back().uri = reader.readElementText();
        }
        EXPECT_FALSE(reader.hasError()) << answer.toStdString();
        return items;
    }

    static std::optional<Item> named(const std::vector<Item>& items, const QString& name)
    {
        // The first match wins. Readable names need not be unique, as different undecodable bytes
        // all show as U+FFFD, but each folder of the source holds just one such name.
        for (const Item& item : items)
            if (item.name == name)
                return item;
        return std::nullopt;
    }

    // Restores the items into `destination` (their own places when empty);
    // the restore's file events.
    std::vector<std::wstring> restore(const QStringList& ids, const QString& destination)
    {
        QString targets = QStringLiteral("<targets>");
        // Ids go into XML text, so characters such as & and < must be escaped or the request would
        // not parse.
        for (const QString& id : ids)
            targets += QStringLiteral("<target>") + id.toHtmlEscaped() + QStringLiteral("</target>");
        targets += QStringLiteral("</targets>");
        EXPECT_STREQ(vlBackup_StartRestoreFromIdList(wide(targets).c_str(), wide(destination).c_str()),
            L"<result><status>SUCCESS</status></result>");
        return eventsUntil(L"copy_end");
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
    QTemporaryDir m_out;
    QByteArray m_native;
    QByteArray m_profile;
};

TEST_F(RawNames, LatinNameIsBackedUpListedAndRestoredByteForByte)
{
    struct Case {
        const wchar_t* profile;
        const wchar_t* password;
    };
    // Both rounds use the same source and the same output folder, so each round has to leave them
    // as it found them: the deleted file is restored and the restored folder removed.
    for (const Case& c : { Case{ L"Plain", L"" }, Case{ L"Sealed", L"pw" } }) {
        SCOPED_TRACE(QString::fromWCharArray(c.profile).toStdString());
        openProfile(c.profile, c.password);
        ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
        const auto events = eventsUntil(L"sync_end");
        QStringList backedUp;
        for (const std::wstring& event : events)
            if (typeOf(event) == L"sync_item" && event.find(L"BACKEDUP") != std::wstring::npos)
                backedUp << valuesOf(QString::fromStdWString(event), QStringLiteral("uri"));
        // The log shows a readable name for each file.
        backedUp.sort();
        // Sorting makes the order of the copies irrelevant; "Alb" comes before "Archive" because l
        // precedes r. The full comparison also fails on any extra, missing or repeated file.
        EXPECT_EQ(backedUp.join(QLatin1Char('\n')).toStdString(),
            (m_source.path() + QStringLiteral("/Alb\uFFFDm/song.txt\n") + m_source.path() + QStringLiteral("/Archive/")
                + kShownFile)
                .toStdString());
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(events.empty());
        EXPECT_NE(events.back().find(L"COMPLETE"), std::wstring::npos);

        // On the drive under its own bytes.
        EXPECT_TRUE(existsRaw(onDrive("/Archive/" + kLatinFile)));
        EXPECT_TRUE(existsRaw(onDrive("/" + kLatinFolder + "/song.txt")));
        // Only without a password are the bytes on the drive expected to equal the source. With
        // one, the restore further down checks the content.
        if (!*c.password) {
            EXPECT_EQ(readRaw(onDrive("/Archive/" + kLatinFile)), QByteArray("Latin-1 name\n\x01\xFF"));
        }

        // Both trees list it readably.
        const auto local = named(itemsOf(m_source.path() + QStringLiteral("/Archive")), kShownFile);
        // A fatal check, since the optional is dereferenced later; the same holds for the folder.
        ASSERT_TRUE(local);
        // The same path with the "device:" prefix asks the other tree.
        const auto device
            = named(itemsOf(QStringLiteral("device:") + m_source.path() + QStringLiteral("/Archive")), kShownFile);
        ASSERT_TRUE(device);
        const auto folder = named(itemsOf(QStringLiteral("device:") + m_source.path()), QStringLiteral("Alb\uFFFDm"));
        ASSERT_TRUE(folder);
        // The device tree reaches the folder's files by its id.
        EXPECT_TRUE(named(itemsOf(folder->id), QStringLiteral("song.txt")));

        // Back where it was, by the id the tree gave, byte for byte.
        ASSERT_EQ(::unlink(m_native + "/Archive/" + kLatinFile), 0);
        // The original has just been deleted, so the bytes read back below can only come from the
        // restore. The empty destination sends the file to its own place.
        auto restored = restore({ device->id }, QString());
        QStringList copied;
        // The "<" after COPIED ends the match at the closing tag, so a longer status beginning
        // with that word is not counted.
        for (const std::wstring& event : restored)
            if (typeOf(event) == L"fs_event" && event.find(L"<status>COPIED<") != std::wstring::npos)
                copied << valuesOf(QString::fromStdWString(event), QStringLiteral("uri"));
        EXPECT_EQ(copied.join(QLatin1Char('\n')).toStdString(),
            (m_source.path() + QStringLiteral("/Archive/") + kShownFile).toStdString());
        EXPECT_EQ(readRaw(m_native + "/Archive/" + kLatinFile), QByteArray("Latin-1 name\n\x01\xFF"));

        // A Latin-1 folder into a chosen folder keeps its name and content.
        const QByteArray out = QFile::encodeName(m_out.path());
        restored = restore({ folder->id }, m_out.path());
        EXPECT_EQ(readRaw(out + "/" + kLatinFolder + "/song.txt"), QByteArray("in a Latin-1 folder"));
        EXPECT_NE(restored.back().find(L"COMPLETE"), std::wstring::npos);

        // remove_all returns the number of entries removed, so zero fails. Clearing the folder
        // keeps this round's file from satisfying the next round's check.
        ASSERT_TRUE(std::filesystem::remove_all(out.toStdString() + "/" + kLatinFolder.toStdString()));
    }
}

// Including or excluding a Latin-1 folder by the uri the tree gave changes
// what the next backup takes.
TEST_F(RawNames, SelectionReachesLatinFolderByItsUri)
{
    openProfile(L"Home", L"");
    const auto folder = named(itemsOf(m_source.path()), QStringLiteral("Alb\uFFFDm"));
    ASSERT_TRUE(folder);
    const QString root = m_source.path().toHtmlEscaped();
    // The targets go in as XML with the root escaped, while the uri is an argument of its own and
    // goes in as it is. The answer is the new targets, used twice below.
    const QString excluded = QString::fromStdWString(vlBackup_ExcludeTargetUri(
        wide(QStringLiteral("<targets><target>%1</target></targets>").arg(root)).c_str(), wide(folder->uri).c_str()));
    // Here the uri sits inside XML, so it is escaped.
    const QString states = QString::fromStdWString(vlBackup_GetUriInclusionState(wide(excluded).c_str(),
        wide(QStringLiteral("<uris><uri>%1</uri></uris>").arg(folder->uri.toHtmlEscaped())).c_str()));
    EXPECT_EQ(states.indexOf(QStringLiteral("included=\"true\"")), -1) << states.toStdString();

    // The excluded targets are already XML and take the place of the whole targets element, so
    // they are inserted without escaping.
    const QString profile = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\">%1<filters/>"
                                           "</syncRule></syncRules></options></profile>")
                                .arg(excluded);
    vlBackup_UpdateCurrentProfile(wide(profile).c_str());
    backupEvents();
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    eventsUntil(L"sync_end");
    // Shows that the backup did run, so the absence of the folder below comes from the exclusion.
    EXPECT_TRUE(existsRaw(onDrive("/Archive/" + kLatinFile)));
    EXPECT_FALSE(existsRaw(onDrive("/" + kLatinFolder)));
}

// An online run takes the Latin-1 file too and names it in well-formed events.
TEST_F(RawNames, OnlineRunNamesLatinFileReadably)
{
    vlBackupControl_SetOnlineSupported(1);
    openProfile(L"Home", L"");
    const QString profile = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<syncRules><syncRule type=\"FILE\" location=\"ONLINE\"><targets><target>"
                                           "%1</target></targets><filters/></syncRule></syncRules></options></profile>")
                                .arg(m_source.path().toHtmlEscaped());
    vlBackup_UpdateCurrentProfile(wide(profile).c_str());
    createOnlineAccount(L"me@example.org", L"s3cret");
    ASSERT_NE(signInOnline(L"me@example.org", L"s3cret").back().find(L"<status>SUCCESS</status>"), std::wstring::npos);

    vlBackup_StartSync(L"online");
    // Waits at most 120000 ms, two minutes, for the run to finish; the events are read only
    // afterwards, in one go.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    QStringList sent;
    // valuesOf also fails the test on an event that does not parse, which is how well-formedness
    // is checked.
    for (const std::wstring& event : backupEvents())
        if (typeOf(event) == L"online_backup_info")
            sent << valuesOf(QString::fromStdWString(event), QStringLiteral("fileName"));
    sent.sort();
    EXPECT_EQ(sent.join(QLatin1Char('\n')).toStdString(),
        (m_source.path() + QStringLiteral("/Alb\uFFFDm/song.txt\n") + m_source.path() + QStringLiteral("/Archive/")
            + kShownFile)
            .toStdString());
}

// A profile that got its password after its first copies still gives back
// the older plain version of a file whose name is not UTF-8, byte for byte.
TEST_F(RawNames, OlderPlainVersionOfLatinNameRestoresAfterPasswordWasAdded)
{
    openProfile(L"Home", L"");
    // More than one revision is kept, so the plain copy can outlive the changed one that follows
    // it.
    const QString profile = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" nbRevisionToKeep=\"3\"/><syncRules>"
                                           "<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target>"
                                           "</targets><filters/></syncRule></syncRules></options></profile>")
                                .arg(m_source.path().toHtmlEscaped());
    ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(profile).c_str()), L"<result><status>SUCCESS</status></result>");
    backupEvents();
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    eventsUntil(L"sync_end");
    // Confirms that the first copy is plain before the password comes in.
    ASSERT_EQ(readRaw(onDrive("/Archive/" + kLatinFile)), QByteArray("Latin-1 name\n\x01\xFF"));

    // The order matters: the first backup ran without a password, and the file changes only after
    // the password is set, so the second backup makes a newer version under it.
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"pw", L""), L"<result><status>SUCCESS</status></result>");
    ASSERT_TRUE(writeRaw(m_native + "/Archive/" + kLatinFile, "sealed from now on"));
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    eventsUntil(L"sync_end");
    ASSERT_NE(readRaw(onDrive("/Archive/" + kLatinFile)), QByteArray("sealed from now on"));

    // The file's versions, as the restore list reads them.
    const auto device
        = named(itemsOf(QStringLiteral("device:") + m_source.path() + QStringLiteral("/Archive")), kShownFile);
    ASSERT_TRUE(device);
    // The request is written by hand around the file's id, in the form that itemsOf otherwise gets
    // from the engine.
    const QString request = QStringLiteral("<children><id>%1</id></children>").arg(device->id.toHtmlEscaped());
    const QStringList versions = valuesOf(
        QString::fromStdWString(vlBackup_ReadItems(wide(request).c_str(), 0)), QStringLiteral("version"));
    // Two backups ran, but one version is expected: the older one, as the restored bytes below
    // confirm.
    ASSERT_EQ(versions.size(), 1);

    // The version's text serves as the id to restore.
    const auto older = restore({ versions.front() }, m_out.path());
    QStringList notCopied;
    // Gathers whole events rather than a count, so a failure prints what was reported instead of
    // COPIED.
    for (const std::wstring& event : older)
        if (typeOf(event) == L"fs_event" && event.find(L"<status>COPIED<") == std::wstring::npos)
            notCopied << QString::fromStdWString(event);
    EXPECT_TRUE(notCopied.isEmpty()) << notCopied.join(QLatin1Char('\n')).toStdString();
    // Restored on its own, the file lands directly in the chosen folder, without its Archive
    // folder.
    EXPECT_EQ(readRaw(QFile::encodeName(m_out.path()) + "/" + kLatinFile), QByteArray("Latin-1 name\n\x01\xFF"));
    EXPECT_NE(older.back().find(L"COMPLETE"), std::wstring::npos);
    // No system event may accompany the restore. The narrowing of the text serves only the failure
    // message.
    for (const std::wstring& event : older)
        EXPECT_EQ(typeOf(event) == L"sys_event", false) << std::string(event.begin(), event.end());
}

} // namespace
