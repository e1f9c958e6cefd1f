/*
 * Polls a folder of drive folders and turns the difference between two looks into events. A scan
 * records the prepared drives and, if an interval is set, starts the thread; a later check
 * compares a fresh listing with the recorded one, posts the changes and keeps the new listing.
 * Setting a folder only stops the thread and forgets the drives, so the thread starts again with
 * the next scan. One mutex guards the folder, interval, flags and known drives.
 */
#include "DriveWatch.h"

#include "Engine.h"
#include "vlBackupControl.h"

#include <chrono>

namespace vl::engine {

namespace {

namespace fs = std::filesystem;

std::wstring attribute(const wchar_t* name, const std::string& value)
{
    return std::wstring(L" ") + name + L"=\"" + scripting::xmlEscape(scripting::wideFromUtf8(value)) + L"\"";
}

// Each drive folder with the first copy of the application at its top.
std::map<std::string, std::string> preparedDrives(const fs::path& folder)
{
    std::map<std::string, std::string> drives;
    std::error_code error;
    // A folder that can't be opened yields no entries, so a missing drives folder reads as no
    // drives at all.
    for (const auto& drive : fs::directory_iterator(folder, error)) {
        if (!drive.is_directory(error) || drive.is_symlink(error))
            continue;
        // Directory order is unspecified, so the lowest path wins: with b.app and a.app on a
        // drive, a.app is kept. Otherwise changes() could see a swap where nothing changed.
        std::string copy;
        for (const auto& entry : fs::directory_iterator(drive.path(), error)) {
            const fs::path& bundle = entry.path();
            if (bundle.extension() == ".app" && fs::is_directory(bundle / "Contents" / "MacOS", error)
                && (copy.empty() || bundle.string() < copy))
                copy = bundle.string();
        }
        if (!copy.empty())
            drives.emplace(drive.path().string(), copy);
    }
    return drives;
}

std::wstring foundEvent(const std::string& copy)
{
    return L"<event type=\"backup_installation_found\"" + attribute(L"installationPath", copy) + L"/>";
}

} // namespace

DriveWatch& DriveWatch::instance()
{
    static DriveWatch watch;
    return watch;
}

// Destroying a thread that is still joinable ends the process, so it is joined first.
DriveWatch::~DriveWatch() { stopThread(); }

void DriveWatch::setFolder(fs::path folder, int intervalMs)
{
    // Joined before the lock is taken: run() needs m_mutex to see the stop flag, so joining with
    // it held would deadlock.
    stopThread();
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
    m_intervalMs = intervalMs;
    m_known.clear();
    m_watching = false;
}

std::vector<std::wstring> DriveWatch::scan(const fs::path& dataFolder)
{
    std::vector<std::wstring> events;
    bool startThread = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_folder.empty())
            m_folder = dataFolder / "drives";
        m_known = preparedDrives(m_folder);
        for (const auto& [drive, copy] : m_known)
            events.push_back(foundEvent(copy));
        // With an interval of 0 the watch counts as on but has no thread; changes are then found
        // only when check() is called.
        startThread = !m_watching && m_intervalMs > 0;
        m_watching = true;
        m_stopping = false;
    }
    if (startThread && !m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    return events;
}

std::vector<std::wstring> DriveWatch::changes()
{
    std::vector<std::wstring> events;
    std::lock_guard lock(m_mutex);
    if (m_folder.empty())
        return events;
    auto now = preparedDrives(m_folder);
    for (const auto& [drive, copy] : m_known) {
        const auto still = now.find(drive);
        // A drive whose copy went from a.app to b.app gives two events, unplugged here and found
        // below.
        if (still == now.end() || still->second != copy)
            events.push_back(L"<event type=\"backup_installation_device_unplugged\"" + attribute(L"path", drive) + L"/>");
    }
    for (const auto& [drive, copy] : now) {
        const auto before = m_known.find(drive);
        if (before == m_known.end() || before->second != copy)
            events.push_back(foundEvent(copy));
    }
    m_known = std::move(now);
    return events;
}

std::size_t DriveWatch::check()
{
    auto events = changes();
    const std::size_t count = events.size();
    Engine::instance().appEvents().postFromCall(std::move(events));
    return count;
}

void DriveWatch::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopping; });
        if (m_stopping)
            break;
        // changes() locks m_mutex itself, and that mutex is not recursive.
        lock.unlock();
        check();
        lock.lock();
    }
}

void DriveWatch::stopThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DriveWatch::reset()
{
    stopThread();
    std::lock_guard lock(m_mutex);
    m_folder.clear();
    m_intervalMs = 1000;
    m_known.clear();
    m_watching = false;
}

} // namespace vl::engine

using vl::engine::DriveWatch;

extern "C" {

void vlBackupControl_WatchDrives(const wchar_t* folder, int intervalMs)
{
    // A negative interval becomes 0, which means no thread.
    DriveWatch::instance().setFolder(
        vl::scripting::utf8FromWide(vl::scripting::wide(folder)), intervalMs < 0 ? 0 : intervalMs);
}

size_t vlBackupControl_CheckDrives(void) { return DriveWatch::instance().check(); }

void vlBackupControl_PushButton(void)
{
    vl::engine::Engine::instance().appEvents().postFromCall({ L"<event type=\"button_pushed\"/>" });
}

} // extern "C"
