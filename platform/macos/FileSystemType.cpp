/*
 * Resolves a path, picks the longest mount point that contains it from the mount table, and gives
 * that entry's type in the Mac's words. A handler, when set, replaces the whole lookup; it runs
 * under the mutex that guards its replacement, so it must not set a handler itself.
 */
#include "platform/macos/FileSystemType.h"

#include <climits>
#include <cstdlib>
#include <mntent.h>
#include <mutex>

namespace vlmac {

namespace {

std::mutex handlerMutex;
FileSystemTypeHandler& Handler()
{
    static FileSystemTypeHandler handler;
    return handler;
}

std::string MacName(const std::string& linuxType)
{
    if (linuxType == "nfs" || linuxType == "nfs4")
        return "nfs";
    if (linuxType == "cifs" || linuxType == "smb3" || linuxType == "smbfs")
        return "smbfs";
    if (linuxType == "davfs" || linuxType == "fuse.davfs" || linuxType == "webdav")
        return "webdav";
    if (linuxType == "afpfs" || linuxType == "fuse.afpfs")
        return "afp";
    if (linuxType == "curlftpfs" || linuxType == "fuse.curlftpfs")
        return "ftp";
    // Types without a Mac counterpart above, such as ext4, pass through unchanged.
    return linuxType;
}

bool Contains(const std::string& mountPoint, const std::string& path)
{
    if (mountPoint == "/")
        return true;
    // The slash check keeps /mnt/ab from counting as inside /mnt/a.
    return path.compare(0, mountPoint.size(), mountPoint) == 0
           && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

bool fileSystemTypeName(const std::string& path, std::string& typeName)
{
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (Handler())
            return Handler()(path, typeName);
    }
    // Mount points are compared as text, so symbolic links must be resolved first; a path that
    // does not exist fails here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    const std::string real(resolved);
    std::free(resolved);

    FILE* table = ::setmntent("/proc/self/mounts", "r");
    if (!table)
        return false;
    std::string best, bestType;
    mntent entry;
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
        const std::string mountPoint = entry.mnt_dir;
        // On equal length the later entry wins, since a file system mounted over another at the
        // same point hides it.
        if (Contains(mountPoint, real) && mountPoint.size() >= best.size()) {
            best = mountPoint;
            bestType = entry.mnt_type;
        }
    }
    ::endmntent(table);
    if (best.empty())
        return false;
    typeName = MacName(bestType);
    return true;
}

void setFileSystemTypeHandler(FileSystemTypeHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    Handler() = std::move(handler);
}

} // namespace vlmac
