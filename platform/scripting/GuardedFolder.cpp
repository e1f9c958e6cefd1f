/*
 * Carries out file work relative to an open folder handle, so that renaming or replacing the path
 * to that folder does not redirect it. open, make and reach give the first handle, and below walks
 * down from it, one part at a time. write makes a temporary file, fills and flushes it, then calls
 * renameInto, which asks the WriteGate, renames and flushes the folder. Names are checked before
 * use, and failures are mostly told through errno, so it has to be read before another call
 * changes it.
 */
#include "GuardedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace vl::guarded {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One write may take only part of the data, so the loop goes on from where it stopped; EINTR is
// tried again.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// "/a/b/" and "/a/b" are one folder.
std::filesystem::path normal(const std::filesystem::path& path)
{
    std::filesystem::path clean = path.lexically_normal();
    // A path ending in "/" has no file name, and its parent path is the same path without the
    // slash. The root "/" is kept as it is.
    return clean.has_filename() || !clean.has_parent_path() || clean == clean.root_path() ? clean : clean.parent_path();
}

bool isName(const std::string& name) { return isPlainRelative(name) && name.find('/') == std::string::npos; }

} // namespace

Folder Folder::make(const std::filesystem::path& root)
{
    Folder top = open(root);
    // Only ENOENT leads to making folders; a file in the way or a refused permission is returned
    // as the failure it is.
    if (top.isOpen() || errno != ENOENT)
        return top;
    std::filesystem::path there = root;
    std::filesystem::path missing;
    // Climbs until a folder opens, gathering the parts passed. For /h/x/y with only /h there,
    // `missing` grows from "y" to "x/y", and below() makes both from /h.
    while (there.has_relative_path()) {
        missing = missing.empty() ? there.filename() : there.filename() / missing;
        there = there.parent_path();
        Folder at = open(there);
        if (at.isOpen())
            return at.below(missing.string(), true);
        if (errno != ENOENT)
            return {};
    }
    errno = ENOENT;
    return {};
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Folder::Folder(Folder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{ }

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Folder Folder::open(const std::filesystem::path& path)
{
    return Folder(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Folder Folder::reach(const std::filesystem::path& root, const std::filesystem::path& path, bool create)
{
    const std::filesystem::path from = normal(root);
    const std::filesystem::path relative = normal(path).lexically_relative(from);
    // From root /a, the path /a/b/c gives "b/c" and /a itself gives ".". A path outside, such as
    // /c, gives "../c" and is refused, as is one with no relative form.
    if (relative.empty() || *relative.begin() == "..") {
        errno = EINVAL;
        return {};
    }
    if (create && ::mkdir(from.c_str(), 0755) != 0 && errno != EEXIST)
        return {};
    Folder top = open(from);
    if (!top.isOpen() || relative == ".")
        return top; // errno says why it is not open
    return top.below(relative.string(), create);
}

Folder Folder::below(const std::string& relative, bool create) const
{
    if (m_fd < 0 || !isPlainRelative(relative)) {
        errno = EINVAL;
        return {};
    }
    Folder folder;
    int at = m_fd;
    std::size_t start = 0;
    // `<=` lets the last part through: there `end` is the size, and `start` moves one past it to
    // end the loop.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        int fd = ::openat(at, part.c_str(), kFolderFlags);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made the entry in between. The second open still refuses
            // it if it is a link or not a folder.
            if (::mkdirat(at, part.c_str(), 0755) != 0 && errno != EEXIST)
                return {};
            fd = ::openat(at, part.c_str(), kFolderFlags);
        }
        // The assignment closes the parent's handle, which is possible only now that the child is
        // open. This folder's own handle, used for the first part, is not closed.
        folder = Folder(fd);
        if (!folder.isOpen())
            return {};
        at = folder.m_fd;
        start = end + 1;
    }
    return folder;
}

Folder Folder::duplicate() const { return Folder(m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)); }

ReadResult Folder::read(const std::string& name, std::uint64_t maxBytes) const
{
    if (!isName(name)) {
        ReadResult result;
        result.error = EINVAL;
        result.failure = Failure::Unreadable;
        return result;
    }
    return readAt(m_fd, name, maxBytes);
}

int Folder::createTemporary(std::string& temporary, mode_t mode) const
{
    // Only a name already taken is tried again, up to 16 times; any other error returns at once
    // with errno as openat left it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = newTemporaryName();
        const int fd = ::openat(m_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // The name already tells it is no person's file; the lock tells too that
        // it is under way, where the disk keeps locks.
        if (fd >= 0)
            (void)::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void Folder::clearTemporaries(const struct timespec& before) const
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate. `listed` lets go only after fdopendir succeeded, and otherwise closes the
    // duplicate itself.
    Fd listed(m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
    DIR* entries = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
    if (!entries)
        return;
    listed.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        if (hasEngineTemporaryName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    // Removal starts after the listing is closed, so the folder does not change while it is being
    // read.
    for (const std::string& name : names) {
        struct stat info {
        };
        if (::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Compares the inode's change time, seconds first and then nanoseconds. With `before` at
        // 100 s and 500 ns, a file at 100 s and 499 ns is older, while one at exactly 500 ns
        // stays.
        const bool older = info.st_ctim.tv_sec < before.tv_sec
            || (info.st_ctim.tv_sec == before.tv_sec && info.st_ctim.tv_nsec < before.tv_nsec);
        if (older && !isHeldByWriter(m_fd, name))
            ::unlinkat(m_fd, name.c_str(), 0);
    }
}

WriteResult Folder::write(const std::string& name, const std::string& bytes, mode_t mode) const
{
    WriteResult result;
    if (m_fd < 0 || !isName(name)) {
        result.error = m_fd < 0 ? errno : EINVAL;
        result.failure = Failure::Unwritable;
        return result;
    }
    struct stat info {
    };
    // Found before a temporary file is made, and told apart from a write error as NotAFile.
    if (::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
        result.failure = Failure::NotAFile;
        return result;
    }
    std::string temporary;
    Fd fd(createTemporary(temporary, mode));
    // The error comes in as an argument, so it is taken before unlinkat can change errno.
    const auto fail = [&](int error) {
        result.error = error;
        result.failure = Failure::Unwritable;
        ::unlinkat(m_fd, temporary.c_str(), 0);
        return result;
    };
    // Does not go through fail(): no file was made, and the last name tried may belong to another
    // writer, so it must not be unlinked.
    if (fd.get() < 0) {
        result.error = errno;
        result.failure = Failure::Unwritable;
        return result;
    }
    // The mode asked for, whatever the umask said.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0)
        return fail(errno);
    // Closed by hand because a delayed write error may show only here. release() comes first, so
    // the destructor does not close the number again after another thread may have been given it.
    if (::close(fd.release()) != 0)
        return fail(errno);
    // rename() replaces a link at the target itself, never what it points to.
    if (!renameInto(temporary, name))
        return fail(errno);
    return result;
}

// False does not prove the old file is still there: when the rename worked and the flush failed,
// the new one is already in place. After a gate was shut, errno is ECANCELED and nothing was
// renamed.
bool Folder::renameInto(const std::string& from, const std::string& to) const
{
    if (WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (::renameat(m_fd, from.c_str(), m_fd, to.c_str()) != 0)
        return false;
    // The rename reaches the disk with the folder: a drive pulled now keeps it.
    return sync();
}

// EINVAL and EROFS count as success: some file systems cannot flush a folder, and a read-only one
// has nothing to flush.
bool Folder::sync() const { return m_fd >= 0 && (::fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS); }

bool Folder::holds(const std::string& name) const
{
    struct stat info {
    };
    return m_fd >= 0 && ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Checks the text only, not the disk. Empty parts are refused too, so "a//b" and "a/" both fail.
bool isPlainRelative(const std::string& relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool removeTree(const Folder& folder, const std::string& name)
{
    if (!folder.isOpen() || !isName(name))
        return false;
    struct stat info {
    };
    // An entry already gone counts as removed, here and at the unlinks below, so a concurrent
    // removal is no failure.
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        // below() follows no link, so a folder swapped for a link after the check above makes the
        // removal fail instead of emptying the link's target.
        const Folder inside = folder.below(name);
        const int listed = inside.isOpen() ? ::dup(inside.fd()) : -1;
        DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
        if (!entries) {
            if (listed >= 0)
                ::close(listed);
            return false;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(entries)) {
            const std::string entryName(entry->d_name);
            if (entryName != "." && entryName != "..")
                names.push_back(entryName);
        }
        ::closedir(entries);
        // The first failure stops the work and leaves the rest in place. Each level keeps one
        // handle open while those below it are removed, so the depth of the tree costs
        // descriptors.
        for (const std::string& entryName : names) {
            if (!removeTree(inside, entryName))
                return false;
        }
        return ::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return ::unlinkat(folder.fd(), name.c_str(), 0) == 0 || errno == ENOENT;
}

} // namespace vl::guarded
