/*
 * Owns folder descriptors and walks or deletes below them one path part at a time, so each lookup
 * starts from a folder already held open. FolderHandle::below checks its path with
 * isPlainRelative, then opens every part relative to the one before. removeTree descends through
 * below as well, emptying a folder before removing it. Failure comes back as a closed handle or
 * false.
 */
#include "SyncFolders.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace vl::sync {

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{ }

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        // Leaves -1 in `other`, so its destructor does not close the descriptor this handle now
        // owns.
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderHandle FolderHandle::open(const QByteArray& path)
{
    return FolderHandle(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderHandle FolderHandle::below(const QByteArray& relative) const
{
    if (m_fd < 0 || !isPlainRelative(relative)) {
        errno = EINVAL;
        return {};
    }
    FolderHandle folder;
    int at = m_fd;
    for (const QByteArray& part : relative.split('/')) {
        // The right side runs first, so `at` is still open during openat; the assignment then
        // closes it. For "a/b", b is opened inside a, and only then is a closed.
        folder = FolderHandle(::openat(at, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen())
            return {};
        at = folder.m_fd;
    }
    return folder;
}

FolderHandle FolderHandle::duplicate() const { return FolderHandle(m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)); }

bool isPlainRelative(const QByteArray& relative)
{
    if (relative.isEmpty() || relative.startsWith('/') || relative.contains('\0'))
        return false;
    for (const QByteArray& part : relative.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    return true;
}

bool removeTree(const FolderHandle& folder, const QByteArray& name)
{
    if (!folder.isOpen() || !isPlainRelative(name) || name.contains('/'))
        return false;
    struct stat info {
    };
    // An entry that is already gone counts as removed.
    if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        FolderHandle inside = folder.below(name);
        // closedir closes the descriptor given to fdopendir, so the stream gets a duplicate and
        // `inside` stays open for the recursion.
        const int listed = inside.isOpen() ? ::dup(inside.fd()) : -1;
        DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
        if (!entries) {
            if (listed >= 0)
                ::close(listed);
            return false;
        }
        // Names are gathered first, so nothing is removed while the listing is being read.
        std::vector<QByteArray> names;
        while (const dirent* entry = ::readdir(entries)) {
            const QByteArray entryName(entry->d_name);
            if (entryName != "." && entryName != "..")
                names.push_back(entryName);
        }
        ::closedir(entries);
        for (const QByteArray& entryName : names) {
            if (!removeTree(inside, entryName))
                return false;
        }
        return ::unlinkat(folder.fd(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return ::unlinkat(folder.fd(), name.constData(), 0) == 0 || errno == ENOENT;
}

} // namespace vl::sync
