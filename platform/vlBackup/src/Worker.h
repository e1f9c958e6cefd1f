#pragma once

// One of the engine's own workers: one queue of jobs served by one thread,
// so the order of its work has one owner. A job asked for while another runs
// waits its turn: it says its opening, items and end only after the one
// before has said its end. No start or stop waits for a job: the caller (the
// application's window) goes on at once.
//
// A stopped job stays current until it has ended: it is never given up while
// it can still write. A job stopped before its turn leaves the queue at its
// turn with its end said, so that ends come in the order of the jobs.
//
// Only teardown (stopAndJoin) waits, and for a bounded time: a job stuck in a
// call that never returns (a read that hangs) is cut off past kCutOffMs. Its
// end is said for it, nothing it sends or asks for afterwards goes anywhere,
// and a new thread serves the queue from then on. The thread cut off holds
// what it still uses (its job, the sink, the queue's core) and takes nothing
// of the worker or the engine: they may be gone when its call returns.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

    // How long teardown waits for a stopped job before cutting it off.
    static constexpr int kCutOffMs = 3000;

    // Jobs send their events to `sink`.
    explicit Worker(Sink sink = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Tells the jobs before to stop and queues `job` behind them; returns at
    // once. `opening` is sent first, at its turn. `endIfLeft` is what is said
    // for the job when it returns or fails before saying its end, when it is
    // stopped before its turn (then after `opening`), or when it is cut off.
    // A job says its own end with postEnd, or with post after ending().
    // `waitWhile`, if given, holds its turn (before its opening) while it
    // answers true: a job that follows the work of another worker.
    // With `runsStopped`, a job stopped before its turn still runs at its
    // turn, as stopped: it ends what it was asked for, and may go on (a
    // Backup asked during live backup watches on after it).
    // With `opensItself`, the job says its opening with sayOpening, once it
    // has what goes with it; stopped before its turn, it still says it.
    void start(std::function<void(Worker&)> job, Events endIfLeft = {}, Events opening = {},
        std::function<bool()> waitWhile = {}, bool runsStopped = false, bool opensItself = false);
    // As start, but the jobs before go on: each job is a request of its own
    // (a sign-in, an account creation), taken in its turn.
    void queue(std::function<void(Worker&)> job, Events endIfLeft = {}, Events opening = {});
    // Asks the running job and every queued one to stop; returns at once.
    void stop();
    // Asks them to stop, and nothing the running or queued jobs send from now
    // on goes out. True when one had not said its end yet (the caller says it).
    bool drop();
    // Stops every job and waits for them to end, at most kCutOffMs, then ends
    // the serving thread (the engine stops or is reset). False when a job was
    // cut off.
    bool stopAndJoin();
    // A job runs or waits its turn.
    [[nodiscard]] bool busy() const;
    // A job runs or waits its turn that was not told to stop and is not
    // ending: new work of the same kind is refused or follows it.
    [[nodiscard]] bool working() const;
    // A job runs or waits its turn that has not said its end yet, stopped or
    // not: it may still write.
    [[nodiscard]] bool writing() const;
    // Stops the running job if it only watches between passes (a live run
    // after its pass) and nothing waits behind it: true then, and it makes
    // no further pass.
    bool stopWatching();
    // The jobs asked for so far, counted: ended(mark) once each has ended,
    // whatever was asked for after them.
    [[nodiscard]] std::uint64_t mark() const;
    [[nodiscard]] bool ended(std::uint64_t mark) const;
    // For the running job, after a stop: it goes on as if not told, when
    // nothing waits behind it (a pass stopped, the live backup that was
    // there before it watches again). True then.
    bool takeUp();
    // Waits until every job has ended; false on time-out.
    bool waitIdle(int timeoutMs);

    // Only for the job itself, on the worker it is handed.
    // The job says that all that is left of it is its last event.
    void ending();
    [[nodiscard]] const std::atomic_bool& stopFlag() const;
    // Cut off at teardown: it takes no part of the engine's state from now on.
    [[nodiscard]] bool cutOff() const;
    // A live run between its passes: it writes nothing until pass().
    void watch();
    // A live run begins a pass; false when it was stopped first (then it makes none).
    [[nodiscard]] bool pass();
    // Sleeps; false when a stop came first.
    bool pause(int milliseconds);
    // Waits for a stop, however long it takes (a job held on purpose, for tests).
    void holdUntilStopped();
    // Sends the job's opening, unless said, then `with` (a job that opens itself).
    void sayOpening(Events with);
    // Sends events; nothing once the job was dropped or cut off. After
    // ending(), they are its end.
    void post(Events events);
    // Sends the job's end while it goes on (a live run watching after its pass).
    void postEnd(Events events);
    // post, as a function to hand on.
    [[nodiscard]] Sink poster();

    // A pause before each event any job sends that no stop cuts short, as a
    // drive that stops answering makes (0: none). For tests.
    static void stall(int milliseconds);

private:
    struct Job {
        std::function<void(Worker&)> work;
        std::function<bool()> waitWhile;
        bool runsStopped = false;
        bool opensItself = false;
        Events opening;
        Events endIfLeft;
        std::atomic_bool stop{ false };
        std::atomic_bool ending{ false };
        // Cut off at teardown: nothing it wrote is put in place from then on.
        std::atomic_bool cut{ false };
        // Under `mutex`: nothing it sends goes out; its opening went out; its end went out.
        bool left = false;
        bool opened = false;
        bool endSaid = false;
        bool watching = false;
        std::mutex mutex;
        std::condition_variable wake;
    };

    // The queue and who serves it: shared with the serving thread, which
    // keeps it alive, so that a thread cut off at teardown never reaches
    // into a worker that is gone; past the cut it touches nothing of it.
    struct Core {
        std::mutex mutex;
        std::condition_variable idle;
        std::deque<std::shared_ptr<Job>> queue;
        std::shared_ptr<Job> current;
        // The serving thread's number: a thread whose number is not this one
        // was cut off and ends as soon as its job returns.
        std::uint64_t generation = 0;
        // A thread serves the queue; it ends when it finds the queue empty.
        bool serving = false;
        // Jobs asked for and jobs ended (run, left stopped or cut off).
        std::uint64_t asked = 0;
        std::uint64_t ended = 0;
        [[nodiscard]] bool isIdle() const { return !current && queue.empty(); }
    };


    // The view a job is handed: its own job, whatever the worker serves later.
    Worker(std::shared_ptr<Job> job, Sink sink);
    [[nodiscard]] Job& own() const { return *m_own; }

    // The serving thread's loop; ends when the queue is empty or when cut
    // off. It holds all it uses: the core, the sink, its job.
    static void serve(const std::shared_ptr<Core>& core, const Sink& sink, std::uint64_t generation);
    static void runJob(const std::shared_ptr<Job>& job, const Sink& sink);
    void enqueue(std::shared_ptr<Job> job, bool stopBefore);
    // Under the core's mutex.
    void tellAll();
    void forgetParentsThread();
    [[nodiscard]] bool idleLocked() const { return m_core->isIdle(); }
    static void tell(Job& job);
    static void open(Job& job, const Sink& sink);
    // Says the job's opening, if not said yet, and its end, unless said or left.
    static void sayEnd(Job& job, const Sink& sink);
    static void sayEndLocked(Job& job, const Sink& sink);
    // With `opening`, the job's opening goes first, unless said.
    void send(Events events, bool end, bool opening = false);

    Sink m_sink;
    std::shared_ptr<Job> m_own;
    // Null on a job's own view.
    std::shared_ptr<Core> m_core;
    // Start and stopAndJoin, from whichever threads call them.
    std::mutex m_threadMutex;
    std::thread m_thread;
    // The process that made m_thread (a forked child has none of its threads).
    int m_threadProcess = 0;
};

} // namespace vl::engine
