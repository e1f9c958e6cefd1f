/*
 * Sets up mutexes that the thread holding them may lock again, with one unlock due per lock.
 */
#include "ArkelioModel/Framework/CriticalSection.h"

void InitializeCriticalSection(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}
