#pragma once

// Delivery of application events to the callback registered with
// vlAPP_SetEventCallBack: from a thread of the engine (the default, as the
// real engine may do), or on the caller's thread for deterministic tests.

#include "vlBackup.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::engine {

class AppEventChannel
{
public:
    enum class Delivery { EngineThread, CallerThread };

    AppEventChannel() = default;
    ~AppEventChannel();
    AppEventChannel(const AppEventChannel&) = delete;
    AppEventChannel& operator=(const AppEventChannel&) = delete;

    void setCallback(vlAPP_EventCallBack callback, void* user);
    // Returns once no callback runs on another thread: after a change of
    // callback (a tear-down) the old one reaches nothing any more, so the
    // program may free what it reached. Call it without the engine's state
    // lock (a callback may call the engine). A callback that calls it does not
    // wait for itself.
    void waitForRunningCallbacks();
    void setDelivery(Delivery delivery);

    // Events of an engine call: on the caller's thread they are delivered
    // before this returns; the caller must not hold the engine's state lock.
    void postFromCall(std::vector<std::wstring> events);
    // Events queued through the control interface: on the caller's thread they
    // wait for deliverPending().
    void postQueued(std::vector<std::wstring> events);

    // Delivers every waiting event on this thread; returns how many went out.
    std::size_t deliverPending();
    // Waits until nothing waits and no callback runs; false on time-out.
    bool waitIdle(int timeoutMs);
    [[nodiscard]] std::size_t delivered() const;

    // Forgets the callback and the waiting events and ends the delivery
    // thread; back to engine-thread delivery.
    void reset();

private:
    void enqueue(std::vector<std::wstring> events);
    void ensureWorker();
    void stopWorker();
    void run();
    bool idleLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::wstring> m_pending;
    vlAPP_EventCallBack m_callback = nullptr;
    void* m_user = nullptr;
    Delivery m_delivery = Delivery::EngineThread;
    std::size_t m_inFlight = 0;
    std::size_t m_delivered = 0;
    bool m_stopping = false;
    std::thread m_worker;
    std::mutex m_callerDelivery; // one caller-thread delivery at a time keeps the order
};

} // namespace vl::engine
