/*
 * Declares one flat set of functions for C and C++ callers, passing text, numbers and flags but no
 * handles or structures. A call that works on a profile or folder is followed by a fetch of its
 * answer, so the last answer and the last error are state shared by all callers, and another call
 * in between can replace them. C code sees the first block only; the twelve functions at the end
 * exist for C++ alone. Both sides must be built with the same wchar_t width, or the text is
 * misread.
 */
#pragma once

// C interface of the sync engine.
//
// Text goes both ways as NUL-terminated wide strings. Arguments are owned by
// the caller and only read during the call; results are owned by the library
// and must be copied right away. Most calls leave an answer that is fetched
// at once with vlSync_GetLastAPIResult_XML, _BOOL or _LONG.

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#if defined(VLSYNC_BUILDING)
// Keeps the functions exported even when the library is compiled with hidden visibility as the
// default. VLSYNC_BUILDING belongs to the library's own build; callers leave it undefined and get
// an empty macro.
#define VLSYNC_API __attribute__((visibility("default")))
#else
#define VLSYNC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Engine life cycle, events and errors
VLSYNC_API const wchar_t* vlSync_Setup(int wait);
VLSYNC_API const wchar_t* vlSync_Start(const wchar_t* installPath, const wchar_t* brandingName, int wait);
VLSYNC_API const wchar_t* vlSync_Stop(int wait);
VLSYNC_API const wchar_t* vlSync_TearDown(int wait);
// The one argument is a count here, not the `wait` flag that ends most signatures. Both are int,
// so passing the flag by habit compiles and is taken as the count.
VLSYNC_API const wchar_t* vlSync_GetEvents(int maxEvents);
VLSYNC_API const wchar_t* vlSync_GetLastError(void);
VLSYNC_API const wchar_t* vlSync_ClearLastError(void);
VLSYNC_API int vlSync_WaitForLastCallToFinish(int timeout);
VLSYNC_API const wchar_t* vlSync_GetBrandingInformation(int wait);

// Answers of the preceding call
VLSYNC_API const wchar_t* vlSync_GetLastAPIResult_XML(void);
// Fetch this before making another call, since the answer belongs to the call just before it.
VLSYNC_API int vlSync_GetLastAPIResult_BOOL(void);
// A fixed 64-bit type, because a plain long has 32 bits on 32-bit Unix builds and 64 on the usual
// 64-bit ones.
VLSYNC_API int64_t vlSync_GetLastAPIResult_LONG(void);

// Profiles
VLSYNC_API const wchar_t* vlSync_CreateProfile(
    const wchar_t* name, const wchar_t* password, const wchar_t* hint, int language, int wait);
// The spelling of this name is part of the exported symbol. Callers already built look for exactly
// these letters, so a rename here needs every caller rebuilt, and the same holds for the other
// names in this block.
VLSYNC_API const wchar_t* vlSync_SetCurentProfile_CheckValidity(const wchar_t* profileName, int wait);
VLSYNC_API const wchar_t* vlSync_LoadCurrentProfile(const wchar_t* password, int wait);
VLSYNC_API const wchar_t* vlSync_DeleteProfile(const wchar_t* profileName, int wait);
VLSYNC_API const wchar_t* vlSync_GetProfileList(int wait);
VLSYNC_API const wchar_t* vlSync_ChangePasswordProfile(
    const wchar_t* oldPassword, const wchar_t* newPassword, const wchar_t* hint, int wait);
VLSYNC_API const wchar_t* vlSync_IsConfigFound(const wchar_t* folderPath, int wait);

// Trees and items
VLSYNC_API const wchar_t* vlSync_GetRootID(const wchar_t* source, int sourceType, int wait);
// The flag sits between the ids and the filter, unlike the trailing `wait`.
VLSYNC_API const wchar_t* vlSync_GetChildren(
    const wchar_t* firstId, const wchar_t* secondId, int flag, const wchar_t* itemFilter, int wait);
VLSYNC_API const wchar_t* vlSync_ReadItems(const wchar_t* request, int wait);

// Mail program and mail items
VLSYNC_API const wchar_t* vlSync_Mailer_GetAvailableMailers(int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_GetSelectedSource(int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetSelectedSource(const wchar_t* mailer, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_GetMailerSupportedItems(int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_GetMailerSelectedItems(int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetMailOpt(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetMailFilterBySizeOpt(int sizeFilter, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetMailFilterByAgeOpt(int ageFilter, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetContactOpt(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetCalendarOpt(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetCalendarFilterByAgeOpt(int ageFilter, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetTaskOpt(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetNoteOpt(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_SetPostOpt(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_UseOWAThroughOutlook(bool throughOutlook, int wait);
// The password comes before the login, and the port is text, not a number. All five strings share
// one type, so the compiler does not notice two of them swapped.
VLSYNC_API const wchar_t* vlSync_Mailer_SetWebMailerConf(const wchar_t* email, const wchar_t* server,
    const wchar_t* password, const wchar_t* login, const wchar_t* port, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_GetWebMailerConf(int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_IsFolderToSync(const wchar_t* firstId, const wchar_t* secondId, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_AddFolderToSync(const wchar_t* firstId, const wchar_t* secondId, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_RemoveFolderToSync(const wchar_t* firstId, const wchar_t* secondId, int wait);
VLSYNC_API const wchar_t* vlSync_Mailer_HasChildrenIncludedToSync(
    const wchar_t* firstId, const wchar_t* secondId, int wait);
// Returns its number directly, where the neighbouring calls return text.
VLSYNC_API int vlSync_Mailer_OptionIsItemPressent(int itemType, int wait);

// Browsers
VLSYNC_API const wchar_t* vlSync_Browser_GetAvailableSources(int wait);
VLSYNC_API const wchar_t* vlSync_Browser_GetSelectedSource(int wait);
VLSYNC_API const wchar_t* vlSync_Browser_SetSelectedSource(const wchar_t* browser, bool closeCheck, int wait);
VLSYNC_API const wchar_t* vlSync_Browser_IsSecureBrowsingActivatedAtStartup(int wait);
VLSYNC_API const wchar_t* vlSync_Browser_ActivateSecureBrowsingAtStartup(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Browser_IsSecureBrowsingActivated(int wait);
VLSYNC_API const wchar_t* vlSync_Browser_ActivateSecureBrowsing(bool enabled, int wait);

// Files
VLSYNC_API const wchar_t* vlSync_File_IsFolderToSync(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_File_AddFolderToSync(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_File_RemoveFolderToSync(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_File_HasChildrenIncludedToSync(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_File_GetFileTypeToSync(int wait);
// An int and a bool convert into each other silently, so `add` and `wait` in the wrong order still
// compile.
VLSYNC_API const wchar_t* vlSync_File_SetFileTypeToSync(int mask, bool add, int wait);

// Other options and committing
VLSYNC_API const wchar_t* vlSync_Other_GetWallpaperToSync(int wait);
VLSYNC_API const wchar_t* vlSync_Other_SetWallpaperToSync(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Other_GetStartSyncOnStartup(int wait);
VLSYNC_API const wchar_t* vlSync_Other_SetStartSyncOnStartup(bool enabled, int wait);
VLSYNC_API const wchar_t* vlSync_Option_Save(int wait);
VLSYNC_API const wchar_t* vlSync_Option_CancelModifications(int wait);

// Size estimation and runs
VLSYNC_API const wchar_t* vlSync_GetTotalSizeNeed(int wait);
// Returns nothing and has no `wait` argument, so the call itself cannot report a failure to start.
VLSYNC_API void vlSync_StartSizeEstimator(const wchar_t* ruleXml);
VLSYNC_API void vlSync_StopSizeEstimator(void);
VLSYNC_API const wchar_t* vlSync_StartSync(int wait);
VLSYNC_API const wchar_t* vlSync_StopSync(void);

// Restore
VLSYNC_API const wchar_t* vlSync_StopRestore(int wait);

// Lost-and-found owner details
VLSYNC_API const wchar_t* vlSync_GetLostAndFoundInfo(int wait);
// Ten strings of one type in a row: the order is the only thing that tells them apart. Note that
// the zip code precedes the city, the country precedes the state, and several phone numbers share
// one string.
VLSYNC_API const wchar_t* vlSync_SetLostAnFoundInfo(const wchar_t* firstName, const wchar_t* lastName,
    const wchar_t* street, const wchar_t* zipCode, const wchar_t* city, const wchar_t* country, const wchar_t* state,
    const wchar_t* email, const wchar_t* phoneNumbers, const wchar_t* reward, int wait);

// Skype
VLSYNC_API const wchar_t* vlSync_DownloadSkype(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_InstallSkype(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_IsSkypeDownloaded(const wchar_t* path, int wait);
VLSYNC_API const wchar_t* vlSync_IsSkypeInstalled(const wchar_t* path, int wait);

#ifdef __cplusplus
} // extern "C"

// These twelve keep C++ linkage: callers bind to their mangled names. The
// library exports each under its C name as well (vlSyncCNames.h).
VLSYNC_API const wchar_t* vlSync_WriteItems(const wchar_t* items);
// The parameter types are part of a mangled name. With GCC or Clang on Unix the function above
// becomes _Z17vlSync_WriteItemsPKw, where 17 is the length of the name and PKw stands for const
// wchar_t*; another parameter type gives another symbol, and existing callers no longer find it.
VLSYNC_API const wchar_t* vlSync_UpdateItems(const wchar_t* items);
VLSYNC_API const wchar_t* vlSync_RemoveItems(const wchar_t* items);
VLSYNC_API const wchar_t* vlSync_Mailer_IsMailerAvailable(const wchar_t* mailer, int wait);
// Empty parentheses suffice here because only C++ reads this part; the C block above writes (void)
// to declare that there are no parameters.
VLSYNC_API const wchar_t* vlSync_CloseProfile();
VLSYNC_API const wchar_t* vlSync_SetRecursiveFolderToRestore(const wchar_t* folder);
VLSYNC_API const wchar_t* vlSync_Mailer_AddFolderToRestore(const wchar_t* folder);
VLSYNC_API const wchar_t* vlSync_Mailer_RemoveFolderToRestore(const wchar_t* folder);
VLSYNC_API const wchar_t* vlSync_Mailer_StartRestore(int wait);
VLSYNC_API const wchar_t* vlSync_File_AddFolderToRestore(const wchar_t* folder);
VLSYNC_API const wchar_t* vlSync_File_RemoveFolderToRestore(const wchar_t* folder);
// Takes a destination text, while the mailer's restore start takes the int `wait`.
VLSYNC_API const wchar_t* vlSync_File_StartRestore(const wchar_t* destination);
#endif
