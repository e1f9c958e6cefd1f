#include "Worker.h"

#include <chrono>

namespace vl::engine {

Worker::Worker(std::shared_ptr<State> state)
    : m_state(std::move(state))
{ }

Worker::~Worker()
{
    if (m_thread.joinable())
        stopAndJoin();
}

void Worker::start(std::function<void(Worker&)> job)
{
    stopAndJoin();
    // A fresh state: a job left running keeps its own, and its end changes nothing here.
    auto fresh = std::make_shared<State>();
    fresh->busy = true;
    std::atomic_store(&m_state, fresh);
    m_thread = std::thread([state = std::move(fresh), job = std::move(job)] {
        Worker self(state);
        job(self);
        std::lock_guard lock(state->mutex);
        state->busy = false;
        state->wake.notify_all();
    });
}

void Worker::stop()
{
    const auto now = state();
    std::lock_guard lock(now->mutex);
    now->stop = true;
    now->wake.notify_all();
}

void Worker::stopAndJoin()
{
    stop();
    join(kStopWaitMs);
}

bool Worker::join(int timeoutMs)
{
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return !busy();
    if (!waitIdle(timeoutMs)) {
        m_thread.detach();
        return false;
    }
    m_thread.join();
    return true;
}

bool Worker::waitIdle(int timeoutMs)
{
    const auto now = state();
    std::unique_lock lock(now->mutex);
    return now->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&now] { return !now->busy.load(); });
}

bool Worker::pause(int milliseconds)
{
    const auto now = state();
    std::unique_lock lock(now->mutex);
    return !now->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&now] { return now->stop.load(); });
}

} // namespace vl::engine
