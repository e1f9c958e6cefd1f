#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/Framework/CriticalSection.h"

#include <pthread.h>
#include <vector>

namespace Solvik {

// Base of every subscriber. The library never owns a subscriber.
class ARKELIO_API SignalEventNotification
{
public:
    virtual ~SignalEventNotification() = default;
};

class SignalEventNotification0 : public SignalEventNotification
{
public:
    virtual void Notify() = 0;
};

template <class A1>
class SignalEventNotification1 : public SignalEventNotification
{
public:
    virtual void Notify(A1 argument) = 0;
};

template <class A1, class A2>
class SignalEventNotification2 : public SignalEventNotification
{
public:
    virtual void Notify(A1 first, A2 second) = 0;
};

// An ordered list of subscribers (duplicates allowed) guarded by a recursive mutex.
class ARKELIO_API SignalEvent
{
public:
    SignalEvent();
    ~SignalEvent();
    SignalEvent(const SignalEvent&) = delete;
    SignalEvent& operator=(const SignalEvent&) = delete;

    void operator+=(SignalEventNotification* subscriber);
    void operator-=(SignalEventNotification* subscriber);
    std::size_t SubscriberCount();

protected:
    // Calls f on every subscriber in list order under the mutex. The pass walks
    // a copy of the list, so a subscriber may unsubscribe itself from Notify;
    // an entry removed during the pass is still skipped.
    template <class Fn>
    void NotifyAll(Fn f)
    {
        CriticalSectionLock lock(&mutex);
        const std::vector<SignalEventNotification*> snapshot = subscribers;
        for (SignalEventNotification* s : snapshot) {
            if (IsSubscribed(s))
                f(s);
        }
    }

private:
    bool IsSubscribed(SignalEventNotification* subscriber) const;

    pthread_mutex_t mutex;
    std::vector<SignalEventNotification*> subscribers;
};

// The typed events accept only subscribers of their own notification type, so
// the call operators can cast without checking.
class SignalEvent0 : public SignalEvent
{
public:
    void operator+=(SignalEventNotification0* subscriber) { SignalEvent::operator+=(subscriber); }
    void operator()()
    {
        NotifyAll([](SignalEventNotification* s) { static_cast<SignalEventNotification0*>(s)->Notify(); });
    }
};

template <class A1>
class SignalEvent1 : public SignalEvent
{
public:
    void operator+=(SignalEventNotification1<A1>* subscriber) { SignalEvent::operator+=(subscriber); }
    void operator()(A1 argument)
    {
        NotifyAll([&](SignalEventNotification* s) { static_cast<SignalEventNotification1<A1>*>(s)->Notify(argument); });
    }
};

template <class A1, class A2>
class SignalEvent2 : public SignalEvent
{
public:
    void operator+=(SignalEventNotification2<A1, A2>* subscriber) { SignalEvent::operator+=(subscriber); }
    void operator()(A1 first, A2 second)
    {
        NotifyAll([&](SignalEventNotification* s) {
            static_cast<SignalEventNotification2<A1, A2>*>(s)->Notify(first, second);
        });
    }
};

} // namespace Solvik
