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
#include <QSaveFile>
#include <QSettings>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

namespace vl::sync {

namespace {

// The sync product's data folder on its drive, where the program also asks
// whether a configuration is there.
const QString kDataFolder = QStringLiteral("VelmoraData");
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

// What a profile keeps of its PIN: a slow salted check and the data key
// sealed under the PIN, each with its own salt and rounds.
const QString kSaltKey = QStringLiteral("salt");
const QString kIterationsKey = QStringLiteral("iterations");
const QString kCheckKey = QStringLiteral("password");
const QString kKeySaltKey = QStringLiteral("keySalt");
const QString kKeyIterationsKey = QStringLiteral("keyIterations");
const QString kSealedKeyKey = QStringLiteral("sealedKey");
// Copies made before the profile's copies were encrypted, still to encrypt.
const QString kPlainCopiesKey = QStringLiteral("plainCopies");

bool storePin(QSettings& profile, const QString& pin, const crypto::DataKey& key)
{
    const QString salt = crypto::randomHex(16);
    const QString check = salt.isEmpty() ? QString() : crypto::pinHash(pin, salt, crypto::kIterations);
    const auto sealed = crypto::seal(key, pin);
    if (check.isEmpty() || !sealed)
        return false;
    profile.setValue(kSaltKey, salt);
    profile.setValue(kIterationsKey, crypto::kIterations);
    profile.setValue(kCheckKey, check);
    profile.setValue(kKeySaltKey, sealed->salt);
    profile.setValue(kKeyIterationsKey, sealed->iterations);
    profile.setValue(kSealedKeyKey, sealed->sealed);
    return true;
}

// Profiles made before the slow check hold one SHA-256 of salt and PIN.
bool isOldCheck(const QSettings& profile) { return !profile.contains(kIterationsKey); }

bool pinMatches(const QSettings& profile, const QString& pin)
{
    const QString salt = profile.value(kSaltKey).toString();
    const QString stored = profile.value(kCheckKey).toString();
    if (isOldCheck(profile))
        return crypto::sameText(
            QString::fromLatin1(
                QCryptographicHash::hash(salt.toLatin1() + pin.toUtf8(), QCryptographicHash::Sha256).toHex()),
            stored);
    const QString check = crypto::pinHash(pin, salt, profile.value(kIterationsKey).toInt());
    return !check.isEmpty() && crypto::sameText(check, stored);
}

// A file's copy is known by its path in the home, which its encryption binds.
QStringList copiesIn(const QString& folder)
{
    QStringList copies;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (!folder.isEmpty() && walk.hasNext()) {
        walk.next();
        if (!walk.fileInfo().isSymLink())
            copies << QDir(folder).relativeFilePath(walk.filePath());
    }
    copies.sort();
    return copies;
}

// The copy keeps the file's date, and a restored file the copy's.
void keepDate(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    if (modified.isValid() && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(modified, QFileDevice::FileModificationTime);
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
    const auto key = crypto::DataKey::random();
    QSettings profile(folder + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    profile.setValue(QStringLiteral("name"), fromWide(name));
    profile.setValue(QStringLiteral("hint"), fromWide(hint));
    profile.setValue(QStringLiteral("language"), language);
    const bool sealed = key && storePin(profile, fromWide(password), *key);
    profile.sync();
    if (!sealed || profile.status() != QSettings::NoError) {
        QDir(folder).removeRecursively();
        return { error(5, "The drive cannot be written."), 0, 0 };
    }
    return {};
}

SyncWorld::Answer SyncWorld::setCurrentProfile(const std::wstring& name)
{
    std::lock_guard lock(m_mutex);
    m_current.clear();
    m_open = false;
    m_key.reset();
    m_restoreFolders.clear();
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
    m_open = false;
    m_key.reset();
    const QString pin = fromWide(password);
    const QString folder = fromWide(profileFolder(m_current));
    QSettings profile(folder + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    if (!pinMatches(profile, pin))
        return { error(4, "Wrong password."), 0, 0 };
    crypto::Key key;
    if (isOldCheck(profile)) {
        // Made before the slow check and the encrypted copies: both come now,
        // and the copies already on the drive are encrypted below.
        key = crypto::DataKey::random();
        if (!key || !storePin(profile, pin, *key))
            return { error(5, "The drive cannot be written."), 0, 0 };
        profile.setValue(kPlainCopiesKey, true);
        profile.sync();
        if (profile.status() != QSettings::NoError)
            return { error(5, "The drive cannot be written."), 0, 0 };
    } else {
        key = crypto::open({ profile.value(kKeySaltKey).toString(), profile.value(kKeyIterationsKey).toInt(),
                               profile.value(kSealedKeyKey).toString() },
            pin);
        if (!key)
            return { error(5, "The profile's key on the drive cannot be read."), 0, 0 };
    }
    if (profile.value(kPlainCopiesKey).toBool()) {
        const QString files = fromWide(filesFolder(m_drive, m_current));
        const std::atomic_bool never{ false };
        for (const QString& relative : copiesIn(files)) {
            const QString copy = QDir(files).filePath(relative);
            if (crypto::isEncryptedCopy(copy))
                continue; // done by an upgrade that was cut short
            const QDateTime modified = QFileInfo(copy).lastModified();
            if (crypto::encryptFile(copy, copy, *key, relative, never) != crypto::Outcome::Done)
                return { error(5, "The drive cannot be written."), 0, 0 };
            keepDate(copy, modified);
        }
        profile.remove(kPlainCopiesKey);
        profile.sync();
    }
    m_key = std::move(key);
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
        m_key.reset();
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
    // The same data key sealed under the new PIN: the copies stay as they are.
    QSettings profile(fromWide(profileFolder(m_current)) + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    if (!m_key || !storePin(profile, fromWide(newPassword), *m_key))
        return { error(5, "The drive cannot be written."), 0, 0 };
    profile.sync();
    if (profile.status() != QSettings::NoError)
        return { error(5, "The drive cannot be written."), 0, 0 };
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
    m_run = std::thread(
        &SyncWorld::run, this, personsHome().toStdWString(), filesFolder(m_drive, m_current), m_drive, m_key);
    return {};
}

SyncWorld::Answer SyncWorld::addRestoreFolder(const std::wstring& folder)
{
    std::lock_guard lock(m_mutex);
    const QString path = QDir::cleanPath(fromWide(folder));
    if (!m_open || path.isEmpty())
        return { error(2, "There is no such profile."), 0, 0 };
    if (!m_restoreFolders.contains(path))
        m_restoreFolders << path;
    return {};
}

SyncWorld::Answer SyncWorld::removeRestoreFolder(const std::wstring& folder)
{
    std::lock_guard lock(m_mutex);
    m_restoreFolders.removeAll(QDir::cleanPath(fromWide(folder)));
    return {};
}

SyncWorld::Answer SyncWorld::startRestore(const std::wstring& destination)
{
    if (m_running)
        return { error(6, "Another action is still runing"), 0, 0 };
    joinRun();
    std::lock_guard lock(m_mutex);
    if (m_drive.empty() || !m_open || !m_key)
        return { error(2, "There is no such profile."), 0, 0 };
    const QString home = personsHome();
    QString target = fromWide(destination);
    if (target.isEmpty())
        target = home;
    if (target.isEmpty() || !QDir::isAbsolutePath(target))
        return { error(3, "There is no folder to restore to."), 0, 0 };
    // Chosen folders are folders of the home, named as the run reported them.
    QStringList folders;
    for (const QString& folder : std::as_const(m_restoreFolders)) {
        const QString relative = home.isEmpty() ? QString() : QDir(home).relativeFilePath(folder);
        if (relative.isEmpty() || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))
            || QDir::isAbsolutePath(relative))
            return { error(3, "The folder to restore is not in the home."), 0, 0 };
        folders << (relative == QLatin1String(".") ? QString() : relative);
    }
    m_stop = false;
    m_running = true;
    m_run = std::thread(
        &SyncWorld::restore, this, fromWide(filesFolder(m_drive, m_current)), QDir::cleanPath(target), folders, m_key);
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
    m_key.reset();
    m_restoreFolders.clear();
    m_pendingFileTypes.reset();
    endEstimate(2);
}

void SyncWorld::joinRun()
{
    if (m_run.joinable())
        m_run.join();
}

void SyncWorld::run(std::wstring home, std::wstring target, std::wstring skipped, crypto::Key key)
{
    const QString from = fromWide(home);
    const QString to = fromWide(target);
    // The drive may sit inside the home: its copies are not synchronised again.
    const QString drive = QFileInfo(fromWide(skipped)).canonicalFilePath();
    QStringList files;
    QDirIterator walk(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // No home to use: nothing is walked (an empty path would be the working folder).
    while (!from.isEmpty() && walk.hasNext() && !m_stop) {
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
        // The copy on the drive is encrypted under the profile's key; the
        // copy from an earlier run stays until the new one is whole.
        const auto outcome = key ? crypto::encryptFile(source, copy, *key, relative, m_stop) : crypto::Outcome::Failed;
        if (outcome == crypto::Outcome::Stopped)
            break;
        std::wstring failure;
        if (outcome == crypto::Outcome::DiskFull)
            failure = L"<error code=\"28\"/>";
        else if (outcome != crypto::Outcome::Done)
            failure = L"<error code=\"5\"/>";
        else
            keepDate(copy, QFileInfo(source).lastModified());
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

void SyncWorld::restore(QString copies, QString destination, QStringList folders, crypto::Key key)
{
    const auto event = [](const std::wstring& payload) {
        return L"<event caller=\"vlSync_File_StartRestore\">" + payload + L"</event>";
    };
    QStringList files = copiesIn(copies);
    // A run never writes a name that XML cannot carry: such a file on the
    // drive is no copy of the profile's, and could not be reported.
    files.removeIf([&copies](const QString& relative) {
        return !vl::scripting::isXmlUtf8(QFile::encodeName(QDir(copies).filePath(relative)).toStdString());
    });
    if (!folders.isEmpty() && !folders.contains(QString())) {
        files.removeIf([&folders](const QString& relative) {
            return std::none_of(folders.cbegin(), folders.cend(),
                [&relative](const QString& folder) { return relative.startsWith(folder + QLatin1Char('/')); });
        });
    }
    m_events({ event(L"<restore state=\"start\"/>"),
        event(L"<progress max=\"" + std::to_wstring(files.size()) + L"\" part=\"files\"/>") });
    for (const QString& relative : files) {
        if (m_stop)
            break;
        const QString copy = QDir(copies).filePath(relative);
        const QString target = QDir(destination).filePath(relative);
        // A copy that was altered or damaged on the drive leaves the file as it was.
        auto outcome = crypto::Outcome::Failed;
        if (QDir().mkpath(QFileInfo(target).path()))
            outcome = crypto::decryptFile(copy, target, *key, relative, m_stop);
        if (outcome == crypto::Outcome::Stopped)
            break;
        std::wstring failure;
        if (outcome == crypto::Outcome::DiskFull)
            failure = L"<error code=\"28\"/>";
        else if (outcome == crypto::Outcome::Damaged)
            failure = L"<error code=\"21\"/>";
        else if (outcome != crypto::Outcome::Done)
            failure = L"<error code=\"5\"/>";
        else
            keepDate(target, QFileInfo(copy).lastModified());
        const std::wstring path = xmlEscape(target.toStdWString());
        m_events({ event(L"<log>" + failure + L"<action code=\"2\"><item><itemtype>ITEM_FILE</itemtype><id>" + path
                       + L"</id><name>" + path + L"</name></item></action></log>"),
            event(L"<progress>1</progress>") });
    }
    m_events({ event(L"<restore state=\"end\"/>") });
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

// Walks a folder of the home as a disk-usage count does: one directory read
// per folder and one status per file, with no path resolved per file.
// Folders and files whose names start with a dot are the person's settings,
// not synchronised; nor is the drive where it sits inside the home.
class Tally
{
public:
    Tally(const Selection& selection, quint64 unit, const QString& skipped, const std::atomic<int>& end)
        : m_unit(unit)
        , m_skipped(QFile::encodeName(skipped))
        , m_end(end)
        , m_maxSize(selection.maxSize)
    {
        if (selection.extensions) {
            m_extensions.emplace();
            for (const QString& extension : *selection.extensions)
                m_extensions->push_back(extension.toUtf8());
        }
        if (selection.minDate)
            m_notBefore = selection.minDate->startOfDay().toMSecsSinceEpoch();
        if (selection.maxAgeDays)
            m_notBefore = std::max(m_notBefore.value_or(std::numeric_limits<qint64>::min()),
                QDateTime::currentDateTime().addDays(-*selection.maxAgeDays).toMSecsSinceEpoch());
    }

    void walk(const QString& root)
    {
        std::vector<QByteArray> folders{ QFile::encodeName(root) };
        while (!folders.empty() && m_end == 0) {
            const QByteArray folder = std::move(folders.back());
            folders.pop_back();
            if (!m_skipped.isEmpty() && (folder == m_skipped || folder.startsWith(m_skipped + '/')))
                continue;
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* entries = fd < 0 ? nullptr : ::fdopendir(fd);
            if (!entries) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            const dirent* entry = nullptr;
            while (m_end == 0 && (entry = ::readdir(entries)) != nullptr) {
                if (entry->d_name[0] == '.')
                    continue;
                unsigned char type = entry->d_type;
                struct stat info {
                };
                // A folder is known from its entry; a file's size needs its status.
                if (type == DT_UNKNOWN || type == DT_REG) {
                    if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
                }
                if (type == DT_DIR)
                    folders.push_back(folder + '/' + entry->d_name);
                else if (type == DT_REG && accepts(entry->d_name, info))
                    add(quint64(info.st_size));
            }
            ::closedir(entries);
        }
    }

    [[nodiscard]] quint64 bytes() const { return m_bytes; }
    [[nodiscard]] quint64 onDrive() const { return m_onDrive; }

private:
    bool accepts(const char* name, const struct stat& info) const
    {
        if (m_extensions) {
            const char* dot = std::strrchr(name, '.');
            QByteArray suffix(dot ? dot + 1 : "");
            const bool ascii = std::all_of(suffix.cbegin(), suffix.cend(), [](char c) { return uchar(c) < 0x80; });
            suffix = ascii ? suffix.toLower() : QString::fromUtf8(suffix).toLower().toUtf8();
            if (std::find(m_extensions->cbegin(), m_extensions->cend(), suffix) == m_extensions->cend())
                return false;
        }
        if (m_maxSize && info.st_size > *m_maxSize)
            return false;
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        return !m_notBefore || modified >= *m_notBefore;
    }

    void add(quint64 size)
    {
        m_bytes += size;
        m_onDrive += (size + m_unit - 1) / m_unit * m_unit;
    }

    const quint64 m_unit;
    const QByteArray m_skipped;
    const std::atomic<int>& m_end;
    std::optional<std::vector<QByteArray>> m_extensions;
    std::optional<qint64> m_maxSize;
    std::optional<qint64> m_notBefore; // milliseconds since the epoch
    quint64 m_bytes = 0;
    quint64 m_onDrive = 0;
};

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

    // A folder inside another chosen one is counted with it, not twice.
    roots.sort();
    roots.removeDuplicates();
    roots.removeIf([&roots](const QString& root) {
        return std::any_of(roots.cbegin(), roots.cend(),
            [&root](const QString& other) { return other != root && isUnder(root, other); });
    });
    Tally tally(selection, allocationUnit(skipped), skipped, m_estimateEnd);
    for (const QString& root : std::as_const(roots)) {
        const QString relative = QDir(from).relativeFilePath(root);
        const bool hidden = relative != QLatin1String(".")
            && (relative.startsWith(QLatin1Char('.')) || relative.contains(QStringLiteral("/.")));
        if (selection.isFile && !hidden)
            tally.walk(root);
    }
    const quint64 bytes = tally.bytes();
    const quint64 onDrive = tally.onDrive();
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
