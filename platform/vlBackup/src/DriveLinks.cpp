// A symbolic link's copy: its target read, and the copy of the other kind
// that a link, or a file where a link was, replaces.

#include "DriveCopyParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace vl::engine::drive {

// The target of the link `path`, as it is now: false when it is no link.
bool readTarget(const QByteArray& path, std::string& target)
{
    std::vector<char> bytes(4096);
    for (;;) {
        const ssize_t got = ::readlink(path.constData(), bytes.data(), bytes.size());
        if (got < 0)
            return false;
        if (std::size_t(got) < bytes.size()) {
            target.assign(bytes.data(), std::size_t(got));
            return true;
        }
        if (bytes.size() >= (std::size_t(1) << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        bytes.resize(bytes.size() * 4);
    }
}

bool DriveCopy::replaceOtherKind(const Written& copy)
{
    const std::lock_guard<std::mutex> state(m_state);
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (copy.link) {
        m_holdsLinks = 1;
        // A folder that held links: their copies go with it (a link's own copy is replaced in place).
        const std::string links = linksFolderOf(copy.original);
        const Held linksAt = folderAt(links, false);
        struct stat info {
        };
        if (linksAt && ::fstatat(linksAt->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(info.st_mode) && !dropLinkCopy(copy.original, true))
            return false;
        // A file, or a folder, that became a link: what its copy was goes to its versions.
        const std::string folder = copiesFolderOf(copy.original);
        const Held at = folderAt(folder, false);
        if (!at || ::fstatat(at->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (S_ISREG(info.st_mode)) {
            // Replaced by no newer copy of its kind: a version, within the count where one is kept.
            if (history::keptAtKindChange(notedOf(copy.original).standing)
                && !setAside(folder, copy.name, copy.original, history::forKindChange(copy.revisions))
                && errno == ECANCELED)
                return false;
        } else if (!keepVersion(copy.original, copy.revisions)) {
            return false;
        }
        if (guarded::WriteGate::shut()) {
            errno = ECANCELED;
            return false;
        }
        if (::fstatat(at->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && ::unlinkat(at->fd(), copy.name.c_str(), 0) != 0 && errno != ENOENT)
            return false;
        m_touched.insert(folder);
        return true;
    }
    // A link that became a file, or a folder that held links: the copies of the links go.
    return dropLinkCopy(copy.original, true);
}

bool DriveCopy::dropLinkCopy(const QString& original, bool folderToo)
{
    if (m_holdsLinks < 0) {
        const Held top = folderAt(std::string(), false);
        struct stat info {
        };
        m_holdsLinks = top && ::fstatat(top->fd(), kLinksFolderName, &info, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
    }
    if (m_holdsLinks == 0)
        return true;
    const std::string folder = linksFolderOf(original);
    const std::string name = nameOf(original);
    const Held at = folderAt(folder, false);
    struct stat info {
    };
    if (!at || ::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !(S_ISREG(info.st_mode) || (folderToo && S_ISDIR(info.st_mode))))
        return true;
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // Copies of links have no versions: the folder of them goes whole.
        if (!vl::guarded::removeTree(*at, name))
            return false;
        forgetFoldersIn(folder + '/' + name);
    } else if (::unlinkat(at->fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
        return false;
    }
    m_touched.insert(folder);
    return true;
}

} // namespace vl::engine::drive
