// Application services (vlAPP_): set-up, events, translation, language, meta
// tags, updates, the companion program, processes and the drive scan. The
// stand-in starts no process: updates and installs are recorded and answered
// with the events the application reads.

#include "DriveList.h"
#include "DriveWatch.h"
#include "Engine.h"
#include "platform/macos/ProcessControl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace vl::engine;
using vl::scripting::wide;
using vl::scripting::xmlEscape;

namespace {

const wchar_t kManager[] = L"MANAGER";

std::wstring attr(const wchar_t* name, const std::wstring& value)
{
    return std::wstring(L" ") + name + L"=\"" + xmlEscape(value) + L"\"";
}

// The session folder a process runs with (its XDG_RUNTIME_DIR), empty when none.
std::string runtimeFolderOf(const std::filesystem::path& process)
{
    std::ifstream in(process / "environ", std::ios::binary);
    const std::string key = "XDG_RUNTIME_DIR=";
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry.compare(0, key.size(), key) == 0)
            return entry.substr(key.size());
    return {};
}

// This person's running processes whose command name or program file name is
// `name`, or whose program lies inside the application bundle `name`
// (".../<name>/Contents/MacOS/"). Other users' programs are theirs, and so
// are programs of another session of the machine (another runtime folder).
int countProcesses(const std::string& name)
{
    if (name.empty())
        return 0;
    const char* ownSession = std::getenv("XDG_RUNTIME_DIR");
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat owner {
        };
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid())
            continue;
        std::string comm;
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        std::string program;
        std::getline(std::ifstream(entry.path() / "cmdline"), program, '\0');
        std::error_code unreadable;
        const std::string executable = std::filesystem::read_symlink(entry.path() / "exe", unreadable).string();
        const bool named = comm == name || std::filesystem::path(program).filename().string() == name
            || executable.find("/" + name + "/Contents/MacOS/") != std::string::npos;
        if (named && (!ownSession || !*ownSession || runtimeFolderOf(entry.path()) == ownSession))
            ++count;
    }
    return count;
}

// Copies of the backup application at the top of each drive that is not the system disk.
std::vector<std::wstring> installationsOnDrives()
{
    std::vector<std::wstring> events;
    std::error_code error;
    for (const auto& drive : localDrives()) {
        if (drive.isSystemDisk || drive.driveType == "REMOTE")
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(drive.path, error)) {
            const auto& bundle = entry.path();
            if (bundle.extension() == ".app" && std::filesystem::is_directory(bundle / "Contents" / "MacOS", error)) {
                events.push_back(L"<event type=\"backup_installation_found\""
                    + attr(L"installationPath", vl::scripting::wideFromUtf8(bundle.string())) + L"/>");
            }
        }
    }
    return events;
}

// One copy of the program per login: the copy that holds the login's lock
// (in its data folder, see ProcessControl.h) runs, so two copies started
// at once cannot both refuse nor both run. The lock names its holder, so that
// "--stop" reaches that copy and no other.
class InstanceLock
{
public:
    static InstanceLock& instance()
    {
        static InstanceLock lock;
        return lock;
    }

    // Copies of `application` running for this login, this one included;
    // -1 with `error` set when no lock can be taken, so nobody can tell.
    int copies(const std::string& application, std::string& error)
    {
        std::lock_guard guard(m_mutex);
        if (m_fd >= 0)
            return 1;
        const vlmac::SingleCopyLock lock = vlmac::takeSingleCopyLock(application);
        if (lock.busy)
            return 2;
        if (lock.descriptor < 0) {
            error = lock.error;
            return -1;
        }
        m_fd = lock.descriptor;
        return 1;
    }

    void release()
    {
        std::lock_guard guard(m_mutex);
        vlmac::releaseSingleCopyLock(m_fd);
        m_fd = -1;
    }

private:
    std::mutex m_mutex;
    int m_fd = -1;
};

} // namespace

namespace vl::engine {
void releaseInstanceLock() { InstanceLock::instance().release(); }
} // namespace vl::engine

extern "C" {

const wchar_t* vlAPP_Setup(
    const wchar_t* installPath, const wchar_t* applicationName, int argc, char** argv, const wchar_t* brandingName)
{
    return Engine::instance().call("vlAPP_Setup",
        { text(installPath), text(applicationName), number(argc), number(argv ? 1 : 0), text(brandingName) },
        [&](Emitter&) {
            Engine& engine = Engine::instance();
            engine.installPath = wide(installPath);
            engine.applicationName = wide(applicationName);
            // The engine starts: it looks at the machine it runs on.
            engine.findWorld();
            engine.setStartDrive(engine.installPath);
            engine.brandingName = wide(brandingName);
            return L"<app started=\"true\"" + attr(L"name", wide(applicationName))
                + attr(L"branding", wide(brandingName)) + L"/>";
        });
}

const wchar_t* vlAPP_Start(
    const wchar_t* installPath, const wchar_t* brandingName, const wchar_t* productId, const wchar_t* version)
{
    return Engine::instance().call("vlAPP_Start",
        { text(installPath), text(brandingName), text(productId), text(version) }, [&](Emitter& events) {
            events.event(Engine::engineStartedEvent());
            // A campaign to announce goes out at the start, as a real engine's does.
            if (std::wstring campaign = Engine::instance().campaignEvent(); !campaign.empty())
                events.event(std::move(campaign));
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlAPP_TearDown(void)
{
    const wchar_t* answer = Engine::instance().call("vlAPP_TearDown", {}, [](Emitter&) { return std::wstring(kSuccess); });
    // After its tear-down the engine calls nobody back, and no callback
    // still runs: the program ends right after.
    Engine::instance().appEvents().setCallback(nullptr, nullptr);
    Engine::instance().appEvents().waitForRunningCallbacks();
    releaseInstanceLock();
    return answer;
}

const wchar_t* vlAPP_SetEventCallBack(vlAPP_EventCallBack callback, void* user)
{
    const wchar_t* answer = Engine::instance().call("vlAPP_SetEventCallBack",
        { number(callback ? 1 : 0), number(user ? 1 : 0) }, [&](Emitter&) {
            Engine::instance().appEvents().setCallback(callback, user);
            return std::wstring(kSuccess);
        });
    // The callback it replaces has returned once this returns.
    Engine::instance().appEvents().waitForRunningCallbacks();
    return answer;
}

const wchar_t* vlAPP_SetLanguage(const wchar_t* languageCode)
{
    return Engine::instance().call("vlAPP_SetLanguage", { text(languageCode) }, [&](Emitter&) {
        Engine::instance().language = wide(languageCode);
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlAPP_SetMetaTag(const wchar_t* name, const wchar_t* value)
{
    return Engine::instance().call("vlAPP_SetMetaTag", { text(name), text(value) }, [&](Emitter&) {
        Engine::instance().metaTags[wide(name)] = wide(value);
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlAPP_Translate(const wchar_t* key)
{
    return Engine::instance().call("vlAPP_Translate", { text(key) }, [&](Emitter&) {
        Engine& engine = Engine::instance();
        Catalogue& catalogue = engine.catalogue();
        catalogue.ensureLoaded();
        const std::wstring wanted = wide(key);
        if (wanted == L"VL_PRODUCT_ID" && !catalogue.contains(wanted))
            return std::wstring(VL_ENGINE_PRODUCT_NUMBER);
        return catalogue.text(wanted);
    });
}

const wchar_t* vlAPP_ClearLastError(void)
{
    return Engine::instance().call("vlAPP_ClearLastError", {}, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlAPP_GetAppInfo(const wchar_t* applicationName)
{
    return Engine::instance().call("vlAPP_GetAppInfo", { text(applicationName) }, [&](Emitter&) {
        // The tray agent is the same program installed under a "...Manager.app" bundle name.
        const std::wstring name = wide(applicationName);
        const std::wstring managerSuffix = L"Manager.app";
        const auto endsWith = [&name](const std::wstring& suffix) {
            return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        // The desktop edition, installed in the person's own area, is "...Desktop.app".
        const wchar_t* alias = endsWith(managerSuffix) ? kManager : endsWith(L"Desktop.app") ? L"DESKTOP" : L"";
        return L"<appInfo" + attr(L"name", name) + attr(L"alias", alias)
            + attr(L"branding", Engine::instance().brandingName) + L"/>";
    });
}

const wchar_t* vlAPP_CheckForUpdate(const wchar_t* productId, const wchar_t* version, const wchar_t* vendorId,
    const wchar_t* deviceProductId, const wchar_t* serialNumber, unsigned long first, unsigned long second,
    const wchar_t* extra, const wchar_t* downloadFolder, const wchar_t* reason)
{
    return Engine::instance().call("vlAPP_CheckForUpdate",
        { text(productId), text(version), text(vendorId), text(deviceProductId), text(serialNumber),
            unsignedNumber(first), unsignedNumber(second), text(extra), text(downloadFolder), text(reason) },
        [&](Emitter& events) {
            // No update server here: the running version is always current. Only a
            // check the person asked for says so; an automatic one stays silent.
            if (wide(reason) == L"MANUALUPDATE")
                events.event(L"<event type=\"update_noupdate\"/>");
            return std::wstring();
        });
}

const wchar_t* vlAPP_StartUpdateDownload(const wchar_t* downloadFolder)
{
    return Engine::instance().call("vlAPP_StartUpdateDownload", { text(downloadFolder) }, [](Emitter& events) {
        events.event(L"<event type=\"update_download_error\"/>");
        return std::wstring();
    });
}

const wchar_t* vlAPP_StopDownload(void)
{
    return Engine::instance().call("vlAPP_StopDownload", {}, [](Emitter&) { return std::wstring(); });
}

const wchar_t* vlAPP_LaunchUpdate(const wchar_t* source, const wchar_t* target, int flag)
{
    return Engine::instance().call(
        "vlAPP_LaunchUpdate", { text(source), text(target), number(flag) }, [](Emitter& events) {
            // Nothing is launched: the application keeps running, as after a failed launch.
            events.event(L"<event type=\"update_launchfailed\"/>");
            return std::wstring();
        });
}

const wchar_t* vlAPP_IsManagerInstalled(void)
{
    return Engine::instance().call("vlAPP_IsManagerInstalled", {}, [](Emitter&) {
        return std::wstring(L"<manager installed=\"") + (Engine::instance().managerInstalled() ? L"true" : L"false")
            + L"\"/>";
    });
}

const wchar_t* vlAPP_XstallSoftware(const wchar_t* software, int install)
{
    return Engine::instance().call("vlAPP_XstallSoftware", { text(software), number(install) }, [&](Emitter& events) {
        Engine& engine = Engine::instance();
        const std::wstring name = wide(software);
        const std::wstring action = install ? L"install" : L"uninstall";
        events.event(L"<event type=\"application_installer_begin\"" + attr(L"software", name)
            + attr(L"action", action) + L"/>");
        if (name != kManager) {
            events.event(L"<event type=\"application_installer_end\" status=\"FAILED\"" + attr(L"software", name)
                + attr(L"action", action) + L"/>");
            return engine.fail(L"1", L"MEDIUM", L"Unknown software");
        }
        std::error_code error;
        if (install)
            std::filesystem::create_directories(engine.managerFolder(), error);
        else
            std::filesystem::remove_all(engine.managerFolder(), error);
        if (error || engine.managerInstalled() != (install != 0)) {
            events.event(L"<event type=\"application_installer_end\" status=\"FAILED\"" + attr(L"software", name)
                + attr(L"action", action) + L"/>");
            return engine.fail(L"1", L"MEDIUM", L"The tray agent could not be " + action + L"ed");
        }
        const std::wstring path = vl::scripting::wideFromUtf8(engine.managerFolder().string());
        events.event(L"<event type=\"application_installer_end\" status=\"SUCCESS\"" + attr(L"software", name)
            + attr(L"action", action) + attr(L"path", install ? path : std::wstring()) + L"/>");
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlAPP_IsProcessRunning(const wchar_t* processName)
{
    return Engine::instance().call("vlAPP_IsProcessRunning", { text(processName) }, [&](Emitter&) {
        Engine& engine = Engine::instance();
        const std::wstring name = wide(processName);
        int count = 0;
        if (!name.empty() && name == engine.applicationName) {
            std::string error;
            count = InstanceLock::instance().copies(vl::scripting::utf8FromWide(name), error);
            if (count < 0) {
                // Without a lock a second copy would run on the same data unseen.
                std::fprintf(stderr, "vlBackup: no single-copy lock for %s: %s\n",
                    vl::scripting::utf8FromWide(name).c_str(), error.c_str());
                return engine.fail(L"1", L"HIGH", L"No single-copy lock: " + vl::scripting::wideFromUtf8(error));
            }
        } else if (engine.countMachineProcesses) {
            count = countProcesses(vl::scripting::utf8FromWide(name));
        }
        return L"<process" + attr(L"name", name) + attr(L"running", count > 0 ? L"true" : L"false")
            + attr(L"count", std::to_wstring(count)) + L"/>";
    });
}

const wchar_t* vlAPP_ScanDevices(void)
{
    return Engine::instance().call("vlAPP_ScanDevices", {}, [](Emitter& events) {
        for (auto& event : installationsOnDrives())
            events.event(std::move(event));
        for (auto& event : DriveWatch::instance().scan(Engine::instance().dataFolder()))
            events.event(std::move(event));
        return std::wstring(kSuccess);
    });
}

} // extern "C"
