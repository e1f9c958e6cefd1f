// The home the stand-in engine backs up, as the program meets it: the
// engine started on the program's drive, the home named by its settings
// file, a profile made and backed up through the C interface.

#include "StandInEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::wide;

class HomeSetup : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_root.isValid());
        m_savedHome = qgetenv("HOME");
        // The person's own home: an unusable setting must never fall back to it.
        ASSERT_TRUE(write(path("person/Private/diary.txt"), "not to be backed up"));
        qputenv("HOME", path("person").toLocal8Bit());
    }

    void TearDown() override
    {
        // Qt cannot remove a name that is not UTF-8: by its bytes.
        for (const QByteArray& folder : m_rawFolders) {
            ::unlink((folder + "/inside.txt").constData());
            ::rmdir(folder.constData());
        }
        qputenv("HOME", m_savedHome);
        StandInEngineTest::TearDown();
    }

    QString path(const QString& relative) const { return m_root.path() + QLatin1Char('/') + relative; }
    QByteArray nativePath(const QByteArray& relative) const
    {
        return QFile::encodeName(m_root.path()) + '/' + relative;
    }

    static bool write(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }

    void setHome(const QByteArray& value)
    {
        ASSERT_TRUE(
            write(QString::fromStdWString(dataFolder()) + QStringLiteral("/engine.ini"), "home=" + value + "\n"));
    }

    // Starts the engine on `drive` as the program does, opens (first makes)
    // the profile and backs it up once: the events up to the run's end.
    std::vector<std::wstring> backUp(const QString& drive)
    {
        QDir().mkpath(drive); // the drive the person chose
        vlAPP_Setup(wide(drive).c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        vlBackup_CreateProfile(L"Home", L"pw", L"");
        vlBackup_SetCurrentProfile(L"Home", L"pw");
        backupEvents();
        vlBackup_StartSync(L"sync");
        return eventsUntil(L"sync_end");
    }

    // The files below `folder`, relative to it; links are not followed.
    // The copies on a drive: each profile's own record lies beside them and is no copy.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        static const QRegularExpression record(QStringLiteral("^profiles/[^/]+/(account|profile)\\.xml$"));
        while (it.hasNext()) {
            const QString file = QDir(folder).relativeFilePath(it.next());
            if (!record.match(file).hasMatch())
                files << file;
        }
        files.sort();
        return files;
    }

    static QString textOf(const std::wstring& event, const QString& name)
    {
        QXmlStreamReader reader(QString::fromStdWString(event));
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
                return reader.readElementText();
        }
        return {};
    }

    static std::vector<std::wstring> ofType(const std::vector<std::wstring>& events, const std::wstring& type)
    {
        std::vector<std::wstring> found;
        for (const auto& event : events)
            if (typeOf(event) == type)
                found.push_back(event);
        return found;
    }

    QTemporaryDir m_root;
    QByteArray m_savedHome;
    QList<QByteArray> m_rawFolders;
};

// A home setting that cannot be used stops the run with the reason in the
// event log; nothing is copied, and the person's own home least of all.
// So does a home that is the drive itself, however it is spelled.
TEST_F(HomeSetup, UnusableHomeBacksUpNothingAndSaysWhy)
{
    ASSERT_TRUE(write(path("documents/letter.txt"), "a letter"));
    ASSERT_TRUE(write(path("not-a-folder"), "a file"));
    ASSERT_TRUE(QDir().mkpath(path("drive")));
    ASSERT_EQ(::symlink(path("drive").toLocal8Bit().constData(), path("drive-link").toLocal8Bit().constData()), 0);
    struct Case {
        const char* name;
        QByteArray setting;
        QByteArray folder; // made with a file in it, when not empty
        const char* reason;
    };
    const Case cases[] = {
        { "relative", "documents", {}, "not an absolute path" },
        { "missing", nativePath("none"), {}, "does not exist" },
        { "a file", nativePath("not-a-folder"), {}, "not a folder" },
        { "a NUL", nativePath("documents") + QByteArray(1, '\0') + "x", {}, "NUL" },
        { "not UTF-8", nativePath("caf\xe9"), nativePath("caf\xe9"), "not UTF-8" },
        { "overlong UTF-8",
            nativePath("a\xc0\xaf"
                       "b"),
            nativePath("a\xc0\xaf"
                       "b"),
            "not UTF-8" },
        { "a control character", nativePath("a\x01z"), nativePath("a\x01z"), "control character" },
        { "the drive", nativePath("drive"), {}, "keeps out" },
        { "the drive behind a link", nativePath("drive-link"), {}, "keeps out" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.folder.isEmpty()) {
            ASSERT_EQ(::mkdir(c.folder.constData(), 0700), 0);
            m_rawFolders << c.folder;
            ASSERT_EQ(::close(::creat((c.folder + "/inside.txt").constData(), 0600)), 0);
        }
        setHome(c.setting);
        const auto events = backUp(path("drive"));

        const auto told = ofType(events, L"sys_event");
        ASSERT_EQ(told.size(), 1u);
        const QString message = textOf(told[0], QStringLiteral("uri"));
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        const auto ends = ofType(events, L"sync_end");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(textOf(ends[0], QStringLiteral("status")), QStringLiteral("INTERRUPTED"));
        EXPECT_TRUE(ofType(events, L"sync_item").empty());
        EXPECT_EQ(filesUnder(path("drive")), QStringList()) << "something was copied";
    }
}

// A home kept behind a symbolic link is backed up like any other.
TEST_F(HomeSetup, HomeThatIsALinkIsBackedUp)
{
    ASSERT_TRUE(write(path("real-home/Letters/letter.txt"), "a letter"));
    ASSERT_EQ(::symlink(path("real-home").toLocal8Bit().constData(), path("home").toLocal8Bit().constData()), 0);
    setHome(QFile::encodeName(path("home")));

    const auto events = backUp(path("drive"));
    const auto ends = ofType(events, L"sync_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(textOf(ends[0], QStringLiteral("status")), QStringLiteral("COMPLETE"));
    EXPECT_TRUE(ofType(events, L"sys_event").empty());
    const QStringList copies = filesUnder(path("drive"));
    ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(copies[0].endsWith(QStringLiteral("/Letters/letter.txt"))) << copies[0].toStdString();
}

// The drive inside a home reached through a link, the drive given by its
// real path: the copies are never copied again, run after run.
TEST_F(HomeSetup, DriveInsideAHomeReachedThroughALinkIsKeptOut)
{
    ASSERT_TRUE(write(path("real/home/Letters/letter.txt"), "a letter"));
    ASSERT_TRUE(QDir().mkpath(path("real/home/drive")));
    ASSERT_EQ(::symlink(path("real").toLocal8Bit().constData(), path("link").toLocal8Bit().constData()), 0);
    setHome(QFile::encodeName(path("link/home")));

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const auto events = backUp(path("real/home/drive"));
        const auto ends = ofType(events, L"sync_end");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(textOf(ends[0], QStringLiteral("status")), QStringLiteral("COMPLETE"));
        const QStringList copies = filesUnder(path("real/home/drive"));
        ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(copies[0].endsWith(QStringLiteral("/Letters/letter.txt"))) << copies[0].toStdString();
    }
}

} // namespace
