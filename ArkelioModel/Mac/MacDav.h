#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/Framework/ThreadRename.h"

#include <string>

namespace ArkelioNative {

// The mount point of the file system mounted from exactly `url`; the last
// match wins; empty when none.
ARKELIO_API std::string GetLocalDavPath(const std::string& url);
// Mounts the drive when `mountPoint` is empty; the mount point found, or
// empty. Once found for a user, it is given again without looking.
ARKELIO_API std::string GetDavMountDisk(
    const std::string& url, const std::string& mountPoint, const std::string& user, const std::string& password);
// Mounts and opens the drive for the user, or tells the user it cannot.
ARKELIO_API void ConnectToDav(
    const std::string& url, const std::string& mountPoint, const std::string& user, const std::string& password);
// Mounts the drive on a thread of its own; nothing without a user name.
ARKELIO_API void PreConnectToDav(
    const std::string& url, const std::string& mountPoint, const std::string& user, const std::string& password);
// Forgets the mount point found last (for tests).
ARKELIO_API void ForgetDavMountDisk();

class PreConnectToDavThread : public Solvik::ThreadUtils::ThreadRename
{
public:
    PreConnectToDavThread(std::string url, std::string mountPoint, std::string user, std::string password)
        : url(std::move(url))
        , mountPoint(std::move(mountPoint))
        , user(std::move(user))
        , password(std::move(password))
    { }
    void Run() override { GetDavMountDisk(url, mountPoint, user, password); }

private:
    std::string url;
    std::string mountPoint;
    std::string user;
    std::string password;
};

} // namespace ArkelioNative
