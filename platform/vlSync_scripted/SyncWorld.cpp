#include "SyncWorld.h"

#include "EngineSettings.h"

#include "Script.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

#include <iterator>

namespace vl::sync {

namespace {

// The sync product's data folder on its drive, where the program also asks
// whether a configuration is there.
const QString kDataFolder = QStringLiteral("VelmoraData");
// A home larger than this is not walked further: the twin is no copier of
// whole disks.
constexpr int kMostFiles = 10000;

using vl::scripting::xmlEscape;

QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

std::wstring error(int code, const char* message)
{
    return L"<error code=\"" + std::to_wstring(code) + L"\" criticity=\"ERROR\">" + QString::fromLatin1(message).toStdWString()
        + L"</error>";
}

// A profile's name becomes a folder of its own: nothing that leaves that folder.
bool isSafeName(const QString& name)
{
    return !name.trimmed().isEmpty() && name.size() <= 128 && !name.startsWith(QLatin1Char('.'))
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QByteArray digest(const QByteArray& salt, const std::wstring& password)
{
    return QCryptographicHash::hash(salt + fromWide(password).toUtf8(), QCryptographicHash::Sha256).toHex();
}

// $HOME, or the home that the engines' settings file names (the demo's
// documents); empty when that home cannot be used.
QString personsHome()
{
    const auto settings = vl::scripting::readEngineSettings(vl::scripting::defaultEngineFolder() / "engine.ini");
    const auto home = vl::scripting::personsHome(settings);
    return home.path.empty() ? QString() : QDir::cleanPath(QString::fromStdString(home.path.string()));
}

std::wstring runEvent(const std::wstring& payload) { return L"<event caller=\"vlSync_StartSync\">" + payload + L"</event>"; }

} // namespace

SyncWorld::SyncWorld(EventSink events)
    : m_events(std::move(events))
{ }

SyncWorld::~SyncWorld()
{
    m_stop = true;
    joinRun();
}

std::wstring SyncWorld::filesFolder(const std::wstring& drive, const std::wstring& profile)
{
    return QDir(fromWide(drive)).filePath(kDataFolder + QStringLiteral("/profiles/") + fromWide(profile) + QStringLiteral("/files"))
        .toStdWString();
}

std::wstring SyncWorld::configFolder() const
{
    return m_drive.empty() ? std::wstring() : QDir(fromWide(m_drive)).filePath(kDataFolder).toStdWString();
}

std::wstring SyncWorld::profileFolder(const std::wstring& name) const
{
    return QDir(fromWide(configFolder())).filePath(QStringLiteral("profiles/") + fromWide(name)).toStdWString();
}

SyncWorld::Answer SyncWorld::start(const std::wstring& installPath)
{
    const QString path = fromWide(installPath);
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir())
        return { error(1, "The drive is not there."), 0, 0 };
    std::lock_guard lock(m_mutex);
    m_drive = QDir::cleanPath(path).toStdWString();
    m_current.clear();
    m_open = false;
    return {};
}

SyncWorld::Answer SyncWorld::isConfigFound(const std::wstring& folder) const
{
    const QDir profiles(fromWide(folder) + QStringLiteral("/profiles"));
    bool found = false;
    if (!folder.empty() && profiles.exists()) {
        for (const QString& name : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found = found || QFileInfo::exists(profiles.filePath(name + QStringLiteral("/profile.ini")));
    }
    return { {}, found ? 1 : 0, 0 };
}

SyncWorld::Answer SyncWorld::createProfile(
    const std::wstring& name, const std::wstring& password, const std::wstring& hint, int language)
{
    std::lock_guard lock(m_mutex);
    if (m_drive.empty())
        return { error(1, "The engine is not started."), 0, 0 };
    if (!isSafeName(fromWide(name)))
        return { error(3, "This name cannot be a profile's."), 0, 0 };
    const QString folder = fromWide(profileFolder(name));
    if (QFileInfo::exists(folder + QStringLiteral("/profile.ini")))
        return { error(12, "A profile of this name exists."), 0, 0 };
    if (!QDir().mkpath(folder))
        return { error(5, "The drive cannot be written."), 0, 0 };
    QByteArray salt(16, Qt::Uninitialized);
    for (char& byte : salt)
        byte = char(QRandomGenerator::system()->bounded(256));
    salt = salt.toHex();
    QSettings profile(folder + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    profile.setValue(QStringLiteral("name"), fromWide(name));
    profile.setValue(QStringLiteral("hint"), fromWide(hint));
    profile.setValue(QStringLiteral("language"), language);
    profile.setValue(QStringLiteral("salt"), QString::fromLatin1(salt));
    profile.setValue(QStringLiteral("password"), QString::fromLatin1(digest(salt, password)));
    profile.sync();
    if (profile.status() != QSettings::NoError)
        return { error(5, "The drive cannot be written."), 0, 0 };
    return {};
}

SyncWorld::Answer SyncWorld::setCurrentProfile(const std::wstring& name)
{
    std::lock_guard lock(m_mutex);
    m_current.clear();
    m_open = false;
    if (m_drive.empty() || !isSafeName(fromWide(name))
        || !QFileInfo::exists(fromWide(profileFolder(name)) + QStringLiteral("/profile.ini")))
        return { error(2, "There is no such profile."), 0, 0 };
    m_current = name;
    return {};
}

SyncWorld::Answer SyncWorld::loadCurrentProfile(const std::wstring& password)
{
    std::lock_guard lock(m_mutex);
    if (m_current.empty())
        return { error(2, "There is no such profile."), 0, 0 };
    const QSettings profile(fromWide(profileFolder(m_current)) + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    const QByteArray salt = profile.value(QStringLiteral("salt")).toString().toLatin1();
    if (profile.value(QStringLiteral("password")).toString().toLatin1() != digest(salt, password))
        return { error(4, "Wrong password."), 0, 0 };
    m_open = true;
    return {};
}

SyncWorld::Answer SyncWorld::deleteProfile(const std::wstring& name)
{
    std::lock_guard lock(m_mutex);
    if (m_drive.empty() || !isSafeName(fromWide(name)))
        return { error(2, "There is no such profile."), 0, 0 };
    QDir folder(fromWide(profileFolder(name)));
    if (!folder.exists())
        return { error(2, "There is no such profile."), 0, 0 };
    if (m_current == name) {
        m_current.clear();
        m_open = false;
    }
    folder.removeRecursively();
    return {};
}

SyncWorld::Answer SyncWorld::profileList() const
{
    std::lock_guard lock(m_mutex);
    std::wstring list;
    const QDir profiles(fromWide(configFolder()) + QStringLiteral("/profiles"));
    if (!m_drive.empty()) {
        for (const QString& entry : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString file = profiles.filePath(entry + QStringLiteral("/profile.ini"));
            if (!QFileInfo::exists(file))
                continue;
            const QSettings profile(file, QSettings::IniFormat);
            // A name XML cannot carry could not open its profile: left out.
            if (!vl::scripting::isXmlText(entry.toStdWString()))
                continue;
            list += L"<profile><name>" + xmlEscape(entry.toStdWString()) + L"</name><language>"
                + std::to_wstring(profile.value(QStringLiteral("language")).toInt()) + L"</language><hint>"
                + xmlEscape(profile.value(QStringLiteral("hint")).toString().toStdWString()) + L"</hint></profile>";
        }
    }
    return { list, 1, 0 };
}

SyncWorld::Answer SyncWorld::changePassword(const std::wstring& oldPassword, const std::wstring& newPassword)
{
    if (const Answer opened = loadCurrentProfile(oldPassword); !opened.xml.empty())
        return opened;
    std::lock_guard lock(m_mutex);
    QSettings profile(fromWide(profileFolder(m_current)) + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    const QByteArray salt = profile.value(QStringLiteral("salt")).toString().toLatin1();
    profile.setValue(QStringLiteral("password"), QString::fromLatin1(digest(salt, newPassword)));
    profile.sync();
    return {};
}

SyncWorld::Answer SyncWorld::startSync()
{
    if (m_running)
        return { error(6, "Another action is still runing"), 0, 0 };
    joinRun();
    std::lock_guard lock(m_mutex);
    if (m_drive.empty() || !m_open) {
        // Nothing chosen, nothing to do: the run says so and ends.
        m_events({ runEvent(L"<sync state=\"start\"/>"), runEvent(L"<sync state=\"end\"/>") });
        return {};
    }
    m_stop = false;
    m_running = true;
    m_run = std::thread(&SyncWorld::run, this, personsHome().toStdWString(), filesFolder(m_drive, m_current), m_drive);
    return {};
}

SyncWorld::Answer SyncWorld::stopSync()
{
    m_stop = true;
    return {};
}

void SyncWorld::shutDown()
{
    m_stop = true;
    joinRun();
    std::lock_guard lock(m_mutex);
    m_drive.clear();
    m_current.clear();
    m_open = false;
}

void SyncWorld::joinRun()
{
    if (m_run.joinable())
        m_run.join();
}

void SyncWorld::run(std::wstring home, std::wstring target, std::wstring skipped)
{
    const QString from = fromWide(home);
    const QString to = fromWide(target);
    // The drive may sit inside the home: its copies are not synchronised again.
    const QString drive = QFileInfo(fromWide(skipped)).canonicalFilePath();
    QStringList files;
    QDirIterator walk(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // No home to use: nothing is walked (an empty path would be the working folder).
    while (!from.isEmpty() && walk.hasNext() && files.size() < kMostFiles && !m_stop) {
        const QString path = walk.next();
        const QFileInfo file = walk.fileInfo();
        const QString relative = QDir(from).relativeFilePath(path);
        const QString canonical = file.canonicalFilePath();
        // A name that XML cannot carry, or that is not UTF-8, could not be
        // reported as a name that reaches the file: left out.
        if (file.isSymLink() || !vl::scripting::isXmlUtf8(QFile::encodeName(path).toStdString())
            || !QFileInfo::exists(path) || relative.startsWith(QLatin1Char('.'))
            || relative.contains(QStringLiteral("/."))
            || (!drive.isEmpty() && (canonical == drive || canonical.startsWith(drive + QLatin1Char('/')))))
            continue;
        files << relative;
    }
    files.sort();

    m_events({ runEvent(L"<sync state=\"start\" files=\"true\"/>"),
        runEvent(L"<progress max=\"" + std::to_wstring(files.size()) + L"\" part=\"files\"/>") });
    for (const QString& relative : files) {
        if (m_stop)
            break;
        const QString source = QDir(from).filePath(relative);
        const QString copy = QDir(to).filePath(relative);
        QDir().mkpath(QFileInfo(copy).path());
        QFile::remove(copy);
        std::wstring failure;
        QFile file(source);
        if (!file.copy(copy))
            failure = file.error() == QFileDevice::ResourceError ? L"<error code=\"28\"/>" : L"<error code=\"5\"/>";
        // A file item is known by its path, its id.
        const std::wstring path = xmlEscape(source.toStdWString());
        m_events({ runEvent(L"<log>" + failure + L"<action code=\"1\"><item><itemtype>ITEM_FILE</itemtype><id>" + path
                       + L"</id><name>" + path + L"</name></item></action></log>"),
            // Progress goes by increments: the program adds them up.
            runEvent(L"<progress>1</progress>") });
    }
    m_events({ runEvent(L"<sync state=\"end\"/>") });
    m_running = false;
}

} // namespace vl::sync

namespace vl::sync {

namespace {

// The interface's order of the owner details, as the engine's answer names them.
const char* const kOwnerFields[] = { "USER_FIRST_NAME", "USER_LAST_NAME", "USER_ADRESS", "USER_ZIPCODE", "USER_CITY",
    "USER_COUNTRY", "USER_STATE", "USER_EMAIL", "USER_PHONENUM", "USER_MORE_INFO" };
const QString kOwnerFile = QStringLiteral("lostandfound.json");

// Element text that any XML reader gives back as typed: markup characters
// escaped, a carriage return as a reference (a reader would turn a bare one
// into a line feed), and what XML cannot carry at all left out.
std::wstring xmlText(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (c == L'\r')
            out += L"&#13;";
        else if (c == L'\t' || c == L'\n' || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD)
            || (code >= 0x10000 && code <= 0x10FFFF))
            out += xmlEscape(std::wstring(1, c));
    }
    return out;
}

} // namespace

SyncWorld::Answer SyncWorld::lostAndFound() const
{
    std::lock_guard lock(m_mutex);
    if (m_drive.empty())
        return { error(1, "The engine is not started."), 0, 0 };
    QFile file(QDir(fromWide(configFolder())).filePath(kOwnerFile));
    std::wstring details;
    if (file.exists()) {
        QJsonParseError parsed{};
        const QJsonDocument document
            = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parsed) : QJsonDocument();
        // A damaged file stays as it is for someone to look at; the answer says so.
        if (!document.isObject())
            return { error(5, "The owner details on the drive cannot be read."), 0, 0 };
        const QJsonObject stored = document.object();
        for (const char* field : kOwnerFields) {
            const std::wstring name = QString::fromLatin1(field).toStdWString();
            details += L"<" + name + L">" + xmlText(stored.value(QLatin1String(field)).toString().toStdWString())
                + L"</" + name + L">";
        }
    }
    return { L"<as_xml><success>" + details + L"</success></as_xml>", 1, 0 };
}

SyncWorld::Answer SyncWorld::setLostAndFound(const std::vector<std::wstring>& fields)
{
    std::lock_guard lock(m_mutex);
    if (m_drive.empty())
        return { error(1, "The engine is not started."), 0, 0 };
    QJsonObject stored;
    for (std::size_t i = 0; i < std::size(kOwnerFields); ++i)
        stored.insert(QLatin1String(kOwnerFields[i]), i < fields.size() ? fromWide(fields[i]) : QString());
    const QString folder = fromWide(configFolder());
    // Written whole or not at all: a drive pulled out halfway keeps the details it had.
    QSaveFile file(QDir(folder).filePath(kOwnerFile));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(stored).toJson()) < 0
        || !file.commit())
        return { error(5, "The drive cannot be written."), 0, 0 };
    return {};
}

} // namespace vl::sync
