#pragma once

// One of the engine's own worker threads: runs one job at a time, which
// polls its stop flag and sleeps through `pause` so that a stop wakes it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vl::engine {

class Worker
{
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops and joins the job before, then starts `job` on a new thread.
    void start(std::function<void(Worker&)> job);
    void stop();
    // Stops the job and waits for its thread to end.
    void stopAndJoin();
    [[nodiscard]] bool busy() const { return m_busy.load(); }
    // The job says that all that is left of it is its last event.
    void ending() { m_ending = true; }
    // Busy with work that is not over yet: a new job may follow one that is ending.
    [[nodiscard]] bool working() const { return m_busy.load() && !m_ending.load(); }
    // Waits until the job has ended; false on time-out.
    bool waitIdle(int timeoutMs);

    [[nodiscard]] const std::atomic_bool& stopFlag() const { return m_stop; }
    // Sleeps; false when a stop came first.
    bool pause(int milliseconds);

private:
    std::thread m_thread;
    std::atomic_bool m_stop{ false };
    std::atomic_bool m_busy{ false };
    std::atomic_bool m_ending{ false };
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

} // namespace vl::engine
