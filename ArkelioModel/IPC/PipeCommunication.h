#pragma once

#include "ArkelioModel/IPC/PipeMessage.h"

#include <memory>
#include <string>

namespace ArkelioNative {

// One end of a FIFO: its path, the receive callback and the open descriptor.
class PipeHandlerUnix
{
public:
    explicit PipeHandlerUnix(std::string path)
        : path(std::move(path))
    { }

    std::string path;
    PipeServerCallback* callback = nullptr;
    int fd = -1;
};

namespace PipeCommunication {

// Creates the FIFO (0600; the reading side always makes a new one) and opens
// it: "rb" for reading, anything else for writing. The folder must be one
// that others cannot plant files in, or a sticky folder such as /tmp, and the
// opened file must be a FIFO of this user; no link is followed. Throws
// PipeExceptionNoProcessConnected when nobody reads a FIFO opened for writing.
bool SetupArkelioPipe(PipeHandlerUnix& handler, const std::string& path, const char* mode, bool nonBlocking);
// Writes one whole frame; false after 2000 writes without completing. Throws
// on errors and after 10 seconds.
bool SendPipeMessage(PipeHandlerUnix& handler, const PipeMessage* frame);
// Reads one whole frame, or null when none is waiting or its length is out of
// bounds (the pipe is then drained). Throws on errors and after 10 seconds.
std::unique_ptr<PipeMessageCharDataContainer> ReadMessageFromPipe(PipeHandlerUnix& handler);
long ReadFromPipe(PipeHandlerUnix& handler, void* buffer, std::size_t size);
void ClosePipe(PipeHandlerUnix& handler);
bool IsPipeValid(const PipeHandlerUnix& handler);
bool IsFileDescriptorValid(int fd);
// Waits up to `milliseconds` for bytes to read: 1 readable, 0 time-out, -1
// when the writer has gone (end of file waiting).
int WaitReadable(const PipeHandlerUnix& handler, int milliseconds);

} // namespace PipeCommunication
} // namespace ArkelioNative
