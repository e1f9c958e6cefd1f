// The engine's header names a member "emit": it comes before any Qt header.
#include "Engine.h"

#include "CopyHistory.h"
#include "DiskFlush.h"
#include "DriveCopy.h"
#include "FileTree.h"
#include "GuardedFile.h"
#include "GuardedFolder.h"
#include "HeldFolders.h"
#include "RestoreFolders.h"
#include "Selection.h"
#include "Worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::engine::tree {

namespace {

const QString kDevicePrefix = QStringLiteral("device:");
const QString kVersionPrefix = QStringLiteral("version:");
// Stands for all stored versions of one backed-up file.
const QString kVersionsPrefix = QStringLiteral("versions:");

QString fromWide(const wchar_t* text) { return QString::fromWCharArray(text); }

const QString& rootId(const wchar_t* id)
{
    static const QString local = fromWide(kLocalHostRoot);
    static const QString online = fromWide(kOnlineLocalHostRoot);
    static const QString host = fromWide(kHostRoot);
    static const QString device = fromWide(kDeviceRoot);
    return id == kLocalHostRoot ? local : id == kOnlineLocalHostRoot ? online : id == kHostRoot ? host : device;
}

struct Node {
    enum Kind { Invalid, LocalRoot, DeviceRoot, Local, Device, Version } kind = Invalid;
    QString path; // where the data lies
    QString original; // the item's own place (its uri)
    QString stamp;
};

// Ids come from outside and must not lead out of the folders they name.
using selection::isSafeAbsolute;
using selection::isUnder;
using selection::pathFromText;
using selection::pathText;

// An id's path part comes in the form answers carry it (selection::pathText);
// inside, ids hold the path itself, so that ids of one folder share its
// beginning whatever the names below it hold.
const QString* pathPrefix(const QString& id)
{
    for (const QString* prefix : { &kVersionPrefix, &kVersionsPrefix, &kDevicePrefix })
        if (id.startsWith(*prefix))
            return prefix;
    return nullptr;
}

QString idKey(const QString& id)
{
    const QString* prefix = pathPrefix(id);
    const QString rest = prefix ? id.mid(prefix->size()) : id;
    const QString path = pathFromText(rest);
    if (path.isEmpty() || path == rest)
        return id;
    return prefix ? *prefix + path : path;
}

QString idText(const QString& key)
{
    const QString* prefix = pathPrefix(key);
    const QString rest = prefix ? key.mid(prefix->size()) : key;
    if (!rest.startsWith(QLatin1Char('/')))
        return key;
    return prefix ? *prefix + pathText(rest) : pathText(rest);
}

QString joined(const QString& folder, const QString& absolute)
{
    return absolute == QLatin1String("/") ? folder : folder + absolute;
}

QString filesFolder(const Places& places) { return places.deviceFolder + QStringLiteral("/files"); }
QString versionsFolder(const Places& places) { return places.deviceFolder + QStringLiteral("/versions"); }
QString linksFolder(const Places& places)
{
    return places.deviceFolder + QLatin1Char('/') + QLatin1String(drive::kLinksFolderName);
}

Node resolve(const Places& places, const QString& text)
{
    const QString id = idKey(text);
    Node node;
    if (id == rootId(kLocalHostRoot) || id == rootId(kOnlineLocalHostRoot) || id == rootId(kHostRoot)) {
        node.kind = Node::LocalRoot;
        node.path = node.original = places.localRoot;
    } else if (id == rootId(kDeviceRoot)) {
        node.kind = Node::DeviceRoot;
        node.path = filesFolder(places);
        node.original = QStringLiteral("/");
    } else if (id.startsWith(QLatin1Char('/'))) {
        if (isSafeAbsolute(id) && isUnder(id, places.localRoot)) {
            node.kind = Node::Local;
            node.path = node.original = id;
        }
    } else if (id.startsWith(kDevicePrefix)) {
        const QString original = id.mid(kDevicePrefix.size());
        if (isSafeAbsolute(original)) {
            node.kind = Node::Device;
            node.original = original;
            node.path = joined(filesFolder(places), original);
        }
    } else if (id.startsWith(kVersionPrefix)) {
        const QString rest = id.mid(kVersionPrefix.size());
        const int at = rest.lastIndexOf(QLatin1Char('@'));
        const QString original = rest.left(at);
        const QString stamp = rest.mid(at + 1);
        if (at > 0 && isSafeAbsolute(original) && !stamp.isEmpty() && !stamp.contains(QLatin1Char('/'))
            && stamp != QLatin1String("..") && stamp != QLatin1String(".")) {
            node.kind = Node::Version;
            node.original = original;
            node.stamp = stamp;
            node.path = joined(versionsFolder(places), original) + QLatin1Char('/') + stamp;
        }
    }
    return node;
}

bool onDevice(const Node& node) { return node.kind == Node::DeviceRoot || node.kind == Node::Device; }

QString childId(const Node& parent, const QString& name)
{
    const QString base = parent.original == QLatin1String("/") ? QString() : parent.original;
    const QString original = base + QLatin1Char('/') + name;
    return idText(onDevice(parent) ? kDevicePrefix + original : original);
}

// The folder part of a clean absolute path ("/" for a top-level one).
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString parentId(const Places& places, const Node& node)
{
    const QString parent = folderOf(node.original);
    if (node.kind == Node::Device)
        return parent == QLatin1String("/") ? rootId(kDeviceRoot) : idText(kDevicePrefix + parent);
    if (node.kind == Node::Version)
        return idText(kDevicePrefix + node.original);
    return node.original == places.localRoot || parent == places.localRoot ? rootId(kLocalHostRoot) : idText(parent);
}

// Names are bytes: Qt would read a name that is not UTF-8 as another one.
QByteArray native(const QString& path) { return QByteArray::fromStdString(selection::toNative(path)); }

bool exists(const QString& path)
{
    struct stat info {
    };
    return ::stat(native(path).constData(), &info) == 0;
}

// Every file below a folder (links and other non-folders included, links
// never followed), by byte names.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir)
        return files;
    QStringList folders;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info {
        };
        const bool below = entry->d_type == DT_DIR
            || (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(info.st_mode));
        (below ? folders : files) << folder + QLatin1Char('/') + selection::fromNative(name);
    }
    ::closedir(dir);
    for (const QString& inner : folders)
        files << filesBelow(inner);
    return files;
}

// The folders in a folder, by name; links are not followed.
QStringList folderNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info {
        };
        if (entry->d_type == DT_DIR
            || (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(info.st_mode)))
            names << selection::fromNative(name);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// The folders below `folder` (it first), never through a link.
QStringList foldersBelow(const QString& folder)
{
    QStringList folders { folder };
    for (qsizetype i = 0; i < folders.size(); ++i) {
        for (const QString& name : folderNames(folders[i]))
            folders << folders[i] + QLatin1Char('/') + name;
    }
    return folders;
}

// Makes `folder` and what is missing above it (a copy of the engine's own
// trees; a restore reaches its folders through RestoreFolders).
bool makePath(const QString& folder)
{
    std::string path = selection::toNative(folder);
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        errno = ENOTDIR;
    return S_ISDIR(info.st_mode);
}

bool isDirectory(const QString& path)
{
    struct stat info {
    };
    return ::stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder's entries, folders first, each group by name: one readdir, a
// stat only where the entry's type is not known from it (links).
QStringList entryNames(const QString& folder)
{
    struct Entry {
        QString name;
        bool folder;
    };
    std::vector<Entry> entries;
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir)
        return {};
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const QString text = selection::fromNative(name);
        const bool known = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
        entries.push_back({ text, known ? entry->d_type == DT_DIR : isDirectory(folder + QLatin1Char('/') + text) });
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return a.folder != b.folder ? a.folder : a.name < b.name; });
    QStringList names;
    names.reserve(int(entries.size()));
    for (Entry& entry : entries)
        names << std::move(entry.name);
    return names;
}

// Stops at the first entry: whether a folder is empty needs no listing.
bool hasEntries(const QString& folder)
{
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Escaped for XML, from UTF-16 into the engine's 4-byte characters.
void appendEscaped(std::wstring& out, const QString& text)
{
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        switch (c) {
        case u'<': out += L"&lt;"; break;
        case u'>': out += L"&gt;"; break;
        case u'&': out += L"&amp;"; break;
        case u'"': out += L"&quot;"; break;
        case u'\r': out += L"&#13;"; break; // a raw one would read back as a line feed
        default:
            if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
                out += static_cast<wchar_t>(QChar::surrogateToUcs4(c, chars[i + 1].unicode()));
                ++i;
            } else {
                // Lone surrogates and controls cannot be carried: replaced, the answer stays XML.
                out += scripting::isXmlChar(c) ? static_cast<wchar_t>(c) : wchar_t(0xFFFD);
            }
        }
    }
}

void element(std::wstring& out, const wchar_t* name, const QString& value)
{
    out += L'<';
    out += name;
    out += L'>';
    appendEscaped(out, value);
    out += L"</";
    out += name;
    out += L'>';
}

// "yyyyMMddThhmmss" in local time, straight from the file's time: the C
// library looks the time zone up once, a local QDateTime on every item.
void appendStamp(std::wstring& out, time_t seconds)
{
    struct tm local {
    };
    if (!::localtime_r(&seconds, &local))
        return;
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec);
    out += text;
}

// The stored versions of one backed-up file, oldest first (each a version's
// name: its date's stamp, then "-<n>" for a further one of that second).
QStringList versionStamps(const Places& places, const QString& original)
{
    QStringList names;
    const vl::guarded::Fd folder(
        ::open(native(joined(versionsFolder(places), original)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return names;
    for (const std::string& name : drive::versionsIn(folder.get()))
        names << selection::fromNative(name);
    return names;
}

// Whether `original` has a copy of any kind now (a file's, a folder's, a link's).
bool hasCopyNow(const Places& places, const QString& original)
{
    struct stat info {
    };
    return ::lstat(native(joined(filesFolder(places), original)).constData(), &info) == 0
        || ::lstat(native(joined(linksFolder(places), original)).constData(), &info) == 0;
}

// The ids of the older versions of `original`: its own, oldest first, and
// those kept below its versions folder of paths whose own rows are not there
// to list them: unless its copy is a folder (`copyIsFolder`), those of every
// file of a folder that stood in its place (a folder that became a file or a
// link keeps its files' copies as that path's versions); and those of a file
// below it that has no copy now (kept when the folder was a link's place, or
// a file's). The versions of a file of a folder that is one now are its own row's.
// With `first`, at most one.
QStringList versionIds(const Places& places, const QString& original, bool copyIsFolder, bool first = false)
{
    QStringList ids;
    for (const QString& stamp : versionStamps(places, original)) {
        ids << idText(kVersionPrefix + original + QLatin1Char('@') + stamp);
        if (first)
            return ids;
    }
    const QString folder = joined(versionsFolder(places), original);
    for (const QString& name : folderNames(folder)) {
        const QString below = original + QLatin1Char('/') + name;
        if (copyIsFolder && !drive::history::listedWithFolder(hasCopyNow(places, below)))
            continue;
        ids << versionIds(places, below, copyIsFolder && isDirectory(joined(filesFolder(places), below)), first);
        if (first && !ids.isEmpty())
            return ids;
    }
    return ids;
}

// One item of a read-items answer. A file's versions are listed one by one,
// or, in a folder's rows, a single "versions:" id stands for them: whether
// there are any is one stat of the file's versions folder, whatever part of
// the folder is asked for.
void appendItem(std::wstring& out, const Places& places, const QString& id, bool listVersions)
{
    Node node = resolve(places, id);
    if (node.kind == Node::Invalid || node.kind == Node::LocalRoot || node.kind == Node::DeviceRoot)
        return;
    struct stat info {
    };
    if (::stat(native(node.path).constData(), &info) != 0) {
        // A folder that became a link: the path is the link's copy now, and
        // lists the copies the folder held, kept as its versions.
        const QString link = joined(linksFolder(places), node.original);
        if (node.kind != Node::Device || ::lstat(native(link).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || !isDirectory(joined(versionsFolder(places), node.original)))
            return;
        node.path = link;
    }
    const bool leaf = !S_ISDIR(info.st_mode);
    out += L"<item>";
    element(out, L"id", idText(idKey(id)));
    element(out, L"name", node.original.mid(node.original.lastIndexOf(QLatin1Char('/')) + 1));
    element(out, L"parent", parentId(places, node));
    out += leaf ? L"<leaf>true</leaf>" : L"<leaf>false</leaf>";
    element(out, L"uri", pathText(node.original));
    // A missing element reads as false.
    if (!leaf && hasEntries(node.path))
        out += L"<hasChildren>true</hasChildren>";
    if (leaf) {
        out += L"<size>";
        out += std::to_wstring(static_cast<long long>(info.st_size)
            - (places.key ? crypto::overheadOf(native(node.path).constData()) : 0));
        out += L"</size>";
    }
    out += L"<lastModification>";
    // A version's date is the one its name says, whatever number follows it.
    if (const std::string stamp = drive::stampOfVersion(native(node.stamp).toStdString()); !stamp.empty())
        appendEscaped(out, QString::fromLatin1(stamp));
    else
        appendStamp(out, info.st_mtim.tv_sec);
    out += L"</lastModification>";
    // A folder that was a file keeps that file's copies as its versions, and
    // lists those of the files below it that have no row of their own now.
    if (!leaf && node.kind == Node::Device) {
        if (const QStringList ids = versionIds(places, node.original, true, !listVersions); !ids.isEmpty()) {
            out += L"<versions>";
            if (!listVersions)
                element(out, L"version", idText(kVersionsPrefix + node.original));
            for (const QString& version : listVersions ? ids : QStringList())
                element(out, L"version", version);
            out += L"</versions>";
        }
    }
    if (leaf && node.kind == Node::Device) {
        if (!listVersions) {
            if (isDirectory(joined(versionsFolder(places), node.original))) {
                out += L"<versions>";
                element(out, L"version", idText(kVersionsPrefix + node.original));
                out += L"</versions>";
            }
        } else if (const QStringList ids = versionIds(places, node.original, false); !ids.isEmpty()) {
            out += L"<versions>";
            for (const QString& version : ids)
                element(out, L"version", version);
            out += L"</versions>";
        }
    }
    out += L"</item>";
}

// The items of every stored version of `original`.
void appendVersions(std::wstring& out, const Places& places, const QString& text)
{
    const QString original = pathFromText(text);
    if (!isSafeAbsolute(original))
        return;
    const bool copyIsFolder = isDirectory(joined(filesFolder(places), original));
    for (const QString& id : versionIds(places, original, copyIsFolder))
        appendItem(out, places, id, true);
}

// Texts of the elements named `name` just below the document element.
QStringList listTexts(const QString& xml, const QString& name)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && reader.name() == name) {
                texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return texts;
}

bool covers(const QString& target, const QString& id)
{
    if (target.isEmpty())
        return false;
    return id == target || id.startsWith(target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/'));
}

// The deepest target covering `id` decides.
bool isIncluded(const std::vector<Target>& targets, const QString& id)
{
    const Target* deepest = nullptr;
    QString deepestId;
    for (const Target& target : targets) {
        const QString key = idKey(target.id);
        if (covers(key, id) && (!deepest || key.size() > deepestId.size())) {
            deepest = &target;
            deepestId = key;
        }
    }
    return deepest && !deepest->excluded;
}

// `destination`, when given, is where the restored file was (or would have
// been) written; `cause`, for a file not restored, one upper-case word of why
// ("DISK_FULL" only when the destination had no room).
std::wstring fsEvent(const QString& uri, const wchar_t* status, const QString& destination = {},
    const wchar_t* cause = nullptr)
{
    std::wstring out = L"<event type=\"fs_event\">";
    element(out, L"uri", uri);
    if (!destination.isEmpty())
        element(out, L"destination", destination);
    out += L"<status>";
    out += status;
    out += L"</status>";
    if (cause) {
        out += L"<cause>";
        out += cause;
        out += L"</cause>";
    }
    out += L"</event>";
    return out;
}

std::wstring sysEvent(const QString& text)
{
    std::wstring out = L"<event type=\"sys_event\">";
    element(out, L"uri", text);
    return out + L"</event>";
}

// How a copy on the drive is read back: decrypted with `key` as the copy of
// `original`, or plain (no key, or one of the copies the engine recorded it
// wrote plain before the profile had its key, with the content it recorded).
// A restore (`restoring`) never takes an encrypted copy as plain: without the
// key its bytes are no file of the person's.
struct Sealing {
    crypto::Key key;
    QString original;
    const drive::PlainCopies* plain = nullptr;
    bool restoring = false;
};

// How a copy went, and the errno behind a failure to read or write.
// LinkOnTheWay: a link stands at the place of a folder on the way (`link`);
// FolderOfTheRestore: a link would stand where the restore puts a folder.
enum class Copied {
    Done,
    Stopped,
    Damaged,
    NeedsKey,
    NotAFile,
    Unreadable,
    Unwritable,
    DiskFull,
    Swapped,
    LinkOnTheWay,
    FolderOfTheRestore
};
struct Outcome {
    Outcome() = default;
    Outcome(Copied copied, int error = 0, std::string link = {})
        : copied(copied)
        , error(error)
        , link(std::move(link))
    { }
    Copied copied = Copied::Done;
    int error = 0;
    std::string link;
};

// Why a folder could not be reached, as a copy's outcome.
Outcome unreached(const RestoreFolders::Reached& reached);

Outcome unwritable(int error) { return { error == ENOSPC || error == EDQUOT ? Copied::DiskFull : Copied::Unwritable, error }; }

// Copies the open `in` into `out`, feeding `digest` when given.
Outcome copyPlain(int in, int out, crypto::Digest* digest, const std::atomic_bool* stop)
{
    std::vector<char> buffer(1u << 20);
    for (;;) {
        if (stop && stop->load())
            return { Copied::Stopped };
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return { Copied::Unreadable, errno };
        if (got == 0)
            return {};
        if (digest)
            digest->add(buffer.data(), size_t(got));
        for (ssize_t done = 0; done < got;) {
            const ssize_t step = ::write(out, buffer.data() + done, size_t(got - done));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0)
                return unwritable(errno);
            done += step;
        }
    }
}

Outcome readBack(int in, int out, const struct stat& copy, const Sealing& sealing, const std::atomic_bool* stop)
{
    if (!sealing.key)
        return sealing.restoring && crypto::isEncrypted(in) ? Outcome{ Copied::NeedsKey }
                                                            : copyPlain(in, out, nullptr, stop);
    const QByteArray* recorded
        = sealing.plain ? sealing.plain->digestOf(sealing.original, copy.st_size, copy.st_mtim.tv_sec) : nullptr;
    if (recorded && !crypto::isEncrypted(in)) {
        crypto::Digest digest;
        const Outcome outcome = copyPlain(in, out, &digest, stop);
        // Another content than the engine wrote: altered on the drive.
        if (outcome.copied == Copied::Done && !crypto::sameBytes(digest.finish(), *recorded))
            return { Copied::Damaged };
        return outcome;
    }
    const crypto::Outcome outcome = crypto::decrypt(in, out, *sealing.key, sealing.original, stop);
    const int error = errno;
    switch (outcome) {
    case crypto::Outcome::Done: return {};
    case crypto::Outcome::Damaged: return { Copied::Damaged };
    case crypto::Outcome::Stopped: return { Copied::Stopped };
    case crypto::Outcome::Unreadable: return { Copied::Unreadable, error };
    case crypto::Outcome::DiskFull: return { Copied::DiskFull, error };
    case crypto::Outcome::Failed: break;
    }
    return { Copied::Unwritable, error };
}

// A temporary a restore leaves goes, unless the restore was cut off: then
// nothing changes in the person's folder any more, and the next restore
// into it clears it.
void dropTemporary(int folder, const std::string& name)
{
    if (!guarded::WriteGate::shut())
        ::unlinkat(folder, name.c_str(), 0);
}

// Restored files on their way to their places. Each is written beside its
// place under a temporary name of the engine's own form (short, so that a
// name of any length fits), with the date and permission bits of the copy on
// the drive, which are the backed-up file's, so that a live backup finds the
// restored file unchanged. Each file is sent on its way to the disk as soon
// as it is written; the batch is made durable with a flush of each of its
// files (many at once: only what the restore wrote is waited for, never what
// other programs write to the same disk; where the system holds little
// unwritten data besides the batch's, one flush of each file system it wrote
// to, which costs the same for thousands), then each file is renamed over its
// place (only once complete and, for an encrypted copy, authenticated: a
// failed copy leaves whatever was there as it was; only a name that still
// holds the very file written is renamed; the rename replaces a link
// at the place instead of writing through it), and each folder it went to or
// made is flushed once. A batch sent is put in place on a thread of its own
// while the next one is written. A batch holds few folders, so that what a
// restore holds open stays small whatever the shape of the tree; a folder is
// opened once for the copies into it; the first time a restore
// writes into one, the temporaries a restore cut short left there (the
// engine's names, held by no writer) go, and nothing of another name. Only a
// regular file is ever opened: a pipe or a device in the copy's place would
// hold the restore (and Stop) up. A restore takes no link for a copy; only a
// single file the caller names (`followLinks`) is taken where its link leads.
class RestoreBatch
{
public:
    // Its folders are reached through `folders`.
    explicit RestoreBatch(RestoreFolders& folders)
        : m_reach(folders)
    {
        ::clock_gettime(CLOCK_REALTIME, &m_started);
    }
    ~RestoreBatch()
    {
        // A batch under way ends in place; the one not sent goes.
        if (m_sent.valid())
            m_sent.wait();
        for (const Pending& pending : m_pending)
            dropTemporary(pending.folder->fd(), pending.temporary);
    }
    RestoreBatch(const RestoreBatch&) = delete;
    RestoreBatch& operator=(const RestoreBatch&) = delete;

    // Done: written, and in place once commit() says so. `root`: the
    // restore's own folder, which holds `destination`.
    Outcome write(const QString& source, const QString& destination, const QString& root,
        const std::atomic_bool* stop, const Sealing& sealing, bool followLinks)
    {
        if (m_pending.empty()) {
            ::clock_gettime(CLOCK_MONOTONIC, &m_batchStarted);
            m_batchBytes = 0;
            // A batch under way holds the folders it needs.
            if (m_folders.size() > kKeptFolders)
                m_folders.clear();
        }
        const QByteArray from = native(source);
        struct stat copy {
        };
        if ((followLinks ? ::stat(from.constData(), &copy) : ::lstat(from.constData(), &copy)) != 0)
            return { Copied::Unreadable, errno };
        if (!S_ISREG(copy.st_mode))
            return { Copied::NotAFile };
        const vl::guarded::Fd in(
            ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
        if (in.get() < 0)
            return { errno == ELOOP ? Copied::NotAFile : Copied::Unreadable, errno };
        if (::fstat(in.get(), &copy) != 0)
            return { Copied::Unreadable, errno };
        if (!S_ISREG(copy.st_mode))
            return { Copied::NotAFile };
        const std::string folderKey = native(QFileInfo(destination).path()).toStdString();
        std::vector<std::pair<std::string, Held>> madeIn;
        Held folder;
        if (const auto found = m_folders.find(folderKey); found != m_folders.end()) {
            folder = found->second;
        } else {
            RestoreFolders::Reached reached = m_reach.reach(native(root).toStdString(), folderKey, true);
            if (!reached.folder)
                return unreached(reached);
            folder = hold(folderKey, reached.folder);
            madeIn = std::move(reached.madeIn);
        }
        std::string temporary;
        vl::guarded::Fd out(folder->createTemporary(temporary, 0600));
        if (out.get() < 0)
            return unwritable(errno);
        Outcome outcome = readBack(in.get(), out.get(), copy, sealing, stop);
        // Only permission bits come back: set-user-id, set-group-id and sticky
        // bits of a copy written elsewhere are not the person's to be given.
        const struct timespec times[2] = { copy.st_atim, copy.st_mtim };
        if (outcome.copied == Copied::Done
            && (::fchmod(out.get(), copy.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0))
            outcome = unwritable(errno);
        if (outcome.copied != Copied::Done) {
            dropTemporary(folder->fd(), temporary);
            return outcome;
        }
        // On its way to the disk now: the batch's flush of it then has little left to wait for.
        (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        struct stat written {
        };
        if (::fstat(out.get(), &written) != 0 || ::close(out.release()) != 0) {
            const int error = errno;
            dropTemporary(folder->fd(), temporary);
            return unwritable(error);
        }
        m_batchBytes += qint64(copy.st_size);
        m_batchFolders.insert(folderKey);
        m_pending.push_back({ folderKey, folder, std::move(temporary),
            native(QFileInfo(destination).fileName()).toStdString(), std::move(madeIn), written.st_dev,
            written.st_ino, written.st_ctim, qint64(copy.st_size) });
        return {};
    }

    [[nodiscard]] bool full() const
    {
        struct timespec now {
        };
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 elapsed
            = qint64(now.tv_sec - m_batchStarted.tv_sec) * 1000000000 + (now.tv_nsec - m_batchStarted.tv_nsec);
        return !m_pending.empty()
            && (m_pending.size() >= drive::batchFiles() || m_batchFolders.size() >= kBatchFolders
                || m_batchBytes >= kBatchBytes || elapsed >= 1000000000);
    }

    // Puts the batch in place: one outcome per file write() took, in order,
    // those of a batch sent first.
    std::vector<Outcome> commit()
    {
        std::vector<Outcome> outcomes = committed();
        std::vector<Pending> batch;
        batch.swap(m_pending);
        m_batchFolders.clear();
        for (const Outcome& outcome : commitBatch(std::move(batch)))
            outcomes.push_back(outcome);
        return outcomes;
    }

    // Hands the batch written to be put in place on a thread of its own; the
    // next write begins a new batch. The batch sent before must have been
    // answered (committed()).
    void send()
    {
        if (m_pending.empty())
            return;
        std::vector<Pending> batch;
        batch.swap(m_pending);
        m_batchFolders.clear();
        m_sent = std::async(std::launch::async, [batch = std::move(batch), gate = guarded::WriteGate::flag()]() mutable {
            const guarded::WriteGate carried(gate);
            return commitBatch(std::move(batch));
        });
    }

    // The outcomes of the batch sent, once it is in place (they are waited
    // for); none when no batch is under way.
    std::vector<Outcome> committed() { return m_sent.valid() ? m_sent.get() : std::vector<Outcome>(); }

private:
    static constexpr qint64 kBatchBytes = qint64(256) << 20;
    // Folders a batch holds at most (each stays open, and held, until its
    // files are in place) and folders kept beside them: bounds both engines share.
    static constexpr std::size_t kKeptFolders = vl::guarded::kKeptFolders;
    static constexpr std::size_t kBatchFolders = vl::guarded::kBatchFolders;

    using Held = std::shared_ptr<const vl::guarded::Folder>;
    struct Pending {
        std::string key; // of the folder
        Held folder; // held shared while the file waits for its batch
        std::string temporary;
        std::string name;
        std::vector<std::pair<std::string, Held>> madeIn; // the folders above those made for it
        dev_t device = 0;
        ino_t inode = 0; // of the temporary as written
        struct timespec changed {
        }; // its change time, once written
        qint64 size = 0;

        // The temporary's name still holds the file written: in a folder
        // others can write to, something else may have been put there. An
        // inode number freed and taken again by another file is told by its
        // change time, which no one can set.
        [[nodiscard]] bool stillOurs() const
        {
            struct stat now {
            };
            return ::fstatat(folder->fd(), temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode)
                && now.st_dev == device && now.st_ino == inode && now.st_ctim.tv_sec == changed.tv_sec
                && now.st_ctim.tv_nsec == changed.tv_nsec && now.st_nlink == 1;
        }
    };

    static std::vector<Outcome> commitBatch(std::vector<Pending> batch)
    {
        std::vector<Outcome> outcomes;
        if (batch.empty())
            return outcomes;
        drive::reachedPoint("restore-written");
        // Each file's data on the disk, a few at once; or, where the system
        // holds little unwritten data but the batch's, one flush of each file
        // system it wrote to, which costs the same for thousands of files.
        std::vector<int> flushed(batch.size(), 0); // errno of each file's flush
        const auto ours = [&batch] {
            std::int64_t unwritten = 0;
            for (const Pending& pending : batch) {
                const vl::guarded::Fd file(::openat(pending.folder->fd(), pending.temporary.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                if (file.get() >= 0)
                    unwritten += vl::guarded::unwrittenOf(file.get());
            }
            return unwritten;
        };
        if (batch.size() > 1 && vl::guarded::littleUnwrittenBeside(ours)) {
            std::map<dev_t, int> systems;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const auto [system, first] = systems.emplace(batch[i].device, 0);
                if (first && ::syncfs(batch[i].folder->fd()) != 0)
                    system->second = errno ? errno : EIO;
                flushed[i] = system->second;
            }
        } else {
            (void)vl::guarded::flushAll(batch.size(), [&batch, &flushed](std::size_t i) {
                const vl::guarded::Fd file(::openat(batch[i].folder->fd(), batch[i].temporary.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                if (file.get() < 0 || ::fdatasync(file.get()) != 0)
                    flushed[i] = errno ? errno : EIO;
                return flushed[i];
            });
        }
        drive::reachedPoint("restore-durable");
        std::map<std::string, Held> touched;
        for (const Pending& pending : batch) {
            Outcome outcome;
            if (const int error = flushed[std::size_t(&pending - batch.data())])
                outcome = unwritable(error);
            else if (!pending.stillOurs())
                outcome = { Copied::Swapped };
            else if (guarded::WriteGate::shut())
                outcome = unwritable(ECANCELED);
            else if (::renameat(pending.folder->fd(), pending.temporary.c_str(), pending.folder->fd(),
                         pending.name.c_str())
                != 0)
                outcome = unwritable(errno);
            else
                touched.emplace(pending.key, pending.folder);
            // What another put at the temporary's name is not the restore's to remove.
            if (outcome.copied != Copied::Done && outcome.copied != Copied::Swapped)
                dropTemporary(pending.folder->fd(), pending.temporary);
            outcomes.push_back(outcome);
        }
        // The renames reach the disk with their folders, each flushed once,
        // and the folders made for them with the folders above.
        std::map<std::string, Held> madeIn;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (outcomes[i].copied == Copied::Done)
                madeIn.insert(batch[i].madeIn.begin(), batch[i].madeIn.end());
        }
        for (const auto& above : madeIn)
            touched.insert(above);
        const std::vector<std::pair<std::string, Held>> folders(touched.begin(), touched.end());
        std::vector<int> unflushed(folders.size(), 0);
        (void)vl::guarded::flushAll(folders.size(), [&folders, &unflushed](std::size_t i) {
            if (!folders[i].second->sync())
                unflushed[i] = errno ? errno : EIO;
            return unflushed[i];
        });
        std::map<std::string, int> failedFolders;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (unflushed[i])
                failedFolders.emplace(folders[i].first, unflushed[i]);
        }
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i].copied != Copied::Done)
                continue;
            // Its folder's flush, or that of a folder above one made for it.
            auto failed = failedFolders.find(batch[i].key);
            for (const auto& above : batch[i].madeIn) {
                if (failed == failedFolders.end())
                    failed = failedFolders.find(above.first);
            }
            if (failed != failedFolders.end())
                outcomes[i] = unwritable(failed->second);
        }
        drive::reachedPoint("restore-renamed");
        return outcomes;
    }

    // A restore holds each folder it writes into shared; one that can hold it
    // alone knows no other restore is writing there, and clears what one cut
    // short left.
    Held hold(const std::string& path, const Held& folder)
    {
        const bool alone = ::flock(folder->fd(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        (void)::flock(folder->fd(), LOCK_SH | LOCK_NB);
        if (alone && m_cleared.insert(path).second)
            folder->clearTemporaries(m_started);
        return m_folders.emplace(path, folder).first->second;
    }

    RestoreFolders& m_reach;
    struct timespec m_started {
    };
    struct timespec m_batchStarted {
    };
    qint64 m_batchBytes = 0;
    std::map<std::string, Held> m_folders;
    std::set<std::string> m_cleared;
    std::vector<Pending> m_pending;
    std::set<std::string> m_batchFolders; // of the batch being written
    std::future<std::vector<Outcome>> m_sent;
};

// A link restored from its copy (the target, as a file's content is kept):
// made under a temporary name of the engine's form beside its place, with
// the link's date, and renamed over the place only while that name still
// holds the link made, so that nothing is written through a link. Never
// followed.
Outcome restoreLink(const QString& source, const QString& destination, const QString& root, RestoreFolders& folders,
    const std::atomic_bool* stop, const Sealing& sealing)
{
    constexpr qint64 kMostTarget = qint64(1) << 20;
    const vl::guarded::Fd in(::open(native(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat copy {
    };
    if (in.get() < 0)
        return { errno == ELOOP ? Copied::NotAFile : Copied::Unreadable, errno };
    if (::fstat(in.get(), &copy) != 0)
        return { Copied::Unreadable, errno };
    if (!S_ISREG(copy.st_mode))
        return { Copied::NotAFile };
    if (copy.st_size > kMostTarget + crypto::kOverhead)
        return { Copied::Damaged };
    const vl::guarded::Fd held(::memfd_create("vl-link", MFD_CLOEXEC));
    if (held.get() < 0)
        return unwritable(errno);
    const Outcome read = readBack(in.get(), held.get(), copy, sealing, stop);
    if (read.copied != Copied::Done)
        return read;
    const off_t size = ::lseek(held.get(), 0, SEEK_END);
    if (size <= 0 || size > kMostTarget)
        return { Copied::Damaged };
    std::string target(std::size_t(size), '\0');
    if (::pread(held.get(), target.data(), target.size(), 0) != ssize_t(target.size()))
        return unwritable(errno);
    if (target.find('\0') != std::string::npos)
        return { Copied::Damaged };
    const RestoreFolders::Reached reached
        = folders.reach(native(root).toStdString(), native(QFileInfo(destination).path()).toStdString(), true);
    if (!reached.folder)
        return unreached(reached);
    const vl::guarded::Folder& folder = *reached.folder;
    const std::string name = native(QFileInfo(destination).fileName()).toStdString();
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = vl::guarded::newTemporaryName();
        if (::symlinkat(target.c_str(), folder.fd(), temporary.c_str()) == 0)
            break;
        if (errno != EEXIST || attempt == 15)
            return unwritable(errno);
    }
    const auto drop = qScopeGuard([&] {
        if (!temporary.empty())
            dropTemporary(folder.fd(), temporary);
    });
    struct stat made {
    };
    const struct timespec times[2] = { copy.st_atim, copy.st_mtim };
    if (::utimensat(folder.fd(), temporary.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstatat(folder.fd(), temporary.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(made.st_mode))
        return unwritable(errno);
    struct stat now {
    };
    if (::fstatat(folder.fd(), temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(now.st_mode)
        || now.st_ino != made.st_ino || now.st_dev != made.st_dev || now.st_ctim.tv_sec != made.st_ctim.tv_sec
        || now.st_ctim.tv_nsec != made.st_ctim.tv_nsec) {
        // Another's now: not the restore's to remove.
        temporary.clear();
        return { Copied::Swapped };
    }
    if (guarded::WriteGate::shut())
        return unwritable(ECANCELED);
    if (::renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) != 0)
        return unwritable(errno);
    temporary.clear();
    if (!folder.sync())
        return unwritable(errno ? errno : EIO);
    return {};
}

// One file restored on its own, durable before the answer.
Outcome copyFile(const QString& source, const QString& destination, const std::atomic_bool* stop = nullptr,
    const Sealing& sealing = {}, bool followLinks = false)
{
    const QString root = QFileInfo(destination).path();
    RestoreFolders folders;
    RestoreBatch batch(folders);
    const Outcome written = batch.write(source, destination, root, stop, sealing, followLinks);
    if (written.copied != Copied::Done)
        return written;
    const std::vector<Outcome> outcomes = batch.commit();
    return outcomes.empty() ? Outcome { Copied::Unwritable, EIO } : outcomes.front();
}

QString errorText(int error) { return QString::fromStdString(std::generic_category().message(error)); }

Outcome unreached(const RestoreFolders::Reached& reached)
{
    if (!reached.link.empty())
        return { Copied::LinkOnTheWay, reached.error, reached.link };
    return unwritable(reached.error);
}

// Why a file was not restored, for the event log.
QString notRestored(const Outcome& outcome, const QString& uri, const QString& destination)
{
    switch (outcome.copied) {
    case Copied::Done:
    case Copied::Stopped: return {};
    case Copied::Damaged:
        return QStringLiteral("The copy of %1 on the drive is damaged or was altered: it was not restored").arg(uri);
    case Copied::NeedsKey:
        return QStringLiteral("The copy of %1 on the drive is encrypted, and the profile is open without the password "
                              "it was written with: it was not restored")
            .arg(uri);
    case Copied::NotAFile:
        return QStringLiteral("In the place of the copy of %1 on the drive lies something that is not a file: "
                              "it was skipped")
            .arg(uri);
    case Copied::Unreadable:
        return QStringLiteral("The copy of %1 on the drive cannot be read (%2): it was not restored")
            .arg(uri, errorText(outcome.error));
    case Copied::DiskFull:
        return QStringLiteral("%1 was not restored: there is no room for it at %2 (%3)")
            .arg(uri, destination, errorText(outcome.error));
    case Copied::Swapped:
        return QStringLiteral("%1 was not restored: while it was written beside %2, something else was put in its "
                              "place, and only what the restore wrote is put there")
            .arg(uri, destination);
    case Copied::LinkOnTheWay:
        return QStringLiteral("%1 was not restored: a link stands in the place of its folder %2, and nothing is "
                              "placed through a link (the link is left as it is)")
            .arg(uri, selection::fromNative(outcome.link));
    case Copied::FolderOfTheRestore:
        return QStringLiteral("The link %1 was not restored: a folder of this restore is at %2").arg(uri, destination);
    case Copied::Unwritable: break;
    }
    const QString why = outcome.error == EISDIR ? QStringLiteral("a folder stands in its place")
        : outcome.error == ENOTDIR             ? QStringLiteral("a file stands in the place of one of its folders")
                                               : errorText(outcome.error);
    return QStringLiteral("%1 was not restored: %2 cannot be written (%3)").arg(uri, destination, why);
}

const wchar_t* causeOf(Copied copied)
{
    switch (copied) {
    case Copied::Done:
    case Copied::Stopped: return nullptr;
    case Copied::Damaged: return L"DAMAGED";
    case Copied::NeedsKey: return L"ENCRYPTED";
    case Copied::NotAFile: return L"NOT_A_FILE";
    case Copied::Unreadable: return L"READ_FAILED";
    case Copied::DiskFull: return L"DISK_FULL";
    case Copied::Swapped:
    case Copied::LinkOnTheWay:
    case Copied::FolderOfTheRestore:
    case Copied::Unwritable: break;
    }
    return L"WRITE_FAILED";
}

// `rest` ("/name...") below `folder`, with one slash between whatever the folder ends with.
QString below(QString folder, const QString& rest)
{
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + rest;
}

// The folder a restore writes below: the one chosen or, for a restore to the
// original place, the home (an item's place below it is reached part by
// part), or the item's own folder for one from elsewhere.
QString restoreRoot(const Places& places, const QString& destination, const QString& base)
{
    QString root = !destination.isEmpty() ? destination : isUnder(base, places.localRoot) ? places.localRoot : base;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

} // namespace

Answer children(const Places& places, const QString& nodeId)
{
    const Node node = resolve(places, nodeId);
    struct stat info {
    };
    const bool exists = node.kind != Node::Invalid && ::stat(native(node.path).constData(), &info) == 0;
    if (node.kind == Node::Invalid || (!exists && node.kind != Node::DeviceRoot))
        return { Engine::instance().fail(L"65745", L"MEDIUM", L"No item " + nodeId.toStdWString()), true };
    const QStringList names = exists && S_ISDIR(info.st_mode) ? entryNames(node.path) : QStringList();
    // Room for the whole list at once: a long folder's answer is large, and
    // outgrowing its room would hold it twice while it is copied.
    const size_t idRoom = size_t(childId(node, QString()).size()) + 9;
    size_t room = 32;
    for (const QString& name : names)
        room += idRoom + size_t(name.size());
    std::wstring out;
    out.reserve(room);
    out += L"<children>";
    for (const QString& name : names)
        element(out, L"id", childId(node, name));
    out += L"</children>";
    return { out, false };
}

std::wstring readItems(const Places& places, const QString& request)
{
    const QStringList ids = listTexts(request, QStringLiteral("id"));
    // Room for every item at once: an answer that outgrows its room is copied
    // into one twice as large, and a long list's answer is large already.
    // An item holds its tags and about four copies of its id's length (id,
    // parent, uri, versions).
    size_t room = 16;
    for (const QString& id : ids)
        room += 320 + 4 * size_t(id.size());
    std::wstring out;
    out.reserve(room);
    out += L"<items>";
    // One file asked for gets its versions listed; in a folder's rows a
    // "versions:" id stands for them until that id is asked for.
    for (const QString& id : ids) {
        if (id.startsWith(kVersionsPrefix))
            appendVersions(out, places, id.mid(kVersionsPrefix.size()));
        else
            appendItem(out, places, id, ids.size() == 1);
    }
    out += L"</items>";
    return out;
}

std::optional<std::vector<Target>> readTargets(const QString& targetsXml)
{
    if (!selection::withinBounds(targetsXml))
        return std::nullopt;
    std::vector<Target> targets;
    QXmlStreamReader reader(targetsXml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("target"))
            continue;
        const selection::TargetText target = selection::readTarget(reader);
        Target entry;
        entry.id = idKey(target.text);
        entry.excluded = target.excluded;
        if (!entry.id.isEmpty())
            targets.push_back(entry);
    }
    if (reader.hasError())
        targets.clear();
    return targets;
}

std::vector<Target> parseTargets(const QString& targetsXml)
{
    return readTargets(targetsXml).value_or(std::vector<Target>());
}

QString targetsXml(const std::vector<Target>& targets)
{
    QString out = QStringLiteral("<targets>");
    for (const Target& target : targets)
        out += (target.excluded ? QStringLiteral("<target exclude=\"true\">") : QStringLiteral("<target>"))
            + idText(target.id).toHtmlEscaped() + QStringLiteral("</target>");
    return out + QStringLiteral("</targets>");
}

std::vector<Target> include(std::vector<Target> targets, const QString& text, bool included)
{
    const QString id = idKey(text);
    targets.erase(
        std::remove_if(targets.begin(), targets.end(), [&](const Target& target) { return covers(id, target.id); }),
        targets.end());
    if (isIncluded(targets, id) != included)
        targets.push_back({ id, !included });
    return targets;
}

std::wstring inclusionStates(const std::vector<Target>& targets, const QString& urisRequest)
{
    std::wstring out = L"<uris>";
    for (const QString& text : listTexts(urisRequest, QStringLiteral("uri"))) {
        const QString id = idKey(text);
        const bool included = isIncluded(targets, id);
        bool childIncluded = false;
        bool childExcluded = false;
        for (const Target& target : targets) {
            const QString key = idKey(target.id);
            if (key == id || !covers(id, key))
                continue;
            childIncluded = childIncluded || (!target.excluded && !included);
            childExcluded = childExcluded || (target.excluded && included);
        }
        // Only what is true: a missing attribute reads as false.
        out += L"<uri";
        if (included)
            out += L" included=\"true\"";
        if (childIncluded)
            out += L" hasChildrenIncluded=\"true\"";
        if (childExcluded)
            out += L" hasChildrenExcluded=\"true\"";
        out += L"/>";
    }
    out += L"</uris>";
    return out;
}

QString itemPath(const Places& places, const QString& id, bool onDeviceCopy)
{
    const Node node = resolve(places, id);
    if (node.kind == Node::Invalid)
        return {};
    return onDeviceCopy ? node.path : node.original;
}

void restore(const Places& places, const std::vector<Target>& targets, const QString& destination, Worker& worker,
    int itemDelayMs, int holdAfterItems, const Post& post)
{
    struct Copy {
        QString source;
        QString destination;
        QString uri;
        QString root; // the restore's folder it is reached from
    };
    std::vector<Copy> copies;
    std::vector<Copy> links; // restored once the files are in place
    // Every folder the restore brings back, with its backed-up date (taken
    // now: the drive may go). One the restore makes, or one a restore cut
    // short made, gets it once all is in place; one that stood already is
    // the person's as it is.
    struct Folder {
        QString destination;
        QString root;
    };
    std::vector<Folder> folders;
    std::map<std::string, struct timespec> dates;
    std::vector<QString> missing;
    bool driveGone = false;
    // Asked before a failure is blamed on its item: the drive's going fails
    // every item after, and the restore's end names it once.
    const auto lostTheDrive = [&driveGone, &places] {
        driveGone = driveGone || !drive::isThere(places.deviceFolder);
        return driveGone;
    };
    drive::reachedPoint("restore-begun");
    for (const Target& target : targets) {
        if (target.excluded)
            continue;
        const Node node = resolve(places, target.id);
        const QString linkCopies = node.kind == Node::Device ? joined(linksFolder(places), node.original) : QString();
        const bool linked = !linkCopies.isEmpty() && exists(linkCopies);
        if ((node.kind != Node::Device && node.kind != Node::Version) || (!exists(node.path) && !linked)) {
            missing.push_back(node.original.isEmpty() ? target.id : node.original);
            continue;
        }
        // Into a chosen folder the item keeps its own name and what lies below it.
        const QString base = destination.isEmpty() ? folderOf(node.original) : destination;
        const QString root = restoreRoot(places, destination, base);
        const bool whole = node.original == QLatin1String("/");
        const QString name = whole ? QString() : node.original.mid(node.original.lastIndexOf(QLatin1Char('/')));
        if (linked && !isDirectory(linkCopies)) {
            links.push_back({ linkCopies, below(base, name), node.original, root });
            continue;
        }
        if (linked) {
            for (const QString& link : filesBelow(linkCopies)) {
                const QString rest = link.mid(linkCopies.size());
                const QString original = whole ? rest : node.original + rest;
                if (isIncluded(targets, kDevicePrefix + original))
                    links.push_back({ link, below(base, name + rest), original, root });
            }
        }
        if (!exists(node.path))
            continue;
        if (!isDirectory(node.path)) {
            copies.push_back({ node.path, below(base, name), node.original, root });
            continue;
        }
        if (node.kind == Node::Device) {
            for (const QString& folder : foldersBelow(node.path)) {
                const QString rest = folder.mid(node.path.size());
                const QString original = whole ? (rest.isEmpty() ? node.original : rest) : node.original + rest;
                const QString at = below(base, name + rest);
                struct stat copy {
                };
                if (!at.isEmpty() && isIncluded(targets, kDevicePrefix + original)
                    && ::lstat(native(folder).constData(), &copy) == 0 && S_ISDIR(copy.st_mode)) {
                    folders.push_back({ at, root });
                    dates[native(at).toStdString()] = copy.st_mtim;
                }
            }
        }
        for (const QString& file : filesBelow(node.path)) {
            if (worker.stopFlag().load())
                break;
            const QString rest = file.mid(node.path.size());
            const QString original = whole ? rest : node.original + rest;
            if (!isIncluded(targets, kDevicePrefix + original))
                continue;
            copies.push_back({ file, below(base, name + rest), original, root });
        }
    }

    // A walk the drive's going cut short found too little, and took what it
    // did not find for missing.
    if (lostTheDrive()) {
        copies.clear();
        links.clear();
        folders.clear();
        missing.clear();
    }
    worker.sayOpening({ L"<event type=\"copy_info\"><count>"
        + std::to_wstring(copies.size() + links.size() + missing.size()) + L"</count></event>" });
    std::vector<std::wstring> notFound;
    for (const QString& uri : missing)
        notFound.push_back(fsEvent(uri, L"FILE_NOT_FOUND", {}, L"NOT_FOUND"));
    post(std::move(notFound));
    // Which copies the engine wrote plain, for a profile whose key came after its first copies.
    std::optional<drive::PlainCopies> plain;
    if (places.key && places.plainCopies && !copies.empty())
        plain = drive::PlainCopies::of(places.deviceFolder, *places.key, places.plainListMade);
    bool recordNamed = false;
    bool stopped = false;
    // A restored file is reported once it is durable in its place, with its batch.
    struct Said {
        const Copy* copy;
        Outcome outcome;
        bool waits; // for its batch
    };
    std::vector<Said> said;
    RestoreFolders reach(std::move(dates));
    RestoreBatch batch(reach);
    std::set<std::string> linksNamed; // links found at a folder's place, said already
    // Says what became of the files, in order, up to the first whose outcome
    // is not in `done` (those of the files that wait, in order): that one
    // waits for a batch still under way.
    const auto report = [&](const std::vector<Outcome>& done) {
        auto next = done.begin();
        std::vector<std::wstring> events;
        auto item = said.begin();
        for (; item != said.end(); ++item) {
            if (item->waits) {
                if (next == done.end())
                    break;
                item->outcome = *next++;
            }
            const Outcome& outcome = item->outcome;
            const Copy& copy = *item->copy;
            // A file not restored is named with its reason, and the restore goes on with the rest.
            if (outcome.copied == Copied::Damaged && plain && !plain->problem().isEmpty() && !recordNamed) {
                events.push_back(sysEvent(QStringLiteral("The record of the copies written plain before the profile "
                                                         "had its password cannot be used (%1): no copy from before "
                                                         "the password is restored")
                                              .arg(plain->problem())));
                recordNamed = true;
            }
            if (const QString why = notRestored(outcome, copy.uri, copy.destination); !why.isEmpty())
                events.push_back(sysEvent(why));
            if (outcome.copied == Copied::LinkOnTheWay)
                linksNamed.insert(outcome.link);
            events.push_back(fsEvent(copy.uri, outcome.copied == Copied::Done ? L"COPIED" : L"NOT_COPIED",
                copy.destination, causeOf(outcome.copied)));
        }
        said.erase(said.begin(), item);
        if (!events.empty())
            post(std::move(events));
    };
    for (const Copy& copy : copies) {
        if (holdAfterItems > 0 && &copy - copies.data() == holdAfterItems) {
            // What was written is reported first, so that a test sees where the stop finds the restore.
            report(batch.commit());
            worker.holdUntilStopped();
        }
        if ((itemDelayMs > 0 && !worker.pause(itemDelayMs)) || worker.stopFlag().load()) {
            stopped = true;
            break;
        }
        drive::reachedPoint("restore-read");
        const Outcome outcome = batch.write(copy.source, copy.destination, copy.root, &worker.stopFlag(),
            { places.key, copy.uri, plain ? &*plain : nullptr, true }, false);
        if (outcome.copied == Copied::Stopped || (outcome.copied != Copied::Done && worker.stopFlag().load())) {
            stopped = true;
            break;
        }
        // A drive gone fails every file after: the restore ends here, not at the last file.
        if (outcome.copied != Copied::Done && lostTheDrive())
            break;
        said.push_back({ &copy, outcome, outcome.copied == Copied::Done });
        if (batch.full()) {
            // The batch before is reported before this one is on its way, so
            // that its events go out ahead of anything of this one.
            report(batch.committed());
            batch.send();
        }
    }
    // What was written before a stop is whole: it is put in place and reported too.
    report(batch.commit());
    std::vector<std::wstring> events;
    stopped = stopped || driveGone || worker.stopFlag().load();
    // Each folder, also one that holds nothing or only links, before the links.
    std::set<QString> restoredFolders;
    for (const Folder& folder : folders) {
        restoredFolders.insert(folder.destination);
        if (stopped || worker.stopFlag().load())
            continue;
        const RestoreFolders::Reached reached
            = reach.reach(native(folder.root).toStdString(), native(folder.destination).toStdString(), true);
        if (!reached.link.empty() && linksNamed.insert(reached.link).second)
            events.push_back(sysEvent(QStringLiteral("The folder %1 was not restored: a link stands in its place or "
                                                     "in that of a folder above it, %2, and nothing is placed "
                                                     "through a link (the link is left as it is)")
                                          .arg(folder.destination, selection::fromNative(reached.link))));
    }
    for (const Copy& copy : copies)
        restoredFolders.insert(QFileInfo(copy.destination).path());
    // Links last: no file is placed through a link the restore made, and
    // none stands where the restore put a folder.
    for (const Copy& link : links) {
        if (stopped || worker.stopFlag().load()) {
            stopped = true;
            break;
        }
        const Outcome outcome = restoredFolders.count(link.destination)
            ? Outcome { Copied::FolderOfTheRestore }
            : restoreLink(link.source, link.destination, link.root, reach, &worker.stopFlag(),
                { places.key, link.uri, plain ? &*plain : nullptr, true });
        if (outcome.copied != Copied::Done && lostTheDrive()) {
            stopped = true;
            break;
        }
        if (const QString why = notRestored(outcome, link.uri, link.destination); !why.isEmpty())
            events.push_back(sysEvent(why));
        events.push_back(fsEvent(link.uri, outcome.copied == Copied::Done ? L"COPIED" : L"NOT_COPIED",
            link.destination, causeOf(outcome.copied)));
    }
    if (!events.empty())
        post(std::move(events));
    // The folders with their dates, last, as what goes into a folder changes
    // its date; also those of a restore cut short, which stay known as its
    // own until one ends whole.
    stopped = stopped || driveGone || worker.stopFlag().load();
    reach.date(!stopped);
    // The run's end words: a file that failed was reported on its own line.
    const wchar_t* status = stopped ? L"INTERRUPTED" : L"COMPLETE";
    std::vector<std::wstring> last;
    if (driveGone)
        last.push_back(sysEvent(QStringLiteral("Your backup drive was unplugged. The folder of this profile's "
                                               "backups, %1, is not there. The restore stopped there: what was not "
                                               "restored yet is restored when the drive is back and you restore "
                                               "again.")
                                    .arg(places.deviceFolder)));
    last.push_back(std::wstring(L"<event type=\"copy_end\"><status>") + status + L"</status></event>");
    worker.ending();
    post(std::move(last));
}

bool copyTree(const QString& source, const QString& destination)
{
    const QFileInfo info(source);
    if (!info.exists() || source.isEmpty() || destination.isEmpty())
        return false;
    if (!info.isDir())
        return copyFile(source, destination, nullptr, {}, true).copied == Copied::Done;
    if (isUnder(QDir::cleanPath(destination), QDir::cleanPath(source)))
        return false; // a copy into itself would never end
    bool copied = QDir().mkpath(destination);
    // A link inside the tree is carried as a link, never followed: the copy
    // takes nothing from outside the folder.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (copied && it.hasNext()) {
        const QString file = it.next();
        const QString target = destination + file.mid(source.size());
        struct stat info {
        };
        if (::lstat(native(file).constData(), &info) != 0)
            return false;
        if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            const auto leadsTo = std::filesystem::read_symlink(native(file).toStdString(), error);
            copied = !error && makePath(QFileInfo(target).path())
                && ::symlink(leadsTo.c_str(), native(target).constData()) == 0;
        } else if (S_ISDIR(info.st_mode)) {
            copied = makePath(target);
        } else {
            copied = copyFile(file, target).copied == Copied::Done;
        }
    }
    return copied;
}

} // namespace vl::engine::tree
