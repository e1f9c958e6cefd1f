#pragma once

#include <pthread.h>

// Initialise a recursive POSIX mutex (the library's critical section).
void InitializeCriticalSection(pthread_mutex_t* mutex);

namespace Solvik {

// Holds a POSIX mutex for the lifetime of the object.
class CriticalSectionLock
{
public:
    explicit CriticalSectionLock(pthread_mutex_t* mutex) : mutex(mutex) { pthread_mutex_lock(mutex); }
    ~CriticalSectionLock() { pthread_mutex_unlock(mutex); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    pthread_mutex_t* mutex;
};

} // namespace Solvik
