// The control interface (vlBackupControl.h): scripting the stand-in from tests.

#include "vlBackupControl.h"

#include "Engine.h"

#include "DesktopProfiles.h"

using namespace vl::engine;
using vl::scripting::wide;

namespace {

// Gives a null function name as the empty string, since building a std::string from a null pointer
// is undefined.
std::string name(const char* function) { return function ? std::string(function) : std::string(); }

// Hands the text to the engine's answers under `slot` and returns the pointer they give, so no
// caller gets a pointer into a local string. Each getter here uses a slot name of its own.
const wchar_t* keep(const char* slot, std::wstring text) { return Engine::instance().answers().keep(slot, std::move(text)); }

} // namespace

extern "C" {

void vlBackupControl_Reset(void) { Engine::instance().reset(); }

void vlBackupControl_SetDataFolder(const wchar_t* folder)
{
    Engine& engine = Engine::instance();
    const std::wstring path = wide(folder);
    auto lock = engine.locked();
    // An empty path selects the default data folder again.
    engine.setDataFolder(path.empty() ? defaultDataFolder() : std::filesystem::path(vl::scripting::utf8FromWide(path)));
}

void vlBackupControl_SetTreeFolders(const wchar_t* localRoot, const wchar_t* deviceFolder)
{
    Engine& engine = Engine::instance();
    auto lock = engine.locked();
    engine.treeLocalRoot = vl::scripting::utf8FromWide(wide(localRoot));
    engine.deviceFolder = vl::scripting::utf8FromWide(wide(deviceFolder));
    // Comes after the two folders are set, because localRoot() is asked again here and the
    // profiles must get the new answer.
    engine.profiles().setMachine(Engine::hostId(), engine.localRoot().toStdWString());
    // Takes the drive's presence afresh for the new folders, so the next check compares with them
    // and the switch itself is not reported as an unplugged or replugged drive.
    desktop::watchDrive(engine);
}

void vlBackupControl_CheckDrive(void)
{
    Engine& engine = Engine::instance();
    auto lock = engine.locked();
    // Queues an event only when the drive's presence changed since it was last noted: a folder
    // removed between two calls gives one "unplugged_device", and a third call without a change
    // gives nothing. A drive already missing when its watch began gives no event when it first
    // appears.
    engine.script().queueEvents(desktop::driveEvents(engine));
}

const wchar_t* vlBackupControl_GetDataFolder(void)
{
    Engine& engine = Engine::instance();
    std::wstring folder;
    {
        // The lock covers only the copying of the value; it is released before the text is handed
        // to keep.
        auto lock = engine.locked();
        folder = vl::scripting::wideFromUtf8(engine.dataFolder().string());
    }
    return keep("control:GetDataFolder", std::move(folder));
}

void vlBackupControl_QueueAnswer(const char* function, const wchar_t* answer)
{
    Engine::instance().script().queueAnswer(name(function), wide(answer));
}

size_t vlBackupControl_PendingAnswers(const char* function)
{
    return Engine::instance().script().pendingAnswers(name(function));
}

void vlBackupControl_QueueReaction(const char* function, const wchar_t* events)
{
    Engine::instance().script().queueReaction(name(function), wide(events));
}

void vlBackupControl_QueueEvent(const wchar_t* events) { Engine::instance().script().queueEvents(wide(events)); }

size_t vlBackupControl_PendingEvents(void) { return Engine::instance().script().pendingEvents(); }

void vlBackupControl_QueueAppEvent(const wchar_t* events)
{
    // One text may carry several events, which are split here and posted to the application's
    // channel, not to the script's queue that vlBackupControl_QueueEvent fills.
    Engine::instance().appEvents().postQueued(vl::scripting::splitEvents(wide(events)));
}

void vlBackupControl_SetAppEventDelivery(int delivery)
{
    // Any value other than the caller-thread constant selects delivery on the engine's thread.
    Engine::instance().appEvents().setDelivery(delivery == VLBACKUP_DELIVERY_CALLER_THREAD
            ? AppEventChannel::Delivery::CallerThread
            : AppEventChannel::Delivery::EngineThread);
}

size_t vlBackupControl_DeliverAppEvents(void) { return Engine::instance().appEvents().deliverPending(); }

int vlBackupControl_WaitForAppEvents(int timeoutMs) { return Engine::instance().appEvents().waitIdle(timeoutMs) ? 1 : 0; }

size_t vlBackupControl_DeliveredAppEvents(void) { return Engine::instance().appEvents().delivered(); }

void vlBackupControl_SetLastError(const wchar_t* text) { Engine::instance().script().setLastError(wide(text)); }

void vlBackupControl_SetMachineProcesses(int counted)
{
    Engine& engine = Engine::instance();
    auto lock = engine.locked();
    engine.countMachineProcesses = counted != 0;
}

void vlBackupControl_SetTranslation(const wchar_t* key, const wchar_t* text)
{
    Engine& engine = Engine::instance();
    auto lock = engine.locked();
    // The override wins over the shipped text of the same key and outlasts a reload of the
    // catalogue; an empty text hides the shipped one.
    engine.catalogue().setOverride(wide(key), wide(text));
}

const wchar_t* vlBackupControl_GetLanguage(void)
{
    Engine& engine = Engine::instance();
    std::wstring language;
    {
        auto lock = engine.locked();
        language = engine.language;
    }
    return keep("control:GetLanguage", std::move(language));
}

const wchar_t* vlBackupControl_GetMetaTag(const wchar_t* tag)
{
    Engine& engine = Engine::instance();
    std::wstring value;
    {
        auto lock = engine.locked();
        // Looked up with find, as operator[] would add an empty entry for a tag merely asked
        // about. An unknown tag therefore reads the same as one set to the empty text.
        if (auto it = engine.metaTags.find(wide(tag)); it != engine.metaTags.end())
            value = it->second;
    }
    return keep("control:GetMetaTag", std::move(value));
}

size_t vlBackupControl_JournalSize(void) { return Engine::instance().script().journalSize(); }

const char* vlBackupControl_JournalFunction(size_t index)
{
    auto entry = Engine::instance().script().journalEntry(index);
    // An index without an entry gives the empty string.
    return Engine::instance().answers().keepNarrow("control:JournalFunction", entry ? entry->function : std::string());
}

size_t vlBackupControl_JournalArgumentCount(size_t index)
{
    auto entry = Engine::instance().script().journalEntry(index);
    // Zero stands both for a call without arguments and for an index without an entry;
    // vlBackupControl_JournalSize tells the two apart.
    return entry ? entry->arguments.size() : 0;
}

const wchar_t* vlBackupControl_JournalArgument(size_t index, size_t argument)
{
    auto entry = Engine::instance().script().journalEntry(index);
    std::wstring value;
    // Both indexes are checked before use: with two arguments journalled, 0 and 1 give their texts
    // and 2 gives the empty string, as does a missing entry.
    if (entry && argument < entry->arguments.size())
        value = entry->arguments[argument];
    return keep("control:JournalArgument", std::move(value));
}

const wchar_t* vlBackupControl_JournalText(void)
{
    return keep("control:JournalText", Engine::instance().script().journalText());
}

size_t vlBackupControl_CallCount(const char* function) { return Engine::instance().script().callCount(name(function)); }

void vlBackupControl_ClearJournal(void) { Engine::instance().script().clearJournal(); }

} // extern "C"
