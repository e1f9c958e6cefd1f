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
#include <QSet>
#include <QSettings>
#include <QXmlStreamReader>

#include <sys/statvfs.h>

#include <iterator>
#include <optional>

namespace vl::sync {

namespace {

// The sync product's data folder on its drive, where the program also asks
// whether a configuration is there.
const QString kDataFolder = QStringLiteral("VelmoraData");
// A home larger than this is not walked further: the twin is no copier of
// whole disks.
constexpr int kMostFiles = 10000;
// A fresh profile synchronises the office files and the media: documents,
// spreadsheets, presentations, pictures, music and videos.
constexpr std::uint32_t kFreshFileTypes = 0x3F;
const QString kFileTypesKey = QStringLiteral("fileTypes");

using vl::scripting::xmlEscape;

QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

std::wstring error(int code, const char* message)
{
    return L"<error code=\"" + std::to_wstring(code) + L"\" criticity=\"ERROR\">"
        + QString::fromLatin1(message).toStdWString() + L"</error>";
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

std::wstring runEvent(const std::wstring& payload)
{
    return L"<event caller=\"vlSync_StartSync\">" + payload + L"</event>";
}

} // namespace

SyncWorld::SyncWorld(EventSink events)
    : m_events(std::move(events))
{ }

SyncWorld::~SyncWorld()
{
    m_stop = true;
    joinRun();
    endEstimate(2);
}

std::wstring SyncWorld::filesFolder(const std::wstring& drive, const std::wstring& profile)
{
    return QDir(fromWide(drive))
        .filePath(kDataFolder + QStringLiteral("/profiles/") + fromWide(profile) + QStringLiteral("/files"))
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
    m_pendingFileTypes.reset();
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
    m_pendingFileTypes.reset();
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

std::uint32_t SyncWorld::storedFileTypes() const
{
    if (m_current.empty())
        return kFreshFileTypes;
    const QSettings profile(fromWide(profileFolder(m_current)) + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    bool ok = false;
    const uint stored = profile.value(kFileTypesKey).toUInt(&ok);
    return ok ? stored : kFreshFileTypes;
}

SyncWorld::Answer SyncWorld::fileTypes() const
{
    std::lock_guard lock(m_mutex);
    return { {}, 1, std::int64_t(m_pendingFileTypes.value_or(storedFileTypes())) };
}

SyncWorld::Answer SyncWorld::setFileTypes(std::uint32_t mask, bool add)
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t types = m_pendingFileTypes.value_or(storedFileTypes());
    m_pendingFileTypes = add ? types | mask : types & ~mask;
    return {};
}

SyncWorld::Answer SyncWorld::saveOptions()
{
    std::lock_guard lock(m_mutex);
    if (!m_pendingFileTypes || m_current.empty())
        return {};
    QSettings profile(fromWide(profileFolder(m_current)) + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    profile.setValue(kFileTypesKey, uint(*m_pendingFileTypes));
    profile.sync();
    if (profile.status() != QSettings::NoError)
        return { error(5, "The drive cannot be written."), 0, 0 };
    m_pendingFileTypes.reset();
    return {};
}

SyncWorld::Answer SyncWorld::cancelOptions()
{
    std::lock_guard lock(m_mutex);
    m_pendingFileTypes.reset();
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
    m_pendingFileTypes.reset();
    endEstimate(2);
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

std::wstring estimateEvent(const std::wstring& payload)
{
    return L"<event caller=\"vlSync_StartSizeEstimator\"><as_xml>" + payload + L"</as_xml></event>";
}

// What a file rule selects: its folders and filters, as the program writes them.
struct Selection {
    bool isFile = false;
    QStringList targets;
    std::optional<QStringList> extensions; // lower case; none: every file
    std::optional<qint64> maxSize; // bytes
    std::optional<QDate> minDate;
    std::optional<int> maxAgeDays;
};

Selection readSelection(const QString& xml)
{
    Selection selection;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("syncRule"))
        return selection;
    selection.isFile = reader.attributes().value(QLatin1String("type")) != QLatin1String("MAILER");
    while (reader.readNextStartElement()) {
        const bool targets = reader.name() == QLatin1String("targets");
        const bool filters = reader.name() == QLatin1String("filters");
        if (!targets && !filters) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            const QString type = reader.attributes().value(QLatin1String("type")).toString();
            const bool isTarget = targets && reader.name() == QLatin1String("target");
            const bool isFilter = filters && reader.name() == QLatin1String("filter");
            // A target is its text, or the text of its "uri" child.
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            bool ok = false;
            if (isTarget && !text.isEmpty())
                selection.targets << text;
            else if (isFilter && type == QLatin1String("EXTENSION"))
                selection.extensions = text.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
            else if (isFilter && type == QLatin1String("MAX_SIZE")) {
                if (const qint64 size = text.toLongLong(&ok); ok && size >= 0)
                    selection.maxSize = size;
            } else if (isFilter && type == QLatin1String("MIN_DATE")) {
                if (const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd")); date.isValid())
                    selection.minDate = date;
            } else if (isFilter && type == QLatin1String("MAX_AGE")) {
                if (const int days = text.toInt(&ok); ok && days >= 0)
                    selection.maxAgeDays = days;
            }
        }
    }
    return selection;
}

bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool accepts(const Selection& selection, const QFileInfo& file, const QDateTime& now)
{
    if (selection.extensions && !selection.extensions->contains(file.suffix().toLower()))
        return false;
    if (selection.maxSize && file.size() > *selection.maxSize)
        return false;
    const QDateTime modified = file.lastModified();
    if (selection.minDate && modified.date() < *selection.minDate)
        return false;
    return !selection.maxAgeDays || modified >= now.addDays(-*selection.maxAgeDays);
}

// The drive's allocation unit: a file takes whole units of it.
quint64 allocationUnit(const QString& drive)
{
    struct statvfs info {
    };
    if (drive.isEmpty() || statvfs(QFile::encodeName(drive).constData(), &info) != 0)
        return 1;
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return unit ? unit : 1;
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

SyncWorld::Answer SyncWorld::startEstimate(const std::wstring& ruleXml)
{
    endEstimate(2);
    std::lock_guard lock(m_mutex);
    m_estimateEnd = 0;
    m_estimate = std::thread(&SyncWorld::estimate, this, ruleXml, personsHome().toStdWString(), m_drive);
    return {};
}

SyncWorld::Answer SyncWorld::stopEstimate()
{
    endEstimate(1);
    return {};
}

void SyncWorld::endEstimate(int why)
{
    int running = 0;
    m_estimateEnd.compare_exchange_strong(running, why);
    if (m_estimate.joinable())
        m_estimate.join();
}

void SyncWorld::estimate(std::wstring ruleXml, std::wstring home, std::wstring drive)
{
    const Selection selection = readSelection(fromWide(ruleXml));
    const QString from = QFileInfo(fromWide(home)).canonicalFilePath();
    // The drive may sit inside the home: a synchronisation leaves it out, so does its size.
    const QString skipped = QFileInfo(fromWide(drive)).canonicalFilePath();
    // The engine synchronises the home: the rule's folders inside it, or all of it.
    QStringList roots;
    for (const QString& target : selection.targets) {
        const QString folder = QFileInfo(target).canonicalFilePath();
        if (!from.isEmpty() && !folder.isEmpty() && isUnder(folder, from))
            roots << folder;
    }
    if (selection.targets.isEmpty() && !from.isEmpty())
        roots << from;

    const quint64 unit = allocationUnit(skipped);
    const QDateTime now = QDateTime::currentDateTime();
    quint64 bytes = 0;
    quint64 onDrive = 0;
    QSet<QString> seen;
    for (const QString& root : roots) {
        QDirIterator walk(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (selection.isFile && walk.hasNext() && seen.size() < kMostFiles && m_estimateEnd == 0) {
            const QString path = walk.next();
            const QFileInfo file = walk.fileInfo();
            const QString relative = QDir(from).relativeFilePath(path);
            if (file.isSymLink() || relative.startsWith(QLatin1Char('.')) || relative.contains(QStringLiteral("/."))
                || (!skipped.isEmpty() && isUnder(file.canonicalFilePath(), skipped)) || seen.contains(path)
                || !accepts(selection, file, now))
                continue;
            seen.insert(path);
            const auto size = static_cast<quint64>(file.size());
            bytes += size;
            onDrive += (size + unit - 1) / unit * unit;
        }
    }
    const int end = m_estimateEnd;
    if (end == 2)
        return; // another estimate answers now
    if (end == 1) {
        m_events({ estimateEvent(L"<finish ended=\"false\"/>") });
        return;
    }
    // At least the bytes themselves, at most the whole allocation units they fill.
    m_events({ estimateEvent(L"<size_max>" + std::to_wstring(onDrive) + L"</size_max><size_min>"
                   + std::to_wstring(bytes) + L"</size_min>"),
        estimateEvent(L"<finish ended=\"true\"/>") });
}

} // namespace vl::sync
