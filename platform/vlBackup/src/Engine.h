#pragma once

// The stand-in engine's shared state and the one way every exported function
// runs: journal the call, answer a queued answer or do the default work, emit
// the call's events (a queued reaction or the defaults), keep the answer alive
// until the next call of the same function.

#include "AppEventChannel.h"
#include "Catalogue.h"
#include "ProfileStore.h"
#include "Script.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class QString;

namespace vl::engine {

using scripting::Argument;

// Root ids of the four file systems the trees browse.
inline constexpr wchar_t kLocalHostRoot[] = L"dao:local-host";
inline constexpr wchar_t kOnlineLocalHostRoot[] = L"dao:online-local-host";
inline constexpr wchar_t kHostRoot[] = L"dao:host";
inline constexpr wchar_t kDeviceRoot[] = L"dao:device";

// Answer forms.
inline constexpr wchar_t kSuccess[] = L"<result><status>SUCCESS</status></result>";
std::wstring errorAnswer(const std::wstring& code, const std::wstring& criticity, const std::wstring& message);

// Journal arguments.
inline Argument text(const wchar_t* value) { return { scripting::wide(value), false, value }; }
inline Argument secret(const wchar_t* value) { return { scripting::wide(value), true, value }; }
inline Argument number(long long value) { return { std::to_wstring(value), false }; }
inline Argument unsignedNumber(unsigned long long value) { return { std::to_wstring(value), false }; }

// The events a call emits by default; replaced by a queued reaction. Work
// that waits (for a job to end) is handed over to run once the state lock is
// released: a job stuck in a call must never hold up every other call.
class Emitter
{
public:
    void event(std::wstring text) { m_events.push_back(std::move(text)); }
    [[nodiscard]] std::vector<std::wstring> take() { return std::move(m_events); }
    void afterUnlock(std::function<void()> wait) { m_waits.push_back(std::move(wait)); }
    void runWaits()
    {
        for (const auto& wait : m_waits)
            wait();
    }

private:
    std::vector<std::wstring> m_events;
    std::vector<std::function<void()>> m_waits;
};

// State of the engine, one per process. Work functions run with the state
// lock held; callbacks never do.
class Engine
{
public:
    static Engine& instance();

    // Nothing is thrown out of the engine's C functions: a failure inside one
    // is its error answer and the last error.
    template <typename Work>
    const wchar_t* call(const char* function, std::initializer_list<Argument> arguments, Work&& work)
    {
        return callWith(true, function, arguments, work);
    }
    // For work that takes the state lock itself, if at all: a call that must
    // answer while a job holds it (the event poll, a stop).
    template <typename Work>
    const wchar_t* callUnlocked(const char* function, std::initializer_list<Argument> arguments, Work&& work)
    {
        return callWith(false, function, arguments, work);
    }

private:
    template <typename Work>
    const wchar_t* callWith(bool locked, const char* function, std::initializer_list<Argument> arguments, Work& work)
    {
        try {
            return callThrough(locked, function, arguments, work);
        } catch (const std::exception& error) {
            return failedCall(function, error.what());
        } catch (...) {
            return failedCall(function, "unknown failure");
        }
    }

public:
    scripting::Script& script() { return m_script; }
    AppEventChannel& appEvents() { return m_appEvents; }
    scripting::AnswerSlots& answers() { return m_answers; }

private:
    template <typename Work>
    const wchar_t* callThrough(bool locked, const char* function, std::initializer_list<Argument> arguments, Work& work)
    {
        const std::vector<Argument> given(arguments);
        m_script.record(function, given);
        m_answers.releaseBefore(function, given);
        Emitter emitter;
        std::wstring answer;
        if (auto scripted = m_script.takeAnswer(function)) {
            answer = std::move(*scripted);
        } else {
            if (locked) {
                std::lock_guard lock(m_stateMutex);
                answer = work(emitter);
            } else {
                answer = work(emitter);
            }
            emitter.runWaits();
        }
        emit(function, emitter.take());
        return m_answers.keep(function, std::move(answer));
    }
    const wchar_t* failedCall(const char* function, const char* what) noexcept;

public:
    // State below: only with the state lock (inside work, or through locked()).
    std::unique_lock<std::mutex> locked() { return std::unique_lock(m_stateMutex); }
    std::unique_lock<std::mutex> locked(std::try_to_lock_t) { return std::unique_lock(m_stateMutex, std::try_to_lock); }
    ProfileStore& profiles() { return m_profiles; }
    Catalogue& catalogue() { return m_catalogue; }
    std::filesystem::path dataFolder() const { return m_dataFolder; }
    void setDataFolder(std::filesystem::path folder);

    std::wstring language;
    std::wstring productNumber;
    std::wstring brandingName;
    std::wstring installPath;
    std::wstring applicationName;
    std::map<std::wstring, std::wstring> metaTags;
    // The tray agent's installation lives in the data folder, so that a later
    // start knows it is there (the first profile becomes its default, not
    // every new one).
    std::filesystem::path managerFolder() const { return m_dataFolder / "Manager"; }
    bool managerInstalled() const;
    bool backupStarted = false;
    // Off: running processes are not looked up on the machine, so a test's
    // answer does not depend on programs that happen to run beside it.
    bool countMachineProcesses = true;
    // Set through the control interface only: they take the place of the
    // home and drive the engine found.
    std::filesystem::path treeLocalRoot;
    std::filesystem::path deviceFolder;
    // What the engine found on the machine at its start (findWorld): the
    // person's home, the local disk it backs up and its trees show; and the
    // drive the program runs from or was started on.
    std::filesystem::path home;
    std::filesystem::path startDrive;
    // Why the home found cannot be backed up (then empty), in English.
    std::wstring homeProblem;
    // The web page of the marketing campaign the settings file announces
    // ("campaign"); empty: none.
    std::string campaign;
    // The open profile's drive folder when last looked at: 1 there, 0 gone
    // (reported), 2 missing since the profile was opened, -1 no profile
    // open; and when the event poll looks again.
    int drivePresence = -1;
    std::chrono::steady_clock::time_point nextDriveCheck;
    // Where the open profile's data lies and the folder said in its plug
    // events, found when watching began: the poll reads no locations.
    std::wstring watchedBackup;
    std::wstring watchedShown;

    // The engine's identity of this computer and its tree roots.
    static std::wstring hostId();
    static std::wstring engineStartedEvent();
    // The "marketing_campaign_check" event of that campaign, as the engine
    // sends it at its start; empty without a campaign.
    std::wstring campaignEvent();

    // The local disk the trees show and the runs walk: absolute and clean;
    // empty when there is none to use (see homeProblem).
    QString localRoot() const;
    // The backup drive's folder: the program's drive, else <data folder>/device.
    QString drive() const;
    // Reads the machine and the engine's settings file ("engine.ini" in the
    // data folder: "home", "online"): where the person's files are and
    // whether the simulated online service is there.
    void findWorld();
    // The program's drive, from the install path it started the engine with.
    void setStartDrive(const std::wstring& installPath);

    // Sets the backup family's last error to an error answer and returns it.
    std::wstring fail(const std::wstring& code, const std::wstring& criticity, const std::wstring& message);

    // Everything back to a fresh engine on the default data folder.
    void reset();

private:
    Engine();
    void emit(const char* function, std::vector<std::wstring> defaults);

    scripting::Script m_script;
    scripting::AnswerSlots m_answers;
    AppEventChannel m_appEvents;
    std::mutex m_stateMutex;
    ProfileStore m_profiles;
    Catalogue m_catalogue;
    std::filesystem::path m_dataFolder;
};

// Lets another copy of the program run (the engine is torn down or reset).
void releaseInstanceLock();

// Default data folder: $XDG_DATA_HOME (or ~/.local/share) / VelmoraEngine.
std::filesystem::path defaultDataFolder();

} // namespace vl::engine
