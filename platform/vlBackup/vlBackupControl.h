#pragma once

// Control interface of the stand-in backup engine, exported only by the
// stand-in libvlBackup. Tests script the engine through it instead of
// mocking the C functions: answers queued per function name, events queued
// for vlBackup_GetEvents or for the application-event callback, the last
// error, the journal of calls, the data folder.
//
// Function names are the exported names, such as "vlBackup_ReadProfile".
// Texts follow the engine's rules: wide strings, a null pointer reads as the
// empty text, returned texts stay valid until the next call of the same
// control function.

#include <stddef.h>
#include <wchar.h>

#include "vlBackup.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forgets everything: queued answers, reactions, events (backup and
// application), translations set here, the last error, the journal, the
// callback, the in-memory profile state; delivery returns to the engine's
// thread and the data folder to its default. Files in the data folder stay.
VLBACKUP_API void vlBackupControl_Reset(void);

// Chooses the engine's data folder (profiles live in it) and reloads the
// engine's state from it. A null or empty path returns to the default
// ($XDG_DATA_HOME or ~/.local/share, then "VelmoraEngine").
VLBACKUP_API void vlBackupControl_SetDataFolder(const wchar_t* folder);
VLBACKUP_API const wchar_t* vlBackupControl_GetDataFolder(void);

// Chooses the folders the trees show: the root of the local file systems
// (null or empty: "/") and the backup drive's folder, whose "files" folder
// holds the backed-up copies at their original paths and whose "versions"
// folder their older versions (null or empty: the data folder's "device").
VLBACKUP_API void vlBackupControl_SetTreeFolders(const wchar_t* localRoot, const wchar_t* deviceFolder);

// The open profile's drive: the engine's event poll looks now and then
// whether its folder (the drive folder, or the folder the profile's data was
// moved to) is still there and queues "unplugged_device" when it went away,
// "replugged_device" when it came back. This looks at once.
VLBACKUP_API void vlBackupControl_CheckDrive(void);

// Runs, restores and estimates (they work on the engine's own threads):
// the bytes the drive may still take during a run (negative: its real free
// space); a file that does not fit is reported "ERROR_DISK_FULL".
VLBACKUP_API void vlBackupControl_SetDriveFreeSpace(long long bytes);
// A pause before each file a run or a restore copies, as a slow drive would make.
VLBACKUP_API void vlBackupControl_SetItemDelay(int milliseconds);
// A backup run or a restore that has dealt with its first `items` files
// waits there until it is stopped, so that a test knows where a stop finds
// it (0, the default: never).
VLBACKUP_API void vlBackupControl_HoldAfterItems(int items);
// Calls `hook` (null: none) on the engine's own thread at each named point
// of a copy's way to the disk: "copy-asked" (a backup has looked for a stop
// for the last time before it hands a file to be copied), "copy-read" (a
// file's data read into its copy, on a writer's thread, before the file is
// looked at again), "batch-written" (a backup's batch of copies
// written as temporaries, not yet durable), "batch-durable" (made durable,
// not yet renamed into place), "batch-renamed" (in place and their folders
// flushed, not yet reported), "version-set-aside" (a replaced copy moved to
// its versions, which are not trimmed yet), "live-look" (live backup
// woke, before it looks whether the drive is there and is the profile's),
// "live-pass" (a pass of live backup begins, after that look, before it
// looks at the files), "restore-begun" (a restore about to walk the drive's
// copies), "restore-read" (a restore about to read a file's copy), and
// "restore-written", "restore-durable",
// "restore-renamed" for a restore's batch, "run-disk" (a run about to read
// the drive's state at its turn), "locations-read" (a run or estimate about
// to read where the profile lies), "account-read" (an online run about to
// read its account), "online-ended" (an online run has said its end, its
// thread not yet let go), "record-write" (a profile's
// records decided on, about to be written), and "key-from-password" (a
// profile's key about to be sealed with its password when it is made, or
// opened with it when it is made current: the long part of those calls; on
// the thread of the call). For tests that stop the engine there; the hook
// runs before the work that follows the point.
VLBACKUP_API void vlBackupControl_SetCopyPointHook(void (*hook)(const char* point, void* user), void* user);
// The most files a batch of a backup's copies or a restore's files holds
// (0, the default: the engine's own number).
VLBACKUP_API void vlBackupControl_SetCopyBatch(int files);
// The next flush that was to make a backup's copies durable (a batch, and
// the names the batch before was given) fails with `error`, an errno value,
// as a drive's write error makes it (0: none fails). May be called from the
// copy point hook.
VLBACKUP_API void vlBackupControl_FailNextFlush(int error);
// A drive that stops answering: each event a run, restore, online run or
// estimate sends waits this long first, and no stop cuts the wait short, so a
// stop may have to leave the job running (0, the default: no wait).
VLBACKUP_API void vlBackupControl_SetDriveStall(int milliseconds);
// How often a live run looks for changed files (default 1000).
VLBACKUP_API void vlBackupControl_SetLiveInterval(int milliseconds);
// Moves the clock that times live backup's waits between the copies of a
// file never still forward by `milliseconds`, as if that time had passed
// (back to the real clock at reset).
VLBACKUP_API void vlBackupControl_AdvanceClock(long long milliseconds);
// Waits until the backup run, the restore, the online run and the size
// estimate have ended (a live run ends only when stopped). Returns 1 when done, 0 on time-out.
VLBACKUP_API int vlBackupControl_WaitForWork(int timeoutMs);

// The simulated online service: offered or not (default: not), and the quota
// (bytes, negative: unlimited) and expiry of an existing account. Returns 1
// when the account exists and was changed.
VLBACKUP_API void vlBackupControl_SetOnlineSupported(int supported);
VLBACKUP_API int vlBackupControl_SetOnlineAccount(const wchar_t* email, long long quotaBytes, int expired);
// The service ends every sign-in of the account (as after a password change
// on its web site): their tokens are refused from now on. Returns 1 when the
// account exists and was changed.
VLBACKUP_API int vlBackupControl_EndOnlineSignIns(const wchar_t* email);

// The next call of `function` answers `answer` instead of doing its default
// work (no side effects, no default events); answers are consumed in queue
// order, then the default behaviour resumes.
VLBACKUP_API void vlBackupControl_QueueAnswer(const char* function, const wchar_t* answer);
// Number of answers still queued for `function`.
VLBACKUP_API size_t vlBackupControl_PendingAnswers(const char* function);

// The next call of `function` emits `events` (one or more "event" elements)
// instead of the events it emits by default: vlAPP_ functions through the
// application-event callback, the others to the vlBackup_GetEvents queue.
// Consumed in queue order, then the defaults resume. The answer is unchanged.
VLBACKUP_API void vlBackupControl_QueueReaction(const char* function, const wchar_t* events);

// Appends backup events (one or more "event" elements) to the queue that
// vlBackup_GetEvents empties, in order.
VLBACKUP_API void vlBackupControl_QueueEvent(const wchar_t* events);
VLBACKUP_API size_t vlBackupControl_PendingEvents(void);

// Appends application events (one or more "event" elements) for the
// registered callback. On the engine's thread (default) they go out at once;
// on the caller's thread they wait for vlBackupControl_DeliverAppEvents.
VLBACKUP_API void vlBackupControl_QueueAppEvent(const wchar_t* events);

enum vlBackupControl_Delivery {
    // Application events reach the callback from a thread of the engine, as the real engine may do.
    VLBACKUP_DELIVERY_ENGINE_THREAD = 0,
    // Events that a vlAPP_ call emits reach the callback on the caller's thread before that call
    // returns; events queued with vlBackupControl_QueueAppEvent wait for vlBackupControl_DeliverAppEvents.
    VLBACKUP_DELIVERY_CALLER_THREAD = 1
};
VLBACKUP_API void vlBackupControl_SetAppEventDelivery(int delivery);
// Caller's-thread delivery: hands every waiting application event to the callback now, on this
// thread, in order. Returns the number delivered (events without a callback are kept).
VLBACKUP_API size_t vlBackupControl_DeliverAppEvents(void);
// Engine-thread delivery: waits until every queued application event has been handed to the
// callback and the callback returned. Returns 1 when done, 0 on time-out.
VLBACKUP_API int vlBackupControl_WaitForAppEvents(int timeoutMs);
// Number of application events handed to the callback since the last reset.
VLBACKUP_API size_t vlBackupControl_DeliveredAppEvents(void);

// Sets the backup engine's last error (what vlBackup_GetLastError answers
// until vlBackup_ClearLastError). An empty text clears it.
VLBACKUP_API void vlBackupControl_SetLastError(const wchar_t* text);

// With 0, vlAPP_IsProcessRunning finds no process of the machine (queued
// answers still apply), so tests do not see programs running beside them;
// 1 (the default, restored by reset) looks the processes up.
VLBACKUP_API void vlBackupControl_SetMachineProcesses(int counted);

// Overrides the catalogue's text for one key (an empty text included) until reset.
VLBACKUP_API void vlBackupControl_SetTranslation(const wchar_t* key, const wchar_t* text);

// What the application told the engine: the language of the last
// vlAPP_SetLanguage and the value of a meta tag (empty when never set).
VLBACKUP_API const wchar_t* vlBackupControl_GetLanguage(void);
VLBACKUP_API const wchar_t* vlBackupControl_GetMetaTag(const wchar_t* name);

// The journal: every engine call since the last reset or clear, with its
// arguments as text (numbers in decimal), secrets replaced by "***"; an
// argument longer than 4,194,304 characters is kept as those first characters
// followed by "... (N more characters)". The oldest calls go once the
// arguments kept pass 16,777,216 characters.
VLBACKUP_API size_t vlBackupControl_JournalSize(void);
// Function name of entry `index`; empty past the end.
VLBACKUP_API const char* vlBackupControl_JournalFunction(size_t index);
VLBACKUP_API size_t vlBackupControl_JournalArgumentCount(size_t index);
VLBACKUP_API const wchar_t* vlBackupControl_JournalArgument(size_t index, size_t argument);
// The whole journal, one call a line: name("first", "second").
VLBACKUP_API const wchar_t* vlBackupControl_JournalText(void);
// Number of journal entries for `function`.
VLBACKUP_API size_t vlBackupControl_CallCount(const char* function);
VLBACKUP_API void vlBackupControl_ClearJournal(void);

// Plugged drives as folders: each sub-folder of `folder` stands for a drive,
// and one holding a copy of the backup application (a ".app" bundle with
// "Contents/MacOS" at its top) for a prepared drive. vlAPP_ScanDevices reports
// the copies on them and starts the watch: a prepared drive that appears is
// reported as "backup_installation_found", one that goes as
// "backup_installation_device_unplugged". With intervalMs > 0 the engine looks
// on a thread of its own; with 0 only when vlBackupControl_CheckDrives asks.
// A null or empty folder is the data folder's "drives" (the default, looked at
// every 1000 ms).
VLBACKUP_API void vlBackupControl_WatchDrives(const wchar_t* folder, int intervalMs);
// Looks at the drives now; returns the number of events sent.
VLBACKUP_API size_t vlBackupControl_CheckDrives(void);
// The drive's button: a "button_pushed" application event.
VLBACKUP_API void vlBackupControl_PushButton(void);

#ifdef __cplusplus
} // extern "C"

#include "ScriptedJournal.h"

namespace vl::engine::control {

using Call = vl::scripting::JournalCall;

inline vl::scripting::JournalAccess journalAccess()
{
    return { vlBackupControl_JournalSize, vlBackupControl_JournalFunction, vlBackupControl_JournalArgumentCount,
        vlBackupControl_JournalArgument };
}

// The journal as values, oldest call first.
inline std::vector<Call> journal() { return vl::scripting::readJournal(journalAccess()); }

// Journal entries of one function, oldest first.
inline std::vector<Call> callsOf(const std::string& function)
{
    return vl::scripting::readJournal(journalAccess(), function);
}

} // namespace vl::engine::control
#endif
