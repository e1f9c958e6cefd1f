#pragma once

// Holds the engine at a named point of its work until released, the first
// time a thread of the engine gets there. Reached on the thread that made
// the hold (the window's, in a call), it is only noted: nothing would let it go.

#include "vlBackupControl.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vl::test {

class PointHold
{
public:
    explicit PointHold(std::string point)
        : m_point(std::move(point))
        , m_caller(std::this_thread::get_id())
    {
        vlBackupControl_SetCopyPointHook(&PointHold::reached, this);
    }
    ~PointHold()
    {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        release();
        // The engine's thread may still be on its way out of the hook.
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_inside; });
    }
    PointHold(const PointHold&) = delete;
    PointHold& operator=(const PointHold&) = delete;

    bool waitReached(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_reached; });
    }
    bool reachedOnCaller()
    {
        std::lock_guard lock(m_mutex);
        return m_onCaller;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    // Also runs `action` whenever any thread of the engine reaches `point`,
    // under the hold's lock: a hold that changes the world elsewhere too.
    void alsoAt(std::string point, std::function<void()> action)
    {
        std::lock_guard lock(m_mutex);
        m_otherPoint = std::move(point);
        m_action = std::move(action);
    }

private:
    static void reached(const char* point, void* user)
    {
        auto& self = *static_cast<PointHold*>(user);
        std::unique_lock lock(self.m_mutex);
        if (self.m_action && self.m_otherPoint == point) {
            self.m_action();
            return;
        }
        if (self.m_point != point)
            return;
        if (std::this_thread::get_id() == self.m_caller) {
            self.m_onCaller = true;
            return;
        }
        if (self.m_reached)
            return;
        self.m_reached = true;
        self.m_inside = true;
        self.m_wake.notify_all();
        self.m_wake.wait(lock, [&self] { return self.m_released; });
        self.m_inside = false;
        self.m_wake.notify_all();
    }

    const std::string m_point;
    const std::thread::id m_caller;
    std::string m_otherPoint;
    std::function<void()> m_action;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_reached = false;
    bool m_onCaller = false;
    bool m_released = false;
    bool m_inside = false;
};

} // namespace vl::test
