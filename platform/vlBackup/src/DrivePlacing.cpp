// A durable copy put in place over what its file had on the drive, and the
// folders of copies given their dates once a pass is done.

#include "DriveCopyParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vl::engine::drive {

bool DriveCopy::holdsSameFile(int folder, const std::string& name, const struct stat& existing, const Written& copy) const
{
    // A file copied again that is what its copy holds already (put back as
    // it was meanwhile, by a restore of its backed-up version) adds no version.
    if (copy.link || existing.st_mtim.tv_sec != copy.modified.tv_sec || existing.st_mtim.tv_nsec != copy.modified.tv_nsec)
        return false;
    if (existing.st_size != (m_key ? copy.size + crypto::kOverhead : copy.size))
        return false;
    // Written the same way: a plain copy left from before the key stays a version of its own.
    const Fd held(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return held.get() >= 0 && crypto::isEncrypted(held.get()) == bool(m_key);
}

bool DriveCopy::place(const Written& copy)
{
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (!replaceOtherKind(copy))
        return false;
    Held into;
    {
        // Reached again from the drive folder's handle, no link followed: a
        // batch holds no folder open for each of its copies.
        const std::lock_guard<std::mutex> state(m_state);
        into = folderAt(copy.into, false);
        if (!into)
            return false;
        m_touched.insert(copy.into);
    }
    const int from = temporariesOf(copy)->fd();
    // Most copies are new ones: their name is taken where nothing stands, with no look first.
    // One kept as read is noted first, with what it replaces.
    if (!copy.unsteady && ::renameat2(from, copy.temporary.c_str(), into->fd(), copy.name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    struct stat info {
    };
    const bool free = ::fstatat(into->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0;
    // What stands there is set aside or only replaced, as the path's history says.
    std::string still;
    bool stillSetAside = false;
    if (!free) {
        const bool sameFile = S_ISREG(info.st_mode) && !copy.unsteady && copy.revisions > 0
            && holdsSameFile(into->fd(), copy.name, info, copy);
        const std::lock_guard<std::mutex> state(m_state);
        const bool wasStill = notedOf(copy.original).standing == history::Standing::Still;
        if (!keepVersion(copy.original, copy.revisions, copy.unsteady, sameFile, &still))
            return false;
        stillSetAside = copy.unsteady && wasStill && S_ISREG(info.st_mode) && !still.empty();
    } else if (copy.unsteady) {
        still = notedOf(copy.original).still;
    }
    if (copy.unsteady && !noteKeptAsRead(copy.original, still)) {
        const int error = errno;
        if (stillSetAside) {
            // The still copy stays the current one: nothing notes the copy kept as read.
            const std::lock_guard<std::mutex> state(m_state);
            putBack(copy.into, copy.name, copy.original, still);
        }
        errno = error;
        return false;
    }
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    return ::renameat(from, copy.temporary.c_str(), into->fd(), copy.name.c_str()) == 0;
}

bool DriveCopy::noteKeptAsRead(const QString& original, const std::string& still)
{
    const Noted before = notedOf(original);
    bool kept = false;
    {
        // A copier with no note of its own (none asked for) keeps it in memory only.
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        kept = m_record.empty();
    }
    if (!noteCopy(original, { history::Standing::KeptAsRead, still }) || kept || saveUnconfirmed())
        return true;
    const int error = errno;
    noteCopy(original, before);
    tell(noteNotSaved(error));
    errno = error;
    return false;
}

void DriveCopy::keepFolders(const std::vector<std::pair<QString, struct timespec>>& folders, unsigned revisions)
{
    if (folders.empty() || m_driveLost)
        return;
    // Deepest first: a folder made in another changes that one's date.
    std::vector<std::pair<std::string, struct timespec>> keys;
    keys.reserve(folders.size());
    for (const auto& [original, modified] : folders)
        keys.emplace_back(
            "files" + (original == QLatin1String("/") ? std::string() : native(original).toStdString()), modified);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return std::count(a.first.begin(), a.first.end(), '/') > std::count(b.first.begin(), b.first.end(), '/');
    });
    bool changed = false;
    for (const auto& [original, modified] : folders) {
        // A link or a file that became a folder, which may hold nothing: no copy of the other kind stands
        // in its way, a file's kept as a version. A folder a copy was written in was cleared then.
        if (original == QLatin1String("/"))
            continue;
        const std::lock_guard<std::mutex> state(m_state);
        const QString folder = copyPath(original);
        if (m_checkedFolders.contains(folder))
            continue;
        if (!clearWay(original, revisions, true) && errno == ECANCELED)
            return;
        m_checkedFolders.insert(folder);
    }
    for (const auto& [key, modified] : keys) {
        Held at;
        {
            const std::lock_guard<std::mutex> state(m_state);
            at = folderAt(key, true);
        }
        struct stat info {
        };
        if (!at || ::fstat(at->fd(), &info) != 0
            || (info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec))
            continue;
        if (guarded::WriteGate::shut())
            return;
        const struct timespec times[2] = { { 0, UTIME_OMIT }, modified };
        if (::futimens(at->fd(), times) == 0) {
            const std::lock_guard<std::mutex> state(m_state);
            m_touched.insert(key);
            changed = true;
        }
    }
    {
        // What was taken away in the way of the folders is flushed with their dates.
        const std::lock_guard<std::mutex> state(m_state);
        changed = changed || !m_touched.empty();
    }
    if (!changed)
        return;
    reachedPoint("folders-kept");
    if (const Flush flush = flushed(); flush.result != CopyResult::Copied)
        tell(QStringLiteral("The folders of the copies on the drive at %1 could not be made durable (%2): their dates, "
                            "and what was set aside from their way, may not hold if the drive is pulled or the "
                            "power cut. The next backup makes them again.")
                 .arg(m_folder, QString::fromLocal8Bit(std::strerror(flush.error ? flush.error : EIO))));
}

} // namespace vl::engine::drive
