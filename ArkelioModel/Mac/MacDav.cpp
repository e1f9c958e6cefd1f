#include "ArkelioModel/Mac/MacDav.h"

#include "platform/macos/WebDavVolume.h"
#include "platform/macos/Workspace.h"

#include <mutex>

namespace ArkelioNative {

namespace {
// A pre-connection may run while the host opens the drive. Kept for the life of
// the process: a pre-connection thread nobody joins may still store into it.
struct MountState {
    std::mutex mutex;
    std::string lastMountDisk;
    std::string lastMountDiskUsername;
};
MountState& State()
{
    static MountState* state = new MountState;
    return *state;
}
} // namespace

std::string GetLocalDavPath(const std::string& url)
{
    std::string mountPoint;
    for (const auto& [source, folder] : vlmac::mountedFileSystems()) {
        if (source == url)
            mountPoint = folder;
    }
    return mountPoint;
}

std::string GetDavMountDisk(
    const std::string& url, const std::string& mountPoint, const std::string& user, const std::string& password)
{
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        if (!State().lastMountDisk.empty() && State().lastMountDiskUsername == user)
            return State().lastMountDisk;
    }
    // Mounting can take as long as the network does; the user-interface thread
    // that opens the drive must not wait on this mutex meanwhile.
    std::string result = mountPoint;
    if (result.empty()) {
        vlmac::mountWebDavVolume(url, user, password);
        result = GetLocalDavPath(url);
    }
    std::lock_guard<std::mutex> lock(State().mutex);
    State().lastMountDisk = result;
    State().lastMountDiskUsername = user;
    return result;
}

void ConnectToDav(
    const std::string& url, const std::string& mountPoint, const std::string& user, const std::string& password)
{
    const std::string disk = GetDavMountDisk(url, mountPoint, user, password);
    if (!disk.empty()) {
        vlmac::openFile(disk);
        return;
    }
    vlmac::alertPanel("Error accessing Arkelio WebDAV server. Make sure you're connected to the internet  and that "
                      "your username and password are valid",
        "", "OK");
}

void PreConnectToDav(
    const std::string& url, const std::string& mountPoint, const std::string& user, const std::string& password)
{
    if (user.empty())
        return;
    // Deletes itself when done, so a pre-connection per configuration change leaks nothing.
    auto* thread = new PreConnectToDavThread(url, mountPoint, user, password);
    thread->SetDeleteWhenDone(true);
    if (!thread->Start())
        delete thread;
}

void ForgetDavMountDisk()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().lastMountDisk.clear();
    State().lastMountDiskUsername.clear();
}

} // namespace ArkelioNative
