#pragma once

#include "ArkelioModel/IPC/PipeCommunication.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace ArkelioNative {

using PipeMessageQueue = std::list<SharedPipeFrame>;

// One end of one FIFO: opens it on demand, writes and reads whole frames, can
// queue frames and send them later as one composite frame, and can run a
// receive loop that hands every frame to the handler's callback.
class PipeMessages
{
public:
    PipeMessages(const std::string& path, bool control);
    ~PipeMessages();
    PipeMessages(const PipeMessages&) = delete;
    PipeMessages& operator=(const PipeMessages&) = delete;

    // True when the frame was written whole (or queued, without sendNow).
    bool SendPipeMessage(const std::shared_ptr<const PipeMessage>& frame, bool sendNow, bool createConnection);
    bool SetupForWriting(bool force, bool createConnection);
    void InitiateWriteConnection();
    void FlushQueuedMessages(bool force, bool createConnection);
    void CheckFlushQueuedMessages();
    bool DoSendPipeMessage(const PipeMessage* frame);

    void SetupForReading();
    std::unique_ptr<PipeMessageCharDataContainer> ReadNextMessage();
    long DoRead(void* buffer, std::size_t size);
    // Sleeps up to `milliseconds`, waking early when a frame is waiting.
    void WaitForIncoming(int milliseconds);
    [[noreturn]] void RunServerReceiveLoop();

    void Reset();
    void OnErrorAbortPipe() { Reset(); }
    void ResetAndBlock();
    bool IsPipeValid();

    void SetCallback(PipeServerCallback* callback);
    void SetNonBlocking(bool value);
    bool IsControl() const { return control; }
    const std::string& GetPath() const { return path; }

    static void ResetPipes();
    static void AllowWriting();

private:
    PipeMessageQueue queue;
    std::recursive_mutex pipeMutex;
    std::recursive_mutex queueMutex;
    std::atomic<bool> blocked{ false };
    bool nonBlocking = false;
    const bool control;
    PipeHandlerUnix handler;
    bool writeAllowed = false;
    std::string path;
};

// The receive loop: reads frames for ever and hands each to `callback`.
[[noreturn]] void DoReceivePipeMessages(PipeServerCallback* callback, PipeMessages* endpoint);

} // namespace ArkelioNative
