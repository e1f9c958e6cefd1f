#pragma once

// A test that must show a call waits for something, not that it is slow,
// lets the awaited thing go on only once the call's thread is held on a lock
// (or the call has returned, which is the fault).

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace vl::test {

// The calling thread's id, as the kernel knows it.
inline pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether thread `id` of this process is held in the kernel on a lock.
inline bool waitsOnALock(pid_t id)
{
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
    long number = -1;
    return (in >> number) && number == SYS_futex;
}

} // namespace vl::test
