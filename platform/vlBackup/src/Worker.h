#pragma once

// One of the engine's own worker threads: runs one job at a time, which
// polls its stop flag and sleeps through `pause` so that a stop wakes it.
// Start, stop and join may come from any thread at once.
//
// No start or stop waits for a job: the caller (the application's window)
// goes on at once. A job started while another runs follows it on a thread
// of its own: the one before is told to stop, and the new one begins once it
// has ended, so that two jobs of one worker never run at once (two runs never
// write one drive folder together) and nothing of the one before comes after
// the new one's first event.
//
// Nothing here waits without end: a job stuck in a call that never returns
// (a read that hangs) is left to end on its own, with its own state, kStopWaitMs
// after a stop, so that Stop and quit never hang on it. A job left so is given
// up for good: its end is said for it, and nothing it sends later goes out, so
// no late event of it reaches a later run or session.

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

    // How long a stopped job may take to end before it is left to end on its own.
    static constexpr int kStopWaitMs = 3000;

    // Jobs send their events to `sink`.
    explicit Worker(Sink sink = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Tells the job before to stop and returns at once; `job` runs on a new
    // thread once the job before has ended. `opening` is sent first, then.
    // `endIfLeft` is what is said for the job when it is left, when it fails
    // before saying its end, or when it is stopped before it could begin
    // (then after `opening`).
    void start(std::function<void(Worker&)> job, Events endIfLeft = {}, Events opening = {});
    // Asks the job to stop; returns at once, with the number of the job told,
    // for join. Not ended kStopWaitMs later, the job is left.
    std::uint64_t stop();
    // Asks the job to stop and gives it up now: nothing it sends from now on
    // goes out. True when it had not said its end yet.
    bool drop();
    // Stops the job and waits for it to end, at most kStopWaitMs (the engine
    // stops or is reset).
    void stopAndJoin();
    // Waits, at most `timeoutMs`, for the job `stop` answered to end and joins
    // its thread; false when it goes on and is left. A job another start has
    // followed since is waited for by the job that follows it.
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
        // Under `mutex`: the job was given up; its opening went out; its end
        // went out; a stop of it is watched.
        bool left = false;
        bool opened = false;
        bool endSaid = false;
        bool stopWatched = false;
        Events opening;
        Events endIfLeft;
        std::mutex mutex;
        std::condition_variable wake;
    };

    // The job's own view of its state.
    Worker(std::shared_ptr<State> state, Sink sink);
    // The current job's state: replaced by start while others may look at it.
    [[nodiscard]] std::shared_ptr<State> state() const { return std::atomic_load(&m_state); }
    // On the new job's thread: waits until the job before has ended; false
    // when this one was stopped first (then its end is said at once, and the
    // wait goes on: a job after it never begins before that one has ended).
    static bool follow(State& job, State& before, const Sink& sink);
    // Joins the thread of a job that has ended.
    static void joinEnded(std::thread& thread);
    // Leaves the job unless it has ended; its end is said for it.
    static void leave(State& job, const Sink& sink);
    // Sends the job's opening, once, unless it was left.
    static void open(State& job, const Sink& sink);
    // Says the job's opening, if not said yet, and its end, unless said or left.
    static void sayEnd(State& job, const Sink& sink);
    static void sayEndLocked(State& job, const Sink& sink);
    // Leaves the job should it not end within kStopWaitMs, on a thread of its own.
    void watchStop(const std::shared_ptr<State>& job);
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
