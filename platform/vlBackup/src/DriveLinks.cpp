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
        // A file, or a folder, that became a link: what its copy was goes to its versions.
        const std::string folder = copiesFolderOf(copy.original);
        const Held at = folderAt(folder, false);
        struct stat info {
        };
        if (!at || ::fstatat(at->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (!keepVersion(copy.original, copy.revisions))
            return false;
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
    // A link that became a file: the copy of the link goes.
    return dropLinkCopy(copy.original);
}

bool DriveCopy::dropLinkCopy(const QString& original)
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
    if (!at || ::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return true;
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (::unlinkat(at->fd(), name.c_str(), 0) != 0 && errno != ENOENT)
        return false;
    m_touched.insert(folder);
    return true;
}

} // namespace vl::engine::drive
