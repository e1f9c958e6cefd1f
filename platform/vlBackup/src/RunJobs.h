#pragma once

// The engine's long-running work and its settings: the backup or live run,
// the online run and the size estimate, each on its own worker thread, and
// the online session. Jobs never take the engine's state lock; they take a
// copy of what they need when they start and reach the application only
// through the event queue.

#include "Worker.h"

#include <atomic>
#include <string>
#include <vector>

namespace vl::engine {

class RunJobs
{
public:
    static RunJobs& instance();

    Worker run;
    Worker online;
    Worker estimate;

    std::atomic<long long> freeSpaceLimit{ -1 };
    std::atomic_int itemDelayMs{ 0 };
    std::atomic_int liveIntervalMs{ 1000 };
    std::atomic_bool onlineSupported{ false };

    // The online session: only under the engine's state lock.
    std::wstring onlineEmail;
    std::string onlineKey;

    // Stops and joins every job, settings and session back to their defaults.
    void reset();
    // Waits until the run, the online run and the estimate have ended.
    bool waitIdle(int timeoutMs);

    // Appends events to the queue vlBackup_GetEvents empties.
    static void post(std::vector<std::wstring> events);

private:
    RunJobs() = default;
};

} // namespace vl::engine
