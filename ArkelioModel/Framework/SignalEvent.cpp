/*
 * Keeps the subscriber list behind a mutex that lives as long as the event. Adding, removing and
 * counting take the lock themselves; IsSubscribed does not, as NotifyAll already holds it when it
 * asks.
 */
#include "ArkelioModel/Framework/SignalEvent.h"

#include <algorithm>

namespace Solvik {

SignalEvent::SignalEvent()
{
    InitializeCriticalSection(&mutex);
}

SignalEvent::~SignalEvent()
{
    pthread_mutex_destroy(&mutex);
}

void SignalEvent::operator+=(SignalEventNotification* subscriber)
{
    CriticalSectionLock lock(&mutex);
    subscribers.push_back(subscriber);
}

void SignalEvent::operator-=(SignalEventNotification* subscriber)
{
    CriticalSectionLock lock(&mutex);
    // Removes every entry of this subscriber, duplicates included; an unknown one changes nothing.
    subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), subscriber), subscribers.end());
}

std::size_t SignalEvent::SubscriberCount()
{
    CriticalSectionLock lock(&mutex);
    return subscribers.size();
}

bool SignalEvent::IsSubscribed(SignalEventNotification* subscriber) const
{
    return std::find(subscribers.begin(), subscribers.end(), subscriber) != subscribers.end();
}

} // namespace Solvik
