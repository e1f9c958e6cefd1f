#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vlmac {

// FSMountServerVolumeSync of a WebDAV address with a user name and password
// (no mount folder asked for). False when the volume could not be mounted.
// Linux has no unprivileged WebDAV mount, so there it always fails.
bool mountWebDavVolume(const std::string& url, const std::string& user, const std::string& password);

// getmntinfo: every mounted file system as (source name, mount point), in
// the system's order.
std::vector<std::pair<std::string, std::string>> mountedFileSystems();

using MountWebDavHandler = std::function<bool(const std::string&, const std::string&, const std::string&)>;
void setMountWebDavHandler(MountWebDavHandler handler);
using MountedFileSystemsHandler = std::function<std::vector<std::pair<std::string, std::string>>()>;
void setMountedFileSystemsHandler(MountedFileSystemsHandler handler);

} // namespace vlmac
