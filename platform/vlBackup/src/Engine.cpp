/*
 * Holds the engine's one instance and the steps its calls share: building error answers, sending
 * events and going back to a fresh start. A failed call's error answer is also stored as the last
 * error, then kept under the function's name like an ordinary answer. Events go to one of two
 * places, chosen by the function's name. The data folder is set before the machine is read, at
 * construction and on reset, since the settings file is looked up in it.
 */
#include "Engine.h"

#include "DriveWatch.h"
#include "EngineSettings.h"
#include "RunJobs.h"

#include <unistd.h>

#include <cstring>
#include <fstream>

namespace vl::engine {

std::wstring errorAnswer(const std::wstring& code, const std::wstring& criticity, const std::wstring& message)
{
    return L"<error code=\"" + scripting::xmlEscape(code) + L"\" criticity=\"" + scripting::xmlEscape(criticity)
        + L"\">" + scripting::xmlEscape(message) + L"</error>";
}

std::filesystem::path defaultDataFolder() { return scripting::defaultEngineFolder(); }

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine()
{
    setDataFolder(defaultDataFolder());
    findWorld();
}

std::wstring Engine::fail(const std::wstring& code, const std::wstring& criticity, const std::wstring& message)
{
    std::wstring answer = errorAnswer(code, criticity, message);
    m_script.setLastError(answer);
    return answer;
}

const wchar_t* Engine::failedCall(const char* function, const char* what) noexcept
{
    try {
        const std::wstring answer
            = fail(L"65755", L"HIGH", L"The engine could not do this: " + scripting::wideFromUtf8(what));
        return m_answers.keep(function, answer);
    } catch (...) {
        // Building the answer can itself throw, for example when memory runs out, and an exception
        // leaving a noexcept function ends the process; a literal needs no allocation.
        return L"";
    }
}

void Engine::emit(const char* function, std::vector<std::wstring> defaults)
{
    std::vector<std::wstring> events;
    // A reaction replaces the defaults even when it splits into no events, which silences the
    // call.
    if (auto reaction = m_script.takeReaction(function))
        events = scripting::splitEvents(*reaction);
    else
        events = std::move(defaults);
    if (events.empty())
        return;
    if (std::strncmp(function, "vlAPP_", 6) == 0)
        m_appEvents.postFromCall(std::move(events));
    else
        m_script.queueEvents(std::move(events));
}

void Engine::reset()
{
    // Jobs first: they post events into the script that is reset next.
    RunJobs::instance().reset();
    // Joins the watch's thread before the channel it posts into is reset.
    DriveWatch::instance().reset();
    m_appEvents.reset();
    m_script.reset();
    m_answers.clear();
    std::lock_guard lock(m_stateMutex);
    m_catalogue.clearOverrides();
    language.clear();
    productNumber.clear();
    brandingName.clear();
    installPath.clear();
    applicationName.clear();
    releaseInstanceLock();
    metaTags.clear();
    backupStarted = false;
    countMachineProcesses = true;
    treeLocalRoot.clear();
    deviceFolder.clear();
    startDrive.clear();
    drivePresence = -1;
    setDataFolder(defaultDataFolder());
    findWorld();
}

bool Engine::managerInstalled() const
{
    std::error_code error;
    return std::filesystem::is_directory(managerFolder(), error);
}

std::wstring Engine::hostId()
{
    std::ifstream in("/etc/machine-id");
    std::string id;
    std::getline(in, id);
    if (id.empty()) {
        // Fallback for a missing or empty id file. The last byte stays zero because gethostname is
        // not given it, so a cut name is still terminated.
        char name[256] = {};
        if (gethostname(name, sizeof(name) - 1) == 0)
            id = name;
    }
    return scripting::wideFromUtf8(id);
}

std::wstring Engine::engineStartedEvent()
{
    return std::wstring(L"<event type=\"engine_started\"><start><roots><dao type=\"FILE\"><local>") + kLocalHostRoot
        + L"</local><host>" + kHostRoot + L"</host><device>" + kDeviceRoot
        + L"</device></dao></roots><host><property>" + scripting::xmlEscape(hostId())
        + L"</property></host></start></event>";
}

} // namespace vl::engine
