#pragma once

#include "ArkelioModel/IPC/PipeMessages.h"

#include <memory>
#include <mutex>

namespace ArkelioNative {

// The library's two pipe endpoints: the control pipe it writes and the log
// pipe it reads.
class IPCController
{
public:
    void InitControlPipe();
    PipeMessages* GetControlPipe();
    // Made on first use, reading without blocking.
    PipeMessages* GetLogPipe();

private:
    std::mutex mutex;
    std::unique_ptr<PipeMessages> logPipe;
    std::unique_ptr<PipeMessages> controlPipe;
};

} // namespace ArkelioNative
