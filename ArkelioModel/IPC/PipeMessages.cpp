/*
 * Runs one end of a FIFO that several threads may use. Sends pass through SetupForWriting, which
 * checks the block and the write permission and opens the pipe, and then through
 * DoSendPipeMessage; queued frames take the same path packed into one composite. The receive loop
 * opens, reads, waits and, after an error, resets. pipeMutex guards the descriptor and the
 * permission, queueMutex the queue; where both are held, pipeMutex is taken first.
 */
#include "ArkelioModel/IPC/PipeMessages.h"

#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace ArkelioNative {

namespace {

// Held while a function runs over the list, and those functions take pipeMutex inside it. Code
// holding a pipeMutex must therefore not create or destroy an endpoint, and neither may the
// functions themselves, since this mutex is not recursive.
std::mutex activePipesMutex;
std::vector<PipeMessages*>& ActivePipes()
{
    static auto* pipes = new std::vector<PipeMessages*>; // outlives every endpoint
    return *pipes;
}
// A single permission left by AllowWriting, which can serve an endpoint that was not yet in the
// list; the first unforced SetupForWriting that needs it uses it up.
std::atomic<bool> allowNextWrite{ false };

template <class Fn> void ForEachActivePipe(Fn f)
{
    std::lock_guard<std::mutex> lock(activePipesMutex);
    for (PipeMessages* pipe : ActivePipes())
        f(pipe);
}

} // namespace

PipeMessages::PipeMessages(const std::string& path, bool control)
    : control(control)
    , handler(path)
    , path(path)
{
    std::lock_guard<std::mutex> lock(activePipesMutex);
    ActivePipes().push_back(this);
}

PipeMessages::~PipeMessages()
{
    {
        // Leaving the list first keeps ResetPipes and AllowWriting from reaching an endpoint that
        // is being torn down.
        std::lock_guard<std::mutex> lock(activePipesMutex);
        auto& pipes = ActivePipes();
        pipes.erase(std::remove(pipes.begin(), pipes.end(), this), pipes.end());
    }
    PipeCommunication::ClosePipe(handler);
}

bool PipeMessages::SendPipeMessage(const std::shared_ptr<const PipeMessage>& frame, bool sendNow, bool createConnection)
{
    try {
        if (!sendNow) {
            std::lock_guard<std::recursive_mutex> lock(queueMutex);
            // The copy takes frame->length bytes, so the header must be filled in and that many
            // bytes must exist behind it. createConnection plays no part for a queued frame.
            queue.push_back(std::make_shared<PipeMessageCharDataContainer>(frame.get(), frame->length));
            return true;
        }
        if (!SetupForWriting(true, createConnection))
            return false;
        return DoSendPipeMessage(frame.get());
    } catch (const PipeExceptionNoProcessConnected&) {
        return false;
    } catch (const SolvikException& e) {
        OutputToConsole(std::string("Error communicating to/from Arkelio Service - Make sure that the ")
            + BuildConfiguration::ProgramNameNonLocalized + "Service is running - " + e.GetText() + "\n");
        Reset();
        return false;
    }
}

bool PipeMessages::SetupForWriting(bool force, bool createConnection)
{
    if (blocked)
        return false;
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    if (!writeAllowed) {
        if (force) {
            writeAllowed = true;
        } else if (allowNextWrite.exchange(false)) {
            writeAllowed = true;
        } else {
            return false;
        }
    }
    if (PipeCommunication::IsPipeValid(handler))
        return true;
    if (!createConnection)
        return false;
    InitiateWriteConnection();
    return true;
}

void PipeMessages::InitiateWriteConnection()
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    // Opening a FIFO for writing without blocking fails at once when nobody reads it, instead of
    // waiting for a reader. The flag stays set for a later SetupForReading.
    nonBlocking = true;
    if (!PipeCommunication::SetupArkelioPipe(handler, path, "wb", true) || handler.fd < 0)
        throw SolvikException("Error creating pipe");
}

void PipeMessages::FlushQueuedMessages(bool force, bool createConnection)
{
    {
        // Checked first so that an empty queue neither opens the pipe nor uses up allowNextWrite.
        std::lock_guard<std::recursive_mutex> lock(queueMutex);
        if (queue.empty())
            return;
    }
    // A refusal drops the queued frames, but an exception from the opening leaves them in place
    // for a later flush.
    if (!SetupForWriting(force, createConnection)) {
        std::lock_guard<std::recursive_mutex> lock(queueMutex);
        queue.clear();
        return;
    }
    std::unique_ptr<PipeMessageCharDataContainer> composite;
    {
        std::lock_guard<std::recursive_mutex> lock(queueMutex);
        // Summed in 64 bits so that a long queue cannot wrap past the limit test. Frames of 12 and
        // 1056 bytes give 16 + 12 + 1056 = 1084, and are copied to offsets 16 and 28.
        std::uint64_t length = CompositeHeaderSize;
        for (const SharedPipeFrame& frame : queue)
            length += frame->Size();
        if (length > PipeMessageMaxLength) {
            queue.clear(); // the reader would refuse it whole
            return;
        }
        composite = std::make_unique<PipeMessageCharDataContainer>(static_cast<std::uint32_t>(length));
        PipeMessage* header = composite->Message();
        header->length = static_cast<std::uint32_t>(length);
        header->type = MessageComposite;
        header->sequenceId = NoReplySequenceId;
        const auto count = static_cast<std::uint32_t>(queue.size());
        std::memcpy(composite->Data() + PipeMessageHeaderSize, &count, sizeof count);
        std::size_t offset = CompositeHeaderSize;
        for (const SharedPipeFrame& frame : queue) {
            std::memcpy(composite->Data() + offset, frame->Data(), frame->Size());
            offset += frame->Size();
        }
        // Emptied before the write, which runs without queueMutex so that senders can go on
        // queueing; a failed write does not put these frames back.
        queue.clear();
    }
    DoSendPipeMessage(composite->Message());
}

// Neither forces permission nor opens a connection, so frames queued while no pipe is open are
// dropped here.
void PipeMessages::CheckFlushQueuedMessages()
{
    try {
        FlushQueuedMessages(false, false);
    } catch (const PipeExceptionNoProcessConnected&) {
    } catch (const SolvikException& e) {
        OutputToConsole("Error communicating to/from Arkelio Service - " + e.GetText() + "\n");
    }
}

bool PipeMessages::DoSendPipeMessage(const PipeMessage* frame)
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    if (PipeCommunication::SendPipeMessage(handler, frame))
        return true;
    // Part of a frame may be in the pipe: start over on a fresh connection.
    Reset();
    return false;
}

void PipeMessages::SetupForReading()
{
    if (blocked)
        return;
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    if (!PipeCommunication::IsPipeValid(handler))
        PipeCommunication::SetupArkelioPipe(handler, path, "rb", nonBlocking);
}

std::unique_ptr<PipeMessageCharDataContainer> PipeMessages::ReadNextMessage()
{
    SetupForReading();
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    // SetupForReading has released the mutex, so a reset may have closed the pipe in between; a
    // blocked endpoint may also arrive here without a pipe.
    if (handler.fd < 0)
        return nullptr;
    return PipeCommunication::ReadMessageFromPipe(handler);
}

long PipeMessages::DoRead(void* buffer, std::size_t size)
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    return PipeCommunication::ReadFromPipe(handler, buffer, size);
}

void PipeMessages::WaitForIncoming(int milliseconds)
{
    // Waits in short slices so that a reset or a poll never waits long for the mutex.
    constexpr int Slice = 100;
    // The count goes up by whole slices: 250 ms makes up to three waits of 100 ms, and zero or
    // less returns at once.
    for (int waited = 0; waited < milliseconds; waited += Slice) {
        int state;
        {
            std::lock_guard<std::recursive_mutex> lock(pipeMutex);
            state = handler.fd < 0 ? -1 : PipeCommunication::WaitReadable(handler, Slice);
        }
        if (state == 1)
            return;
        // Without a pipe or a writer there was nothing to wait on, so the slice is slept here,
        // outside the mutex.
        if (state == -1)
            std::this_thread::sleep_for(std::chrono::milliseconds(Slice));
    }
}

// The callback is read once here, so SetCallback must come before; a later call does not reach the
// running loop.
void PipeMessages::RunServerReceiveLoop() { DoReceivePipeMessages(handler.callback, this); }

void PipeMessages::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    writeAllowed = false;
    {
        std::lock_guard<std::recursive_mutex> queueLock(queueMutex);
        queue.clear();
    }
    PipeCommunication::ClosePipe(handler);
}

void PipeMessages::ResetAndBlock()
{
    // Set before the reset, so that calls starting afterwards do not reopen the pipe.
    blocked = true;
    Reset();
}

bool PipeMessages::IsPipeValid()
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    return PipeCommunication::IsPipeValid(handler);
}

void PipeMessages::SetCallback(PipeServerCallback* callback)
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    handler.callback = callback;
}

void PipeMessages::SetNonBlocking(bool value)
{
    std::lock_guard<std::recursive_mutex> lock(pipeMutex);
    nonBlocking = value;
}

void PipeMessages::ResetPipes()
{
    ForEachActivePipe([](PipeMessages* pipe) {
        if (pipe->control)
            pipe->Reset();
    });
}

void PipeMessages::AllowWriting()
{
    allowNextWrite = true;
    ForEachActivePipe([](PipeMessages* pipe) {
        std::lock_guard<std::recursive_mutex> lock(pipe->pipeMutex);
        pipe->writeAllowed = true;
    });
}

void DoReceivePipeMessages(PipeServerCallback* callback, PipeMessages* endpoint)
{
    for (;;) {
        try {
            std::unique_ptr<PipeMessageCharDataContainer> frame = endpoint->ReadNextMessage();
            if (!frame) {
                endpoint->WaitForIncoming(1000);
                continue;
            }
            // The frame is freed at the end of this pass, so a callback that wants to keep it must
            // copy it. A SolvikException thrown by the callback is caught below and resets the
            // pipe just as a read error does.
            if (callback)
                callback->MessageReceived(frame->Message());
        } catch (const SolvikException&) {
            endpoint->Reset();
            endpoint->WaitForIncoming(1000); // a pipe that cannot open must not spin
        }
    }
}

} // namespace ArkelioNative
