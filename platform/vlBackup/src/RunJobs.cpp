#include "Engine.h"

#include "RunJobs.h"

#include <algorithm>
#include <chrono>

namespace vl::engine {

RunJobs& RunJobs::instance()
{
    static RunJobs jobs;
    return jobs;
}

void RunJobs::stopAll()
{
    for (Worker* worker : { &run, &restore, &online, &estimate })
        worker->stopAndJoin();
}

std::unique_lock<std::mutex> RunJobs::lockUnlessStopped(Worker& worker)
{
    for (;;) {
        std::unique_lock lock = Engine::instance().locked(std::try_to_lock);
        if (lock.owns_lock())
            return lock;
        if (!worker.pause(1))
            return {};
    }
}

void RunJobs::reset()
{
    stopAll();
    freeSpaceLimit = -1;
    itemDelayMs = 0;
    liveIntervalMs = 1000;
    onlineSupported = false;
    m_onlineControlled = false;
    onlineEmail.clear();
    onlineKey.clear();
}

void RunJobs::findOnlineService(bool available)
{
    if (!m_onlineControlled)
        onlineSupported = available;
}

void RunJobs::controlOnlineService(bool available)
{
    m_onlineControlled = true;
    onlineSupported = available;
}

bool RunJobs::waitIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (Worker* worker : { &run, &restore, &online, &estimate }) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!worker->waitIdle(int(std::max<long long>(0, left.count()))))
            return false;
    }
    return true;
}

void RunJobs::post(std::vector<std::wstring> events) { Engine::instance().script().queueEvents(std::move(events)); }

} // namespace vl::engine
