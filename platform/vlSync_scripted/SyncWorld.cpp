#include "SyncWorld.h"

#include "EngineSettings.h"
#include "GuardedFile.h"
#include "SyncBatch.h"
#include "SyncFolders.h"
#include "SyncProfileFile.h"
#include "SyncSelection.h"

#include "Script.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <new>
#include <set>
#include <system_error>
#include <thread>

namespace vl::sync {

namespace {

namespace fs = std::filesystem;

// The sync product's data folder on its drive, where the program also asks
// whether a configuration is there.
const QString kDataFolder = QStringLiteral("VelmoraData");
// A fresh profile synchronises the office files and the media: documents,
// spreadsheets, presentations, pictures, music and videos.
constexpr std::uint32_t kFreshFileTypes = 0x3F;
const QString kFileTypesKey = QStringLiteral("fileTypes");
// The chosen folders' paths, each percent-encoded (any bytes), comma-separated;
// the folders left out inside them the same way.
const QString kFoldersKey = QStringLiteral("folders");
const QString kExcludedKey = QStringLiteral("excluded");
const QString kProfileFile = QStringLiteral("profile.ini");

using vl::scripting::xmlEscape;

QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

fs::path native(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

std::wstring error(int code, const char* message)
{
    return L"<error code=\"" + std::to_wstring(code) + L"\" criticity=\"ERROR\">"
        + QString::fromLatin1(message).toStdWString() + L"</error>";
}

std::wstring damaged(const std::string& why)
{
    return L"<error code=\"5\" criticity=\"ERROR\">"
        + xmlEscape(QString::fromStdString("The profile on the drive is damaged: " + why + ".").toStdWString())
        + L"</error>";
}

// A profile's name becomes a folder of its own: nothing that leaves that folder.
bool isSafeName(const QString& name)
{
    return !name.trimmed().isEmpty() && name.size() <= 128 && !name.startsWith(QLatin1Char('.'))
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QByteArray parentOf(const QByteArray& relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    return slash < 0 ? QByteArray() : relative.left(slash);
}

QByteArray leafOf(const QByteArray& relative) { return relative.mid(relative.lastIndexOf('/') + 1); }

// A profile's copies folder, below the drive.
QByteArray filesBelowDrive(const std::wstring& profile)
{
    return QFile::encodeName(kDataFolder + QStringLiteral("/profiles/") + fromWide(profile) + QStringLiteral("/files"));
}

// A profile's folder reached from the drive without a link on the way: the
// engine writes its settings and journal there, and nowhere a link leads.
bool isRealProfileFolder(const std::wstring& drive, const std::wstring& profile)
{
    return FolderHandle::open(QFile::encodeName(fromWide(drive)))
        .below(QFile::encodeName(kDataFolder + QStringLiteral("/profiles/") + fromWide(profile)))
        .isOpen();
}

// The folder a copy lies in, reached from the copies folder through handles;
// not open when a link or anything but a folder stands on the way.
FolderHandle copyFolder(const FolderHandle& copies, const QByteArray& relative)
{
    const QByteArray parent = parentOf(relative);
    return parent.isEmpty() ? copies.duplicate() : copies.below(parent);
}

// A pass's own folder for its temporaries, in the profile's folder on the
// drive ("incoming/<random>"), held under a lock while the pass runs: the
// copies folder only ever holds whole copies, and what a pass stopped with
// the machine left behind is cleared by the next one, never one still running.
// It stays, empty, for the next pass to take.
class Staging
{
public:
    explicit Staging(const FolderHandle& profile)
    {
        m_incoming = profile.isOpen() ? profile.below("incoming", true) : FolderHandle();
        if (!m_incoming.isOpen()) {
            m_error = errno ? errno : ENOENT;
            return;
        }
        takeLeftOver();
        if (m_folder.isOpen())
            return;
        const QString name = crypto::randomHex(8);
        if (name.isEmpty() || ::mkdirat(m_incoming.fd(), name.toLatin1().constData(), 0700) != 0) {
            m_error = name.isEmpty() ? EAGAIN : errno;
            return;
        }
        m_name = name.toLatin1();
        m_folder = m_incoming.below(m_name);
        m_error = m_folder.isOpen() ? 0 : errno;
        m_locked = m_folder.isOpen() && ::flock(m_folder.fd(), LOCK_EX | LOCK_NB) == 0;
    }
    ~Staging()
    {
        // Left empty for the next pass, which takes it once the lock goes
        // with the handle: removing a folder waits for the file system's
        // journal, which beside another program's writes waits for its data.
        // Where the disk keeps no locks, no pass can tell it is free: it goes.
        if (!m_locked && !m_name.isEmpty())
            (void)removeTree(m_incoming, m_name);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    [[nodiscard]] const FolderHandle* folder() const { return m_folder.isOpen() ? &m_folder : nullptr; }
    [[nodiscard]] int error() const { return m_error; }

private:
    // A folder no pass holds is an earlier pass's: the first is emptied of
    // what a stopped pass left and taken for this one; any other goes.
    // Where the disk keeps no locks, no one can tell, and each stays.
    void takeLeftOver()
    {
        for (const QByteArray& name : entriesOf(m_incoming)) {
            FolderHandle left = m_incoming.below(name);
            if (!left.isOpen()) {
                if (errno == ELOOP || errno == ENOTDIR)
                    (void)removeTree(m_incoming, name);
                continue;
            }
            if (::flock(left.fd(), LOCK_EX | LOCK_NB) != 0)
                continue;
            if (!m_folder.isOpen() && keepOnlyFolders(left)) {
                m_folder = std::move(left);
                m_name = name;
                m_locked = true;
                continue;
            }
            (void)removeTree(m_incoming, name);
        }
    }

    static std::vector<QByteArray> entriesOf(const FolderHandle& folder)
    {
        std::vector<QByteArray> names;
        const int listed = ::dup(folder.fd());
        DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
        if (!entries) {
            if (listed >= 0)
                ::close(listed);
            return names;
        }
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        ::closedir(entries);
        return names;
    }

    // Removes every file below `folder` (a stopped pass's temporaries) and
    // keeps the folders the copies are written in; false when one stays.
    static bool keepOnlyFolders(const FolderHandle& folder, int depth = 0)
    {
        constexpr int kDeepest = 4; // deeper than any pass makes: taken for a stranger's, and left
        bool clear = true;
        for (const QByteArray& name : entriesOf(folder)) {
            struct stat info {
            };
            if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                clear = clear && errno == ENOENT;
            } else if (!S_ISDIR(info.st_mode)) {
                clear = (::unlinkat(folder.fd(), name.constData(), 0) == 0 || errno == ENOENT) && clear;
            } else {
                const FolderHandle inside = folder.below(name);
                clear = depth < kDeepest && inside.isOpen() && keepOnlyFolders(inside, depth + 1) && clear;
            }
        }
        return clear;
    }

    FolderHandle m_incoming;
    FolderHandle m_folder;
    QByteArray m_name;
    bool m_locked = false;
    int m_error = 0;
};

// What a profile keeps of its PIN: a slow salted check and the data key
// sealed under the PIN, each with its own salt and rounds.
const QString kSaltKey = QStringLiteral("salt");
const QString kIterationsKey = QStringLiteral("iterations");
const QString kCheckKey = QStringLiteral("password");
const QString kKeySaltKey = QStringLiteral("keySalt");
const QString kKeyIterationsKey = QStringLiteral("keyIterations");
const QString kSealedKeyKey = QStringLiteral("sealedKey");
// Set while the copies made before the profile's copies were encrypted are
// being encrypted.
const QString kPlainCopiesKey = QStringLiteral("plainCopies");
// The journal of an upgrade by an earlier engine, beside the profile: a list
// of copies and a count of those done. Drive input that no upgrade trusts.
const QString kUpgradeListFile = QStringLiteral("upgrade-copies");
const QString kUpgradeDoneFile = QStringLiteral("upgrade-done");

bool storePin(ProfileFile& profile, const QString& pin, const crypto::DataKey& key)
{
    const QString salt = crypto::randomHex(16);
    const QString check = salt.isEmpty() ? QString() : crypto::pinHash(pin, salt, crypto::kIterations);
    const auto sealed = crypto::seal(key, pin);
    if (check.isEmpty() || !sealed)
        return false;
    profile.set(kSaltKey, salt);
    profile.set(kIterationsKey, qint64(crypto::kIterations));
    profile.set(kCheckKey, check);
    profile.set(kKeySaltKey, sealed->salt);
    profile.set(kKeyIterationsKey, qint64(sealed->iterations));
    profile.set(kSealedKeyKey, sealed->sealed);
    return true;
}

// Profiles made before the slow check hold one SHA-256 of salt and PIN.
bool isOldCheck(const ProfileFile& profile) { return !profile.contains(kIterationsKey); }

// Rounds the profile names that no PIN check should run: empty when there are none.
std::string badRounds(const ProfileFile& profile)
{
    for (const QString& key : { kIterationsKey, kKeyIterationsKey }) {
        const auto rounds = profile.number(key);
        if (!rounds || !crypto::isRoundCount(*rounds))
            return "its " + key.toStdString() + " is not a number of rounds from "
                + std::to_string(crypto::kFewestIterations) + " to " + std::to_string(crypto::kMostIterations);
    }
    return {};
}

bool pinMatches(const ProfileFile& profile, const QString& pin)
{
    const QString salt = profile.text(kSaltKey);
    const QString stored = profile.text(kCheckKey);
    if (isOldCheck(profile))
        return crypto::sameText(
            QString::fromLatin1(
                QCryptographicHash::hash(salt.toLatin1() + pin.toUtf8(), QCryptographicHash::Sha256).toHex()),
            stored);
    const QString check = crypto::pinHash(pin, salt, int(profile.number(kIterationsKey).value_or(0)));
    return !check.isEmpty() && crypto::sameText(check, stored);
}

// The id that still names a path's bytes: as it is when it is well-formed,
// else escaped ("%2F", each other byte that is not plain ASCII as "%HH").
std::wstring pathId(const QByteArray& path)
{
    const std::string bytes = path.toStdString();
    if (vl::scripting::isXmlUtf8(bytes))
        return vl::scripting::wideFromUtf8(bytes);
    std::string escaped;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (at == 0 || byte == '%' || byte < 0x21 || byte >= 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            escaped += hex;
        } else {
            escaped += char(byte);
        }
    }
    return vl::scripting::wideFromUtf8(escaped);
}

// A file as the program shows it (what is not UTF-8 as U+FFFD) with its id.
std::wstring itemXml(const QByteArray& path)
{
    const std::wstring name = xmlEscape(vl::scripting::wideFromUtf8(path.toStdString()));
    return L"<item><itemtype>ITEM_FILE</itemtype><id>" + xmlEscape(pathId(path)) + L"</id><name>" + name
        + L"</name></item>";
}

// The program reads the codes 5 and 28 as a full drive, which stops the run.
constexpr int kDiskFullCode = 28;
bool readsAsDiskFull(int code) { return code == 5 || code == kDiskFullCode; }
constexpr int kDamagedCode = 21;
// A file that failed for a reason no error number says.
constexpr int kFailedItemCode = 456;
// The run log's action codes of a failed item.
constexpr int kErrorAction = 0x108;
constexpr int kDiskFullAction = 0x109;

// How a file the engine could not take is logged: a full drive or quota as
// such, any other failure (the file gone since the walk, unreadable, a file
// or a link in the way on the drive) as that file's alone, under its error
// number; one without a number of its own, or whose number the program would
// read as a full drive (an input/output error is 5), as a failed item.
int failureCode(crypto::Outcome outcome, int error)
{
    if (outcome == crypto::Outcome::DiskFull || error == ENOSPC || error == EDQUOT)
        return kDiskFullCode;
    if (outcome == crypto::Outcome::Damaged)
        return kDamagedCode;
    return error <= 0 || readsAsDiskFull(error) ? kFailedItemCode : error;
}

// The program's word for why a file was not taken, which its row shows; a
// failure no word says is sent without one.
const wchar_t* failureCause(crypto::Outcome outcome, int error)
{
    if (failureCode(outcome, error) == kDiskFullCode)
        return L"DISK_FULL";
    if (outcome == crypto::Outcome::Damaged)
        return L"DAMAGED";
    switch (error) {
    case ENOENT: return L"VANISHED"; // deleted since the walk
    case EISDIR: return L"FOLDER_IN_THE_WAY";
    case ENOTDIR:
    case ELOOP: return L"FILE_IN_THE_WAY"; // a file or a link where a folder of copies belongs
    case EACCES:
    case EPERM: return L"ACCESS_REFUSED";
    // Reasons of this computer, not of the file or its copy.
    case EMFILE:
    case ENFILE: return L"TOO_MANY_OPEN_FILES";
    case ENOMEM:
    case ENOBUFS: return L"OUT_OF_MEMORY";
    case EROFS: return L"READ_ONLY";
    case EIO: return L"INPUT_OUTPUT";
    default: return nullptr;
    }
}

// One handled item's row: done with `action`, or failed and saying so.
std::wstring logXml(crypto::Outcome outcome, int error, int action, const std::wstring& item)
{
    if (outcome != crypto::Outcome::Done) {
        const int code = failureCode(outcome, error);
        action = code == kDiskFullCode ? kDiskFullAction : kErrorAction;
        const wchar_t* cause = failureCause(outcome, error);
        return L"<log><error code=\"" + std::to_wstring(code) + L"\""
            + (cause ? L" cause=\"" + std::wstring(cause) + L"\"" : std::wstring()) + L"/><action code=\""
            + std::to_wstring(action) + L"\">" + item + L"</action></log>";
    }
    return L"<log><action code=\"" + std::to_wstring(action) + L"\">" + item + L"</action></log>";
}

// $HOME, or the home that the engines' settings file names (the demo's
// documents); empty when that home cannot be used.
QString personsHome()
{
    const fs::path file = vl::scripting::defaultEngineFolder() / "engine.ini";
    reportStep("reading", QFile::encodeName(QString::fromStdString(file.string())));
    const auto settings = vl::scripting::readEngineSettings(file);
    const auto home = vl::scripting::personsHome(settings);
    return home.path.empty() ? QString() : QDir::cleanPath(QString::fromStdString(home.path.string()));
}

std::wstring runEvent(const std::wstring& payload)
{
    return L"<event caller=\"vlSync_StartSync\">" + payload + L"</event>";
}

// A pass's mark of its drive: the profile's folder there, held as first
// reached. The drive is gone when nothing, or another folder, stands in that
// folder's place below the drive's folder; a computer short of files or
// memory cannot look, and says nothing of the drive.
class DriveMark
{
public:
    DriveMark(QByteArray drive, QByteArray profile)
        : m_drive(std::move(drive))
        , m_profile(std::move(profile))
        , m_held(reach())
    {
        m_heldError = m_held.isOpen() ? 0 : errno;
        if (m_held.isOpen())
            (void)::fstat(m_held.fd(), &m_identity);
    }

    [[nodiscard]] bool stillThere() const
    {
        if (!m_held.isOpen())
            return !saysGone(m_heldError);
        const FolderHandle now = reach();
        struct stat info {
        };
        if (!now.isOpen())
            return !saysGone(errno);
        if (::fstat(now.fd(), &info) != 0)
            return true;
        return info.st_dev == m_identity.st_dev && info.st_ino == m_identity.st_ino;
    }

private:
    // Not open, errno set, when a part of the way cannot be reached.
    [[nodiscard]] FolderHandle reach() const
    {
        const FolderHandle drive = FolderHandle::open(m_drive);
        return drive.isOpen() ? drive.below(m_profile) : FolderHandle();
    }
    // The folder's place holds nothing, or something else than a folder.
    static bool saysGone(int error)
    {
        return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENODEV || error == ENXIO
            || error == ESTALE;
    }

    QByteArray m_drive;
    QByteArray m_profile;
    FolderHandle m_held;
    int m_heldError = 0;
    struct stat m_identity {
    };
};

// What a pass whose drive went says once, in place of a failure for each
// file it could no longer read or write: a failed row with the drive's folder
// as its item and the program's word for why, then how the pass `stopped`.
std::wstring driveGoneXml(const QString& drive, const QString& stopped)
{
    const std::wstring text = xmlEscape(
        QStringLiteral("Your backup drive was unplugged. The folder of this profile's copies on %1 is not there. %2")
            .arg(drive, stopped)
            .toStdWString());
    return L"<log><error code=\"" + std::to_wstring(ENODEV) + L"\" cause=\"DRIVE_UNPLUGGED\">" + text
        + L"</error><action code=\"" + std::to_wstring(kErrorAction) + L"\">" + itemXml(QFile::encodeName(drive))
        + L"</action></log>";
}

std::wstring deletionEvent(const std::wstring& payload)
{
    return L"<event caller=\"vlSync_DeleteProfile\">" + payload + L"</event>";
}

const char kBeingDeleted[] = "No synchronisation or restore was started: a profile is being deleted. Start it once "
                             "that has ended.";

// Removes a profile's folder from the drive: empty when gone, else the error.
std::wstring removeProfile(const std::wstring& drive, const std::wstring& name)
{
    if (!guarded::isPresent(native(QDir(fromWide(drive)).filePath(kDataFolder + QStringLiteral("/profiles/") + fromWide(name)))))
        return error(2, "There is no such profile.");
    // By the names' bytes, which Qt cannot give for a name that is not UTF-8,
    // through folder handles: a link on the drive, inside the profile or on
    // the way to it, is removed or refused, never followed.
    const FolderHandle profiles = FolderHandle::open(QFile::encodeName(fromWide(drive)))
                                      .below(QFile::encodeName(kDataFolder + QStringLiteral("/profiles")));
    reportStep("deleting", QFile::encodeName(fromWide(name)));
    if (!removeTree(profiles, QFile::encodeName(fromWide(name))))
        return error(5, "The profile's folder on the drive cannot be removed.");
    return {};
}

} // namespace

SyncWorld::SyncWorld(EventSink events)
    : m_events(std::move(events))
{ }

SyncWorld::~SyncWorld()
{
    endDeletions();
    m_stop = true;
    joinRun();
    endEstimate(2);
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
    m_pendingFolders.reset();
    return {};
}

SyncWorld::Answer SyncWorld::isConfigFound(const std::wstring& folder) const
{
    const QDir profiles(fromWide(folder) + QStringLiteral("/profiles"));
    bool found = false;
    if (!folder.empty() && profiles.exists()) {
        for (const QString& name : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found = found || guarded::isPresent(native(profiles.filePath(name + QLatin1Char('/') + kProfileFile)));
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
    if (isBeingDeleted(name))
        return { error(6, "A profile of this name is being deleted. Create it once that has ended."), 0, 0 };
    const QString folder = fromWide(profileFolder(name));
    const fs::path file = native(folder + QLatin1Char('/') + kProfileFile);
    if (guarded::isPresent(file))
        return { error(12, "A profile of this name exists."), 0, 0 };
    // Made and written through handles, none of its folders through a link: a
    // link standing in a folder's place on the drive could lead the engine's
    // writes anywhere the person may write.
    const FolderHandle profiles = FolderHandle::open(QFile::encodeName(fromWide(m_drive)))
                                      .below(QFile::encodeName(kDataFolder + QStringLiteral("/profiles")), true);
    const QByteArray leaf = QFile::encodeName(fromWide(name));
    const FolderHandle made = profiles.isOpen() ? profiles.below(leaf, true) : FolderHandle();
    if (!made.isOpen())
        return { error(5, "The drive cannot be written."), 0, 0 };
    const auto key = crypto::DataKey::random();
    ProfileFile profile;
    profile.set(QStringLiteral("name"), fromWide(name));
    profile.set(QStringLiteral("hint"), fromWide(hint));
    profile.set(QStringLiteral("language"), qint64(language));
    if (!key || !storePin(profile, fromWide(password), *key)
        || !profile.save(made, kProfileFile.toStdString()).empty()) {
        (void)removeTree(profiles, leaf);
        return { error(5, "The drive cannot be written."), 0, 0 };
    }
    return {};
}

SyncWorld::Answer SyncWorld::setCurrentProfile(const std::wstring& name)
{
    std::lock_guard lock(m_mutex);
    forgetOpenProfile();
    if (m_drive.empty() || !isSafeName(fromWide(name)) || isBeingDeleted(name) || !guarded::isPresent(profileFile(name))
        || !isRealProfileFolder(m_drive, name))
        return { error(2, "There is no such profile."), 0, 0 };
    m_current = name;
    return {};
}

namespace {

fs::path upgradeFile(const QString& profileFolder, const QString& name)
{
    return native(profileFolder + QLatin1Char('/') + name);
}

// Earlier engines kept a journal of their upgrade beside the profile; it goes
// with the upgrade's end.
void removeUpgradeJournal(const QString& profileFolder)
{
    for (const QString& name : { kUpgradeListFile, kUpgradeDoneFile })
        ::unlink(upgradeFile(profileFolder, name).c_str());
}

// Encrypts in place every copy made before the profile's copies were, from
// wherever an upgrade cut short stopped. Whether a copy is done is asked of
// the copy alone, never of a list on the drive: only its authentication under
// the profile's key, which no other file can pass, says so, so a copy the
// upgrade encrypted just before it stopped is never encrypted again, and
// whatever a person's file starts with, it is encrypted as the copy it is.
// Copies are found by a walk of the copies folder that follows no link and
// reached through folder handles: nothing outside the folder is touched.
// False while a copy may still be plain.
bool encryptPlainCopies(const QByteArray& drive, const QByteArray& files, const crypto::DataKey& key)
{
    const FolderHandle copiesFolder = FolderHandle::open(drive).below(files);
    if (!copiesFolder.isOpen())
        return errno == ENOENT; // no copies folder: no copies to encrypt
    std::vector<QByteArray> copies;
    bool unreadable = false;
    FolderWalk(FileFilter(), {}, [] { return false; })
        .walk(
            drive + '/' + files,
            [&copies](const QByteArray& relative, const struct stat&) { copies.push_back(relative); },
            [&unreadable](const QByteArray&) { unreadable = true; });
    if (unreadable)
        return false;
    const std::atomic_bool never{ false };
    for (const QByteArray& relative : copies) {
        const std::string name = relative.toStdString();
        const std::string leaf = leafOf(relative).toStdString();
        const FolderHandle folder = copyFolder(copiesFolder, relative);
        if (!folder.isOpen())
            return false;
        if (!crypto::opensUnder(folder.fd(), leaf, key, name)
            && crypto::encryptInPlace(folder.fd(), leaf, key, name, never) != crypto::Outcome::Done)
            return false;
    }
    return true;
}

} // namespace

SyncWorld::Answer SyncWorld::loadCurrentProfile(const std::wstring& password)
{
    std::lock_guard lock(m_mutex);
    if (m_current.empty())
        return { error(2, "There is no such profile."), 0, 0 };
    m_open = false;
    m_key.reset();
    m_saved.reset();
    if (!isRealProfileFolder(m_drive, m_current))
        return { error(2, "There is no such profile."), 0, 0 };
    const QString pin = fromWide(password);
    const QString folder = fromWide(profileFolder(m_current));
    const fs::path file = profileFile(m_current);
    ProfileFile profile = ProfileFile::read(file);
    if (!profile.isReadable())
        return { damaged(profile.failure()), 0, 0 };
    if (const std::string bad = isOldCheck(profile) ? std::string() : badRounds(profile); !bad.empty())
        return { damaged(bad), 0, 0 };
    if (!pinMatches(profile, pin))
        return { error(4, "Wrong password."), 0, 0 };
    const QByteArray drive = QFile::encodeName(fromWide(m_drive));
    const QByteArray files = filesBelowDrive(m_current);
    crypto::Key key;
    if (isOldCheck(profile)) {
        // Made before the slow check and the encrypted copies: both come now,
        // and the copies already on the drive are encrypted below; the mark
        // stays until every one of them is, so an upgrade cut short goes on
        // at the next right PIN.
        key = crypto::DataKey::random();
        if (!key || !storePin(profile, pin, *key))
            return { error(5, "The drive cannot be written."), 0, 0 };
        profile.setFlag(kPlainCopiesKey, true);
        if (!profile.save(file).empty())
            return { error(5, "The drive cannot be written."), 0, 0 };
    } else {
        key = crypto::open({ profile.text(kKeySaltKey), int(profile.number(kKeyIterationsKey).value_or(0)),
                               profile.text(kSealedKeyKey) },
            pin);
        if (!key)
            return { error(5, "The profile's key on the drive cannot be read."), 0, 0 };
    }
    if (profile.flag(kPlainCopiesKey)) {
        if (!encryptPlainCopies(drive, files, *key))
            return { error(5, "The drive cannot be written."), 0, 0 };
        profile.remove(kPlainCopiesKey);
        if (!profile.save(file).empty())
            return { error(5, "The drive cannot be written."), 0, 0 };
    }
    removeUpgradeJournal(folder);
    m_key = std::move(key);
    m_open = true;
    m_saved = std::move(profile);
    return {};
}

SyncWorld::Answer SyncWorld::deleteProfile(const std::wstring& name)
{
    std::lock_guard lock(m_mutex);
    if (m_drive.empty() || !isSafeName(fromWide(name)))
        return { error(2, "There is no such profile."), 0, 0 };
    if (isBeingDeleted(name))
        return { error(6, "This profile is already being deleted."), 0, 0 };
    if (m_current == name)
        forgetOpenProfile();
    if (!m_deleter.joinable()) {
        try {
            m_deleter = std::thread(&SyncWorld::deleteAsked, this);
        } catch (const std::system_error&) {
            return { error(6, "The engine cannot start the deletion now."), 0, 0 };
        }
    }
    m_deletions.emplace_back(m_drive, name);
    m_jobsChanged.notify_all();
    return {};
}

bool SyncWorld::isBeingDeleted(const std::wstring& name) const
{
    return std::any_of(m_deletions.cbegin(), m_deletions.cend(),
        [this, &name](const auto& asked) { return asked.first == m_drive && asked.second == name; });
}

void SyncWorld::forgetOpenProfile()
{
    m_current.clear();
    m_open = false;
    m_key.reset();
    m_saved.reset();
    m_restoreFolders.clear();
    m_pendingFileTypes.reset();
    m_pendingFolders.reset();
}

void SyncWorld::deleteAsked()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return m_deleterEnds || (!m_deletions.empty() && !m_running); });
        // The engine goes away: what has not begun is not done, with nobody to tell.
        if (m_deleterEnds) {
            m_deletions.clear();
            return;
        }
        const auto [drive, name] = m_deletions.front();
        // Said under the lock, as the end below: no run's begin comes between.
        m_events({ deletionEvent(L"<delete state=\"start\"/>") });
        lock.unlock();
        const std::wstring failure = removeProfile(drive, name);
        lock.lock();
        m_deletions.pop_front();
        m_events({ deletionEvent(failure.empty() ? L"<delete state=\"end\"/>" : failure) });
    }
}

void SyncWorld::endDeletions()
{
    {
        std::lock_guard lock(m_mutex);
        m_deleterEnds = true;
    }
    m_jobsChanged.notify_all();
    if (m_deleter.joinable())
        m_deleter.join();
    std::lock_guard lock(m_mutex);
    m_deleterEnds = false;
}

void SyncWorld::endJob()
{
    m_running = false;
    m_jobsChanged.notify_all();
}

SyncWorld::Answer SyncWorld::profileList() const
{
    std::lock_guard lock(m_mutex);
    std::wstring list;
    const QDir profiles(fromWide(configFolder()) + QStringLiteral("/profiles"));
    if (!m_drive.empty()) {
        for (const QString& entry : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const fs::path file = native(profiles.filePath(entry + QLatin1Char('/') + kProfileFile));
            // A name XML cannot carry could not open its profile: left out,
            // as one on its way out.
            if (isBeingDeleted(entry.toStdWString()) || !guarded::isPresent(file)
                || !vl::scripting::isXmlText(entry.toStdWString()))
                continue;
            // A damaged profile is listed, and says so when opened.
            const ProfileFile profile = ProfileFile::read(file);
            list += L"<profile><name>" + xmlEscape(entry.toStdWString()) + L"</name><language>"
                + std::to_wstring(profile.number(QStringLiteral("language")).value_or(0)) + L"</language><hint>"
                + xmlEscape(profile.text(QStringLiteral("hint")).toStdWString()) + L"</hint></profile>";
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
    const fs::path file = profileFile(m_current);
    ProfileFile profile = ProfileFile::read(file);
    if (!profile.isReadable())
        return { damaged(profile.failure()), 0, 0 };
    if (!m_key || !storePin(profile, fromWide(newPassword), *m_key) || !profile.save(file).empty())
        return { error(5, "The drive cannot be written."), 0, 0 };
    m_saved = std::move(profile);
    return {};
}

std::filesystem::path SyncWorld::profileFile(const std::wstring& name) const
{
    return native(fromWide(profileFolder(name)) + QLatin1Char('/') + kProfileFile);
}

namespace {

std::uint32_t fileTypesOf(const ProfileFile& profile)
{
    const auto stored = profile.number(kFileTypesKey);
    return stored && *stored >= 0 && *stored <= 0xFFFFFFFF ? std::uint32_t(*stored) : kFreshFileTypes;
}

// The chosen and left-out folders a profile recorded; one that never recorded
// any has the program's first choice, the home's Documents.
FolderChoice foldersOf(const ProfileFile& profile, const QString& home)
{
    FolderChoice folders;
    if (!profile.contains(kFoldersKey)) {
        if (!home.isEmpty())
            folders.chosen.push_back(QFile::encodeName(QDir(home).filePath(QStringLiteral("Documents"))));
        return folders;
    }
    const auto paths = [&profile](const QString& key) {
        std::vector<QByteArray> found;
        for (const QString& part : profile.text(key).split(QLatin1Char(','), Qt::SkipEmptyParts))
            found.push_back(QByteArray::fromPercentEncoding(part.toLatin1()));
        return found;
    };
    folders.chosen = paths(kFoldersKey);
    folders.excluded = paths(kExcludedKey);
    return folders;
}

} // namespace

ProfileFile SyncWorld::savedProfile() const
{
    if (m_saved)
        return *m_saved;
    return m_current.empty() ? ProfileFile() : ProfileFile::read(profileFile(m_current));
}

std::uint32_t SyncWorld::storedFileTypes() const
{
    return m_current.empty() ? kFreshFileTypes : fileTypesOf(savedProfile());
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

namespace {

// A folder as the program names it, without a trailing slash.
QByteArray folderOf(const std::wstring& id)
{
    QByteArray path = folderPath(fromWide(id));
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

FolderChoice SyncWorld::storedFolders(const QString& home) const { return foldersOf(savedProfile(), home); }

FolderChoice SyncWorld::currentFolders() const { return m_pendingFolders.value_or(storedFolders(personsHome())); }

SyncWorld::Answer SyncWorld::addFolder(const std::wstring& folder)
{
    std::lock_guard lock(m_mutex);
    const QByteArray path = folderOf(folder);
    if (path.isEmpty() || !path.startsWith('/'))
        return { error(3, "This is not a folder's path."), 0, 0 };
    FolderChoice folders = currentFolders();
    folders.choose(path, true);
    m_pendingFolders = std::move(folders);
    return {};
}

SyncWorld::Answer SyncWorld::removeFolder(const std::wstring& folder)
{
    std::lock_guard lock(m_mutex);
    const QByteArray path = folderOf(folder);
    FolderChoice folders = currentFolders();
    if (!path.isEmpty())
        folders.choose(path, false);
    m_pendingFolders = std::move(folders);
    return {};
}

namespace {

// A folder's page lists at most this many of its folders.
constexpr int kMostChildren = 10000;

bool isSameOrBelow(const QByteArray& path, const QByteArray& folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

} // namespace

SyncWorld::Answer SyncWorld::rootId(const std::wstring& source) const
{
    // Only the file source has a tree here: the person's home.
    if (source != L"file")
        return { {}, 1, 0 };
    const QByteArray home = canonicalPath(QFile::encodeName(personsHome()));
    if (home.isEmpty())
        return { error(3, "The home folder is not there."), 0, 0 };
    return { pathId(home), 1, 0 };
}

SyncWorld::Answer SyncWorld::children(const std::wstring& parentId, const std::wstring& source) const
{
    std::wstring xml = L"<children>";
    const QByteArray folder = folderOf(parentId);
    const QByteArray home = canonicalPath(QFile::encodeName(personsHome()));
    // The home's folders only, reached without a link: what a run can take.
    if (source != L"file" || home.isEmpty() || folder.isEmpty() || canonicalPath(folder) != folder
        || !isSameOrBelow(folder, home))
        return { xml + L"</children>", 1, 0 };
    std::wstring drive;
    {
        std::lock_guard lock(m_mutex);
        drive = m_drive;
    }
    const QByteArray skipped = drive.empty() ? QByteArray() : canonicalPath(QFile::encodeName(fromWide(drive)));

    std::vector<QByteArray> names;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* entries = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!entries) {
        if (fd >= 0)
            ::close(fd);
        return { xml + L"</children>", 1, 0 };
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {
            };
            isFolder = ::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(info.st_mode);
        }
        const QByteArray path = folder + (folder.endsWith('/') ? "" : "/") + entry->d_name;
        if (isFolder && path != skipped)
            names.emplace_back(entry->d_name);
        if (int(names.size()) >= kMostChildren)
            break;
    }
    ::closedir(entries);
    std::sort(names.begin(), names.end());
    const std::wstring parent = xmlEscape(parentId);
    for (const QByteArray& name : names) {
        const QByteArray path = folder + (folder.endsWith('/') ? "" : "/") + name;
        xml += L"<child itemtype=\"ITEM_FOLDER\" childType=\"ITEM_FILE\" id=\"" + xmlEscape(pathId(path))
            + L"\" idParent=\"" + parent + L"\" name=\"" + xmlEscape(vl::scripting::wideFromUtf8(name.toStdString()))
            + L"\"/>";
    }
    return { xml + L"</children>", 1, 0 };
}

SyncWorld::Answer SyncWorld::isFolderChosen(const std::wstring& folder) const
{
    const QByteArray path = folderOf(folder);
    const QByteArray home = canonicalPath(QFile::encodeName(personsHome()));
    std::lock_guard lock(m_mutex);
    // What the run takes: a folder of the home, chosen itself or inside a
    // chosen one, and not left out on the way.
    const bool taken = !path.isEmpty() && !home.isEmpty() && isSameOrBelow(path, home) && currentFolders().takes(path);
    return { {}, taken ? 1 : 0, 0 };
}

SyncWorld::Answer SyncWorld::hasChosenFolderBelow(const std::wstring& folder) const
{
    const QByteArray path = folderOf(folder);
    std::lock_guard lock(m_mutex);
    const bool below = !path.isEmpty() && currentFolders().hasChoiceBelow(path);
    return { {}, below ? 1 : 0, 0 };
}

SyncWorld::Answer SyncWorld::saveOptions()
{
    std::lock_guard lock(m_mutex);
    if ((!m_pendingFileTypes && !m_pendingFolders) || m_current.empty())
        return {};
    if (!isRealProfileFolder(m_drive, m_current))
        return { error(2, "There is no such profile."), 0, 0 };
    const fs::path file = profileFile(m_current);
    ProfileFile profile = ProfileFile::read(file);
    // A damaged profile is kept as it is for someone to look at.
    if (!profile.isReadable())
        return { damaged(profile.failure()), 0, 0 };
    if (m_pendingFileTypes)
        profile.set(kFileTypesKey, qint64(*m_pendingFileTypes));
    if (m_pendingFolders) {
        const auto joined = [](const std::vector<QByteArray>& paths) {
            QStringList parts;
            for (const QByteArray& path : paths)
                parts << QString::fromLatin1(path.toPercentEncoding());
            return parts.join(QLatin1Char(','));
        };
        profile.set(kFoldersKey, joined(m_pendingFolders->chosen));
        profile.set(kExcludedKey, joined(m_pendingFolders->excluded));
    }
    if (!profile.save(file).empty())
        return { error(5, "The drive cannot be written."), 0, 0 };
    m_saved = std::move(profile);
    m_pendingFileTypes.reset();
    m_pendingFolders.reset();
    return {};
}

SyncWorld::Answer SyncWorld::cancelOptions()
{
    std::lock_guard lock(m_mutex);
    m_pendingFileTypes.reset();
    m_pendingFolders.reset();
    return {};
}

SyncWorld::Answer SyncWorld::startSync()
{
    if (busy())
        return { error(6, "Another action is still runing"), 0, 0 };
    joinRun();
    std::lock_guard lock(m_mutex);
    if (!m_deletions.empty())
        return { error(6, kBeingDeleted), 0, 0 };
    if (m_drive.empty() || !m_open) {
        // Nothing chosen, nothing to do: the run says so and ends.
        m_events({ runEvent(L"<sync state=\"start\"/>"), runEvent(L"<sync state=\"end\"/>") });
        return {};
    }
    m_stop = false;
    m_running = true;
    // What the profile chose, as saved (the types the options page
    // estimated), kept since it was read or written: nothing is read here.
    m_run = std::thread(&SyncWorld::run, this, m_saved.value_or(ProfileFile()), m_drive, m_current, m_key);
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
    if (busy())
        return { error(6, "Another action is still runing"), 0, 0 };
    joinRun();
    std::lock_guard lock(m_mutex);
    if (!m_deletions.empty())
        return { error(6, kBeingDeleted), 0, 0 };
    if (m_drive.empty() || !m_open || !m_key)
        return { error(2, "There is no such profile."), 0, 0 };
    const QString target = fromWide(destination);
    if (!target.isEmpty() && !QDir::isAbsolutePath(target))
        return { error(3, "There is no folder to restore to."), 0, 0 };
    // The home, the default destination and where the chosen folders lie, is
    // read from the engines' settings by the restore on its own thread.
    m_stop = false;
    m_running = true;
    // The restore's own copies, sharing no text with this thread's: the
    // sharing's count is kept inside Qt, where the race checker cannot see it.
    QStringList chosen;
    for (const QString& folder : std::as_const(m_restoreFolders))
        chosen << QString(folder.constData(), folder.size());
    m_run = std::thread(&SyncWorld::restore, this, fromWide(m_drive), QFile::decodeName(filesBelowDrive(m_current)),
        QString(target.constData(), target.size()), std::move(chosen), m_key);
    return {};
}

// The destination (the home when none was given) and the chosen folders as
// folders of the home, named as the run reported them; else why not.
std::optional<std::pair<QString, QStringList>> SyncWorld::restoreTargets(
    const QString& destination, const QStringList& chosen, std::wstring& refusal)
{
    const QString home = personsHome();
    const QString target = destination.isEmpty() ? home : destination;
    if (target.isEmpty() || !QDir::isAbsolutePath(target)) {
        refusal = error(3, "There is no folder to restore to.");
        return std::nullopt;
    }
    QStringList folders;
    for (const QString& folder : chosen) {
        const QString relative = home.isEmpty() ? QString() : QDir(home).relativeFilePath(folder);
        if (relative.isEmpty() || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))
            || QDir::isAbsolutePath(relative)) {
            refusal = error(3, "The folder to restore is not in the home.");
            return std::nullopt;
        }
        folders << (relative == QLatin1String(".") ? QString() : relative);
    }
    return std::make_pair(QDir::cleanPath(target), folders);
}

SyncWorld::Answer SyncWorld::stopSync()
{
    m_stop = true;
    return {};
}

void SyncWorld::shutDown()
{
    // A deletion under way ends first: a profile is never left half gone.
    endDeletions();
    m_stop = true;
    joinRun();
    std::lock_guard lock(m_mutex);
    m_drive.clear();
    forgetOpenProfile();
    endEstimate(2);
}

bool SyncWorld::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void SyncWorld::joinRun()
{
    if (m_run.joinable())
        m_run.join();
}

void SyncWorld::run(ProfileFile saved, std::wstring drive, std::wstring profile, crypto::Key key)
{
    const std::wstring home = personsHome().toStdWString();
    const FolderChoice folders = foldersOf(saved, fromWide(home));
    const std::uint32_t types = fileTypesOf(saved);
    // Names are walked as the disk holds them, reported as the person knows the home.
    const QByteArray shown = QFile::encodeName(fromWide(home));
    const QByteArray from = canonicalPath(shown);
    const QByteArray driveRoot = QFile::encodeName(QDir::cleanPath(fromWide(drive)));
    // The drive may sit inside the home: its copies are not synchronised again.
    const QByteArray skipped = QFile::encodeName(QFileInfo(fromWide(drive)).canonicalFilePath());

    // A file to take, or a folder that could not be read and why.
    struct Item {
        QByteArray relative;
        int unreadable = 0;
    };
    std::vector<Item> items;
    // What the run meets of the chosen folders and does not take: links, and
    // the folders it entered, of which those holding no file it takes.
    std::vector<QByteArray> entered;
    std::size_t links = 0;
    const FolderWalk walk(FileFilter::fromFileTypes(types), skipped, [this] { return m_stop.load(); });
    // The files the estimate counted for the same folders; none without a home.
    walkChosen(
        shown, folders, walk,
        [&items](const QByteArray& relative, const struct stat&) { items.push_back({ relative }); },
        [&items](const QByteArray& relative) {
            items.push_back({ relative, errno ? errno : EACCES });
        },
        [&entered, &links](const QByteArray& relative, FolderWalk::Met what) {
            if (what == FolderWalk::Met::Link)
                ++links;
            else if (!relative.isEmpty())
                entered.push_back(relative);
        });
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.relative < b.relative; });

    m_events({ runEvent(L"<sync state=\"start\" files=\"true\"/>"),
        runEvent(L"<progress max=\"" + std::to_wstring(items.size()) + L"\" part=\"files\"/>") });
    // A folder holds something when a file taken, or a folder said unreadable, is in it or below.
    const auto holdingNothing = [&entered, &items] {
        std::set<QByteArray> holding;
        for (const Item& item : items) {
            for (QByteArray folder = item.relative; !folder.isEmpty() && holding.insert(folder).second;)
                folder = parentOf(folder);
        }
        return std::size_t(std::count_if(entered.cbegin(), entered.cend(),
            [&holding](const QByteArray& folder) { return holding.count(folder) == 0; }));
    };
    // Said once, before the files: the drive holds files only, so a link and
    // a folder with nothing to take are not there after the run.
    if (const std::size_t empty = holdingNothing(); links > 0 || empty > 0)
        m_events({ runEvent(L"<leftout links=\"" + std::to_wstring(links) + L"\" folders=\""
            + std::to_wstring(empty) + L"\"/>") });
    std::atomic_bool driveGone{ false };
    // The end is said once the pass has let go of what it held, its staging
    // folder gone: the next pass, started at once, finds nothing of it.
    const auto ended = qScopeGuard([this, &driveGone, &drive] {
        reportStep("ended", "sync");
        std::vector<std::wstring> last;
        if (driveGone) {
            last.push_back(runEvent(driveGoneXml(fromWide(drive),
                QStringLiteral("The synchronisation stopped there: what was not synchronised yet is synchronised "
                               "when the drive is back and you synchronise again."))));
        }
        last.push_back(runEvent(driveGone ? L"<sync state=\"end\" status=\"INTERRUPTED\"/>" : L"<sync state=\"end\"/>"));
        // Said and ended under the state lock: a start asked once the end is
        // heard finds the job over, never "still running".
        std::lock_guard lock(m_mutex);
        m_events(std::move(last));
        endJob();
    });
    // The profile's folder on the drive, held for the pass (let go before
    // its end is said): the drive is there while that same folder still
    // stands in its place. Every failure, and every copy said taken, asks it
    // first: a drive gone is said once, and nothing is said synchronised
    // that may not be on it.
    const QByteArray profilePath = QFile::encodeName(kDataFolder + QStringLiteral("/profiles/") + fromWide(profile));
    const DriveMark mark(driveRoot, profilePath);
    const auto goneNow = [&mark, &driveGone] { return driveGone || (driveGone = !mark.stillThere()); };
    if (goneNow())
        return;
    // The profile's folders are reached once for the pass, without a link on
    // the way, and every copy is written and renamed relative to them.
    const FolderHandle profileFolder = FolderHandle::open(driveRoot).below(profilePath);
    const int unreachable = profileFolder.isOpen() ? 0 : errno;
    FolderCache copies(profileFolder.below("files", true), {}, FolderCache::Reach::Guarded);
    const Staging staging(profileFolder);
    CopyBatch batch(copies, staging.folder());
    // A batch's copies are said together once it is on the disk: the drive
    // is looked at once for them, not once a file.
    struct Look {
        std::mutex mutex;
        std::chrono::steady_clock::time_point at;
    } look;
    const auto goneForCopy = [&look, &goneNow, &driveGone] {
        const std::lock_guard lock(look.mutex);
        const auto now = std::chrono::steady_clock::now();
        if (now - look.at < std::chrono::milliseconds(20))
            return driveGone.load();
        look.at = now;
        return goneNow();
    };
    const auto report = [this, &shown, &goneNow, &goneForCopy](const QByteArray& relative) {
        return [this, &goneNow, &goneForCopy, path = relative.isEmpty() ? shown : shown + '/' + relative](
                   crypto::Outcome outcome, int why) {
            if (outcome == crypto::Outcome::Done ? goneForCopy() : outcome != crypto::Outcome::Stopped && goneNow())
                return;
            // A file item is known by its path, its id; one not taken says why.
            m_events({ runEvent(logXml(outcome, why, 1, itemXml(path))),
                // Progress goes by increments: the program adds them up.
                runEvent(L"<progress>1</progress>") });
        };
    };
    // The copy on the drive is encrypted under the profile's key; the copy
    // from an earlier run stays until the new one is whole and on the disk.
    // One file not taken is that file's failure: the run goes on. Each writer
    // has its cipher and takes its files folder by folder, each folder of
    // the home opened once.
    struct Writer {
        std::optional<crypto::PassCipher> cipher;
        QByteArray parent;
        FolderHandle source;
        int sourceError = ENOENT;
    };
    const auto writeItem = [&](const Item& item, Writer& writer) {
        CopyBatch::Pending failed;
        failed.outcome = m_stop || driveGone ? crypto::Outcome::Stopped : crypto::Outcome::Failed;
        if (m_stop || driveGone)
            return failed;
        failed.error = item.unreadable ? item.unreadable
            : unreachable              ? unreachable
            : !staging.folder()        ? staging.error()
                                       : 0;
        if (failed.error || !writer.cipher)
            return failed;
        const QByteArray parent = parentOf(item.relative);
        if (!writer.source.isOpen() || parent != writer.parent) {
            writer.parent = parent;
            writer.source = FolderHandle::open(parent.isEmpty() ? from : from + '/' + parent);
            writer.sourceError = writer.source.isOpen() ? 0 : errno;
        }
        const std::string relative = item.relative.toStdString();
        CopyBatch::Pending written = batch.write(item.relative, [&](int out, int* error) {
            if (!writer.source.isOpen()) {
                *error = writer.sourceError;
                return crypto::Outcome::Failed;
            }
            return writer.cipher->encryptTo(
                writer.source.fd(), leafOf(item.relative).toStdString(), out, relative, m_stop, error);
        });
        if (written.outcome != crypto::Outcome::Done && written.outcome != crypto::Outcome::Stopped && goneNow()) {
            CopyBatch::discard(written);
            failed.outcome = crypto::Outcome::Stopped;
            return failed;
        }
        return written;
    };
    // Two writers: the encryption and the writing of one file wait on the
    // processor and the disk in turn, and the other file goes on meanwhile.
    // The copies are taken into the batch in their order, a few dozen at a time.
    constexpr std::size_t kAtATime = 64;
    Writer writers[2];
    if (key) {
        for (Writer& writer : writers)
            writer.cipher.emplace(*key);
    }
    std::vector<CopyBatch::Pending> written(kAtATime);
    bool stopped = false;
    for (std::size_t first = 0; first < items.size() && !stopped && !m_stop && !driveGone; first += kAtATime) {
        const std::size_t count = std::min(kAtATime, items.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            written[i] = CopyBatch::Pending();
            written[i].outcome = crypto::Outcome::Failed;
            written[i].error = ENOMEM; // what alone stops a writer half-way
        }
        const auto writeEvery = [&](std::size_t from, Writer& writer) {
            try {
                for (std::size_t i = from; i < count; i += 2)
                    written[i] = writeItem(items[first + i], writer);
            } catch (const std::bad_alloc&) {
            }
        };
        std::thread other;
        if (count > 1) {
            try {
                other = std::thread(writeEvery, 1, std::ref(writers[1]));
            } catch (const std::system_error&) {
            }
        }
        writeEvery(0, writers[0]);
        if (other.joinable())
            other.join();
        else
            writeEvery(1, writers[0]); // no second thread to be had: this one writes them all
        // The drive gone, nothing of the batch can be on it: its temporaries go.
        stopped = stopped || driveGone;
        for (std::size_t i = 0; i < count; ++i) {
            if (stopped) {
                CopyBatch::discard(written[i]);
                continue;
            }
            stopped = batch.take(std::move(written[i]), report(items[first + i].relative)) == crypto::Outcome::Stopped;
            if (!stopped && batch.isFull())
                batch.commit();
        }
    }
    // What was written before a stop is kept, and said; the drive gone, none is.
    batch.finish();
}

void SyncWorld::restore(QString drive, QString copies, QString destination, QStringList chosen, crypto::Key key)
{
    const auto event = [](const std::wstring& payload) {
        return L"<event caller=\"vlSync_File_StartRestore\">" + payload + L"</event>";
    };
    bool driveGone = false;
    // The end is said once the pass has let go of every folder it held, of
    // the copies and of the destination: declared first, it runs last. A
    // drive gone is said once, as the reason the restore did not end whole.
    const auto ended = qScopeGuard([this, event, &driveGone, &drive] {
        reportStep("ended", "restore");
        std::vector<std::wstring> last;
        if (driveGone)
            last.push_back(event(driveGoneXml(drive,
                QStringLiteral("The restore stopped there: what was not restored yet is restored when the drive is "
                               "back and you restore again."))));
        last.push_back(
            event(driveGone ? L"<restore state=\"end\" status=\"INTERRUPTED\"/>" : L"<restore state=\"end\"/>"));
        // Said and ended under the state lock: a start asked once the end is
        // heard finds the job over, never "still running".
        std::lock_guard lock(m_mutex);
        m_events(std::move(last));
        endJob();
    });
    std::wstring refusal;
    const auto found = restoreTargets(destination, chosen, refusal);
    if (!found) {
        // Refused at its turn: its start, why, and its end.
        m_events({ event(L"<restore state=\"start\"/>"), event(refusal) });
        return;
    }
    destination = found->first;
    const QStringList& folders = found->second;
    const QByteArray driveRoot = QFile::encodeName(drive);
    const QByteArray to = QFile::encodeName(destination);
    // The profile's folder on the drive, held for the pass: the drive is
    // there while that same folder still stands in its place.
    const DriveMark mark(driveRoot, parentOf(QFile::encodeName(copies)));
    driveGone = !mark.stillThere();
    // Every copy, whatever bytes its name holds: it is given back under them.
    // Copies are read through folder handles: a copies folder reached through
    // a link holds none of the profile's.
    const FolderHandle copiesFolder = FolderHandle::open(driveRoot).below(QFile::encodeName(copies));
    std::vector<QByteArray> files;
    if (copiesFolder.isOpen() && !driveGone)
        files = filesBelow(driveRoot + '/' + QFile::encodeName(copies));
    if (!folders.isEmpty() && !folders.contains(QString())) {
        files.erase(std::remove_if(files.begin(), files.end(),
                        [&folders](const QByteArray& relative) {
                            return std::none_of(folders.cbegin(), folders.cend(), [&relative](const QString& folder) {
                                return relative.startsWith(QFile::encodeName(folder) + '/');
                            });
                        }),
            files.end());
    }
    m_events({ event(L"<restore state=\"start\"/>"),
        event(L"<progress max=\"" + std::to_wstring(files.size()) + L"\" part=\"files\"/>") });
    if (driveGone)
        return;
    // Each folder of copies and of the destination is reached once for the pass.
    FolderCache copyFolders(copiesFolder.duplicate(), {}, FolderCache::Reach::Reading);
    FolderCache targets(FolderHandle(), to, FolderCache::Reach::Restore);
    // Temporaries beside their targets, each keeping the permissions of the file it replaces.
    CopyBatch batch(targets, nullptr);
    crypto::PassCipher cipher(*key);
    for (const QByteArray& relative : files) {
        if (m_stop)
            break;
        const QByteArray target = to + '/' + relative;
        const auto report = [this, event, target](crypto::Outcome outcome, int why) {
            m_events({ event(logXml(outcome, why, 2, itemXml(target))), event(L"<progress>1</progress>") });
        };
        // A copy that was altered or damaged on the drive leaves the file as
        // it was; one this computer could not open says why. Neither is
        // blamed on the file before the drive is asked: gone, it fails every
        // file after, and the restore stops there with that one reason.
        const FolderCache::Held folder = copyFolders.reach(parentOf(relative));
        if (!folder) {
            const int why = errno;
            if ((driveGone = !mark.stillThere()))
                break;
            batch.addFailed(crypto::isComputersReason(why) ? crypto::Outcome::Failed : crypto::Outcome::Damaged,
                crypto::isComputersReason(why) ? why : 0, report);
        } else {
            const std::string leaf = leafOf(relative).toStdString();
            CopyBatch::Pending written = batch.write(relative, [&](int out, int* error) {
                return cipher.decryptTo(folder->fd(), leaf, out, relative.toStdString(), m_stop, error);
            });
            if (written.outcome != crypto::Outcome::Done && written.outcome != crypto::Outcome::Stopped
                && (driveGone = !mark.stillThere())) {
                CopyBatch::discard(written);
                break;
            }
            if (batch.take(std::move(written), report) == crypto::Outcome::Stopped)
                break;
        }
        if (batch.isFull())
            batch.commit();
    }
    // What was read whole before a stop or the drive's loss is put in place and said.
    batch.finish();
}

} // namespace vl::sync

namespace vl::sync {

namespace {

// The interface's order of the owner details, as the engine's answer names them.
const char* const kOwnerFields[] = { "USER_FIRST_NAME", "USER_LAST_NAME", "USER_ADRESS", "USER_ZIPCODE", "USER_CITY",
    "USER_COUNTRY", "USER_STATE", "USER_EMAIL", "USER_PHONENUM", "USER_MORE_INFO" };
const QString kOwnerFile = QStringLiteral("lostandfound.json");
// Ten fields a person types: far more than they hold.
constexpr std::uint64_t kMostOwnerBytes = 1024 * 1024;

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
    const auto stored = guarded::read(native(QDir(fromWide(configFolder())).filePath(kOwnerFile)), kMostOwnerBytes);
    std::wstring details;
    if (stored.failure != guarded::Failure::Missing) {
        const QJsonDocument document
            = stored.ok() ? QJsonDocument::fromJson(QByteArray::fromStdString(stored.bytes)) : QJsonDocument();
        // A damaged file stays as it is for someone to look at; the answer says so.
        if (!document.isObject())
            return { error(5, "The owner details on the drive cannot be read."), 0, 0 };
        const QJsonObject details_ = document.object();
        for (const char* field : kOwnerFields) {
            const std::wstring name = QString::fromLatin1(field).toStdWString();
            details += L"<" + name + L">" + xmlText(details_.value(QLatin1String(field)).toString().toStdWString())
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
    // Written whole or not at all: a drive pulled out halfway keeps the details it had.
    const FolderHandle config
        = FolderHandle::open(QFile::encodeName(fromWide(m_drive))).below(QFile::encodeName(kDataFolder), true);
    if (!config.isOpen() || !config.write(kOwnerFile.toStdString(), QJsonDocument(stored).toJson().toStdString()).ok())
        return { error(5, "The drive cannot be written."), 0, 0 };
    return {};
}

SyncWorld::Answer SyncWorld::startEstimate(const std::wstring& ruleXml)
{
    endEstimate(3);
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
    // The drive may sit inside the home: a synchronisation leaves it out, so does its size.
    const QByteArray skipped = canonicalPath(QFile::encodeName(fromWide(drive)));
    // The same walk and the same files a synchronisation takes.
    const quint64 unit = allocationUnit(QFile::decodeName(skipped));
    quint64 bytes = 0;
    quint64 onDrive = 0;
    const FolderWalk walk(selection.filter, skipped, [this] { return m_estimateEnd != 0; });
    if (selection.isFile)
        walkChosen(QFile::encodeName(fromWide(home)), selection.folders, walk,
            [&](const QByteArray&, const struct stat& info) {
                bytes += quint64(info.st_size);
                onDrive += (quint64(info.st_size) + unit - 1) / unit * unit;
            });
    // Every estimate ends once, a stopped or replaced one without figures:
    // the program pairs ends with its starts. The engine going away ends it
    // with nobody to tell.
    const int end = m_estimateEnd;
    if (end == 2)
        return;
    if (end != 0) {
        m_events({ estimateEvent(L"<finish ended=\"false\"/>") });
        return;
    }
    // At least the bytes themselves, at most the whole allocation units they fill.
    m_events({ estimateEvent(L"<size_max>" + std::to_wstring(onDrive) + L"</size_max><size_min>"
                   + std::to_wstring(bytes) + L"</size_min>"),
        estimateEvent(L"<finish ended=\"true\"/>") });
}

} // namespace vl::sync
