#pragma once

// C interface of the backup and application engine libvlBackup.
//
// Three families: vlAPP_ (application services), vlBackup_ (backup engine)
// and vlBackupDesktop_ (desktop profiles). Text goes both ways as
// NUL-terminated wide strings (4-byte wchar_t). Arguments are owned by the
// caller and only read during the call; a null argument reads as the empty
// text. Answers are owned by the library and stay valid until the next call
// of the same function: copy them at once, never free them.
//
// Answers in XML come in three forms: a status document
// ("<result><status>SUCCESS</status></result>"; an error has the status
// "FAILED" with "errorCode" and "errorMessage"), an error element
// ("<error code=\"..\" criticity=\"..\">message</error>"), or plain data.

#include <wchar.h>

#if defined(VLBACKUP_BUILDING)
#define VLBACKUP_API __attribute__((visibility("default")))
#else
#define VLBACKUP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Receives one application event: one "event" element as wide text, valid for
// the duration of the call. May be called on a thread of the engine.
typedef void (*vlAPP_EventCallBack)(const wchar_t* eventXml, void* user);

// ---- Application services -------------------------------------------------

// Answers "<app started=\"true\" .../>" when the engine is ready.
VLBACKUP_API const wchar_t* vlAPP_Setup(const wchar_t* installPath, const wchar_t* applicationName, int argc,
    char** argv, const wchar_t* brandingName);
// Reports its start later as the application event "engine_started".
VLBACKUP_API const wchar_t* vlAPP_Start(
    const wchar_t* installPath, const wchar_t* brandingName, const wchar_t* productId, const wchar_t* version);
VLBACKUP_API const wchar_t* vlAPP_TearDown(void);
VLBACKUP_API const wchar_t* vlAPP_SetEventCallBack(vlAPP_EventCallBack callback, void* user);
VLBACKUP_API const wchar_t* vlAPP_SetLanguage(const wchar_t* languageCode);
VLBACKUP_API const wchar_t* vlAPP_SetMetaTag(const wchar_t* name, const wchar_t* value);
// The text of a key; the empty text for a key the engine does not know.
VLBACKUP_API const wchar_t* vlAPP_Translate(const wchar_t* key);
VLBACKUP_API const wchar_t* vlAPP_ClearLastError(void);
// "<appInfo name=\"..\" alias=\"..\" branding=\"..\"/>"
VLBACKUP_API const wchar_t* vlAPP_GetAppInfo(const wchar_t* applicationName);

// Updates: the empty text when accepted; the outcome arrives as "update_*" events.
VLBACKUP_API const wchar_t* vlAPP_CheckForUpdate(const wchar_t* productId, const wchar_t* version,
    const wchar_t* vendorId, const wchar_t* deviceProductId, const wchar_t* serialNumber, unsigned long first,
    unsigned long second, const wchar_t* extra, const wchar_t* downloadFolder, const wchar_t* reason);
VLBACKUP_API const wchar_t* vlAPP_StartUpdateDownload(const wchar_t* downloadFolder);
VLBACKUP_API const wchar_t* vlAPP_StopDownload(void);
VLBACKUP_API const wchar_t* vlAPP_LaunchUpdate(const wchar_t* source, const wchar_t* target, int flag);

// Companion program ("MANAGER"): "<manager installed=\"true|false\"/>";
// XstallSoftware installs (1) or removes (0) and reports "application_installer_*" events.
VLBACKUP_API const wchar_t* vlAPP_IsManagerInstalled(void);
VLBACKUP_API const wchar_t* vlAPP_XstallSoftware(const wchar_t* software, int install);
// "<process name=\"..\" running=\"true|false\" count=\"N\"/>"
VLBACKUP_API const wchar_t* vlAPP_IsProcessRunning(const wchar_t* processName);
// Installations found on drives arrive as "backup_installation_found" events.
VLBACKUP_API const wchar_t* vlAPP_ScanDevices(void);

// ---- Backup engine: life cycle, events, errors ----------------------------

VLBACKUP_API const wchar_t* vlBackup_Setup(void);
// Reports its start as the event "engine_started"; a failure leaves a last error.
VLBACKUP_API const wchar_t* vlBackup_Start(
    const wchar_t* installPath, const wchar_t* brandingName, const wchar_t* productId, const wchar_t* version);
// All queued events: "<events><event type=\"..\" ...>...</event>...</events>",
// or "<events />". The argument (the application passes 250) does not cut the batch.
VLBACKUP_API const wchar_t* vlBackup_GetEvents(int maxEvents);
VLBACKUP_API const wchar_t* vlBackup_Stop(void);
VLBACKUP_API const wchar_t* vlBackup_TearDown(void);
// The last error's text, empty when there is none.
VLBACKUP_API const wchar_t* vlBackup_GetLastError(void);
VLBACKUP_API const wchar_t* vlBackup_ClearLastError(void);

// ---- Profiles -------------------------------------------------------------

// "<profiles><name>..</name>...</profiles>"
VLBACKUP_API const wchar_t* vlBackup_ListProfiles(void);
// Profiles of this computer (the argument: empty for this one), "<profiles><profile name=\"..\"
// recovery=\"..\" isDefault=\"true|false\" doCrypt=\"true|false\"/>...</profiles>".
VLBACKUP_API const wchar_t* vlBackup_ListProfilesExt(const wchar_t* computer);
// The profile XML.
VLBACKUP_API const wchar_t* vlBackup_ReadProfile(const wchar_t* profileName);
// Plain text: "SUCCESS", "EXISTING" or an error text.
VLBACKUP_API const wchar_t* vlBackup_CreateProfile(
    const wchar_t* profileName, const wchar_t* password, const wchar_t* hint);
// Answers at once: a refusal, or the request taken. The profile is removed
// afterwards, in the engine's order of work, and ends with
// "deleteprofile_end" (or "deleteprofile_error").
VLBACKUP_API const wchar_t* vlBackup_DeleteProfile(const wchar_t* profileName);
// Accepts the request; the outcome is "profile_loaded" or "wrong_password".
VLBACKUP_API const wchar_t* vlBackup_SetCurrentProfile(const wchar_t* profileName, const wchar_t* password);
VLBACKUP_API const wchar_t* vlBackup_ChangeCurrentProfilePassword(const wchar_t* newPassword, const wchar_t* newHint);
VLBACKUP_API const wchar_t* vlBackup_UpdateCurrentProfile(const wchar_t* profileXml);
// Plain text: "true" or "false".
VLBACKUP_API const wchar_t* vlBackup_IsConfigFound(const wchar_t* folderPath);
// Followed by "logoff_begin_event" and "logoff_end_event".
VLBACKUP_API const wchar_t* vlBackup_LogOffCurrentProfile(void);
VLBACKUP_API const wchar_t* vlBackup_SetDefaultProfile(const wchar_t* profileName);
// Plain text paths and names.
VLBACKUP_API const wchar_t* vlBackup_GetUserAppDataPath(void);
VLBACKUP_API const wchar_t* vlBackup_GetComputerName(void);
VLBACKUP_API const wchar_t* vlBackup_GetLogonUserName(void);

// ---- Trees, drives, restore -----------------------------------------------

// Root ids of the four file systems, as plain text.
VLBACKUP_API const wchar_t* vlBackup_GetLocalHostFileSystemDaoRoot(void);
VLBACKUP_API const wchar_t* vlBackup_OnlineGetLocalHostFileSystemDaoRoot(void);
VLBACKUP_API const wchar_t* vlBackup_GetHostFileSystemDaoRoot(void);
VLBACKUP_API const wchar_t* vlBackup_GetDeviceFileSystemDaoRoot(void);
VLBACKUP_API const wchar_t* vlBackup_GetChildren(const wchar_t* nodeId, int flags);
VLBACKUP_API const wchar_t* vlBackup_ReadItems(const wchar_t* request, int flags);
VLBACKUP_API const wchar_t* vlBackup_IncludeTargetUri(const wchar_t* targetsXml, const wchar_t* uri);
VLBACKUP_API const wchar_t* vlBackup_ExcludeTargetUri(const wchar_t* targetsXml, const wchar_t* uri);
VLBACKUP_API const wchar_t* vlBackup_GetUriInclusionState(const wchar_t* targetsXml, const wchar_t* urisRequest);
// "<uri>/path</uri>"
VLBACKUP_API const wchar_t* vlBackup_GetDeviceUriFromItem(const wchar_t* itemId, const wchar_t* rootId);
VLBACKUP_API const wchar_t* vlBackup_RefreshLocalDao(const wchar_t* rootId);
// "<drives><drive name description capacity free isSystemDisk fileSystem path vid pid serial
// driveType/>...</drives>", sizes in MiB, driveType one of REMOVABLE, FIXED, REMOTE, MP3.
VLBACKUP_API const wchar_t* vlBackup_GetLocalDrives(void);
VLBACKUP_API const wchar_t* vlBackup_RefreshLocalDrives(void);
VLBACKUP_API const wchar_t* vlBackup_RescanPluggedDevices(void);
VLBACKUP_API const wchar_t* vlBackup_GetDeviceCapacity(const wchar_t* devicePath);
VLBACKUP_API const wchar_t* vlBackup_StartRestore(const wchar_t* itemId, const wchar_t* destinationPath);
VLBACKUP_API const wchar_t* vlBackup_StartRestoreFromIdList(const wchar_t* targetsXml, const wchar_t* destinationPath);
VLBACKUP_API const wchar_t* vlBackup_StopRestore(void);
// The empty text on success.
VLBACKUP_API const wchar_t* vlBackup_CopyFile(const wchar_t* sourcePath, const wchar_t* destinationPath);

// ---- Runs, size estimate, online account ----------------------------------

// Run kind: "sync", "live" or "online". Failure leaves a last error.
VLBACKUP_API const wchar_t* vlBackup_StartSync(const wchar_t* runKind);
VLBACKUP_API const wchar_t* vlBackup_StopSync(const wchar_t* runKind);
// "<capabilities><supportOnline>0|1</supportOnline></capabilities>"
VLBACKUP_API const wchar_t* vlBackup_EngineCapabilities(void);
VLBACKUP_API const wchar_t* vlBackup_StartSizeEstimator(const wchar_t* syncRulesXml);
VLBACKUP_API const wchar_t* vlBackup_StopSizeEstimator(void);
VLBACKUP_API const wchar_t* vlBackup_OnlineSetCredential(const wchar_t* email, const wchar_t* password);
VLBACKUP_API const wchar_t* vlBackup_OnlineCreateAccount(
    const wchar_t* email, const wchar_t* password, const wchar_t* third, const wchar_t* locale);
VLBACKUP_API const wchar_t* vlBackup_OnlineGetPurchaseLink(void);
VLBACKUP_API const wchar_t* vlBackup_OnlineGetSearchLink(void);
VLBACKUP_API const wchar_t* vlBackup_OnlineSetInfo(void);

// ---- Desktop profiles -----------------------------------------------------

// "<profiles><name available=\"true|false\">..</name>...</profiles>"
VLBACKUP_API const wchar_t* vlBackupDesktop_ListProfiles(void);
VLBACKUP_API const wchar_t* vlBackupDesktop_ListProfilesExt(const wchar_t* computer);
VLBACKUP_API const wchar_t* vlBackupDesktop_MoveCurrentProfile(const wchar_t* destinationFolder);

#ifdef __cplusplus
} // extern "C"
#endif
