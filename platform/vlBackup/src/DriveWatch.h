#pragma once

// Drives plugged in and out, as folders: each sub-folder of the drives folder
// stands for a plugged drive, and one that holds a copy of the backup
// application (a ".app" bundle with "Contents/MacOS" at its top) is a
// prepared drive. The watch reports a prepared drive that appears as
// "backup_installation_found" and one that goes as
// "backup_installation_device_unplugged", through the application events.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::engine {

class DriveWatch
{
public:
    static DriveWatch& instance();
    ~DriveWatch();

    // Watches `folder` (empty: the engine data folder's "drives"); with
    // intervalMs > 0 on a thread of its own, otherwise only when checked.
    void setFolder(std::filesystem::path folder, int intervalMs);
    // The scan of the plugged drives: an event for every copy on them now;
    // the watch goes on from there. `dataFolder` gives the default folder.
    std::vector<std::wstring> scan(const std::filesystem::path& dataFolder);
    // Compares the drives with what is known and posts the events; returns their number.
    std::size_t check();
    // Stops watching and forgets the drives; back to the default folder.
    void reset();

private:
    DriveWatch() = default;
    std::vector<std::wstring> changes();
    void run();
    void stopThread();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::filesystem::path m_folder;
    int m_intervalMs = 1000;
    bool m_watching = false;
    bool m_stopping = false;
    // Drive folder -> the copy found on it.
    std::map<std::string, std::string> m_known;
    std::thread m_thread;
};

} // namespace vl::engine
