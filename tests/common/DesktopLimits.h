#pragma once

// A desktop session's limits, taken by every test program at its start: a
// fault that only a desktop meets (a copier holding a file open per file of a
// batch) shows in the suite too, whatever the limits of the machine it runs on.

#include <sys/resource.h>

namespace vl::test {

// A desktop session's soft limit of open files.
inline constexpr rlim_t kDesktopOpenFiles = 1024;

// Lowers this program's soft limit of open files to a desktop session's;
// never raises it. What it starts inherits the limit.
inline void takeDesktopLimits()
{
    struct rlimit limit {
    };
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= kDesktopOpenFiles)
        return;
    limit.rlim_cur = kDesktopOpenFiles;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace vl::test
