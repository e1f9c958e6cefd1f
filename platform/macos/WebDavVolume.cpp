/*
 * Lists mounted file systems from the kernel's mount table and passes mount requests to a handler.
 * Each of the two services has its own handler, so a test can replace one and leave the other on
 * the platform's behaviour.
 */
#include "platform/macos/WebDavVolume.h"

#include "platform/macos/ServiceHandler.h"

#include <cstdio>
#include <mntent.h>

namespace vlmac {

namespace {
ServiceHandler<bool(const std::string&, const std::string&, const std::string&)> mountHandler;
ServiceHandler<std::vector<std::pair<std::string, std::string>>()> mountsHandler;
} // namespace

bool mountWebDavVolume(const std::string& url, const std::string& user, const std::string& password)
{
    if (auto replacement = mountHandler.get())
        return replacement(url, user, password);
    return false;
}

std::vector<std::pair<std::string, std::string>> mountedFileSystems()
{
    if (auto replacement = mountsHandler.get())
        return replacement();
    std::vector<std::pair<std::string, std::string>> mounts;
    FILE* table = ::setmntent("/proc/self/mounts", "r");
    // An unreadable table gives an empty list, which callers cannot tell from having no mounts.
    if (!table)
        return mounts;
    struct mntent entry;
    char buffer[4096];
    // The entry's strings point into the buffer, which the next call overwrites, so they are
    // copied into the list on each pass.
    while (::getmntent_r(table, &entry, buffer, sizeof buffer))
        mounts.emplace_back(entry.mnt_fsname, entry.mnt_dir);
    ::endmntent(table);
    return mounts;
}

void setMountWebDavHandler(MountWebDavHandler replacement) { mountHandler.set(std::move(replacement)); }
void setMountedFileSystemsHandler(MountedFileSystemsHandler replacement) { mountsHandler.set(std::move(replacement)); }

} // namespace vlmac
