#pragma once

// One of the engine's own worker threads: runs one job at a time, which
// polls its stop flag and sleeps through `pause` so that a stop wakes it.
//
// Nothing here waits without end: a job stuck in a call that never returns
// (a read that hangs) is left to end on its own, with its own state, so that
// Stop, quit and the next job never hang on it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vl::engine {

class Worker
{
public:
    // How long a stop waits for a job to end before leaving it to end on its own.
    static constexpr int kStopWaitMs = 3000;

    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops the job before (waiting for it as stopAndJoin does), then starts `job` on a new thread.
    void start(std::function<void(Worker&)> job);
    // Asks the job to stop; returns at once.
    void stop();
    // Stops the job and waits for its thread to end, at most kStopWaitMs.
    void stopAndJoin();
    // Waits, at most `timeoutMs`, for the job to end and joins its thread; false when it goes on.
    bool join(int timeoutMs);
    [[nodiscard]] bool busy() const { return state()->busy.load(); }
    // The job says that all that is left of it is its last event.
    void ending() { state()->ending = true; }
    // Busy with work that is not over yet: a new job may follow one that is ending.
    [[nodiscard]] bool working() const
    {
        const auto now = state();
        return now->busy.load() && !now->ending.load();
    }
    // Waits until the job has ended; false on time-out.
    bool waitIdle(int timeoutMs);

    // Only for the job itself: its state lives as long as it runs.
    [[nodiscard]] const std::atomic_bool& stopFlag() const { return state()->stop; }
    // Sleeps; false when a stop came first.
    bool pause(int milliseconds);

private:
    // What a job and its thread share; outlives the worker when the job is left running.
    struct State {
        std::atomic_bool stop{ false };
        std::atomic_bool busy{ false };
        std::atomic_bool ending{ false };
        std::mutex mutex;
        std::condition_variable wake;
    };

    // The job's own view of its state.
    explicit Worker(std::shared_ptr<State> state);
    // The current job's state: replaced by start while others may look at it.
    [[nodiscard]] std::shared_ptr<State> state() const { return std::atomic_load(&m_state); }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

} // namespace vl::engine
