/*
 * Opens a restore's folders by walking down from an open root descriptor, one path part at a time,
 * going on from the chain of folders the last walk left open. On the way it sorts what it meets:
 * folders with a backed-up date that were made or found marked go in one map, folders already
 * there go in another with their modification time. Once the files are in place, date() reaches
 * the folders again by the same walk and sets their dates from these two maps. A shut write gate
 * makes creation fail with ECANCELED and ends date() early.
 */
#include "RestoreFolders.h"

#include "GuardedFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vl::engine::tree {

namespace {

// The root needs its own case: "/" and "a" give "/a", not "//a", which would match no key in the
// maps.
std::string joinedPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The mark is set with an empty value, so a size of 0 means it is there; only a negative result
// counts as unmarked.
bool isMarked(int fd) { return ::fgetxattr(fd, RestoreFolders::kMark, nullptr, 0) >= 0; }

} // namespace

RestoreFolders::RestoreFolders(std::map<std::string, struct timespec> dates)
    : m_dates(std::move(dates))
{ }

RestoreFolders::Held RestoreFolders::rootOf(const std::string& root, bool create)
{
    const auto found = m_roots.find(root);
    if (found != m_roots.end())
        return found->second;
    vl::guarded::Folder folder = vl::guarded::Folder::open(root);
    if (!folder.isOpen() && errno == ENOENT && create) {
        if (vl::guarded::WriteGate::shut()) {
            errno = ECANCELED;
            return nullptr;
        }
        folder = vl::guarded::Folder::make(root);
    }
    if (!folder.isOpen())
        return nullptr;
    // The date is noted before anything is written below the root, and once, since later calls
    // find the root in m_roots.
    stood(root, root, folder.fd());
    return m_roots.emplace(root, std::make_shared<const vl::guarded::Folder>(std::move(folder))).first->second;
}

vl::guarded::Folder RestoreFolders::openPart(
    const vl::guarded::Folder& at, const std::string& part, const std::string& path, bool create, bool& made) const
{
    vl::guarded::Folder next = at.below(part);
    if (next.isOpen() || errno != ENOENT || !create)
        return next;
    if (vl::guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return next;
    }
    made = ::mkdirat(at.fd(), part.c_str(), 0777) == 0;
    // EEXIST means the folder appeared between the two looks: it is opened like one that stood,
    // with `made` false, so it gets no mark.
    if (!made && errno != EEXIST)
        return next;
    next = at.below(part);
    // Marked before anything goes in: a restore cut from here on leaves it known as its own.
    if (made && next.isOpen() && m_dates.count(path))
        (void)::fsetxattr(next.fd(), kMark, "", 0, 0);
    return next;
}

RestoreFolders::Reached RestoreFolders::reach(const std::string& root, const std::string& path, bool create)
{
    Reached reached;
    const std::string prefix = root == "/" ? root : root + "/";
    // The prefix ends in a slash, so with the root "/home/a" the path "/home/ab" is refused with
    // EINVAL.
    if (path != root && path.compare(0, prefix.size(), prefix) != 0) {
        reached.error = EINVAL;
        return reached;
    }
    Held at = rootOf(root, create);
    if (!at) {
        reached.error = errno;
        return reached;
    }
    // On from the deepest folder reached last that holds this one.
    if (m_chain.empty() || m_chain.front().first != root)
        m_chain.assign(1, { root, at });
    // The root is kept whatever the path. After "/r/a/c", a reach of "/r/a/b" keeps "/r" and
    // "/r/a", drops "/r/a/c" and has only "b" left to open.
    std::size_t kept = 1;
    while (kept < m_chain.size()
        && (path == m_chain[kept].first || path.compare(0, m_chain[kept].first.size() + 1, m_chain[kept].first + "/") == 0))
        ++kept;
    m_chain.resize(kept);
    at = m_chain.back().second;
    std::string walked = m_chain.back().first;
    const std::string relative = path.size() > walked.size() ? path.substr(walked.size() + (walked == "/" ? 0 : 1)) : "";
    for (std::size_t start = 0; start < relative.size();) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        const std::string above = walked;
        walked = joinedPath(walked, part);
        bool made = false;
        vl::guarded::Folder next = openPart(*at, part, walked, create, made);
        if (!next.isOpen()) {
            reached.error = errno;
            struct stat info {
            };
            // Looked at after errno is saved, since this call may change it. The link itself is
            // examined, not its target, and ELOOP then replaces the first error.
            if (::fstatat(at->fd(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
                reached.error = ELOOP;
                reached.link = walked;
            }
            return reached;
        }
        // False once the chain holds kChainDepth folders, the root included; folders further down
        // are held only while the walk needs them. One made there has its parent flushed at once,
        // and a failed flush lets the walk go on but returns no folder.
        const bool chained = m_chain.size() < kChainDepth && m_chain.back().second == at;
        if (made && chained)
            reached.madeIn.emplace_back(above, at);
        else if (made && !at->sync())
            reached.error = errno ? errno : EIO;
        adopt(walked, root, next.fd(), made);
        if (!made)
            stood(walked, root, next.fd());
        at = std::make_shared<const vl::guarded::Folder>(std::move(next));
        if (chained)
            m_chain.emplace_back(walked, at);
    }
    if (reached.error != 0)
        return reached;
    reached.folder = std::move(at);
    return reached;
}

void RestoreFolders::adopt(const std::string& path, const std::string& root, int fd, bool made)
{
    // A folder without a backed-up date never becomes the restore's own, even when made here, as
    // there would be no date to give it.
    if (!m_dates.count(path) || m_own.count(path))
        return;
    // The insert succeeds once for a path, so the mark is read from disk at the first meeting
    // only.
    if (made || (m_looked.insert(path).second && isMarked(fd)))
        m_own.emplace(path, root);
}

void RestoreFolders::stood(const std::string& path, const std::string& root, int fd)
{
    struct stat info {
    };
    // The first date noted stays: a later reach would see the one the restore's own writes gave
    // the folder.
    if (m_stood.count(path) || ::fstat(fd, &info) != 0)
        return;
    m_stood.emplace(path, Stood { root, info.st_mtim });
}

void RestoreFolders::date(bool whole)
{
    const std::map<std::string, std::string> own = m_own; // reaching them again may find more
    for (const auto& [path, root] : own) {
        if (vl::guarded::WriteGate::shut())
            return;
        const Reached reached = reach(root, path, false);
        if (!reached.folder)
            continue;
        // UTIME_OMIT leaves the access time alone. The lookup cannot throw, as adopt() takes only
        // paths found in m_dates.
        const struct timespec times[2] = { { 0, UTIME_OMIT }, m_dates.at(path) };
        // The mark goes only after the date is set, so a folder whose date failed is still known
        // to the next restore.
        if (::futimens(reached.folder->fd(), times) == 0 && whole)
            (void)::fremovexattr(reached.folder->fd(), kMark);
    }
    // What the restore put in a folder that stood, or made in it, changed its date: it gets back the one it had.
    const std::map<std::string, Stood> stood = m_stood;
    for (const auto& [path, before] : stood) {
        if (vl::guarded::WriteGate::shut())
            return;
        // A folder found with the mark is in both maps; its backed-up date wins over the one it
        // had when reached.
        if (m_own.count(path))
            continue;
        const Reached reached = reach(before.root, path, false);
        if (!reached.folder)
            continue;
        const struct timespec times[2] = { { 0, UTIME_OMIT }, before.date };
        (void)::futimens(reached.folder->fd(), times);
    }
}

} // namespace vl::engine::tree
