// Frames from the service's log pipe, handled by a controller as the receive
// thread hands them over, and the backup-cycle reply read as the caller would.
#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/IPC/PipeMessage.h"
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/Utility/Environment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

using namespace ArkelioNative;

namespace {

ArkelioPreferencesController& Controller()
{
    static ArkelioPreferencesController* controller = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Utility::customUserDataFolder = pattern;
        ::setenv("ARKELIO_PIPES_FOLDER", pattern.c_str(), 1);
        // Every corpus replay is a process of its own: leave nothing behind.
        static std::string folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        wantLogging = false;
        return new ArkelioPreferencesController;
    }();
    return *controller;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < PipeMessageHeaderSize || size > PipeMessageMaxLength)
        return 0;
    // The transport hands over a frame whose header length is the byte count
    // it read, in a container of its own.
    PipeMessageCharDataContainer frame(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size));
    frame.Message()->length = static_cast<std::uint32_t>(size);
    BackupUpdateState state{};
    try {
        Controller().ParseMessage(frame.Message(), state);
    } catch (const SolvikException&) {
        // An unknown type: the receive loop resets the pipe.
    }
    // What a host reads back from a progress record.
    long long backedUp = 0, toScan = 0;
    Controller().GetBackupProgressStats(&backedUp, &toScan);
    if (toScan < 0)
        __builtin_trap();
    (void)Controller().GetBackupProgressStatMessage(true);
    if (frame.Message()->type == MessageBackupCycleReply && !CheckPipeFrame(frame.Message(), size)) {
        Model::BackupCycle cycle;
        try {
            BackupCycleDeSerialize(frame.Data() + BackupCycleReplyHeaderSize,
                static_cast<long long>(size - BackupCycleReplyHeaderSize), cycle);
        } catch (const std::exception&) {
        } catch (const SolvikException&) {
        }
    }
    return 0;
}
