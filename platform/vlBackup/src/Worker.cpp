#include "Worker.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace vl::engine {

namespace {

std::atomic_int gStallMs{ 0 };

} // namespace

Worker::Worker(Sink sink)
    : m_sink(std::move(sink))
{ }

Worker::Worker(std::shared_ptr<State> state, Sink sink)
    : m_sink(std::move(sink))
    , m_state(std::move(state))
{ }

Worker::~Worker()
{
    if (m_thread.joinable())
        stopAndJoin();
}

void Worker::start(std::function<void(Worker&)> job, Events endIfLeft, Events opening)
{
    std::lock_guard lock(m_threadMutex);
    const auto before = state();
    tell(*before);
    // A fresh state: a job left running keeps its own, and its end changes nothing here.
    auto fresh = std::make_shared<State>();
    fresh->number = m_started + 1;
    fresh->busy = true;
    fresh->endIfLeft = std::move(endIfLeft);
    fresh->opening = std::move(opening);
    // A thread whose job has ended is joined here (it only unwinds); one
    // still running is handed to the new thread, which joins it once it ends.
    // Held apart from the new thread's body: when no thread can be made, the
    // one before stays this worker's, never dropped while it runs.
    if (m_thread.joinable() && !before->busy.load() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    auto previous = std::make_shared<std::thread>(std::move(m_thread));
    try {
        m_thread = std::thread([state = fresh, before, previous, sink = m_sink, job = std::move(job)] {
            Worker self(state, sink);
            const bool begins = follow(*state, *before, sink);
            joinEnded(*previous);
            bool ended = true;
            if (begins) {
                try {
                    open(*state, sink);
                    job(self);
                } catch (...) {
                    ended = false; // a job that failed half-way still has its end said
                }
            }
            std::lock_guard lock(state->mutex);
            if (!ended && !state->left && !state->endSaid && sink && !state->endIfLeft.empty())
                sink(state->endIfLeft);
            state->busy = false;
            state->wake.notify_all();
        });
    } catch (...) {
        m_thread = std::move(*previous);
        throw;
    }
    ++m_started;
    std::atomic_store(&m_state, std::move(fresh));
}

void Worker::joinEnded(std::thread& thread)
{
    if (!thread.joinable())
        return;
    try {
        thread.join();
    } catch (const std::system_error&) {
        thread.detach(); // not a thread of this process (one forked): nothing to wait for
    }
}

bool Worker::follow(State& job, State& before, const Sink& sink)
{
    // Polled: a stop of this job wakes the state of this job, not of the one before.
    constexpr int kLookMs = 20;
    bool stoppedFirst = false;
    while (!waitFor(before, kLookMs)) {
        if (!stoppedFirst && job.stop.load()) {
            stoppedFirst = true;
            sayEnd(job, sink);
        }
    }
    return !stoppedFirst;
}

void Worker::open(State& job, const Sink& sink)
{
    if (const int stallMs = gStallMs.load(); stallMs > 0 && !job.opening.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    std::lock_guard lock(job.mutex);
    if (std::exchange(job.opened, true) || job.left || job.opening.empty() || !sink)
        return;
    sink(job.opening);
}

void Worker::sayEnd(State& job, const Sink& sink)
{
    std::lock_guard lock(job.mutex);
    sayEndLocked(job, sink);
}

void Worker::sayEndLocked(State& job, const Sink& sink)
{
    job.ending = true;
    if (job.left || job.endSaid)
        return;
    job.endSaid = true;
    Events said = job.opened ? Events() : job.opening;
    job.opened = true;
    said.insert(said.end(), job.endIfLeft.begin(), job.endIfLeft.end());
    if (sink && !job.endIfLeft.empty())
        sink(std::move(said));
}

void Worker::tell(State& job)
{
    std::lock_guard lock(job.mutex);
    job.stop = true;
    job.wake.notify_all();
}

std::uint64_t Worker::stop()
{
    const auto now = state();
    tell(*now);
    watchStop(now);
    return now->number;
}

bool Worker::drop()
{
    const auto now = state();
    tell(*now);
    std::lock_guard lock(now->mutex);
    if (!now->busy.load() || now->left)
        return false;
    now->left = true;
    now->ending = true;
    return !std::exchange(now->endSaid, true);
}

void Worker::watchStop(const std::shared_ptr<State>& job)
{
    {
        std::lock_guard lock(job->mutex);
        if (!job->busy.load() || job->left || std::exchange(job->stopWatched, true))
            return;
    }
    try {
        std::thread([job, sink = m_sink] {
            if (!waitFor(*job, kStopWaitMs))
                leave(*job, sink);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to watch it: the job says its own end when it gets there.
    }
}

void Worker::stopAndJoin() { join(stop(), kStopWaitMs); }

bool Worker::join(std::uint64_t job, int timeoutMs)
{
    const auto now = state();
    if (now->number != job)
        return true;
    if (!waitFor(*now, timeoutMs))
        leave(*now, m_sink);
    std::lock_guard lock(m_threadMutex);
    const bool ended = !now->busy.load();
    // A start since has handed this thread to the job that follows, which joins it.
    if (state() != now || !m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return ended;
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    return ended;
}

void Worker::leave(State& job, const Sink& sink)
{
    std::lock_guard lock(job.mutex);
    if (!job.busy.load() || job.left)
        return;
    sayEndLocked(job, sink);
    job.left = true;
}

bool Worker::waitFor(State& job, int timeoutMs)
{
    std::unique_lock lock(job.mutex);
    return job.wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&job] { return !job.busy.load(); });
}

bool Worker::waitIdle(int timeoutMs) { return waitFor(*state(), timeoutMs); }

bool Worker::pause(int milliseconds)
{
    const auto now = state();
    std::unique_lock lock(now->mutex);
    return !now->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&now] { return now->stop.load(); });
}

void Worker::holdUntilStopped()
{
    const auto now = state();
    std::unique_lock lock(now->mutex);
    now->wake.wait(lock, [&now] { return now->stop.load(); });
}

void Worker::send(State& job, Events events, bool end)
{
    if (const int stallMs = gStallMs.load(); stallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    std::lock_guard lock(job.mutex);
    if (job.left)
        return;
    if (end || job.ending.load())
        job.endSaid = true;
    if (m_sink)
        m_sink(std::move(events));
}

void Worker::post(Events events) { send(*state(), std::move(events), false); }

void Worker::postEnd(Events events) { send(*state(), std::move(events), true); }

Worker::Sink Worker::poster()
{
    return [this](Events events) { post(std::move(events)); };
}

void Worker::stall(int milliseconds) { gStallMs = milliseconds < 0 ? 0 : milliseconds; }

} // namespace vl::engine
