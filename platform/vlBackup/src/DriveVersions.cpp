// Versions: what a new copy replaces, set aside under the stamp of its date
// and trimmed to what the profile keeps, and the order they are listed in.

#include "DriveCopyParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace vl::engine::drive {

namespace {

std::string versionsFolderOf(const QString& original) { return "versions" + native(original).toStdString(); }
constexpr std::size_t kStampSize = 15; // "yyyyMMddThhmmss"
constexpr unsigned long kMostSuffix = 999999999; // "<stamp>-" and nine digits

// The stamp of `seconds` in local time, a version's name.
std::string stampAt(time_t seconds)
{
    struct tm local {
    };
    char text[64] = {};
    if (!::localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

// The number after "<stamp>-" in a version's name (0 for the stamp alone);
// false for a name that is no version's of that form.
bool suffixOf(const std::string& name, unsigned long& suffix)
{
    suffix = 0;
    if (name.size() == kStampSize)
        return true;
    if (name.size() < kStampSize + 2 || name.size() > kStampSize + 10 || name[kStampSize] != '-')
        return false;
    for (std::size_t i = kStampSize + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        suffix = suffix * 10 + unsigned(name[i] - '0');
    }
    return true;
}

} // namespace

std::string stampOfVersion(const std::string& name)
{
    unsigned long suffix = 0;
    if (name.size() < kStampSize || !suffixOf(name, suffix))
        return {};
    for (std::size_t i = 0; i < kStampSize; ++i) {
        if (i == 8 ? name[i] != 'T' : (name[i] < '0' || name[i] > '9'))
            return {};
    }
    return name.substr(0, kStampSize);
}

std::vector<std::string> versionsIn(int folder)
{
    struct Version {
        qint64 seconds = 0;
        unsigned long suffix = 0;
        std::string name;
        bool operator<(const Version& other) const
        {
            return std::tie(seconds, suffix, name) < std::tie(other.seconds, other.suffix, other.name);
        }
    };
    std::vector<Version> versions;
    // Opened anew: a duplicate would share the folder's place in its listing.
    Fd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* stream = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
    if (!stream)
        return {};
    listed.release();
    for (std::string& name : entriesOf(stream)) {
        struct stat info {
        };
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        Version version{ qint64(info.st_mtim.tv_sec), 0, std::move(name) };
        const std::string stamp = stampOfVersion(version.name);
        if (!stamp.empty()) {
            suffixOf(version.name, version.suffix);
            // The version's date, when its name was made from it (the same
            // stamp twice an hour apart when clocks went back); else (a drive
            // copied without its dates) the time its name says.
            if (stampAt(info.st_mtim.tv_sec) != stamp) {
                struct tm local {
                };
                local.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
                local.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
                local.tm_mday = std::stoi(stamp.substr(6, 2));
                local.tm_hour = std::stoi(stamp.substr(9, 2));
                local.tm_min = std::stoi(stamp.substr(11, 2));
                local.tm_sec = std::stoi(stamp.substr(13, 2));
                local.tm_isdst = -1;
                const time_t named = std::mktime(&local);
                if (named != time_t(-1))
                    version.seconds = qint64(named);
            }
        }
        versions.push_back(std::move(version));
    }
    ::closedir(stream);
    std::sort(versions.begin(), versions.end());
    std::vector<std::string> names;
    names.reserve(versions.size());
    for (Version& version : versions)
        names.push_back(std::move(version.name));
    return names;
}

bool DriveCopy::setAside(const std::string& copies, const std::string& name, const QString& original,
    const history::Keep& keep, std::string* named)
{
    const Held from = folderAt(copies, false);
    struct stat info {
    };
    if (!from || ::fstatat(from->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::string versionsKey = versionsFolderOf(original);
    const Held versions = folderAt(versionsKey, true);
    if (!versions)
        return false;
    // Named by the second of its date; a version already there of that second
    // (a file saved twice within it, the hour repeated when clocks go back) is
    // never replaced: this one takes the next number after every one of it.
    const std::string stamp = stampAt(info.st_mtim.tv_sec);
    unsigned long next = 0;
    {
        Fd listed(::openat(versions->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* stream = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
        if (!stream)
            return false;
        listed.release();
        for (const std::string& taken : entriesOf(stream)) {
            unsigned long suffix = 0;
            if (taken.compare(0, stamp.size(), stamp) == 0 && stampOfVersion(taken) == stamp && suffixOf(taken, suffix))
                next = std::max(next, suffix + 1);
        }
        ::closedir(stream);
    }
    std::string taken;
    for (;; ++next) {
        if (guarded::WriteGate::shut()) {
            errno = ECANCELED;
            return false;
        }
        if (next > kMostSuffix) {
            errno = EEXIST;
            return false;
        }
        const std::string named = next == 0 ? stamp : stamp + '-' + std::to_string(next);
        if (::renameat2(from->fd(), name.c_str(), versions->fd(), named.c_str(), RENAME_NOREPLACE) == 0) {
            taken = named;
            break;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // A file system that cannot refuse to replace: the name is looked at first.
        struct stat there {
        };
        if (::fstatat(versions->fd(), named.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT || ::renameat(from->fd(), name.c_str(), versions->fd(), named.c_str()) != 0)
            return false;
        taken = named;
        break;
    }
    m_touched.insert(versionsKey);
    reachedPoint("version-set-aside");
    if (named)
        *named = taken;
    // Trimmed in the folder the version went to, whatever stands at its path now, oldest first.
    history::Keep keeping = keep;
    if (keeping.setAsideIsStill)
        keeping.still = taken;
    for (const std::string& gone : history::dropped(versionsIn(versions->fd()), keeping)) {
        if (guarded::WriteGate::shut())
            break;
        ::unlinkat(versions->fd(), gone.c_str(), 0);
    }
    return true;
}

bool DriveCopy::setAsideFolder(const std::string& folder, const QString& original, const history::Keep& keep)
{
    const Held at = folderAt(folder, false);
    Fd listed(at ? ::fcntl(at->fd(), F_DUPFD_CLOEXEC, 0) : -1);
    DIR* stream = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
    if (!stream)
        return false;
    listed.release();
    const std::vector<std::string> names = entriesOf(stream);
    ::closedir(stream);
    bool kept = true;
    for (const std::string& name : names) {
        const QString text = original + QLatin1Char('/') + selection::fromNative(name);
        struct stat info {
        };
        if (::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Anything else (a link) is no copy the engine wrote, and goes with the folder.
        if (S_ISDIR(info.st_mode))
            kept = setAsideFolder(folder + '/' + name, text, keep) && kept;
        else if (S_ISREG(info.st_mode))
            kept = setAside(folder, name, text, keep) && kept;
    }
    return kept;
}

bool DriveCopy::clearWay(const QString& original, unsigned revisions, bool itself)
{
    // A file that became a folder: its copy stands where a folder of this one belongs.
    const QStringList parts = original.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype folders = itself ? parts.size() : parts.size() - 1;
    // A link that became a folder: its copy would stand in the folder's way at a restore.
    QString above;
    for (qsizetype i = 0; i < folders; ++i) {
        above += QLatin1Char('/') + parts[i];
        if (!dropLinkCopy(above))
            return false;
    }
    std::string key = "files";
    QString at;
    for (qsizetype i = 0; i < folders; ++i) {
        const Held folder = folderAt(key, false);
        const std::string part = native(parts[i]).toStdString();
        at += QLatin1Char('/') + parts[i];
        struct stat info {
        };
        if (!folder || ::fstatat(folder->fd(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        if (S_ISDIR(info.st_mode)) {
            key += '/' + part;
            continue;
        }
        if (!S_ISREG(info.st_mode) || !setAside(key, part, at, history::forKindChange(revisions)))
            return false;
        m_checkedFolders.clear();
        break;
    }
    return true;
}

bool DriveCopy::keepVersion(const QString& original, unsigned revisions, bool unsteady, bool sameFile, std::string* still)
{
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    const std::string folder = copiesFolderOf(original);
    const std::string name = nameOf(original);
    const Held at = folderAt(folder, false);
    struct stat info {
    };
    if (!at || ::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    // A folder that became a file: the copies it held are kept as versions, whatever
    // the profile keeps of replaced copies, for they are replaced by no newer copy.
    if (S_ISDIR(info.st_mode)) {
        const std::string gone = folder + '/' + name;
        if (!setAsideFolder(gone, original, {}) || guarded::WriteGate::shut() || !vl::guarded::removeTree(*at, name))
            return false;
        forgetFoldersIn(gone);
        return true;
    }
    if (!S_ISREG(info.st_mode))
        return true;
    const Noted noted = notedOf(original);
    const history::Replacing replacing = history::whenReplaced(noted.standing, noted.still, unsteady, revisions, sameFile);
    if (still)
        *still = noted.still;
    if (!replacing.setAside)
        return true;
    std::string named;
    if (!setAside(folder, name, original, replacing.keep, &named)) {
        // A version that cannot be set aside is only replaced, unless the job is cut off.
        return errno != ECANCELED && !replacing.lastStill;
    }
    if (still && replacing.lastStill)
        *still = named;
    return true;
}

void DriveCopy::forgetFoldersIn(const std::string& gone)
{
    for (auto it = m_folders.begin(); it != m_folders.end();)
        it = it->first == gone || it->first.rfind(gone + '/', 0) == 0 ? m_folders.erase(it) : std::next(it);
    m_checkedFolders.clear();
}

void DriveCopy::putBack(const std::string& copies, const std::string& name, const QString& original, const std::string& named)
{
    const Held versions = folderAt(versionsFolderOf(original), false);
    const Held to = folderAt(copies, false);
    if (versions && to
        && ::renameat2(versions->fd(), named.c_str(), to->fd(), name.c_str(), RENAME_NOREPLACE) == 0) {
        m_touched.insert(copies);
        m_touched.insert(versionsFolderOf(original));
    }
}

} // namespace vl::engine::drive
