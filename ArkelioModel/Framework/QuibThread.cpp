/*
 * Starts detached POSIX threads and reports their end through an event. CreateThread clears the
 * event and hands a heap record to StartRoutine, which runs the routine, sets the event and frees
 * the record.
 */
#include "ArkelioModel/Framework/QuibThread.h"

namespace Solvik::Threading {

namespace {

struct StartRecord
{
    void* argument;
    // Keeps the event alive until the thread has set it, even if the caller dropped its own
    // pointer.
    std::shared_ptr<QuibThread> thread;
    ThreadRoutine routine;
};

void* StartRoutine(void* raw)
{
    auto* record = static_cast<StartRecord*>(raw);
    record->routine(record->argument);
    record->thread->finished.SignalThreadUsingCondition(true);
    delete record;
    return nullptr;
}

} // namespace

std::shared_ptr<QuibThread> CreateThread(ThreadRoutine routine, void* argument)
{
    auto thread = std::make_shared<QuibThread>();
    thread->finished.Init();
    thread->finished.SignalThreadUsingCondition(false);
    auto* record = new StartRecord{argument, thread, routine};
    if (pthread_create(&thread->handle, nullptr, &StartRoutine, record) != 0) {
        // StartRoutine never ran, so the record is still ours to free.
        delete record;
        return nullptr;
    }
    // Join waits on the finished event, never at the POSIX level.
    pthread_detach(thread->handle);
    return thread;
}

} // namespace Solvik::Threading
