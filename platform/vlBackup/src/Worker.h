#pragma once

// One of the engine's own worker threads: runs one job at a time, which
// polls its stop flag and sleeps through `pause` so that a stop wakes it.
// Start, stop and join may come from any thread at once.
//
// Nothing here waits without end: a job stuck in a call that never returns
// (a read that hangs) is left to end on its own, with its own state, so that
// Stop, quit and the next job never hang on it. A job left so is given up
// for good: its end is said for it at once, and nothing it sends later goes
// out, so no late event of it reaches a later run or session.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::engine {

class Worker
{
public:
    using Events = std::vector<std::wstring>;
    using Sink = std::function<void(Events)>;

    // How long a stop waits for a job to end before leaving it to end on its own.
    static constexpr int kStopWaitMs = 3000;

    // Jobs send their events to `sink`.
    explicit Worker(Sink sink = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops the job before (waiting for it as stopAndJoin does), then starts
    // `job` on a new thread. `endIfLeft` is what is said for the job when a
    // stop has to leave it running, or when it fails before saying its end.
    void start(std::function<void(Worker&)> job, Events endIfLeft = {});
    // Asks the job to stop; returns at once, with the number of the job told,
    // for join.
    std::uint64_t stop();
    // Stops the job and waits for its thread to end, at most kStopWaitMs.
    void stopAndJoin();
    // Waits, at most `timeoutMs`, for the job `stop` answered to end and joins
    // its thread; false when it goes on and is left. A job another start has
    // followed since was waited for by that start: it is not waited for again.
    bool join(std::uint64_t job, int timeoutMs);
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
    // Waits for a stop, however long it takes (a job held on purpose, for tests).
    void holdUntilStopped();
    // Sends events; nothing once the job was left. After ending(), they are
    // its end.
    void post(Events events);
    // Sends the job's end while it goes on (a live run watching after its pass).
    void postEnd(Events events);
    // post, as a function to hand on.
    [[nodiscard]] Sink poster();

    // A pause before each event any job sends that no stop cuts short, as a
    // drive that stops answering makes (0: none). For tests.
    static void stall(int milliseconds);

private:
    // What a job and its thread share; outlives the worker when the job is left running.
    struct State {
        std::uint64_t number = 0;
        std::atomic_bool stop{ false };
        std::atomic_bool busy{ false };
        std::atomic_bool ending{ false };
        // Under `mutex`: the job was given up; its end went out.
        bool left = false;
        bool endSaid = false;
        Events endIfLeft;
        std::mutex mutex;
        std::condition_variable wake;
    };

    // The job's own view of its state.
    Worker(std::shared_ptr<State> state, Sink sink);
    // The current job's state: replaced by start while others may look at it.
    [[nodiscard]] std::shared_ptr<State> state() const { return std::atomic_load(&m_state); }
    // Only with m_threadMutex held: waits for `job` (the current one) and joins or leaves its thread.
    bool finish(const std::shared_ptr<State>& job, int timeoutMs);
    // Gives the job up unless it has ended; false when it had.
    bool leave(State& job);
    void send(State& job, Events events, bool end);
    static void tell(State& job);
    static bool waitFor(State& job, int timeoutMs);

    Sink m_sink;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Start and join, from whichever threads call them.
    std::mutex m_threadMutex;
    std::thread m_thread;
    std::uint64_t m_started = 0;
};

} // namespace vl::engine
