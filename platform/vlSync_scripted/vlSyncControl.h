#pragma once

// Control interface of vlSync_scripted, the scripted twin of libvlSync built
// from the same header (vlSync.h). Test programs link vlSync_scripted instead
// of vlSync and script it here; the demo program links it too.
//
// A fresh twin (a new process, before any reset) is a sync engine on this
// machine: the drive is the install path it is started on (vlSync_Start),
// where it keeps its profiles in "VelmoraData/profiles/<name>" (which
// vlSync_IsConfigFound then finds); a synchronisation copies the person's
// home ($HOME, or "home" in $XDG_DATA_HOME/VelmoraEngine/engine.ini) into
// "VelmoraData/profiles/<name>/files" on the drive, each copy encrypted under
// the profile's PIN, and reports its progress and end as events;
// vlSync_StopSync ends it. vlSync_File_AddFolderToRestore (a folder of the
// home) and vlSync_File_StartRestore (a folder to restore into, or none for
// the files' own places) give the open profile's copies back, reported as
// events of "vlSync_File_StartRestore". A script still overrides it.
//
// Once reset, every call without a script answers what the shipped libvlSync
// answers; each call's GetLastAPIResult_XML, _BOOL and _LONG default to "",
// 1 and 0.
//
// Function names are the exported names, such as "vlSync_GetProfileList".
// A null text reads as empty; returned texts stay valid until the next call
// of the same control function.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "vlSync.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets answers, results, reactions, events, the last error and the journal,
// ends a synchronisation still running and leaves the machine: from now on
// the twin answers as the shipped libvlSync does.
VLSYNC_API void vlSyncControl_Reset(void);
// Resets, then the twin is a sync engine on this machine again, as a fresh one.
VLSYNC_API void vlSyncControl_Restart(void);

// The next call of `function` answers `answer` (consumed in order, then the
// default resumes). Functions that answer a number read the text as decimal.
VLSYNC_API void vlSyncControl_QueueAnswer(const char* function, const wchar_t* answer);
VLSYNC_API size_t vlSyncControl_PendingAnswers(const char* function);

// The next call of `function` leaves these values for vlSync_GetLastAPIResult_XML,
// _BOOL and _LONG (consumed in order; other calls leave the defaults).
VLSYNC_API void vlSyncControl_QueueApiResult(const char* function, const wchar_t* xml, int boolValue, int64_t longValue);
// The values a call leaves when nothing is queued for it.
VLSYNC_API void vlSyncControl_SetApiResultDefaults(const wchar_t* xml, int boolValue, int64_t longValue);

// The next call of `function` adds `events` (one or more "event" elements) to the event queue.
VLSYNC_API void vlSyncControl_QueueReaction(const char* function, const wchar_t* events);
// Appends events to the queue that vlSync_GetEvents empties, in order.
VLSYNC_API void vlSyncControl_QueueEvent(const wchar_t* events);
VLSYNC_API size_t vlSyncControl_PendingEvents(void);

// What vlSync_GetLastError answers until vlSync_ClearLastError.
VLSYNC_API void vlSyncControl_SetLastError(const wchar_t* text);

// The journal: every call since the last reset or clear, arguments as text
// (numbers and flags in decimal), passwords replaced by "***".
VLSYNC_API size_t vlSyncControl_JournalSize(void);
VLSYNC_API const char* vlSyncControl_JournalFunction(size_t index);
VLSYNC_API size_t vlSyncControl_JournalArgumentCount(size_t index);
VLSYNC_API const wchar_t* vlSyncControl_JournalArgument(size_t index, size_t argument);
VLSYNC_API const wchar_t* vlSyncControl_JournalText(void);
VLSYNC_API size_t vlSyncControl_CallCount(const char* function);
VLSYNC_API void vlSyncControl_ClearJournal(void);

// Called on the engine's own thread at each step of a synchronisation or a
// restore: "reached" with a folder's path below the copies (or the restore's
// destination) once the pass holds it, then for each batch "written",
// "durable", "renamed" and "flushed" with its number of files, before the
// batch's files are reported; "ended" with "sync" or "restore" once the pass
// has let go of all it held, just before its end. Also "reading" with the
// path of a profile's record or of the engines' settings file just before
// it is read, and "deleting" with a profile's name just before its folder
// on the drive is removed. A test acts there (a folder swapped, the process
// stopped, the disk held busy); null stops the calls.
typedef void (*vlSyncControl_StepHook)(const char* step, const char* detail);
VLSYNC_API void vlSyncControl_SetStepHook(vlSyncControl_StepHook hook);

#ifdef __cplusplus
} // extern "C"

#include "ScriptedJournal.h"

namespace vl::sync::control {

using Call = vl::scripting::JournalCall;

inline vl::scripting::JournalAccess journalAccess()
{
    return { vlSyncControl_JournalSize, vlSyncControl_JournalFunction, vlSyncControl_JournalArgumentCount,
        vlSyncControl_JournalArgument };
}

inline std::vector<Call> journal() { return vl::scripting::readJournal(journalAccess()); }

inline std::vector<Call> callsOf(const std::string& function)
{
    return vl::scripting::readJournal(journalAccess(), function);
}

} // namespace vl::sync::control
#endif
