#include "Worker.h"

#include <chrono>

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

void Worker::start(std::function<void(Worker&)> job, Events endIfLeft)
{
    std::lock_guard lock(m_threadMutex);
    const auto before = state();
    tell(*before);
    finish(before, kStopWaitMs);
    // A fresh state: a job left running keeps its own, and its end changes nothing here.
    auto fresh = std::make_shared<State>();
    fresh->number = ++m_started;
    fresh->busy = true;
    fresh->endIfLeft = std::move(endIfLeft);
    // The thread first: when it cannot be made, nothing has changed.
    m_thread = std::thread([state = fresh, sink = m_sink, job = std::move(job)] {
        Worker self(state, sink);
        bool ended = true;
        try {
            job(self);
        } catch (...) {
            ended = false; // a job that failed half-way still has its end said
        }
        std::lock_guard lock(state->mutex);
        if (!ended && !state->left && !state->endSaid && sink && !state->endIfLeft.empty())
            sink(state->endIfLeft);
        state->busy = false;
        state->wake.notify_all();
    });
    std::atomic_store(&m_state, std::move(fresh));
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
    return now->number;
}

void Worker::stopAndJoin() { join(stop(), kStopWaitMs); }

bool Worker::join(std::uint64_t job, int timeoutMs)
{
    std::lock_guard lock(m_threadMutex);
    const auto now = state();
    if (now->number != job)
        return true;
    return finish(now, timeoutMs);
}

bool Worker::finish(const std::shared_ptr<State>& job, int timeoutMs)
{
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return !job->busy.load();
    if (waitFor(*job, timeoutMs) || !leave(*job)) {
        m_thread.join();
        return true;
    }
    m_thread.detach();
    return false;
}

bool Worker::leave(State& job)
{
    std::lock_guard lock(job.mutex);
    if (!job.busy.load())
        return false;
    job.left = true;
    if (!job.endSaid && m_sink && !job.endIfLeft.empty())
        m_sink(job.endIfLeft);
    return true;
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
