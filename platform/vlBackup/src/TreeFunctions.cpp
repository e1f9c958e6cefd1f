// Trees, drives, device capacity and restore (vlBackup_). Drives and capacity
// are real; trees and restore answer empty results in their documented forms
// until the bridge calls that use them are built.

#include "DriveList.h"
#include "Engine.h"

using namespace vl::engine;
using vl::scripting::wide;

namespace {

const wchar_t* root(const char* function, const wchar_t* id)
{
    return Engine::instance().call(function, {}, [&](Emitter&) { return std::wstring(id); });
}

// The targets document as it came, or an empty one.
std::wstring targetsAnswer(const wchar_t* targetsXml)
{
    const std::wstring targets = wide(targetsXml);
    return targets.find(L"<targets") != std::wstring::npos ? targets : std::wstring(L"<targets/>");
}

} // namespace

extern "C" {

const wchar_t* vlBackup_GetLocalHostFileSystemDaoRoot(void)
{
    return root("vlBackup_GetLocalHostFileSystemDaoRoot", kLocalHostRoot);
}

const wchar_t* vlBackup_OnlineGetLocalHostFileSystemDaoRoot(void)
{
    return root("vlBackup_OnlineGetLocalHostFileSystemDaoRoot", kOnlineLocalHostRoot);
}

const wchar_t* vlBackup_GetHostFileSystemDaoRoot(void) { return root("vlBackup_GetHostFileSystemDaoRoot", kHostRoot); }

const wchar_t* vlBackup_GetDeviceFileSystemDaoRoot(void)
{
    return root("vlBackup_GetDeviceFileSystemDaoRoot", kDeviceRoot);
}

const wchar_t* vlBackup_GetChildren(const wchar_t* nodeId, int flags)
{
    return Engine::instance().call(
        "vlBackup_GetChildren", { text(nodeId), number(flags) }, [](Emitter&) { return std::wstring(L"<children/>"); });
}

const wchar_t* vlBackup_ReadItems(const wchar_t* request, int flags)
{
    return Engine::instance().call(
        "vlBackup_ReadItems", { text(request), number(flags) }, [](Emitter&) { return std::wstring(L"<items/>"); });
}

const wchar_t* vlBackup_IncludeTargetUri(const wchar_t* targetsXml, const wchar_t* uri)
{
    return Engine::instance().call("vlBackup_IncludeTargetUri", { text(targetsXml), text(uri) },
        [&](Emitter&) { return targetsAnswer(targetsXml); });
}

const wchar_t* vlBackup_ExcludeTargetUri(const wchar_t* targetsXml, const wchar_t* uri)
{
    return Engine::instance().call("vlBackup_ExcludeTargetUri", { text(targetsXml), text(uri) },
        [&](Emitter&) { return targetsAnswer(targetsXml); });
}

const wchar_t* vlBackup_GetUriInclusionState(const wchar_t* targetsXml, const wchar_t* urisRequest)
{
    return Engine::instance().call("vlBackup_GetUriInclusionState", { text(targetsXml), text(urisRequest) },
        [](Emitter&) { return std::wstring(L"<uris/>"); });
}

const wchar_t* vlBackup_GetDeviceUriFromItem(const wchar_t* itemId, const wchar_t* rootId)
{
    return Engine::instance().call("vlBackup_GetDeviceUriFromItem", { text(itemId), text(rootId) },
        [](Emitter&) { return std::wstring(L"<uri></uri>"); });
}

const wchar_t* vlBackup_RefreshLocalDao(const wchar_t* rootId)
{
    return Engine::instance().call(
        "vlBackup_RefreshLocalDao", { text(rootId) }, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_GetLocalDrives(void)
{
    return Engine::instance().call("vlBackup_GetLocalDrives", {}, [](Emitter&) { return drivesXml(localDrives()); });
}

const wchar_t* vlBackup_RefreshLocalDrives(void)
{
    return Engine::instance().call("vlBackup_RefreshLocalDrives", {}, [](Emitter&) { return drivesXml(localDrives()); });
}

const wchar_t* vlBackup_RescanPluggedDevices(void)
{
    return Engine::instance().call("vlBackup_RescanPluggedDevices", {}, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_GetDeviceCapacity(const wchar_t* devicePath)
{
    return Engine::instance().call("vlBackup_GetDeviceCapacity", { text(devicePath) }, [&](Emitter&) {
        const std::wstring path = wide(devicePath);
        const auto capacity = path.empty() ? std::nullopt : statCapacity(vl::scripting::utf8FromWide(path));
        if (!capacity)
            return Engine::instance().fail(L"65743", L"MEDIUM", L"No device at " + path);
        return L"<engine><device capacity=\"" + std::to_wstring(capacity->totalMiB) + L"\" free=\""
            + std::to_wstring(capacity->freeMiB) + L"\"/></engine>";
    });
}

const wchar_t* vlBackup_StartRestore(const wchar_t* itemId, const wchar_t* destinationPath)
{
    return Engine::instance().call(
        "vlBackup_StartRestore", { text(itemId), text(destinationPath) }, [](Emitter& events) {
            events.event(L"<event type=\"copy_begin\"/>");
            events.event(L"<event type=\"copy_end\"><status>SUCCESS</status></event>");
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_StartRestoreFromIdList(const wchar_t* targetsXml, const wchar_t* destinationPath)
{
    return Engine::instance().call(
        "vlBackup_StartRestoreFromIdList", { text(targetsXml), text(destinationPath) }, [](Emitter& events) {
            events.event(L"<event type=\"copy_begin\"/>");
            events.event(L"<event type=\"copy_end\"><status>SUCCESS</status></event>");
            return std::wstring(kSuccess);
        });
}

const wchar_t* vlBackup_StopRestore(void)
{
    return Engine::instance().call("vlBackup_StopRestore", {}, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_CopyFile(const wchar_t* sourcePath, const wchar_t* destinationPath)
{
    return Engine::instance().call(
        "vlBackup_CopyFile", { text(sourcePath), text(destinationPath) }, [](Emitter&) { return std::wstring(); });
}

} // extern "C"
