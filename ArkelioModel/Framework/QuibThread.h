#pragma once

#include "ArkelioModel/Framework/MacEvent.h"

#include <memory>
#include <pthread.h>

namespace Solvik::Threading {

// A POSIX thread handle and its finished event, set when the routine returned.
class QuibThread
{
public:
    pthread_t handle{};
    Sync::MacEvent<false> finished;
};

using ThreadRoutine = void (*)(void* argument);

// Starts a detached POSIX thread that runs routine(argument). Returns null
// (not a thread whose Join would wait for ever) when the thread cannot start.
// The handle is shared with the running thread, which sets its finished event
// after the routine returned, even when the routine's owner is gone by then.
[[nodiscard]] std::shared_ptr<QuibThread> CreateThread(ThreadRoutine routine, void* argument);

} // namespace Solvik::Threading
