/*
 * Creates the two pipe endpoints and hands out raw pointers that IPCController keeps owning; one
 * mutex guards both. GetControlPipe returns null until InitControlPipe has run, whereas GetLogPipe
 * builds its pipe itself.
 */
#include "ArkelioModel/UIProcess/IPCController.h"

#include "ArkelioModel/UIProcess/ArkelioProcess.h"
#include "ArkelioModel/Utility/Environment.h"

namespace ArkelioNative {

void IPCController::InitControlPipe()
{
    auto pipe = std::make_unique<PipeMessages>(Utility::Environment::GetPipesFolder() + "/" + CtrlPipeName, true);
    std::lock_guard<std::mutex> lock(mutex);
    // A repeated call destroys the previous endpoint, so pointers obtained earlier from
    // GetControlPipe become invalid.
    controlPipe = std::move(pipe);
}

PipeMessages* IPCController::GetControlPipe()
{
    std::lock_guard<std::mutex> lock(mutex);
    return controlPipe.get();
}

PipeMessages* IPCController::GetLogPipe()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!logPipe) {
        logPipe = std::make_unique<PipeMessages>(Utility::Environment::GetPipesFolder() + "/" + LogPipeName, false);
        logPipe->SetNonBlocking(true);
    }
    return logPipe.get();
}

} // namespace ArkelioNative
