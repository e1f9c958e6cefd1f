/*
 * Queues engine events and hands them one at a time to a registered callback, from a worker thread
 * or from the calling thread, as m_delivery says. Posting fills m_pending; run or deliverPending
 * takes an event from its front together with the current callback. m_mutex guards this state but
 * is released while a callback runs, and m_inFlight counts those callbacks so that the wait
 * functions and reset know when they have ended.
 */
#include "AppEventChannel.h"

#include <chrono>

namespace vl::engine {

namespace {

// Set while this thread runs a callback.
thread_local bool tInCallback = false;

// Call it without holding m_mutex. The flag lets waitForRunningCallbacks recognise that it was
// called from within a callback.
void deliver(vlAPP_EventCallBack callback, const std::wstring& event, void* user)
{
    tInCallback = true;
    callback(event.c_str(), user);
    tInCallback = false;
}

} // namespace

AppEventChannel::~AppEventChannel() { stopWorker(); }

void AppEventChannel::stopWorker()
{
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        // A callback that resets the engine cannot wait for its own thread.
        if (m_worker.get_id() == std::this_thread::get_id())
            return;
        m_stopping = true;
        // The thread is moved out under the lock and joined outside it, because run needs m_mutex
        // to see m_stopping and leave. Events still pending are not delivered first.
        worker = std::move(m_worker);
    }
    m_wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void AppEventChannel::setCallback(vlAPP_EventCallBack callback, void* user)
{
    {
        std::lock_guard lock(m_mutex);
        m_callback = callback;
        m_user = user;
    }
    // Events may have been queued while no callback was set; the worker has to look again.
    m_wake.notify_all();
}

void AppEventChannel::waitForRunningCallbacks()
{
    std::unique_lock lock(m_mutex);
    // A callback waiting here leaves itself out of the count; otherwise it would wait for its own
    // end.
    const std::size_t own = tInCallback ? 1 : 0;
    m_idle.wait(lock, [this, own] { return m_inFlight <= own; });
}

void AppEventChannel::setDelivery(Delivery delivery)
{
    {
        std::lock_guard lock(m_mutex);
        m_delivery = delivery;
    }
    // Wakes an existing worker only; a new one is started by enqueue.
    m_wake.notify_all();
}

// In CallerThread mode the pending events are delivered before this returns, as far as a callback
// is set.
void AppEventChannel::postFromCall(std::vector<std::wstring> events)
{
    if (events.empty())
        return;
    bool callerThread = false;
    {
        std::lock_guard lock(m_mutex);
        callerThread = m_delivery == Delivery::CallerThread;
    }
    enqueue(std::move(events));
    if (callerThread)
        deliverPending();
}

void AppEventChannel::postQueued(std::vector<std::wstring> events)
{
    if (!events.empty())
        enqueue(std::move(events));
}

void AppEventChannel::enqueue(std::vector<std::wstring> events)
{
    bool engineThread = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto& event : events)
            m_pending.push_back(std::move(event));
        engineThread = m_delivery == Delivery::EngineThread;
        if (engineThread)
            ensureWorker();
    }
    if (engineThread)
        m_wake.notify_all();
}

std::size_t AppEventChannel::deliverPending()
{
    // Held for the whole loop, so two threads delivering at once cannot interleave and change the
    // order of events.
    std::lock_guard order(m_callerDelivery);
    std::size_t count = 0;
    for (;;) {
        std::wstring event;
        vlAPP_EventCallBack callback = nullptr;
        void* user = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // Without a callback the events stay queued for a later one.
            if (m_pending.empty() || !m_callback)
                break;
            event = std::move(m_pending.front());
            m_pending.pop_front();
            callback = m_callback;
            user = m_user;
            ++m_inFlight;
        }
        deliver(callback, event, user);
        {
            std::lock_guard lock(m_mutex);
            --m_inFlight;
            ++m_delivered;
        }
        m_idle.notify_all();
        ++count;
    }
    m_idle.notify_all();
    return count;
}

// The caller holds m_mutex. Pending events without a callback count as idle, since nothing could
// deliver them.
bool AppEventChannel::idleLocked() const { return m_inFlight == 0 && (m_pending.empty() || !m_callback); }

bool AppEventChannel::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] {
        // In CallerThread mode queued events move only when a call delivers them, so only running
        // callbacks are waited for. The result is false on timeout, and a negative timeout checks
        // once.
        return idleLocked() || (m_delivery == Delivery::CallerThread && m_inFlight == 0);
    });
}

std::size_t AppEventChannel::delivered() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

void AppEventChannel::reset()
{
    // The thread that delivered the events of the engine before the reset
    // ends with them: what a later start registers is reached only from a
    // thread started for it.
    stopWorker();
    std::unique_lock lock(m_mutex);
    // Cleared only after the worker was stopped; from here on ensureWorker may start a new one.
    m_stopping = false;
    m_pending.clear();
    m_callback = nullptr;
    m_user = nullptr;
    m_delivery = Delivery::EngineThread;
    // A callback that is running finishes before the reset counts as done.
    m_idle.wait(lock, [this] { return m_inFlight == 0; });
    // Zeroed after the wait, because a callback that finishes during it still adds to the count.
    m_delivered = 0;
}

// The caller holds m_mutex, so two posts cannot both start a worker.
void AppEventChannel::ensureWorker()
{
    if (!m_stopping && !m_worker.joinable())
        m_worker = std::thread([this] { run(); });
}

void AppEventChannel::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] {
            return m_stopping
                || (m_delivery == Delivery::EngineThread && m_callback && !m_pending.empty());
        });
        if (m_stopping)
            return;
        std::wstring event = std::move(m_pending.front());
        m_pending.pop_front();
        const vlAPP_EventCallBack callback = m_callback;
        void* const user = m_user;
        // Counted before the lock is released, so the event is at no moment neither pending nor in
        // flight, and waitIdle cannot return too early.
        ++m_inFlight;
        lock.unlock();
        deliver(callback, event, user);
        lock.lock();
        --m_inFlight;
        ++m_delivered;
        m_idle.notify_all();
    }
}

} // namespace vl::engine
