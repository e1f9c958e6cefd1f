// Trees, drives, device capacity and restore (vlBackup_), over real folders:
// the local trees show the local root folder, the device tree the drive's
// backup folder (FileTree.h). Restores copy from that folder on the engine's
// restore worker; their progress reaches the application as events.

// The engine's header names a member "emit": it comes before any Qt header.
#include "Engine.h"

#include "DesktopProfiles.h"
#include "DriveList.h"
#include "FileTree.h"
#include "GuardedFile.h"
#include "InstallCopy.h"
#include "RunJobs.h"
#include "Selection.h"

#include <QDir>
#include <QScopeGuard>

using namespace vl::engine;
using vl::scripting::wide;

namespace {

const wchar_t* root(const char* function, const wchar_t* id)
{
    return Engine::instance().call(function, {}, [&](Emitter&) { return std::wstring(id); });
}

QString qtext(const wchar_t* text) { return QString::fromStdWString(wide(text)); }

// Only under the state lock.
tree::Places places()
{
    Engine& engine = Engine::instance();
    tree::Places places;
    places.localRoot = engine.localRoot();
    // A profile's backed-up data shows only while that profile is open.
    const std::wstring& profile = engine.profiles().current;
    places.deviceFolder = desktop::backupFolder(engine, QString::fromStdWString(profile));
    places.key = engine.profiles().fileKey(profile);
    places.plainCopies = engine.profiles().hasPlainCopies(profile);
    places.plainListMade = desktop::plainListSettled(engine, profile);
    return places;
}

const wchar_t kTargetsRefused[] = L"The list of items is larger or nested deeper than a profile holds: it was not read";

std::wstring changedTargets(const wchar_t* targetsXml, const wchar_t* id, bool included)
{
    const auto targets = tree::readTargets(qtext(targetsXml));
    if (!targets)
        return Engine::instance().fail(L"65757", L"MEDIUM", kTargetsRefused);
    return tree::targetsXml(tree::include(*targets, qtext(id), included)).toStdWString();
}

std::wstring restoreTargets(const std::vector<tree::Target>& targets, const wchar_t* destination)
{
    Engine& engine = Engine::instance();
    RunJobs& jobs = RunJobs::instance();
    // A live run lets a restore through, and goes on beside it; a stopped
    // run may still write, and a stopped restore is followed.
    const bool liveGoesOn = jobs.run.working() && jobs.liveRun;
    // Nor beside a deletion, whose copies it would read while they go.
    if (*jobs.deletions > 0)
        return engine.fail(L"65750", L"MEDIUM", L"Nothing was restored: a profile is being deleted. Restore once that has ended.");
    if ((jobs.run.writing() && !liveGoesOn) || jobs.restore.working())
        return engine.fail(L"65750", L"MEDIUM", L"A backup run or a restore is in progress");
    if (jobs.closing())
        return engine.fail(L"65750", L"MEDIUM", L"Nothing was restored: the profile is being logged off");
    const tree::Places where = places();
    const QString to = qtext(destination);
    const int delay = jobs.itemDelayMs;
    const int hold = jobs.holdAfterItems;
    jobs.restore.start(
        [where, targets, to, delay, hold](Worker& worker) {
            // Live backup going on beside takes no folder's date from a walk during it.
            RunJobs::instance().restoreMark += 1;
            // A restore cut off at teardown leaves its end to the reset,
            // which may have let the next engine's jobs begin meanwhile.
            const auto ended = qScopeGuard([] {
                if (!vl::guarded::WriteGate::shut())
                    RunJobs::instance().restoreMark += 1;
            });
            tree::restore(where, targets, to, worker, delay, hold, worker.poster());
        },
        // Its begin goes with the count of what it found; stopped before its turn, it still says it.
        { L"<event type=\"copy_end\"><status>INTERRUPTED</status></event>" }, { L"<event type=\"copy_begin\"/>" },
        // A log off asked before (the profile opened again since) ends first.
        [] { return RunJobs::instance().logOff.busy(); }, false, true);
    return std::wstring(kSuccess);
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
    return Engine::instance().call("vlBackup_GetChildren", { text(nodeId), number(flags) },
        [&](Emitter&) { return tree::children(places(), qtext(nodeId)).text; });
}

const wchar_t* vlBackup_ReadItems(const wchar_t* request, int flags)
{
    return Engine::instance().call("vlBackup_ReadItems", { text(request), number(flags) },
        [&](Emitter&) { return tree::readItems(places(), qtext(request)); });
}

const wchar_t* vlBackup_IncludeTargetUri(const wchar_t* targetsXml, const wchar_t* uri)
{
    return Engine::instance().call("vlBackup_IncludeTargetUri", { text(targetsXml), text(uri) },
        [&](Emitter&) { return changedTargets(targetsXml, uri, true); });
}

const wchar_t* vlBackup_ExcludeTargetUri(const wchar_t* targetsXml, const wchar_t* uri)
{
    return Engine::instance().call("vlBackup_ExcludeTargetUri", { text(targetsXml), text(uri) },
        [&](Emitter&) { return changedTargets(targetsXml, uri, false); });
}

const wchar_t* vlBackup_GetUriInclusionState(const wchar_t* targetsXml, const wchar_t* urisRequest)
{
    return Engine::instance().call("vlBackup_GetUriInclusionState", { text(targetsXml), text(urisRequest) },
        [&](Emitter&) { return tree::inclusionStates(tree::parseTargets(qtext(targetsXml)), qtext(urisRequest)); });
}

const wchar_t* vlBackup_GetDeviceUriFromItem(const wchar_t* itemId, const wchar_t* rootId)
{
    return Engine::instance().call("vlBackup_GetDeviceUriFromItem", { text(itemId), text(rootId) }, [&](Emitter&) {
        const bool onDevice = wide(rootId) == kDeviceRoot;
        const QString path = tree::itemPath(places(), qtext(itemId), onDevice);
        if (path.isEmpty())
            return Engine::instance().fail(L"65745", L"MEDIUM", L"No item " + wide(itemId));
        // In the form ids take: a name that is not UTF-8 survives as its escaped bytes.
        return L"<uri>" + vl::scripting::xmlEscape(selection::pathText(path).toStdWString()) + L"</uri>";
    });
}

const wchar_t* vlBackup_RefreshLocalDao(const wchar_t* rootId)
{
    return Engine::instance().call(
        "vlBackup_RefreshLocalDao", { text(rootId) }, [](Emitter&) { return std::wstring(kSuccess); });
}

const wchar_t* vlBackup_GetLocalDrives(void)
{
    return Engine::instance().call("vlBackup_GetLocalDrives", {}, [](Emitter&) { return drivesXml(localDrives(Engine::instance().dataFolder() / "drives")); });
}

const wchar_t* vlBackup_RefreshLocalDrives(void)
{
    return Engine::instance().call(
        "vlBackup_RefreshLocalDrives", {}, [](Emitter&) { return drivesXml(localDrives(Engine::instance().dataFolder() / "drives")); });
}

const wchar_t* vlBackup_RescanPluggedDevices(void)
{
    return Engine::instance().call(
        "vlBackup_RescanPluggedDevices", {}, [](Emitter&) { return std::wstring(kSuccess); });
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
    return Engine::instance().call("vlBackup_StartRestore", { text(itemId), text(destinationPath) }, [&](Emitter&) {
        if (wide(itemId).empty())
            return Engine::instance().fail(L"65746", L"MEDIUM", L"Nothing to restore");
        return restoreTargets({ tree::Target{ qtext(itemId), false } }, destinationPath);
    });
}

const wchar_t* vlBackup_StartRestoreFromIdList(const wchar_t* targetsXml, const wchar_t* destinationPath)
{
    return Engine::instance().call("vlBackup_StartRestoreFromIdList", { text(targetsXml), text(destinationPath) },
        [&](Emitter&) {
            const auto targets = tree::readTargets(qtext(targetsXml));
            if (!targets)
                return Engine::instance().fail(L"65757", L"MEDIUM", kTargetsRefused);
            return restoreTargets(*targets, destinationPath);
        });
}

const wchar_t* vlBackup_StopRestore(void)
{
    // The stopped restore ends with its "copy_end" event, status "INTERRUPTED".
    return Engine::instance().call("vlBackup_StopRestore", {}, [](Emitter& events) {
        // Not waited for: a restore making its files durable ends on its own.
        RunJobs::instance().restore.stop();
        return std::wstring(kSuccess);
    });
}

const wchar_t* vlBackup_CopyFile(const wchar_t* sourcePath, const wchar_t* destinationPath)
{
    return Engine::instance().call("vlBackup_CopyFile", { text(sourcePath), text(destinationPath) }, [&](Emitter&) {
        if (install::copyInto(qtext(sourcePath), qtext(destinationPath), RunJobs::instance().freeSpaceLimit))
            return std::wstring();
        return Engine::instance().fail(L"65747", L"MEDIUM", L"Could not copy " + wide(sourcePath));
    });
}

} // extern "C"
