// A file a backup truly cannot take (here: below a folder nested past the
// longest path the system takes) is named as failed in the run, and the rest
// of the home is backed up all the same.

#include "StandInEngine.h"

#include <QXmlStreamReader>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::wide;

// Empties the open folder `dir` (closed on return) by handles, so that no
// path length limits how deep it goes.
void emptyFolder(int dir)
{
    // On success the stream takes over `dir`, and the closedir at the end closes it; on failure
    // `dir` is still open and has to be closed here.
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return;
    }
    // Names are collected before anything is removed, because readdir need not give a steady
    // listing while entries vanish.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    for (const std::string& name : names) {
        // O_DIRECTORY with O_NOFOLLOW makes this fail for files and symbolic links, so a link is
        // unlinked itself and its target is never entered.
        const int below = ::openat(::dirfd(stream), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
            // Empties and closes `below` first, since AT_REMOVEDIR only removes an empty folder.
            // One stream stays open per level of depth.
            emptyFolder(below);
            ::unlinkat(::dirfd(stream), name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(stream), name.c_str(), 0);
        }
    }
    ::closedir(stream);
}

class LeftOutFiles : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid() && m_drive.isValid());
        write(m_source.path() + QStringLiteral("/plain.txt"), "taken");
        // Folders nested until their path is longer than any path the system takes.
        const std::string level(200, 'd');
        int dir = ::open(QFile::encodeName(m_source.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        // Each level adds 201 characters, the name and its slash. With a 20-character root and a
        // PATH_MAX of 4096, 20 levels give 4040 and the loop goes on; the 21st gives 4241 and ends
        // it.
        for (qsizetype length = m_source.path().size(); length <= PATH_MAX + 1; length += qsizetype(level.size()) + 1) {
            ASSERT_EQ(::mkdirat(dir, level.c_str(), 0755), 0);
            // Steps down by handle and a single name, as the whole path would be refused with
            // ENAMETOOLONG near the bottom.
            const int below = ::openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(dir);
            ASSERT_GE(below, 0);
            dir = below;
        }
        const int file = ::openat(dir, "far.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ::close(dir);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "far", 3), 3);
        ::close(file);
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
    }

    void TearDown() override
    {
        StandInEngineTest::TearDown();
        // Deeper than QTemporaryDir can remove.
        const int dir = ::open(QFile::encodeName(m_source.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Takes over `dir` and leaves the root itself, now empty, for QTemporaryDir to remove when
        // the fixture is destroyed.
        if (dir >= 0)
            emptyFolder(dir);
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

TEST_F(LeftOutFiles, FileNoPathReachesIsNamedAsFailedAndTheRestIsTaken)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"");
    backupEvents();
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    // A multimap keeps items of equal status apart, so the counts below also catch an item
    // reported twice.
    std::multimap<std::string, QString> items; // status, uri
    for (const std::wstring& event : eventsUntil(L"sync_end")) {
        if (typeOf(event) != L"sync_item")
            continue;
        QXmlStreamReader reader(QString::fromStdWString(event));
        QString uri;
        QString status;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("uri"))
                uri = reader.readElementText();
            else if (reader.name() == QLatin1String("status"))
                status = reader.readElementText();
        }
        items.emplace(status.toStdString(), uri);
    }
    const QString deep = m_source.path() + QLatin1Char('/') + QString(200, QLatin1Char('d'));
    EXPECT_EQ(items.count("BACKEDUP"), 1u);
    const auto taken = items.find("BACKEDUP");
    if (taken != items.end()) {
        EXPECT_EQ(taken->second, m_source.path() + QStringLiteral("/plain.txt"));
    }
    // Fatal, unlike the checks above, because the next line dereferences the found entry.
    ASSERT_EQ(items.count("ERROR"), 1u);
    const QString failed = items.find("ERROR")->second;
    EXPECT_TRUE(failed.startsWith(deep)) << failed.toStdString();
    // The margin of 256 exceeds one level's 201. With the 20-character root the bound is 3840:
    // level 20 at 4040 passes, level 19 at 3839 does not.
    EXPECT_GT(QFile::encodeName(failed).size(), PATH_MAX - 256) << "names the deep folder, not one above it";
}

} // namespace
