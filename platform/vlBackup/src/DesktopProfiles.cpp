#include "Engine.h"

#include "DesktopProfiles.h"
#include "DriveCopy.h"
#include "FileTree.h"
#include "GuardedFile.h"
#include "GuardedFolder.h"
#include "ProfileRecord.h"
#include "Selection.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vl::engine::desktop {

namespace {

// The engine's own folders of temporary files go with the copies.
const QStringList kDataFolders = { QStringLiteral("files"), QStringLiteral("versions"),
    QLatin1String(drive::kOwnFolderName), QLatin1String(drive::kNextOwnFolderName) };

std::filesystem::path locationsFile(const std::filesystem::path& data) { return data / "desktop.xml"; }
std::filesystem::path locationsFile(const Engine& engine) { return locationsFile(engine.dataFolder()); }

// Far above the few lines a person's moved profiles take.
constexpr std::uint64_t kMostLocationsBytes = 4 << 20;

QDomDocument locations(const std::filesystem::path& data)
{
    drive::reachedPoint("locations-read");
    QDomDocument document;
    const guarded::ReadResult file = guarded::read(locationsFile(data), kMostLocationsBytes);
    if (!file.ok() || !document.setContent(QByteArray::fromStdString(file.bytes))
        || document.documentElement().tagName() != QLatin1String("locations"))
        document.setContent(QStringLiteral("<locations/>"));
    return document;
}

QDomElement entry(const QDomDocument& document, const QString& profile)
{
    for (QDomElement e = document.documentElement().firstChildElement(QStringLiteral("profile")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("profile")))
        if (e.attribute(QStringLiteral("name")) == profile)
            return e;
    return {};
}

bool record(const Engine& engine, const QString& profile, const QString& folder)
{
    QDomDocument document = locations(engine.dataFolder());
    QDomElement found = entry(document, profile);
    if (found.isNull()) {
        found = document.createElement(QStringLiteral("profile"));
        found.setAttribute(QStringLiteral("name"), profile);
        document.documentElement().appendChild(found);
    }
    found.setAttribute(QStringLiteral("folder"), folder);
    return guarded::write(locationsFile(engine), document.toByteArray(2).toStdString()).ok();
}

QString recorded(const std::filesystem::path& data, const QString& profile)
{
    const QString folder = entry(locations(data), profile).attribute(QStringLiteral("folder"));
    return selection::isSafeAbsolute(folder) ? folder : QString();
}

QString recorded(const Engine& engine, const QString& profile) { return recorded(engine.dataFolder(), profile); }

bool isLink(const QString& path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::filesystem::path native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What stands at `name` in `folder`, a link not followed; 0 when nothing does.
mode_t kindOf(const guarded::Folder& folder, const std::string& name)
{
    struct stat info {
    };
    return ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_mode & S_IFMT : 0;
}

// The entry by the folder's handle, never by a path that could lead elsewhere.
QString throughHandle(const guarded::Folder& folder, const std::string& name)
{
    return QStringLiteral("/proc/self/fd/%1/").arg(folder.fd()) + QFile::decodeName(name.c_str());
}

// Renames, or copies then removes across file systems; a link inside is
// carried as a link.
bool moveEntry(const guarded::Folder& from, const guarded::Folder& to, const std::string& name)
{
    if (::renameat(from.fd(), name.c_str(), to.fd(), name.c_str()) == 0)
        return true;
    if (errno != EXDEV || !tree::copyTree(throughHandle(from, name), throughHandle(to, name)))
        return false;
    return guarded::removeTree(from, name);
}

} // namespace

QString driveFolder(const Engine& engine)
{
    return engine.drive();
}

QString backupFolder(const Engine& engine, const QString& profile)
{
    return backupFolder(engine.dataFolder(), driveFolder(engine), profile);
}

QString backupFolder(const std::filesystem::path& data, const QString& drive, const QString& profile)
{
    if (profile.isEmpty())
        return drive;
    const QString moved = recorded(data, profile);
    if (!moved.isEmpty())
        return moved;
    return drive + QStringLiteral("/profiles/") + QString::fromStdString(ProfileStore::folderName(profile.toStdWString()));
}

void prepareOnDrive(const Engine& engine, const QString& profile)
{
    // A profile lives on its drive from its creation on, backed up or not, as
    // long as the drive is there.
    if (!QFileInfo(driveFolder(engine)).isDir())
        return;
    // Never through a link below the drive folder (a folder the copies were
    // moved to is a root of its own).
    const std::filesystem::path drive = QFile::encodeName(driveFolder(engine)).toStdString();
    const std::filesystem::path folder = QFile::encodeName(backupFolder(engine, profile)).toStdString();
    if (!guarded::Folder::reach(drive, folder, true).isOpen() && errno == EINVAL)
        (void)guarded::Folder::reach(folder, folder, true);
}

QString watchedFolder(const Engine& engine, const QString& profile)
{
    const QString moved = recorded(engine, profile);
    return moved.isEmpty() ? driveFolder(engine) : moved;
}

bool isMovedAndPresent(const Engine& engine, const QString& profile)
{
    const QString moved = recorded(engine, profile);
    return !moved.isEmpty() && QFileInfo(moved).isDir();
}

bool isAvailable(const Engine& engine, const QString& profile)
{
    const QString moved = recorded(engine, profile);
    return moved.isEmpty() || QFileInfo(moved).isDir();
}

bool isOnDrive(const Engine& engine, const QString& profile)
{
    return drive::isThere(backupFolder(engine, profile));
}

void makeOwnDrive(const Engine& engine, const QString& profile)
{
    // The engine's own drive folder, in its data folder, is always plugged in.
    if (!engine.deviceFolder.empty() || !engine.startDrive.empty())
        return;
    QDir().mkpath(driveFolder(engine));
    if (!profile.isEmpty() && recorded(engine, profile).isEmpty())
        prepareOnDrive(engine, profile);
}

void watchDrive(Engine& engine)
{
    const QString profile = QString::fromStdWString(engine.profiles().current);
    if (profile.isEmpty()) {
        engine.drivePresence = -1;
        return;
    }
    makeOwnDrive(engine, profile);
    const QString folder = backupFolder(engine, profile);
    engine.watchedBackup = folder.toStdWString();
    engine.watchedShown = watchedFolder(engine, profile).toStdWString();
    engine.drivePresence = drive::isThere(folder) ? 1 : 2;
}

std::vector<std::wstring> driveEvents(Engine& engine)
{
    // The profile's session may have ended with it (deleted by another engine).
    if (engine.profiles().current.empty())
        engine.drivePresence = -1;
    if (engine.drivePresence < 0)
        return {};
    const std::wstring& folder = engine.watchedShown;
    // A drive folder without the profile's own (an empty mount folder) is not its drive.
    const bool present = drive::isThere(QString::fromStdWString(engine.watchedBackup));
    if (engine.drivePresence == 2) {
        // Missing since the profile was opened: nothing was unplugged.
        engine.drivePresence = present ? 1 : 2;
        return {};
    }
    if (present == (engine.drivePresence == 1))
        return {};
    engine.drivePresence = present ? 1 : 0;
    return { std::wstring(L"<event type=\"") + (present ? L"replugged_device" : L"unplugged_device") + L"\"><uri>"
        + scripting::xmlEscape(folder) + L"</uri></event>" };
}

QString move(Engine& engine, const QString& profile, const QString& destination)
{
    const QString to = QDir::cleanPath(destination);
    const QString from = backupFolder(engine, profile);
    if (!selection::isSafeAbsolute(to) || to == QLatin1String("/"))
        return QStringLiteral("The destination must be an absolute folder");
    const bool onDrive = recorded(engine, profile).isEmpty();
    // Already kept on that drive, in the profile's own folder there.
    if (onDrive && driveFolder(engine) == to)
        return {};
    if (selection::isUnder(to, from) || selection::isUnder(from, to))
        return QStringLiteral("The destination holds or lies in the current folder");
    if (isLink(to) || (QFileInfo::exists(to) && !QFileInfo(to).isDir()))
        return QStringLiteral("The destination is not a folder");
    // Taken from where the profile is, never through a link below the drive
    // (a folder the copies were moved to is a root of its own).
    const guarded::Folder source = onDrive ? guarded::Folder::reach(native(driveFolder(engine)), native(from))
                                           : guarded::Folder::open(native(from));
    if (!source.isOpen() && errno != ENOENT)
        return QStringLiteral("The profile's folder %1 cannot be reached without following a link: nothing was moved")
            .arg(from);
    if (!QDir().mkpath(to))
        return QStringLiteral("The destination cannot be made");
    const guarded::Folder target = guarded::Folder::open(native(to));
    if (!target.isOpen())
        return QStringLiteral("The destination cannot be opened");
    for (const QString& name : kDataFolders)
        if (target.holds(name.toStdString()))
            return QStringLiteral("The destination already holds backed-up data");
    if (source.isOpen()) {
        for (const QString& name : kDataFolders) {
            if (kindOf(source, name.toStdString()) == S_IFDIR && !moveEntry(source, target, name.toStdString()))
                return QStringLiteral("The data could not be moved");
        }
    }
    if (!record(engine, profile, to))
        return QStringLiteral("The new folder could not be recorded");
    // The profile's record goes with its copies, and so does the sealed list
    // of the copies made before its password: without it they are refused.
    if (source.isOpen()) {
        const QString plainList = QFileInfo(drive::PlainCopies::recordPath(from)).fileName();
        for (const QString& name : { QString::fromLatin1(::vl::engine::record::kAccountFile),
                 QString::fromLatin1(::vl::engine::record::kProfileFile), plainList }) {
            if (kindOf(source, name.toStdString()) == S_IFREG)
                (void)moveEntry(source, target, name.toStdString());
        }
        (void)source.sync();
    }
    (void)target.sync();
    watchDrive(engine);
    return {};
}

namespace {

std::filesystem::path owedNote(const Engine& engine, const std::wstring& profile)
{
    return engine.dataFolder() / "profiles" / ProfileStore::folderName(profile) / "plain-copies-owed";
}

} // namespace

std::wstring notePlainListOwed(const Engine& engine, const std::wstring& profile)
{
    // Never through a link below the data folder.
    const std::filesystem::path note = owedNote(engine, profile);
    const auto folder = vl::guarded::Folder::reach(engine.dataFolder(), note.parent_path(), true);
    vl::guarded::WriteResult written;
    if (folder.isOpen())
        written = folder.write(note.filename().string(), std::string(), 0600);
    else
        written = { vl::guarded::Failure::Unwritable, errno };
    if (written.ok())
        return {};
    return L"this computer could not note that the list of the copies made before the password is still to be "
           L"made: "
        + QString::fromStdString(written.reason()).toStdWString()
        + L". Those copies will not be restored with the password.";
}

bool plainListSettled(Engine& engine, const std::wstring& profile)
{
    return engine.profiles().plainListMade(profile) || !vl::guarded::isRegularFile(owedNote(engine, profile));
}

std::optional<PlainListing> plainListingOwed(
    Engine& engine, const std::wstring& profile, bool keyedNow, const QString& knownFolder)
{
    ProfileStore& store = engine.profiles();
    const crypto::Key key = store.fileKey(profile);
    if (!key || !store.hasPlainCopies(profile) || store.plainListMade(profile)
        || (!keyedNow && plainListSettled(engine, profile)))
        return std::nullopt;
    const QString folder
        = knownFolder.isEmpty() ? backupFolder(engine, QString::fromStdWString(profile)) : knownFolder;
    // No folder yet: no copy, plain or not; the first backup makes the list.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return PlainListing{ folder, key, owedNote(engine, profile) };
}

std::wstring makePlainList(const PlainListing& listing, ProfileStore& store, const std::wstring& profile)
{
    // Made from the plain copies there, whatever the folder holds beside them.
    if (drive::PlainCopies::ensure(listing.folder, *listing.key) == drive::PlainCopies::Listing::Failed)
        return L"the list of the copies made before the password could not be written in "
            + listing.folder.toStdWString() + L" (" + QString::fromLocal8Bit(std::strerror(errno)).toStdWString()
            + L")";
    if (!store.markPlainListMade(profile))
        return L"the profile's record could not be written to note that the list of its plain copies was made";
    ::unlink(listing.owed.c_str());
    return {};
}

std::wstring listPlainCopies(Engine& engine, const std::wstring& profile, bool keyedNow)
{
    const auto listing = plainListingOwed(engine, profile, keyedNow);
    return listing ? makePlainList(*listing, engine.profiles(), profile) : std::wstring();
}

} // namespace vl::engine::desktop
