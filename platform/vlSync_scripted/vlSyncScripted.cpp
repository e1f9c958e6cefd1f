// vlSync_scripted: the sync-engine interface of vlSync.h with the answers,
// results, events and last error that tests script through vlSyncControl.h.
// Without a script a fresh twin is a sync engine on this machine (SyncWorld);
// once reset it answers what the shipped libvlSync answers.

#include "vlSync.h"
#include "vlSyncControl.h"

#include "Script.h"
#include "SyncBatch.h"
#include "SyncWorld.h"

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

using vl::scripting::Argument;
using vl::scripting::wide;

// The text vlSync_GetChildren returns when no answer is queued, even while the machine is active.
// The machine's own listing goes into the last API result, where vlSync_GetLastAPIResult_XML reads
// it.
constexpr wchar_t kChildren[]
    = L"<children><child><id>id</id><idParent>idparent</idParent><type>01</type></child></children>";
// Default text of vlSync_ReadItems: a list holding one empty item, not an empty list.
constexpr wchar_t kItems[] = L"<items><item></item></items>";
// The most text one poll answers: thousands of a run's events, few enough
// that the program reads them in a moment.
constexpr std::size_t kMostEventCharacters = std::size_t(1) << 20;

using ApiResult = vl::sync::SyncWorld::Answer;
// What the machine answers for a call when nothing is scripted for it.
using WorldAnswer = std::function<ApiResult(vl::sync::SyncWorld&)>;

// The one state behind the exported functions. A call has two outcomes that are scripted
// separately: the text it returns, taken from the script or the fallback, and the API result it
// leaves in m_last, taken from the queue, the machine or the defaults. The machine's answer goes
// into m_last and is not returned as text.
class SyncTwin
{
public:
    // Built on the first call of an exported function, whichever that is. C++ makes this
    // initialisation happen once even when two threads arrive together.
    static SyncTwin& instance()
    {
        static SyncTwin twin;
        return twin;
    }

    // One call: journal, API results of the call (scripted, else the
    // machine's while the twin is one, else the defaults), reaction events,
    // answer.
    const wchar_t* call(const char* function, std::initializer_list<Argument> arguments, const wchar_t* fallback,
        const WorldAnswer& world = {})
    {
        // The result step runs before the answer is taken, so a queued answer changes the returned
        // text but does not keep the machine from acting. To keep the machine out of a call, queue
        // an API result for it with vlSyncControl_QueueApiResult.
        begin(function, arguments, true, world);
        // The fallback is turned into a std::wstring, so callers must pass a real text, L"" at the
        // least, and not null.
        return keep(function, m_script.takeAnswer(function).value_or(fallback));
    }

    // For functions that return a number. No machine answer is passed on, so the call leaves a
    // queued result or the defaults even on a fresh twin.
    int callNumber(const char* function, std::initializer_list<Argument> arguments, int fallback)
    {
        begin(function, arguments, true);
        return numberAnswer(function, fallback);
    }

    // A reading call: journaled, leaves the preceding call's results alone.
    void record(const char* function, std::initializer_list<Argument> arguments) { begin(function, arguments, false); }

    // Takes the next queued answer and reads it as a number, or gives the fallback when none is
    // queued. The answer is used up even if it cannot be read.
    std::int64_t numberAnswer(const char* function, std::int64_t fallback)
    {
        const auto scripted = m_script.takeAnswer(function);
        if (!scripted)
            return fallback;
        // std::stoll stops at the first character that is no digit, so "12abc" gives 12. It throws
        // on "abc", on an empty text and on 9223372036854775808, one above the largest 64-bit
        // value; these give 0, not the fallback, and no exception crosses the C interface.
        try {
            return std::stoll(*scripted);
        } catch (...) {
            return 0;
        }
    }

    // The caller gets a bare pointer, so the text has to live on in a slot under the function's
    // name. A later call with the same name reuses the slot, so a caller that needs the text
    // longer must copy it.
    const wchar_t* keep(const char* function, std::wstring answer) { return m_slots.keep(function, std::move(answer)); }
    const char* keepNarrow(const char* slot, std::string text) { return m_slots.keepNarrow(slot, std::move(text)); }

    // Returns a copy made under the lock, so a call on another thread can replace m_last while the
    // caller still reads its own.
    ApiResult lastResult()
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

    // Results wait in a separate line for each function name, first in, first out. Two results
    // queued for vlSync_StartSync serve its next two calls, whatever other functions are called in
    // between.
    void queueResult(const std::string& function, ApiResult result)
    {
        std::lock_guard lock(m_mutex);
        m_queuedResults[function].push_back(std::move(result));
    }

    // Takes effect with the next call that leaves results; what the preceding call left in m_last
    // stays readable until then.
    void setDefaults(ApiResult result)
    {
        std::lock_guard lock(m_mutex);
        m_defaults = std::move(result);
    }

    // Afterwards the twin holds no script and no machine. Texts handed out earlier lived in the
    // slots cleared here, so their pointers must not be read any more.
    void reset()
    {
        // The world goes first because its runs report into m_script: events it adds while
        // shutting down are then wiped by the script's reset below and do not turn up in the next
        // test.
        m_world.shutDown();
        m_onMachine = false;
        m_script.reset();
        m_slots.clear();
        // Needed just for the three result members that follow.
        std::lock_guard lock(m_mutex);
        m_queuedResults.clear();
        m_defaults = ApiResult();
        m_last = ApiResult();
    }

    // A reset twin becomes a sync engine on this machine again, as in a new process.
    void restart()
    {
        // The order matters: reset() switches the machine off, so the flag has to be set after it.
        reset();
        m_onMachine = true;
    }

    // Ends what the machine is running but leaves m_onMachine, the script, the journal and the
    // queued events alone, so a later vlSync_Start still reaches the machine.
    void tearDown()
    {
        if (m_onMachine)
            m_world.shutDown();
    }

    // Hands out the script itself, so access through it does not pass m_mutex.
    vl::scripting::Script& script() { return m_script; }

private:
    // Connects the machine's reports to the event queue that vlSync_GetEvents empties. The
    // callback holds this and can run on the engine's own thread, so m_script must exist for as
    // long as m_world does.
    SyncTwin()
        : m_world([this](std::vector<std::wstring> events) { m_script.queueEvents(std::move(events)); })
    { }

    // The part common to all calls: write the journal, settle the API result, then add the
    // reaction's events. Functions that read state pass false for leavesResults; otherwise
    // vlSync_GetLastAPIResult_XML would overwrite the very result it is asked for.
    void begin(const char* function, std::initializer_list<Argument> arguments, bool leavesResults,
        const WorldAnswer& world = {})
    {
        m_script.record(function, arguments);
        if (leavesResults) {
            std::optional<ApiResult> scripted;
            {
                // Held just long enough to take the queued result, and released before the machine
                // is asked.
                std::lock_guard lock(m_mutex);
                // The map's std::less<> lets it be searched by a string_view, without building a
                // std::string for each call.
                const auto queued = m_queuedResults.find(std::string_view(function));
                // A used-up line stays in the map as an empty deque, so finding the name is not
                // enough: front() on an empty deque is undefined.
                if (queued != m_queuedResults.end() && !queued->second.empty()) {
                    scripted = std::move(queued->second.front());
                    queued->second.pop_front();
                }
            }
            // The machine answers outside the lock: a run reports through the script.
            if (!scripted && world && m_onMachine)
                scripted = world(m_world);
            // The default is copied, not moved, since it has to serve later calls too. It is read
            // here, after the machine has answered. When calls overlap, the one that gets here
            // last decides m_last.
            std::lock_guard lock(m_mutex);
            m_last = scripted ? std::move(*scripted) : m_defaults;
        }
        // Runs after the machine has answered, so events the machine queued while answering come
        // before the reaction's. It also runs for reading calls: a reaction to vlSync_GetEvents is
        // queued before that poll collects its events, and so can be part of its answer.
        if (auto events = m_script.takeReaction(function))
            m_script.queueEvents(*events);
    }

    // Must stay declared before m_world. Members are destroyed in reverse order, so the world,
    // whose callback writes into the script, is gone before the script is.
    vl::scripting::Script m_script;
    vl::sync::SyncWorld m_world;
    // Until the first reset the twin is the sync engine of this machine.
    std::atomic<bool> m_onMachine{ true };
    vl::scripting::AnswerSlots m_slots;
    // Guards the three members below it and nothing else; m_onMachine is atomic for that reason.
    std::mutex m_mutex;
    std::map<std::string, std::deque<ApiResult>, std::less<>> m_queuedResults;
    ApiResult m_defaults;
    ApiResult m_last;
};

SyncTwin& twin() { return SyncTwin::instance(); }

// An argument the journal shows as it is.
Argument t(const wchar_t* value) { return { wide(value), false }; }
// An argument the journal must hide: the flag marks it as a password. Use it for each new password
// parameter, since t() would write the password out in the journal.
Argument s(const wchar_t* value) { return { wide(value), true }; }
// Takes flags as well as numbers: true becomes "1" and false "0".
Argument n(long long value) { return { std::to_wstring(value), false }; }

} // namespace

extern "C" {

// The wait argument, here and in the functions below, goes into the journal and has no other
// effect.
const wchar_t* vlSync_Setup(int wait) { return twin().call("vlSync_Setup", { n(wait) }, L""); }
const wchar_t* vlSync_Start(const wchar_t* installPath, const wchar_t* brandingName, int wait)
{
    // The lambda may capture the parameters by reference because call() runs it before it returns.
    // The same holds for the other lambdas in this file.
    return twin().call("vlSync_Start", { t(installPath), t(brandingName), n(wait) }, L"",
        [&](auto& machine) { return machine.start(wide(installPath)); });
}
const wchar_t* vlSync_Stop(int wait) { return twin().call("vlSync_Stop", { n(wait) }, L""); }
const wchar_t* vlSync_TearDown(int wait)
{
    // Done outside call(), so the machine shuts down even when a result is queued for
    // vlSync_TearDown. Events reported until then stay in the queue for a later poll.
    twin().tearDown();
    return twin().call("vlSync_TearDown", { n(wait) }, L"");
}

const wchar_t* vlSync_GetEvents(int maxEvents)
{
    twin().record("vlSync_GetEvents", { n(maxEvents) });
    // A scripted answer replaces the whole poll; the queued events are not touched and wait for
    // the next one.
    if (auto scripted = twin().script().takeAnswer("vlSync_GetEvents"))
        return twin().keep("vlSync_GetEvents", std::move(*scripted));
    // Everything queued, as far as a bounded answer holds: the argument does
    // not cut the batch, so a run's events never wait for further polls (each
    // file makes two, and the program polls every 50 ms).
    const auto events = twin().script().takeEventsWithin(kMostEventCharacters);
    // With nothing queued the answer is an empty text, not a document without events.
    return twin().keep("vlSync_GetEvents", events.empty() ? std::wstring() : vl::scripting::eventsDocument(events));
}

const wchar_t* vlSync_GetLastError(void)
{
    twin().record("vlSync_GetLastError", {});
    auto scripted = twin().script().takeAnswer("vlSync_GetLastError");
    // Reading does not clear the error. A scripted answer replaces the text for this one read, and
    // the stored error shows again on the next.
    return twin().keep("vlSync_GetLastError", scripted ? std::move(*scripted) : twin().script().lastError());
}

const wchar_t* vlSync_ClearLastError(void)
{
    twin().record("vlSync_ClearLastError", {});
    // The error is cleared even when an answer is scripted for this call.
    twin().script().setLastError({});
    return twin().keep("vlSync_ClearLastError", twin().script().takeAnswer("vlSync_ClearLastError").value_or(L""));
}

int vlSync_WaitForLastCallToFinish(int timeout)
{
    twin().record("vlSync_WaitForLastCallToFinish", { n(timeout) });
    // Answers 1 at once unless scripted; the timeout is journaled and nothing is waited for.
    return static_cast<int>(twin().numberAnswer("vlSync_WaitForLastCallToFinish", 1));
}

const wchar_t* vlSync_GetBrandingInformation(int wait)
{
    return twin().call("vlSync_GetBrandingInformation", { n(wait) }, L"");
}

const wchar_t* vlSync_GetLastAPIResult_XML(void)
{
    // Journaled through record(), which leaves m_last as it is. The XML, BOOL and LONG readers can
    // therefore be called in any order, and repeatedly, after one call.
    twin().record("vlSync_GetLastAPIResult_XML", {});
    auto scripted = twin().script().takeAnswer("vlSync_GetLastAPIResult_XML");
    return twin().keep("vlSync_GetLastAPIResult_XML", scripted ? std::move(*scripted) : twin().lastResult().xml);
}

int vlSync_GetLastAPIResult_BOOL(void)
{
    twin().record("vlSync_GetLastAPIResult_BOOL", {});
    return static_cast<int>(twin().numberAnswer("vlSync_GetLastAPIResult_BOOL", twin().lastResult().boolValue));
}

int64_t vlSync_GetLastAPIResult_LONG(void)
{
    twin().record("vlSync_GetLastAPIResult_LONG", {});
    return twin().numberAnswer("vlSync_GetLastAPIResult_LONG", twin().lastResult().longValue);
}

const wchar_t* vlSync_CreateProfile(
    const wchar_t* name, const wchar_t* password, const wchar_t* hint, int language, int wait)
{
    // The password is hidden in the journal but reaches the machine in full, as it needs it for
    // the profile.
    return twin().call("vlSync_CreateProfile", { t(name), s(password), t(hint), n(language), n(wait) }, L"",
        [&](auto& machine) { return machine.createProfile(wide(name), wide(password), wide(hint), language); });
}
const wchar_t* vlSync_SetCurentProfile_CheckValidity(const wchar_t* profileName, int wait)
{
    return twin().call("vlSync_SetCurentProfile_CheckValidity", { t(profileName), n(wait) }, L"",
        [&](auto& machine) { return machine.setCurrentProfile(wide(profileName)); });
}
const wchar_t* vlSync_LoadCurrentProfile(const wchar_t* password, int wait)
{
    return twin().call("vlSync_LoadCurrentProfile", { s(password), n(wait) }, L"",
        [&](auto& machine) { return machine.loadCurrentProfile(wide(password)); });
}
const wchar_t* vlSync_DeleteProfile(const wchar_t* profileName, int wait)
{
    return twin().call("vlSync_DeleteProfile", { t(profileName), n(wait) }, L"",
        [&](auto& machine) { return machine.deleteProfile(wide(profileName)); });
}
const wchar_t* vlSync_GetProfileList(int wait)
{
    return twin().call("vlSync_GetProfileList", { n(wait) }, L"", [](auto& machine) { return machine.profileList(); });
}
const wchar_t* vlSync_ChangePasswordProfile(
    const wchar_t* oldPassword, const wchar_t* newPassword, const wchar_t* hint, int wait)
{
    return twin().call("vlSync_ChangePasswordProfile", { s(oldPassword), s(newPassword), t(hint), n(wait) }, L"",
        [&](auto& machine) { return machine.changePassword(wide(oldPassword), wide(newPassword)); });
}
const wchar_t* vlSync_IsConfigFound(const wchar_t* folderPath, int wait)
{
    return twin().call("vlSync_IsConfigFound", { t(folderPath), n(wait) }, L"",
        [&](auto& machine) { return machine.isConfigFound(wide(folderPath)); });
}

const wchar_t* vlSync_GetRootID(const wchar_t* source, int sourceType, int wait)
{
    return twin().call("vlSync_GetRootID", { t(source), n(sourceType), n(wait) }, L"",
        [&](auto& machine) { return machine.rootId(wide(source)); });
}
const wchar_t* vlSync_GetChildren(
    const wchar_t* firstId, const wchar_t* secondId, int flag, const wchar_t* itemFilter, int wait)
{
    // The machine gets the two ids; the flag and the item filter are journaled only.
    return twin().call("vlSync_GetChildren", { t(firstId), t(secondId), n(flag), t(itemFilter), n(wait) }, kChildren,
        [&](auto& machine) { return machine.children(wide(firstId), wide(secondId)); });
}
const wchar_t* vlSync_ReadItems(const wchar_t* request, int wait)
{
    return twin().call("vlSync_ReadItems", { t(request), n(wait) }, kItems);
}

// The mailer functions from here on pass no machine answer. Even a fresh twin leaves the default
// result for them, and the getters do not give back what a setter was told; a test that needs such
// values has to queue them.
const wchar_t* vlSync_Mailer_GetAvailableMailers(int wait)
{
    return twin().call("vlSync_Mailer_GetAvailableMailers", { n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_GetSelectedSource(int wait)
{
    return twin().call("vlSync_Mailer_GetSelectedSource", { n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetSelectedSource(const wchar_t* mailer, int wait)
{
    return twin().call("vlSync_Mailer_SetSelectedSource", { t(mailer), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_GetMailerSupportedItems(int wait)
{
    return twin().call("vlSync_Mailer_GetMailerSupportedItems", { n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_GetMailerSelectedItems(int wait)
{
    return twin().call("vlSync_Mailer_GetMailerSelectedItems", { n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetMailOpt(bool enabled, int wait)
{
    return twin().call("vlSync_Mailer_SetMailOpt", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetMailFilterBySizeOpt(int sizeFilter, int wait)
{
    return twin().call("vlSync_Mailer_SetMailFilterBySizeOpt", { n(sizeFilter), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetMailFilterByAgeOpt(int ageFilter, int wait)
{
    return twin().call("vlSync_Mailer_SetMailFilterByAgeOpt", { n(ageFilter), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetContactOpt(bool enabled, int wait)
{
    return twin().call("vlSync_Mailer_SetContactOpt", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetCalendarOpt(bool enabled, int wait)
{
    return twin().call("vlSync_Mailer_SetCalendarOpt", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetCalendarFilterByAgeOpt(int ageFilter, int wait)
{
    return twin().call("vlSync_Mailer_SetCalendarFilterByAgeOpt", { n(ageFilter), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetTaskOpt(bool enabled, int wait)
{
    return twin().call("vlSync_Mailer_SetTaskOpt", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetNoteOpt(bool enabled, int wait)
{
    return twin().call("vlSync_Mailer_SetNoteOpt", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetPostOpt(bool enabled, int wait)
{
    return twin().call("vlSync_Mailer_SetPostOpt", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_UseOWAThroughOutlook(bool throughOutlook, int wait)
{
    return twin().call("vlSync_Mailer_UseOWAThroughOutlook", { n(throughOutlook), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_SetWebMailerConf(const wchar_t* email, const wchar_t* server, const wchar_t* password,
    const wchar_t* login, const wchar_t* port, int wait)
{
    // Of these fields only the password is hidden; the address, server, login and port appear in
    // the journal as given.
    return twin().call(
        "vlSync_Mailer_SetWebMailerConf", { t(email), t(server), s(password), t(login), t(port), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_GetWebMailerConf(int wait)
{
    return twin().call("vlSync_Mailer_GetWebMailerConf", { n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_IsFolderToSync(const wchar_t* firstId, const wchar_t* secondId, int wait)
{
    return twin().call("vlSync_Mailer_IsFolderToSync", { t(firstId), t(secondId), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_AddFolderToSync(const wchar_t* firstId, const wchar_t* secondId, int wait)
{
    return twin().call("vlSync_Mailer_AddFolderToSync", { t(firstId), t(secondId), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_RemoveFolderToSync(const wchar_t* firstId, const wchar_t* secondId, int wait)
{
    return twin().call("vlSync_Mailer_RemoveFolderToSync", { t(firstId), t(secondId), n(wait) }, L"");
}
const wchar_t* vlSync_Mailer_HasChildrenIncludedToSync(const wchar_t* firstId, const wchar_t* secondId, int wait)
{
    return twin().call("vlSync_Mailer_HasChildrenIncludedToSync", { t(firstId), t(secondId), n(wait) }, L"");
}
int vlSync_Mailer_OptionIsItemPressent(int itemType, int wait)
{
    // Answers 1 for any item type unless a test queues a number.
    return twin().callNumber("vlSync_Mailer_OptionIsItemPressent", { n(itemType), n(wait) }, 1);
}

// As with the mailer, the browser functions are journaled and scripted but have no machine behind
// them.
const wchar_t* vlSync_Browser_GetAvailableSources(int wait)
{
    return twin().call("vlSync_Browser_GetAvailableSources", { n(wait) }, L"");
}
const wchar_t* vlSync_Browser_GetSelectedSource(int wait)
{
    return twin().call("vlSync_Browser_GetSelectedSource", { n(wait) }, L"");
}
const wchar_t* vlSync_Browser_SetSelectedSource(const wchar_t* browser, bool closeCheck, int wait)
{
    return twin().call("vlSync_Browser_SetSelectedSource", { t(browser), n(closeCheck), n(wait) }, L"");
}
const wchar_t* vlSync_Browser_IsSecureBrowsingActivatedAtStartup(int wait)
{
    return twin().call("vlSync_Browser_IsSecureBrowsingActivatedAtStartup", { n(wait) }, L"");
}
const wchar_t* vlSync_Browser_ActivateSecureBrowsingAtStartup(bool enabled, int wait)
{
    return twin().call("vlSync_Browser_ActivateSecureBrowsingAtStartup", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Browser_IsSecureBrowsingActivated(int wait)
{
    return twin().call("vlSync_Browser_IsSecureBrowsingActivated", { n(wait) }, L"");
}
const wchar_t* vlSync_Browser_ActivateSecureBrowsing(bool enabled, int wait)
{
    return twin().call("vlSync_Browser_ActivateSecureBrowsing", { n(enabled), n(wait) }, L"");
}

const wchar_t* vlSync_File_IsFolderToSync(const wchar_t* path, int wait)
{
    return twin().call("vlSync_File_IsFolderToSync", { t(path), n(wait) }, L"",
        [&](auto& machine) { return machine.isFolderChosen(wide(path)); });
}
const wchar_t* vlSync_File_AddFolderToSync(const wchar_t* path, int wait)
{
    return twin().call("vlSync_File_AddFolderToSync", { t(path), n(wait) }, L"",
        [&](auto& machine) { return machine.addFolder(wide(path)); });
}
const wchar_t* vlSync_File_RemoveFolderToSync(const wchar_t* path, int wait)
{
    return twin().call("vlSync_File_RemoveFolderToSync", { t(path), n(wait) }, L"",
        [&](auto& machine) { return machine.removeFolder(wide(path)); });
}
const wchar_t* vlSync_File_HasChildrenIncludedToSync(const wchar_t* path, int wait)
{
    return twin().call("vlSync_File_HasChildrenIncludedToSync", { t(path), n(wait) }, L"",
        [&](auto& machine) { return machine.hasChosenFolderBelow(wide(path)); });
}
const wchar_t* vlSync_File_GetFileTypeToSync(int wait)
{
    return twin().call(
        "vlSync_File_GetFileTypeToSync", { n(wait) }, L"", [](auto& machine) { return machine.fileTypes(); });
}
const wchar_t* vlSync_File_SetFileTypeToSync(int mask, bool add, int wait)
{
    // The cast keeps the bits of a negative mask: -1 reaches the machine as 0xFFFFFFFF, while the
    // journal shows "-1".
    return twin().call("vlSync_File_SetFileTypeToSync", { n(mask), n(add), n(wait) }, L"",
        [&](auto& machine) { return machine.setFileTypes(static_cast<std::uint32_t>(mask), add); });
}

const wchar_t* vlSync_Other_GetWallpaperToSync(int wait)
{
    return twin().call("vlSync_Other_GetWallpaperToSync", { n(wait) }, L"");
}
const wchar_t* vlSync_Other_SetWallpaperToSync(bool enabled, int wait)
{
    return twin().call("vlSync_Other_SetWallpaperToSync", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Other_GetStartSyncOnStartup(int wait)
{
    return twin().call("vlSync_Other_GetStartSyncOnStartup", { n(wait) }, L"");
}
const wchar_t* vlSync_Other_SetStartSyncOnStartup(bool enabled, int wait)
{
    return twin().call("vlSync_Other_SetStartSyncOnStartup", { n(enabled), n(wait) }, L"");
}
const wchar_t* vlSync_Option_Save(int wait)
{
    return twin().call("vlSync_Option_Save", { n(wait) }, L"", [](auto& machine) { return machine.saveOptions(); });
}
const wchar_t* vlSync_Option_CancelModifications(int wait)
{
    return twin().call(
        "vlSync_Option_CancelModifications", { n(wait) }, L"", [](auto& machine) { return machine.cancelOptions(); });
}

const wchar_t* vlSync_GetTotalSizeNeed(int wait) { return twin().call("vlSync_GetTotalSizeNeed", { n(wait) }, L""); }
void vlSync_StartSizeEstimator(const wchar_t* ruleXml)
{
    // The null test has to come first, as ruleXml is passed on without wide(). For a null rule the
    // call leaves a plain ApiResult(), not the defaults set through
    // vlSyncControl_SetApiResultDefaults, and the journal shows an empty text.
    twin().call("vlSync_StartSizeEstimator", { t(ruleXml) }, L"", [&](auto& machine) {
        // Without a rule there is nothing to estimate, as the shipped library does nothing.
        return ruleXml ? machine.startEstimate(ruleXml) : ApiResult();
    });
}
void vlSync_StopSizeEstimator(void)
{
    twin().call("vlSync_StopSizeEstimator", {}, L"", [](auto& machine) { return machine.stopEstimate(); });
}
const wchar_t* vlSync_StartSync(int wait)
{
    // What happens during the run arrives as events through vlSync_GetEvents, not through this
    // call's answer.
    return twin().call("vlSync_StartSync", { n(wait) }, L"", [](auto& machine) { return machine.startSync(); });
}
const wchar_t* vlSync_StopSync(void)
{
    return twin().call("vlSync_StopSync", {}, L"", [](auto& machine) { return machine.stopSync(); });
}

const wchar_t* vlSync_StopRestore(int wait) { return twin().call("vlSync_StopRestore", { n(wait) }, L""); }

const wchar_t* vlSync_GetLostAndFoundInfo(int wait)
{
    return twin().call(
        "vlSync_GetLostAndFoundInfo", { n(wait) }, L"", [](auto& machine) { return machine.lostAndFound(); });
}
const wchar_t* vlSync_SetLostAnFoundInfo(const wchar_t* firstName, const wchar_t* lastName, const wchar_t* street,
    const wchar_t* zipCode, const wchar_t* city, const wchar_t* country, const wchar_t* state, const wchar_t* email,
    const wchar_t* phoneNumbers, const wchar_t* reward, int wait)
{
    return twin().call("vlSync_SetLostAnFoundInfo",
        { t(firstName), t(lastName), t(street), t(zipCode), t(city), t(country), t(state), t(email), t(phoneNumbers),
            t(reward), n(wait) },
        L"", [&](auto& machine) {
            // The ten texts are matched by position and share one type, so two swapped ones would
            // still compile. Keep this order in step with the machine's record and with the
            // journal arguments above.
            return machine.setLostAndFound({ wide(firstName), wide(lastName), wide(street), wide(zipCode), wide(city),
                wide(country), wide(state), wide(email), wide(phoneNumbers), wide(reward) });
        });
}

// The Skype functions touch neither network nor disk here; a test queues the answers it wants.
const wchar_t* vlSync_DownloadSkype(const wchar_t* path, int wait)
{
    return twin().call("vlSync_DownloadSkype", { t(path), n(wait) }, L"");
}
const wchar_t* vlSync_InstallSkype(const wchar_t* path, int wait)
{
    return twin().call("vlSync_InstallSkype", { t(path), n(wait) }, L"");
}
const wchar_t* vlSync_IsSkypeDownloaded(const wchar_t* path, int wait)
{
    return twin().call("vlSync_IsSkypeDownloaded", { t(path), n(wait) }, L"");
}
const wchar_t* vlSync_IsSkypeInstalled(const wchar_t* path, int wait)
{
    return twin().call("vlSync_IsSkypeInstalled", { t(path), n(wait) }, L"");
}

} // extern "C"

// The functions from here to the next extern "C" block have C++ linkage and must stay outside such
// a block, because their linkage has to match their declarations. They are still journaled and
// scripted under their plain names.
const wchar_t* vlSync_WriteItems(const wchar_t* items) { return twin().call("vlSync_WriteItems", { t(items) }, L""); }
const wchar_t* vlSync_UpdateItems(const wchar_t* items) { return twin().call("vlSync_UpdateItems", { t(items) }, L""); }
const wchar_t* vlSync_RemoveItems(const wchar_t* items) { return twin().call("vlSync_RemoveItems", { t(items) }, L""); }
const wchar_t* vlSync_Mailer_IsMailerAvailable(const wchar_t* mailer, int wait)
{
    return twin().call("vlSync_Mailer_IsMailerAvailable", { t(mailer), n(wait) }, L"");
}
const wchar_t* vlSync_CloseProfile() { return twin().call("vlSync_CloseProfile", {}, L""); }
const wchar_t* vlSync_SetRecursiveFolderToRestore(const wchar_t* folder)
{
    return twin().call("vlSync_SetRecursiveFolderToRestore", { t(folder) }, L"");
}
const wchar_t* vlSync_Mailer_AddFolderToRestore(const wchar_t* folder)
{
    return twin().call("vlSync_Mailer_AddFolderToRestore", { t(folder) }, L"");
}
const wchar_t* vlSync_Mailer_RemoveFolderToRestore(const wchar_t* folder)
{
    return twin().call("vlSync_Mailer_RemoveFolderToRestore", { t(folder) }, L"");
}
const wchar_t* vlSync_Mailer_StartRestore(int wait)
{
    return twin().call("vlSync_Mailer_StartRestore", { n(wait) }, L"");
}
const wchar_t* vlSync_File_AddFolderToRestore(const wchar_t* folder)
{
    return twin().call("vlSync_File_AddFolderToRestore", { t(folder) }, L"",
        [&](auto& machine) { return machine.addRestoreFolder(wide(folder)); });
}
const wchar_t* vlSync_File_RemoveFolderToRestore(const wchar_t* folder)
{
    return twin().call("vlSync_File_RemoveFolderToRestore", { t(folder) }, L"",
        [&](auto& machine) { return machine.removeRestoreFolder(wide(folder)); });
}
const wchar_t* vlSync_File_StartRestore(const wchar_t* destination)
{
    // A null destination reaches the machine as an empty text, which stands for the files' own
    // places.
    return twin().call("vlSync_File_StartRestore", { t(destination) }, L"",
        [&](auto& machine) { return machine.startRestore(wide(destination)); });
}

extern "C" {

void vlSyncControl_Reset(void) { twin().reset(); }

void vlSyncControl_Restart(void) { twin().restart(); }

void vlSyncControl_QueueAnswer(const char* function, const wchar_t* answer)
{
    // A null function name becomes "", since building a std::string from null is undefined. The
    // other control functions that take a name do the same.
    twin().script().queueAnswer(function ? function : "", wide(answer));
}

size_t vlSyncControl_PendingAnswers(const char* function)
{
    return twin().script().pendingAnswers(function ? function : "");
}

void vlSyncControl_QueueApiResult(const char* function, const wchar_t* xml, int boolValue, int64_t longValue)
{
    twin().queueResult(function ? function : "", { wide(xml), boolValue, longValue });
}

void vlSyncControl_SetApiResultDefaults(const wchar_t* xml, int boolValue, int64_t longValue)
{
    twin().setDefaults({ wide(xml), boolValue, longValue });
}

void vlSyncControl_QueueReaction(const char* function, const wchar_t* events)
{
    twin().script().queueReaction(function ? function : "", wide(events));
}

// Adds the events at once, without waiting for a call as vlSyncControl_QueueReaction does.
void vlSyncControl_QueueEvent(const wchar_t* events) { twin().script().queueEvents(wide(events)); }

size_t vlSyncControl_PendingEvents(void) { return twin().script().pendingEvents(); }

void vlSyncControl_SetLastError(const wchar_t* text) { twin().script().setLastError(wide(text)); }

size_t vlSyncControl_JournalSize(void) { return twin().script().journalSize(); }

const char* vlSyncControl_JournalFunction(size_t index)
{
    auto entry = twin().script().journalEntry(index);
    // An index past the end gives an empty text, not null. The "control:" prefix keeps this slot
    // apart from those named after engine functions.
    return twin().keepNarrow("control:JournalFunction", entry ? entry->function : std::string());
}

size_t vlSyncControl_JournalArgumentCount(size_t index)
{
    auto entry = twin().script().journalEntry(index);
    // 0 can mean an index past the end or a call without arguments, such as vlSync_CloseProfile;
    // compare with vlSyncControl_JournalSize to tell them apart.
    return entry ? entry->arguments.size() : 0;
}

const wchar_t* vlSyncControl_JournalArgument(size_t index, size_t argument)
{
    auto entry = twin().script().journalEntry(index);
    std::wstring value;
    // Both indexes are checked. vlSync_Setup has one argument, so argument 0 gives its wait value
    // and argument 1 an empty text.
    if (entry && argument < entry->arguments.size())
        value = entry->arguments[argument];
    return twin().keep("control:JournalArgument", std::move(value));
}

const wchar_t* vlSyncControl_JournalText(void)
{
    return twin().keep("control:JournalText", twin().script().journalText());
}

size_t vlSyncControl_CallCount(const char* function) { return twin().script().callCount(function ? function : ""); }

// Forgets the calls but keeps queued answers, results, reactions and events, so a test can script
// first and then count from zero.
void vlSyncControl_ClearJournal(void) { twin().script().clearJournal(); }

// The hook is kept outside SyncTwin, and reset() does not set it back itself; a test that installs
// one should pass null when it is done. It runs on the engine's thread, so whatever it uses must
// outlive the run and be fit for use from two threads.
void vlSyncControl_SetStepHook(vlSyncControl_StepHook hook) { vl::sync::setStepHook(hook); }

} // extern "C"

// The twelve with C++ linkage under their C names too.
#include "vlSyncCNames.h"
