/*
 * Runs a worker's Setup, Run and Cleanup on a new thread and lets others wait for its end. Start
 * creates the thread, which enters through RunOnThread; Join waits on its finished event.
 */
#include "ArkelioModel/Framework/ThreadRename.h"

namespace Solvik::ThreadUtils {

void SetCurrentThreadName(const std::string&) {}

ThreadRename::~ThreadRename() = default;

void ThreadRename::RunOnThread()
{
    { std::lock_guard<std::mutex> gate(startMutex); }
    running = true;
    Setup();
    Run();
    running = false;
    Cleanup();
}

void ThreadRename::Cleanup()
{
    // The object is gone after this, so RunOnThread must touch no member after Cleanup.
    if (deleteWhenDone)
        delete this;
}

bool ThreadRename::Start()
{
    // The new thread waits for this lock, so the handle is stored before the object can delete
    // itself.
    std::lock_guard<std::mutex> gate(startMutex);
    thread = Threading::CreateThread([](void* self) { static_cast<ThreadRename*>(self)->RunOnThread(); }, this);
    return thread != nullptr;
}

bool ThreadRename::Join(int milliseconds, bool clear)
{
    bool finished = thread && thread->finished.MyWaitOnConditionFunction(milliseconds);
    if (clear)
        running = false;
    return finished;
}

} // namespace Solvik::ThreadUtils
