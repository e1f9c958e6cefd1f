#pragma once

#include "ArkelioModel/IPC/PipeMessage.h"

#include <csignal>
#include <string>
#include <vector>

// The stand-in service: reads requests from the control pipe, answers on the
// log pipe, and carries out the commands tests leave in "standin-commands" in
// its data folder (one per line):
//   raw <hex>        write these bytes to the log pipe as they are
//   log <text>       send a text line (100)
//   progress <n>     send n progress records (106)
//   mute | unmute    stop or resume answering requests
//   crash            end by SIGABRT
//   exit <code>      end normally
// Every request received is journaled in "standin-journal" ("<type> <id> <value>").
class StandInService
{
public:
    StandInService(std::string dataFolder, std::string pipesFolder);

    // Opens the control pipe, then writes the pid file; false when it cannot.
    bool Start();
    // Runs until SIGTERM or an exit command; the process's exit code.
    int Run();

    static volatile std::sig_atomic_t terminate;
    static volatile std::sig_atomic_t openLogPipe;

private:
    void OpenControlPipe(bool recreate);
    void ReadRequests();
    void HandleRequest(const ArkelioNative::PipeMessage* frame, std::uint32_t length);
    void TakeLogSignal();
    void Answer(const void* frame, std::uint32_t length);
    bool SendBytes(const char* bytes, std::size_t length);
    void RunCommands();
    bool RunCommand(const std::string& line, int& exitCode);
    void Journal(const std::string& line);
    std::string File(const char* name) const { return dataFolder + "/" + name; }

    std::string dataFolder;
    std::string pipesFolder;
    int controlFd = -1;
    int logFd = -1;
    bool logWanted = false;
    bool muted = false;
    bool running = true;
    std::string incoming;
};
