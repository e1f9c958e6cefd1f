// Whatever names the machine holds, every answer and event of the stand-ins
// is well-formed XML. A file whose name XML 1.0 cannot carry unchanged (not
// UTF-8, overlong forms, most control characters, U+FFFE/U+FFFF) is listed
// and backed up all the same: shown with U+FFFD for what cannot be shown, and
// reached by an escaped id. Drive and sync profile lists leave such names out.

#include "StandInEngine.h"

#include "Script.h"
#include "vlSync.h"
#include "vlSyncControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::wide;

// The longest wait for a run's end: the sanitizer build on a busy machine is
// slow, and a wait ends as soon as the end is there.
constexpr int kRunEndWaitMs = 120000;

struct HostileName {
    const char* label;
    QByteArray bytes; // the name on disk
    bool shown; // XML can carry it unchanged
};

const HostileName kNames[] = {
    { "plain", "plain", true },
    { "markup", "a&b<c>\"d\"'e'", true },
    { "tab", "tab\there", true },
    { "line feed", "line\nfeed", true },
    { "carriage return", "cr\rreturn", true },
    { "delete", "del\x7f", true },
    { "emoji", "\xF0\x9F\x98\x80", true },
    { "replacement character", "\xEF\xBF\xBD", true },
    { "control", "a\x01z", false },
    { "escape", "\x1b[31mred", false },
    { "overlong slash", "a\xC0\xAF", false },
    { "overlong NUL", "a\xC0\x80", false },
    { "three-byte overlong", "a\xE0\x80\xAF", false },
    { "surrogate", "a\xED\xA0\x80", false },
    { "U+FFFE", "a\xEF\xBF\xBE", false },
    { "U+FFFF", "a\xEF\xBF\xBF", false },
    { "Latin-1", "caf\xE9", false },
    { "stray bytes", "\xFF\xFE", false },
};

QSet<QString> shownNames()
{
    QSet<QString> names;
    for (const auto& name : kNames)
        if (name.shown)
            names << QString::fromUtf8(name.bytes);
    return names;
}

// How a name reads in a tree or a log: U+FFFD for what cannot be shown.
QString readable(const QByteArray& bytes)
{
    std::wstring text = vl::scripting::wideFromUtf8(bytes.toStdString());
    for (wchar_t& c : text)
        if (!vl::scripting::isXmlChar(char32_t(c)))
            c = wchar_t(0xFFFD);
    return QString::fromStdWString(text);
}

QSet<QString> readableNames()
{
    QSet<QString> names;
    for (const auto& name : kNames)
        names << readable(name.bytes);
    return names;
}

QSet<QByteArray> allNames()
{
    QSet<QByteArray> names;
    for (const auto& name : kNames)
        names << name.bytes;
    return names;
}

// The bytes of the path an id or uri of the local tree names: a path XML
// cannot carry comes percent-escaped, starting with "%2F".
QByteArray pathBytes(const QString& id)
{
    return id.startsWith(QLatin1String("%2F")) ? QByteArray::fromPercentEncoding(id.toUtf8()) : id.toUtf8();
}

bool reachesBytes(const QByteArray& path)
{
    struct stat info {
    };
    return ::lstat(path.constData(), &info) == 0;
}

// Empty when the text is a well-formed document; else what is wrong.
QString xmlError(const QString& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() + QStringLiteral(" in ") + xml : QString();
}

// The texts of every element `name` (or of attribute `attribute` of it).
QStringList valuesOf(const QString& xml, const QString& name, const QString& attribute = {})
{
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != name)
            continue;
        values << (attribute.isEmpty() ? reader.readElementText(QXmlStreamReader::IncludeChildElements)
                                       : reader.attributes().value(attribute).toString());
    }
    return values;
}

QString fileName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

bool reaches(const QString& path) { return QFileInfo::exists(path); }

// One file (or folder) per hostile name in a folder, removed again by their
// bytes: Qt cannot remove a name that is not UTF-8.
class OddEntries
{
public:
    ~OddEntries()
    {
        for (const QByteArray& entry : m_made)
            if (::unlink(entry.constData()) != 0)
                ::rmdir(entry.constData());
    }

    void make(const QByteArray& folder, bool asFolders)
    {
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
        for (const auto& name : kNames) {
            SCOPED_TRACE(name.label);
            const QByteArray entry = folder + '/' + name.bytes;
            if (asFolders) {
                ASSERT_EQ(::mkdir(entry.constData(), 0700), 0);
            } else {
                const int fd = ::open(entry.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::write(fd, name.label, std::strlen(name.label)), ssize_t(std::strlen(name.label)));
                ::close(fd);
            }
            m_made << entry;
        }
    }

private:
    QList<QByteArray> m_made;
};

TEST(HostileNames, EscapingCarriesEveryCharacterXmlCanAndNothingElse)
{
    for (const auto& name : kNames) {
        SCOPED_TRACE(name.label);
        const std::wstring decoded = vl::scripting::wideFromUtf8(name.bytes.toStdString());
        EXPECT_EQ(vl::scripting::isXmlUtf8(name.bytes.toStdString()), name.shown);
        EXPECT_EQ(decoded.find(L'/'), std::wstring::npos) << "an overlong form read as a slash";
        EXPECT_EQ(decoded.find(L'\0'), std::wstring::npos) << "an overlong form read as NUL";
        const std::wstring escaped = vl::scripting::xmlEscape(decoded);
        const QString xml = QStringLiteral("<a v=\"%1\">%1</a>").arg(QString::fromStdWString(escaped));
        ASSERT_EQ(xmlError(xml), QString());
        if (name.shown) {
            EXPECT_EQ(
                valuesOf(xml, QStringLiteral("a"), QStringLiteral("v")), QStringList{ QString::fromUtf8(name.bytes) });
            EXPECT_EQ(valuesOf(xml, QStringLiteral("a")), QStringList{ QString::fromUtf8(name.bytes) });
        }
    }
}

class HostileBackupNames : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_root.isValid());
        m_native = QFile::encodeName(m_root.path());
    }

    void TearDown() override
    {
        StandInEngineTest::TearDown();
        // The copies hold names Qt cannot remove.
        std::error_code ignored;
        std::filesystem::remove_all((m_native + "/drive").toStdString(), ignored);
    }

    QString path(const char* relative) const { return m_root.path() + QLatin1Char('/') + QLatin1String(relative); }

    // The engine started as the program starts it, on the home given by its settings.
    void startOnHome()
    {
        QFile settings(QString::fromStdWString(dataFolder()) + QStringLiteral("/engine.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("home=" + m_native + "/home\n");
        settings.close();
        QDir().mkpath(path("drive"));
        vlAPP_Setup(wide(path("drive")).c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
    }

    QTemporaryDir m_root;
    QByteArray m_native;
    OddEntries m_odd; // gone before the folders that hold them
};

// One odd folder among the plugged drives hides neither the others nor the system disk.
TEST_F(HostileBackupNames, DriveListNamesEveryDriveItCanReach)
{
    const QByteArray plugged = QFile::encodeName(QString::fromStdWString(dataFolder())) + "/drives";
    m_odd.make(plugged, true);

    const QString answer = QString::fromStdWString(vlBackup_GetLocalDrives());
    ASSERT_EQ(xmlError(answer), QString());
    QSet<QString> listed;
    for (const QString& drivePath : valuesOf(answer, QStringLiteral("drive"), QStringLiteral("path"))) {
        EXPECT_TRUE(reaches(drivePath)) << drivePath.toStdString();
        if (drivePath.startsWith(QFile::decodeName(plugged) + QLatin1Char('/')))
            listed << fileName(drivePath);
    }
    EXPECT_EQ(listed, shownNames());
    EXPECT_TRUE(
        valuesOf(answer, QStringLiteral("drive"), QStringLiteral("isSystemDisk")).contains(QStringLiteral("true")))
        << "the system disk went missing";
}

// The home's tree lists every file, each id reaching its file, and a backup
// reports well-formed events and copies every file under its own name.
TEST_F(HostileBackupNames, TreeAndBackupNameEveryFile)
{
    m_odd.make(m_native + "/home", false);
    startOnHome();

    const QString children = QString::fromStdWString(vlBackup_GetChildren(L"dao:local-host", 0x208));
    ASSERT_EQ(xmlError(children), QString());
    const QStringList ids = valuesOf(children, QStringLiteral("id"));
    QSet<QByteArray> listed;
    for (const QString& id : ids) {
        const QByteArray path = pathBytes(id);
        EXPECT_TRUE(reachesBytes(path)) << id.toStdString();
        listed << path.mid(path.lastIndexOf('/') + 1);
    }
    EXPECT_EQ(listed, allNames());

    QString request = QStringLiteral("<children>");
    for (const QString& id : ids)
        request += QStringLiteral("<id>") + QString::fromStdWString(vl::scripting::xmlEscape(id.toStdWString()))
            + QStringLiteral("</id>");
    request += QStringLiteral("</children>");
    const QString items = QString::fromStdWString(vlBackup_ReadItems(wide(request).c_str(), 0));
    ASSERT_EQ(xmlError(items), QString());
    const QStringList names = valuesOf(items, QStringLiteral("name"));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), readableNames());
    for (const QString& uri : valuesOf(items, QStringLiteral("uri")))
        EXPECT_TRUE(reachesBytes(pathBytes(uri))) << uri.toStdString();

    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"pw");
    backupEvents();
    vlBackup_StartSync(L"sync");
    QStringList statuses;
    QSet<QString> logged;
    QElapsedTimer clock;
    clock.start();
    while (!statuses.contains(QStringLiteral("COMPLETE")) && clock.elapsed() < kRunEndWaitMs) {
        const QString answer = QString::fromStdWString(vlBackup_GetEvents(250));
        ASSERT_EQ(xmlError(answer), QString());
        statuses << valuesOf(answer, QStringLiteral("status"));
        for (const QString& uri : valuesOf(answer, QStringLiteral("uri")))
            logged << fileName(uri);
        QThread::msleep(5);
    }
    ASSERT_TRUE(statuses.contains(QStringLiteral("COMPLETE")))
        << "timed out after " << kRunEndWaitMs / 1000 << " s waiting for the run's end; saw the statuses "
        << statuses.join(QLatin1Char(' ')).toStdString();
    const int copied = int(statuses.count(QStringLiteral("BACKEDUP")));
    EXPECT_EQ(copied, int(std::size(kNames)));
    EXPECT_EQ(logged, readableNames());
    const QByteArray copies = QFile::encodeName(path("drive")) + "/profiles/Home/files" + m_native + "/home/";
    for (const auto& name : kNames) {
        SCOPED_TRACE(name.label);
        EXPECT_TRUE(reachesBytes(copies + name.bytes));
    }
}

class HostileSyncNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_saved = { qgetenv("HOME"), qgetenv("XDG_DATA_HOME") };
        qputenv("HOME", (m_root.path() + QStringLiteral("/home")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (m_root.path() + QStringLiteral("/data")).toLocal8Bit());
        QDir(m_root.path()).mkpath(QStringLiteral("drive"));
        vlSyncControl_Restart();
        vlSync_Start(wide(drive()).c_str(), L"velmora", -1);
    }

    void TearDown() override
    {
        vlSyncControl_Reset();
        qputenv("HOME", m_saved.first);
        qputenv("XDG_DATA_HOME", m_saved.second);
        // The copies keep names Qt cannot remove.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(drive()).toStdString(), ignored);
    }

    QString drive() const { return m_root.path() + QStringLiteral("/drive"); }

    QTemporaryDir m_root;
    std::pair<QByteArray, QByteArray> m_saved;
    OddEntries m_odd;
};

// Odd hints and names leave the other profiles listed, and the list reads
// as the program reads it.
TEST_F(HostileSyncNames, ProfileListShowsEveryProfileItCanOpen)
{
    const std::wstring odd[] = { L"a\x01z", L"tab\there", L"cr\rreturn", L"a<b>&\"c\"",
        std::wstring(1, wchar_t(0xFFFE)), std::wstring(1, wchar_t(0xD800)), L"line\nfeed" };
    QSet<QString> shown;
    int number = 0;
    for (const std::wstring& text : odd) {
        const std::wstring name = L"P" + std::to_wstring(++number);
        vlSync_CreateProfile(name.c_str(), L"1", text.c_str(), 1, -1);
        ASSERT_STREQ(vlSync_GetLastAPIResult_XML(), L"") << number;
        shown << QString::fromStdWString(name);
        // A lone surrogate is no name a folder can have: as a hint only.
        if (text[0] == 0xD800)
            continue;
        const std::wstring oddName = text + L"-" + std::to_wstring(number);
        vlSync_CreateProfile(oddName.c_str(), L"1", L"hint", 1, -1);
        if (std::wstring(vlSync_GetLastAPIResult_XML()).empty() && vl::scripting::isXmlText(oddName))
            shown << QString::fromStdWString(oddName);
    }

    vlSync_GetProfileList(-1);
    const QString list
        = QStringLiteral("<List>") + QString::fromStdWString(vlSync_GetLastAPIResult_XML()) + QStringLiteral("</List>");
    ASSERT_EQ(xmlError(list), QString());
    const QStringList names = valuesOf(list, QStringLiteral("name"));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), shown);
    for (const QString& name : names) {
        vlSync_SetCurentProfile_CheckValidity(wide(name).c_str(), -1);
        EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"") << "cannot open " << name.toStdString();
    }
    const QStringList hints = valuesOf(list, QStringLiteral("hint"));
    EXPECT_TRUE(hints.contains(QStringLiteral("tab\there")));
    EXPECT_TRUE(hints.contains(QStringLiteral("cr\rreturn")));
    EXPECT_TRUE(hints.contains(QStringLiteral("line\nfeed")));
}

// A synchronisation of a home full of odd names takes every file, whatever
// its name holds, and reports it in well-formed events: its name as it can be
// shown, its id reaching the file by its bytes.
TEST_F(HostileSyncNames, SynchronisationTakesAndNamesEveryFile)
{
    m_odd.make(QFile::encodeName(m_root.path()) + "/home", false);
    vlSync_CreateProfile(L"Home", L"1", L"", 1, -1);
    vlSync_SetCurentProfile_CheckValidity(L"Home", -1);
    vlSync_LoadCurrentProfile(L"1", -1);
    // The names have no type of their own: the profile takes every file of
    // the whole home, where the odd names lie.
    vlSync_File_SetFileTypeToSync(0x1000, true, -1);
    vlSync_File_AddFolderToSync((m_root.path() + QStringLiteral("/home")).toStdWString().c_str(), -1);
    vlSync_Option_Save(-1);
    vlSync_StartSync(0);
    QStringList answers;
    QElapsedTimer clock;
    clock.start();
    while (!answers.join(QString()).contains(QStringLiteral("state=\"end\"")) && clock.elapsed() < kRunEndWaitMs) {
        if (const QString answer = QString::fromStdWString(vlSync_GetEvents(10)); !answer.isEmpty())
            answers << answer;
        QThread::msleep(5);
    }
    ASSERT_TRUE(answers.join(QString()).contains(QStringLiteral("state=\"end\"")))
        << "timed out after " << kRunEndWaitMs / 1000
        << " s waiting for the run's end; saw: " << answers.join(QString()).toStdString();
    QSet<QString> named;
    QSet<QByteArray> reached;
    for (const QString& answer : answers) {
        ASSERT_EQ(xmlError(answer), QString());
        EXPECT_FALSE(answer.contains(QLatin1String("<error"))) << answer.toStdString();
        for (const QString& name : valuesOf(answer, QStringLiteral("name")))
            named << fileName(name);
        for (const QString& id : valuesOf(answer, QStringLiteral("id"))) {
            const QByteArray path = pathBytes(id);
            EXPECT_TRUE(reachesBytes(path)) << id.toStdString();
            reached << path.mid(path.lastIndexOf('/') + 1);
        }
    }
    EXPECT_EQ(named, readableNames());
    EXPECT_EQ(reached, allNames());
    const QByteArray copies = QFile::encodeName(m_root.path()) + "/drive/VelmoraData/profiles/Home/files/";
    for (const auto& name : kNames) {
        SCOPED_TRACE(name.label);
        EXPECT_TRUE(reachesBytes(copies + name.bytes));
    }
}

} // namespace
