// Backup engine life cycle, event queue and last error (vlBackup_).

#include "Engine.h"

#include "DesktopProfiles.h"
#include "OnlineAccounts.h"
#include "RunJobs.h"

#include <chrono>

using namespace vl::engine;
using vl::scripting::wide;

namespace {

// Tells every job to stop at once; they are joined once the state lock is
// released (a job stuck in a call is cut off after a bounded time).
void stopJobs(Emitter& events)
{
    RunJobs& jobs = RunJobs::instance();
    jobs.liveEnds = true; // no stopped pass takes up watching again
    for (Worker* worker : { &jobs.run, &jobs.restore, &jobs.online, &jobs.estimate, &jobs.account })
        worker->stop();
    events.afterUnlock([] { RunJobs::instance().stopAll(); });
}

} // namespace

extern "C" {

const wchar_t* vlBackup_Setup(void)
{
    return Engine::instance().call("vlBackup_Setup", {}, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_Start(
    const wchar_t* installPath, const wchar_t* brandingName, const wchar_t* productId, const wchar_t* version)
{
    return Engine::instance().call("vlBackup_Start",
        { text(installPath), text(brandingName), text(productId), text(version) }, [&](Emitter& events) {
            Engine& engine = Engine::instance();
            engine.backupStarted = true;
            // Started again on another drive (the one chosen in the wizard, a tray agent's copy).
            engine.setStartDrive(wide(installPath));
            desktop::watchDrive(engine);
            events.event(Engine::engineStartedEvent());
            // A machine that reaches the online service says so at the start;
            // the automatic online backup waits for it.
            if (RunJobs::instance().onlineSupported)
                events.event(online::connectionEvent());
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_GetEvents(int maxEvents)
{
    Engine& engine = Engine::instance();
    // Never waits for the state lock: a job writing a record holds it.
    return engine.callUnlocked("vlBackup_GetEvents", { number(maxEvents) }, [&](Emitter&) {
        // The poll also looks, now and then, whether the open profile's drive
        // is still there; the next poll does when the state is busy.
        const auto now = std::chrono::steady_clock::now();
        if (const auto lock = engine.locked(std::try_to_lock); lock.owns_lock() && now >= engine.nextDriveCheck) {
            engine.nextDriveCheck = now + std::chrono::milliseconds(200);
            engine.script().queueEvents(desktop::driveEvents(engine));
        }
        // Every queued event: the argument does not cut the batch, so a run's
        // items never wait for further polls.
        return vl::scripting::eventsDocument(engine.script().takeEvents(0));
    });
}

const wchar_t* vlBackup_Stop(void)
{
    return Engine::instance().call("vlBackup_Stop", {}, [](Emitter& events) {
        stopJobs(events);
        Engine::instance().backupStarted = false;
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_TearDown(void)
{
    return Engine::instance().call("vlBackup_TearDown", {}, [](Emitter& events) {
        Engine& engine = Engine::instance();
        stopJobs(events);
        engine.backupStarted = false;
        engine.profiles().current.clear();
        engine.drivePresence = -1;
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_GetLastError(void)
{
    Engine& engine = Engine::instance();
    return engine.call("vlBackup_GetLastError", {}, [&](Emitter&) { return engine.script().lastError(); });
}

const wchar_t* vlBackup_ClearLastError(void)
{
    Engine& engine = Engine::instance();
    return engine.call("vlBackup_ClearLastError", {}, [&](Emitter&) {
        engine.script().setLastError({});
        return std::wstring(kSuccess);
    });
}

} // extern "C"
