/*
 * Lets threads wait on a boolean state guarded by a mutex and announced through a condition. Init
 * must run once before any signal or wait.
 */
#include "ArkelioModel/Framework/MacEvent.h"

#include <cerrno>
#include <sys/time.h>

namespace Solvik::Sync {

MacEvent<false>::~MacEvent()
{
    if (initialised) {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&mutex);
    }
}

void MacEvent<false>::Init()
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
    initialised = true;
    // A wait before the first SignalThreadUsingCondition(false) returns at once.
    state = true;
}

void MacEvent<false>::SignalThreadUsingCondition(bool newState)
{
    pthread_mutex_lock(&mutex);
    // Changing the state under the mutex keeps a waiter from testing it and then missing the
    // signal before it sleeps.
    state = newState;
    pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
}

timespec MacEvent<false>::Deadline(const timeval& now, int milliseconds)
{
    timespec deadline;
    deadline.tv_sec = now.tv_sec + milliseconds / 1000;
    long long nanoseconds = static_cast<long long>(now.tv_usec) * 1000
                            + static_cast<long long>(milliseconds % 1000) * 1000000;
    // tv_nsec must stay below one second. From 10 s and 900000 us, 1500 ms gives 11 s and
    // 1400000000 ns, which becomes 12 s and 400000000 ns.
    if (nanoseconds >= 1000000000) {
        deadline.tv_sec += nanoseconds / 1000000000;
        nanoseconds %= 1000000000;
    }
    deadline.tv_nsec = static_cast<long>(nanoseconds);
    return deadline;
}

bool MacEvent<false>::MyWaitOnConditionFunction(int milliseconds)
{
    bool signalled = true;
    pthread_mutex_lock(&mutex);
    // The loop tests the state again after each wake-up, since a wait can end without a signal.
    while (!state) {
        if (milliseconds == -1) {
            pthread_cond_wait(&condition, &mutex);
            continue;
        }
        timeval now;
        gettimeofday(&now, nullptr);
        const timespec deadline = Deadline(now, milliseconds);
        // A state set just as the time runs out still counts as signalled.
        if (pthread_cond_timedwait(&condition, &mutex, &deadline) == ETIMEDOUT && !state) {
            signalled = false;
            break;
        }
    }
    pthread_mutex_unlock(&mutex);
    return signalled;
}

} // namespace Solvik::Sync
