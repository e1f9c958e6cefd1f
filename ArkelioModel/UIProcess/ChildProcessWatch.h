#pragma once

namespace ArkelioNative {

using ChildEndedFunction = void (*)();

// Installs, once per process, the SIGCHLD and SIGPIPE handlers. The SIGCHLD
// handler only wakes a reaper thread, which calls `onChildEnded` there; both
// handlers then call the handler they replaced, so that a host's own child
// processes keep being reaped. A later call only replaces the function.
void SetupWatchForChildProcess(ChildEndedFunction onChildEnded);

// Makes the reaper look again, for a child that may have ended before the
// library recorded its pid.
void WakeChildWatch();

void InterruptSignalHandlerCrash(int signal);
void InterruptSignalHandlerBrokenPipe(int signal);

} // namespace ArkelioNative
