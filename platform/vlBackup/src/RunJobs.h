#pragma once

// The engine's long-running work and its settings: the backup or live run,
// the restore, the online run, the size estimate and the online account's
// sign-ins and creations, each on its own worker
// thread, and the online session. Jobs take a copy of what they need when
// they start and reach the application through the event queue; they take
// the engine's state lock only through lockUnlessStopped: a job told to
// stop ends without waiting for a call that holds it. A job sends its events
// through its worker (Worker::post), so that a job given up says nothing more.

#include "Worker.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vl::engine {

// Starts a backup ("sync") or live run of the open profile; its answer.
// Only under the engine's state lock.
std::wstring startLocalRun(class Engine& engine, const std::wstring& kind);

class RunJobs
{
public:
    static RunJobs& instance();

    Worker run{ &RunJobs::post };
    Worker restore{ &RunJobs::post };
    Worker online{ &RunJobs::post };
    Worker estimate{ &RunJobs::post };
    // Sign-ins and account creations, each in its turn: never behind or in place of an online run.
    Worker account{ &RunJobs::post };
    // A log off that follows a stopped run or restore: it takes effect once they have ended.
    Worker logOff{ &RunJobs::post };

    std::atomic<long long> freeSpaceLimit{ -1 };
    std::atomic_int itemDelayMs{ 0 };
    std::atomic_int holdAfterItems{ 0 };
    std::atomic_int liveIntervalMs{ 1000 };
    std::atomic_bool onlineSupported{ false };
    // The last run started is a live one: while it goes on, a backup asked
    // for follows it as a live run too, and a restore may run beside it.
    std::atomic_bool liveRun{ false };
    // The profile of the last run started; only under the engine's state lock.
    std::wstring runProfile;
    // Stop was asked for the run: a live run it ends says that live backup no longer watches.
    std::atomic_bool stopAsked{ false };
    // Deletions waiting for a stopped run or restore: nothing new starts
    // before them (a run waiting for that restore would wait for them too).
    // Each engine counts its own: a deletion cut off at teardown, still held
    // in its call, counts down the count it began with, never the next
    // engine's. Replaced only under the engine's state lock.
    std::shared_ptr<std::atomic_int> deletions = std::make_shared<std::atomic_int>(0);
    // Live backup itself was told to end (a stop of the "live" kind, a log
    // off): a pass asked for during it does not take up watching again.
    std::atomic_bool liveEnds{ false };
    // Backups asked during live backup that have not taken their turn yet:
    // live backup stopped before them watches on after them.
    std::atomic_int liveFollowers{ 0 };
    // Each opening of a profile is a session; a log off asked for and still
    // waiting for the work before it closes `closingSession` if that is still
    // the open one (not opened again since). Changed only under the engine's state lock.
    std::atomic<std::uint64_t> session{ 0 };
    // Restores begun and ended, each adding one: odd while one writes.
    std::atomic<std::uint64_t> restoreMark{ 0 };
    std::uint64_t closingSession = 0;
    // A log off asked for waits for the run and restore asked before it; a
    // run or restore asked after it follows it. Only under the state lock.
    bool logOffAsked = false;
    // (One stopped with the engine leaves nothing waiting.)
    [[nodiscard]] bool logOffWaits() const { return logOffAsked && logOff.busy(); }
    // The open profile is being logged off: nothing new of it starts. Only under the state lock.
    [[nodiscard]] bool closing() const { return logOffWaits() && closingSession == session; }
    // What the engine's settings say of the online service, unless a test
    // switched it through the control interface.
    void findOnlineService(bool available);
    void controlOnlineService(bool available);

    // The online session: only under the engine's state lock.
    std::wstring onlineEmail;
    std::string onlineKey;

    // Stops and joins every job, settings and session back to their defaults.
    void reset();
    // Waits until the run, the restore, the online run, the estimate, the account's work and a log off have ended.
    bool waitIdle(int timeoutMs);
    // Stops and joins every job (the engine stops or is torn down).
    void stopAll();
    // The engine's state lock for a job, or none once the job is told to stop.
    static std::unique_lock<std::mutex> lockUnlessStopped(Worker& worker);

    // Appends events to the queue vlBackup_GetEvents empties.
    static void post(std::vector<std::wstring> events);

    // A backup run leaves a mark in the data folder while it goes on. A mark
    // found when the profile is next opened is a run that never reached its
    // end (the process was killed): the open tells it in the event log.
    static void markRunStarted(const std::filesystem::path& dataFolder, const std::wstring& profile);
    static void markRunEnded(const std::filesystem::path& dataFolder, const std::wstring& profile);
    // The computer's record of a profile's copies whose flush failed (drive::DriveCopy).
    static std::filesystem::path unconfirmedRecord(const std::filesystem::path& dataFolder, const std::wstring& profile);
    // The event that tells of such a run, or nothing.
    std::wstring interruptedRunEvent(const std::filesystem::path& dataFolder, const std::wstring& profile);

private:
    std::atomic_bool m_onlineControlled{ false };

    RunJobs() = default;
};

} // namespace vl::engine
