#include "Worker.h"

#include "GuardedFile.h"

#include <unistd.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace vl::engine {

namespace {

std::atomic_int gStallMs{ 0 };

} // namespace

Worker::Worker(Sink sink)
    : m_sink(std::move(sink))
    , m_core(std::make_shared<Core>())
{ }

Worker::Worker(std::shared_ptr<Job> job, Sink sink)
    : m_sink(std::move(sink))
    , m_own(std::move(job))
{ }

Worker::~Worker()
{
    if (!m_own)
        stopAndJoin();
}

void Worker::start(std::function<void(Worker&)> work, Events endIfLeft, Events opening,
    std::function<bool()> waitWhile, bool runsStopped, bool opensItself)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->waitWhile = std::move(waitWhile);
    job->runsStopped = runsStopped;
    job->opensItself = opensItself;
    job->endIfLeft = std::move(endIfLeft);
    job->opening = std::move(opening);
    enqueue(std::move(job), true);
}

void Worker::queue(std::function<void(Worker&)> work, Events endIfLeft, Events opening)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->endIfLeft = std::move(endIfLeft);
    job->opening = std::move(opening);
    enqueue(std::move(job), false);
}

void Worker::enqueue(std::shared_ptr<Job> job, bool stopBefore)
{
    std::lock_guard threadLock(m_threadMutex);
    std::lock_guard lock(m_core->mutex);
    forgetParentsThread();
    if (stopBefore)
        tellAll();
    m_core->queue.push_back(std::move(job));
    ++m_core->asked;
    if (m_core->serving)
        return; // taken in turn
    // The thread before found the queue empty and ends without the lock: it
    // only unwinds. The new one waits for it, not the caller, who would wait
    // for that thread's turn on a busy processor. A new one for each spell of
    // work runs with what the caller's thread may do now (its rights), as a
    // thread made for the job would.
    const auto before = std::make_shared<std::thread>(std::move(m_thread));
    const std::uint64_t generation = ++m_core->generation;
    try {
        m_thread = std::thread([core = m_core, sink = m_sink, generation, before] {
            if (before->joinable())
                before->join();
            serve(core, sink, generation);
        });
        m_threadProcess = ::getpid();
    } catch (...) {
        if (before->joinable())
            before->join();
        m_core->queue.pop_back();
        --m_core->asked;
        throw;
    }
    m_core->serving = true;
}

void Worker::serve(const std::shared_ptr<Core>& core, const Sink& sink, std::uint64_t generation)
{
    std::unique_lock lock(core->mutex);
    for (;;) {
        if (core->generation != generation)
            return;
        if (core->queue.empty()) {
            core->serving = false;
            return;
        }
        std::shared_ptr<Job> job = std::move(core->queue.front());
        core->queue.pop_front();
        core->current = job;
        lock.unlock();
        runJob(job, sink);
        // Cut off meanwhile: another thread serves the queue now, and this one touches nothing of it.
        if (job->cut.load())
            return;
        lock.lock();
        if (core->generation != generation)
            return;
        core->current.reset();
        ++core->ended;
        if (core->isIdle())
            core->idle.notify_all();
    }
}

void Worker::runJob(const std::shared_ptr<Job>& job, const Sink& sink)
{
    Worker self(job, sink);
    if (job->waitWhile) {
        while (job->waitWhile() && self.pause(20)) { }
        job->waitWhile = nullptr;
    }
    // Stopped before its turn: it leaves with its end said, in its place among the others.
    if (job->stop.load() && !job->runsStopped) {
        sayEnd(*job, sink);
        return;
    }
    // Once it is cut off, no file of its lands and it takes no part of the
    // engine's state (see cutOff): its engine may be gone.
    const guarded::WriteGate gate(&job->cut);
    try {
        open(*job, sink);
        job->work(self);
    } catch (...) {
        // A job that failed half-way still has its end said, below.
    }
    // One that returned without saying its end (failed, or stopped before it
    // had one to say) has it said for it: every job says exactly one.
    sayEnd(*job, sink);
    // What the job holds (its copy of the plan, its sink) goes with it, not with the next job.
    job->work = nullptr;
}

void Worker::open(Job& job, const Sink& sink)
{
    if (job.opensItself)
        return;
    if (const int stallMs = gStallMs.load(); stallMs > 0 && !job.opening.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    std::lock_guard lock(job.mutex);
    if (std::exchange(job.opened, true) || job.left || job.opening.empty() || !sink)
        return;
    sink(job.opening);
}

void Worker::sayEnd(Job& job, const Sink& sink)
{
    std::lock_guard lock(job.mutex);
    sayEndLocked(job, sink);
}

void Worker::sayEndLocked(Job& job, const Sink& sink)
{
    job.ending = true;
    if (job.left || job.endSaid)
        return;
    job.endSaid = true;
    Events said = job.opened ? Events() : job.opening;
    job.opened = true;
    said.insert(said.end(), job.endIfLeft.begin(), job.endIfLeft.end());
    if (sink && !said.empty())
        sink(std::move(said));
}

void Worker::tell(Job& job)
{
    std::lock_guard lock(job.mutex);
    job.stop = true;
    job.wake.notify_all();
}

void Worker::tellAll()
{
    if (m_core->current)
        tell(*m_core->current);
    for (const auto& job : m_core->queue)
        tell(*job);
}

void Worker::stop()
{
    std::lock_guard lock(m_core->mutex);
    tellAll();
}

bool Worker::drop()
{
    std::lock_guard lock(m_core->mutex);
    std::vector<std::shared_ptr<Job>> jobs(m_core->queue.begin(), m_core->queue.end());
    if (m_core->current)
        jobs.push_back(m_core->current);
    bool unsaid = false;
    for (const auto& job : jobs) {
        // Told and left at once: a job seeing its stop in between would say
        // its end (an empty one, perhaps) and leave the caller none to say.
        std::lock_guard jobLock(job->mutex);
        job->stop = true;
        job->wake.notify_all();
        if (std::exchange(job->left, true))
            continue;
        job->ending = true;
        unsaid = !std::exchange(job->endSaid, true) || unsaid;
    }
    return unsaid;
}

void Worker::forgetParentsThread()
{
    // In a process forked from the one that made it, the thread and its jobs
    // are not there: nothing to wait for, and the handle is let go.
    if (!m_thread.joinable() || m_threadProcess == ::getpid())
        return;
    try {
        m_thread.detach();
    } catch (const std::system_error&) {
        m_thread = std::thread();
    }
    m_core->serving = false;
    m_core->current.reset();
    m_core->queue.clear();
    m_core->ended = m_core->asked;
    ++m_core->generation;
}

bool Worker::stopAndJoin()
{
    std::lock_guard threadLock(m_threadMutex);
    std::unique_lock lock(m_core->mutex);
    forgetParentsThread();
    tellAll();
    const bool ended
        = m_core->idle.wait_for(lock, std::chrono::milliseconds(kCutOffMs), [this] { return idleLocked(); });
    if (!ended) {
        // Cut off: its end is said for it and nothing of it goes out from now on;
        // the jobs queued behind it leave with their ends, in order.
        std::vector<std::shared_ptr<Job>> cut;
        if (m_core->current)
            cut.push_back(std::exchange(m_core->current, nullptr));
        for (auto& job : m_core->queue)
            cut.push_back(std::move(job));
        m_core->queue.clear();
        m_core->ended = m_core->asked;
        ++m_core->generation;
        m_core->serving = false;
        for (const auto& job : cut) {
            job->cut = true;
            std::lock_guard jobLock(job->mutex);
            sayEndLocked(*job, m_sink);
            job->left = true;
        }
        m_core->idle.notify_all();
        lock.unlock();
        // The stuck thread ends on its own once its call returns, and touches
        // nothing of this worker then.
        if (m_thread.joinable())
            m_thread.detach();
        return false;
    }
    // Idle: the serving thread has ended or is ending.
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool Worker::busy() const
{
    std::lock_guard lock(m_core->mutex);
    return !idleLocked();
}

bool Worker::working() const
{
    std::lock_guard lock(m_core->mutex);
    const auto goesOn = [](const std::shared_ptr<Job>& job) { return !job->stop.load() && !job->ending.load(); };
    if (m_core->current && goesOn(m_core->current))
        return true;
    for (const auto& job : m_core->queue)
        if (goesOn(job))
            return true;
    return false;
}

bool Worker::writing() const
{
    std::lock_guard lock(m_core->mutex);
    if (m_core->current && !m_core->current->ending.load())
        return true;
    // A queued job, even one stopped, says its end at its turn.
    return !m_core->queue.empty();
}

bool Worker::stopWatching()
{
    // Asked by a job cut off at teardown: what runs now is not its own.
    if (guarded::WriteGate::shut())
        return false;
    std::lock_guard lock(m_core->mutex);
    if (!m_core->current || !m_core->queue.empty())
        return false;
    std::lock_guard jobLock(m_core->current->mutex);
    if (!m_core->current->watching)
        return false;
    m_core->current->stop = true;
    m_core->current->wake.notify_all();
    return true;
}

std::uint64_t Worker::mark() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->asked;
}

bool Worker::ended(std::uint64_t mark) const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->ended >= mark;
}

void Worker::watch()
{
    std::lock_guard lock(own().mutex);
    own().watching = true;
}

bool Worker::pass()
{
    std::lock_guard lock(own().mutex);
    if (own().stop.load())
        return false;
    own().watching = false;
    return true;
}

bool Worker::takeUp()
{
    if (guarded::WriteGate::shut())
        return false;
    std::lock_guard lock(m_core->mutex);
    if (!m_core->current || !m_core->queue.empty())
        return false;
    std::lock_guard jobLock(m_core->current->mutex);
    if (m_core->current->left || m_core->current->ending.load())
        return false;
    m_core->current->stop = false;
    return true;
}

bool Worker::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_core->mutex);
    return m_core->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return idleLocked(); });
}

void Worker::ending() { own().ending = true; }

const std::atomic_bool& Worker::stopFlag() const { return own().stop; }

bool Worker::cutOff() const { return own().cut.load(); }

bool Worker::pause(int milliseconds)
{
    Job& job = own();
    std::unique_lock lock(job.mutex);
    return !job.wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&job] { return job.stop.load(); });
}

void Worker::holdUntilStopped()
{
    Job& job = own();
    std::unique_lock lock(job.mutex);
    job.wake.wait(lock, [&job] { return job.stop.load(); });
}

void Worker::send(Events events, bool end, bool opening)
{
    if (const int stallMs = gStallMs.load(); stallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    Job& job = own();
    std::lock_guard lock(job.mutex);
    if (job.left)
        return;
    if (opening && !std::exchange(job.opened, true))
        events.insert(events.begin(), job.opening.begin(), job.opening.end());
    else if (end || job.ending.load())
        job.endSaid = true;
    if (m_sink)
        m_sink(std::move(events));
}

void Worker::sayOpening(Events with) { send(std::move(with), false, true); }

void Worker::post(Events events) { send(std::move(events), false); }

void Worker::postEnd(Events events) { send(std::move(events), true); }

Worker::Sink Worker::poster()
{
    return [job = m_own, sink = m_sink](Events events) {
        Worker view(job, sink);
        view.post(std::move(events));
    };
}

void Worker::stall(int milliseconds) { gStallMs = milliseconds < 0 ? 0 : milliseconds; }

} // namespace vl::engine
