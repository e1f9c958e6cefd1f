/*
 * Reads the version numbers from the kernel release unless a handler is set to supply them.
 */
#include "platform/macos/SystemVersion.h"

#include "platform/macos/ServiceHandler.h"

#include <cstdio>
#include <sys/utsname.h>

namespace vlmac {

namespace {
ServiceHandler<void(int&, int&, int&)> handler;
}

void systemVersion(int& major, int& minor, int& patch)
{
    if (auto replacement = handler.get())
        return replacement(major, minor, patch);
    // Zeroed first because sscanf leaves unmatched numbers alone: "6.8-rc1" gives 6, 8 and 0.
    major = minor = patch = 0;
    struct utsname name;
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
}

void setSystemVersionHandler(SystemVersionHandler replacement) { handler.set(std::move(replacement)); }

} // namespace vlmac
