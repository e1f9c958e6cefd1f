#pragma once

#include "ArkelioModel/Framework/QuibThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Solvik::ThreadUtils {

void SetCurrentThreadName(const std::string& name);

// Base of the library's worker threads.
class ThreadRename
{
public:
    ThreadRename() = default;
    virtual ~ThreadRename();
    ThreadRename(const ThreadRename&) = delete;
    ThreadRename& operator=(const ThreadRename&) = delete;

    virtual void RunOnThread();
    virtual void Setup() {}
    virtual void Cleanup();
    virtual void Run() = 0;

    // Starts the thread; false when it could not be started.
    bool Start();
    // Waits for the thread to finish (-1 without limit); `clear` clears running.
    bool Join(int milliseconds, bool clear);

    bool IsRunning() const { return running; }
    // For threads nobody waits for: the object deletes itself when Run returns.
    void SetDeleteWhenDone(bool value) { deleteWhenDone = value; }

private:
    std::shared_ptr<Threading::QuibThread> thread;
    std::mutex startMutex; // held by Start until the handle is stored
    bool deleteWhenDone = false;
    std::atomic<bool> running{false};
};

} // namespace Solvik::ThreadUtils
