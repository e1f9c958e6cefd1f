#pragma once

#include <pthread.h>

namespace Solvik::Sync {

// A waitable event: a mutex, a condition and a boolean state. Only the
// manual-reset form (false) exists: a wait never clears the state.
template <bool AutoReset>
class MacEvent;

template <>
class MacEvent<false>
{
public:
    MacEvent() = default;
    ~MacEvent();
    MacEvent(const MacEvent&) = delete;
    MacEvent& operator=(const MacEvent&) = delete;

    // Creates the mutex and the condition; the state is set.
    void Init();
    // Stores the state under the mutex and wakes one waiter.
    void SignalThreadUsingCondition(bool state);
    // Waits until the state is set; -1 waits without a time limit. Returns
    // false when the time ran out.
    bool MyWaitOnConditionFunction(int milliseconds);

    // The absolute deadline of a wait of `milliseconds` that starts at `now`.
    static timespec Deadline(const timeval& now, int milliseconds);

private:
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    bool state = false;
    bool initialised = false;
};

} // namespace Solvik::Sync
