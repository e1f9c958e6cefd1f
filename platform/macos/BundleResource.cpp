/*
 * Derives a resource's path from the location of the running executable and returns it only if
 * something exists there. A handler, when set, replaces that lookup; one mutex guards both its
 * replacement and its call.
 */
#include "platform/macos/BundleResource.h"

#include <climits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vlmac {

namespace {

std::mutex handlerMutex;
BundleResourceHandler& Handler()
{
    static BundleResourceHandler handler;
    return handler;
}

} // namespace

std::string bundleResourcePath(const std::string& name, const std::string& type)
{
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        // The handler runs with the mutex held, so it must not call setBundleResourceHandler
        // itself.
        if (Handler())
            return Handler()(name, type);
    }
    char executable[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return std::string();
    std::string folder(executable, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));          // .../Contents/MacOS
    const size_t contents = folder.rfind('/'); // .../Contents
    if (contents == std::string::npos)
        return std::string();
    const std::string path = folder.substr(0, contents) + "/Resources/" + name + "." + type;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? path : std::string();
}

void setBundleResourceHandler(BundleResourceHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    Handler() = std::move(handler);
}

} // namespace vlmac
