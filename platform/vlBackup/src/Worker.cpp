#include "Worker.h"

#include <chrono>

namespace vl::engine {

Worker::~Worker() { stopAndJoin(); }

void Worker::start(std::function<void(Worker&)> job)
{
    stopAndJoin();
    m_stop = false;
    m_ending = false;
    m_busy = true;
    m_thread = std::thread([this, job = std::move(job)] {
        job(*this);
        std::lock_guard lock(m_mutex);
        m_busy = false;
        m_wake.notify_all();
    });
}

void Worker::stop()
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
}

void Worker::stopAndJoin()
{
    stop();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool Worker::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_busy.load(); });
}

bool Worker::pause(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop.load(); });
}

} // namespace vl::engine
