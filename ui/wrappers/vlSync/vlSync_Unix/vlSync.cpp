// The shipped build of the sync-engine interface: every call answers a
// constant, keeps no state and never reads its arguments.

#include "vlSync.h"

namespace {

// These arrays have static storage, so a returned pointer is not null, stays valid after the call
// and must be neither freed nor written through. The unnamed namespace keeps the three names out
// of the library's symbols. Many calls hand out this same pointer, so its address does not tell
// which call answered.
constexpr wchar_t kEmpty[] = L"";
// One well-formed entry with its own id, a parent id and a type, for callers that parse the answer
// as a tree level. The ids are fixed words and do not come from the caller's request.
constexpr wchar_t kChildren[]
    = L"<children><child><id>id</id><idParent>idparent</idParent><type>01</type></child></children>";
constexpr wchar_t kItems[] = L"<items><item></item></items>";

} // namespace

extern "C" {

// The parameters carry no names because the bodies do not use them, which keeps unused-parameter
// warnings away. Types and return values must still match vlSync.h: under C linkage a definition
// with other parameters conflicts with the declaration, and the compiler stops there. Change both
// places together.
const wchar_t* vlSync_Setup(int) { return kEmpty; }
const wchar_t* vlSync_Start(const wchar_t*, const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_Stop(int) { return kEmpty; }
const wchar_t* vlSync_TearDown(int) { return kEmpty; }
const wchar_t* vlSync_GetEvents(int) { return kEmpty; }
const wchar_t* vlSync_GetLastError(void) { return kEmpty; }
const wchar_t* vlSync_ClearLastError(void) { return kEmpty; }
// Returns at once whatever the timeout: the calls here have finished their work when they return,
// so there is nothing to wait for. A timeout of 0 and one of 60000 both give 1 without blocking.
int vlSync_WaitForLastCallToFinish(int) { return 1; }
const wchar_t* vlSync_GetBrandingInformation(int) { return kEmpty; }

const wchar_t* vlSync_GetLastAPIResult_XML(void) { return kEmpty; }
// Not tied to the preceding call: after vlSync_StartSync or after vlSync_DeleteProfile the answer
// is 1 alike, and the LONG variant below gives 0 in both cases. The value therefore carries no
// news about the call before it.
int vlSync_GetLastAPIResult_BOOL(void) { return 1; }
int64_t vlSync_GetLastAPIResult_LONG(void) { return 0; }

const wchar_t* vlSync_CreateProfile(const wchar_t*, const wchar_t*, const wchar_t*, int, int) { return kEmpty; }
const wchar_t* vlSync_SetCurentProfile_CheckValidity(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_LoadCurrentProfile(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_DeleteProfile(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_GetProfileList(int) { return kEmpty; }
const wchar_t* vlSync_ChangePasswordProfile(const wchar_t*, const wchar_t*, const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_IsConfigFound(const wchar_t*, int) { return kEmpty; }

const wchar_t* vlSync_GetRootID(const wchar_t*, int, int) { return kEmpty; }
// The same single child answers every pair of ids. Asking for the children of some folder gives
// the child "id", and asking again with "id" gives "id" once more, so a walk down this tree meets
// no last level and needs a limit of its own.
const wchar_t* vlSync_GetChildren(const wchar_t*, const wchar_t*, int, const wchar_t*, int) { return kChildren; }
// The list holds one item without fields, so a caller counts 1 whatever the request asked for.
const wchar_t* vlSync_ReadItems(const wchar_t*, int) { return kItems; }

const wchar_t* vlSync_Mailer_GetAvailableMailers(int) { return kEmpty; }
const wchar_t* vlSync_Mailer_GetSelectedSource(int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetSelectedSource(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_GetMailerSupportedItems(int) { return kEmpty; }
const wchar_t* vlSync_Mailer_GetMailerSelectedItems(int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetMailOpt(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetMailFilterBySizeOpt(int, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetMailFilterByAgeOpt(int, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetContactOpt(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetCalendarOpt(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetCalendarFilterByAgeOpt(int, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetTaskOpt(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetNoteOpt(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetPostOpt(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_UseOWAThroughOutlook(bool, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_SetWebMailerConf(
    const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int)
{
    return kEmpty;
}
const wchar_t* vlSync_Mailer_GetWebMailerConf(int) { return kEmpty; }
const wchar_t* vlSync_Mailer_IsFolderToSync(const wchar_t*, const wchar_t*, int) { return kEmpty; }
// Adding a folder changes no later answer: the IsFolderToSync call above returns the same pointer
// before the add, after it and after the remove.
const wchar_t* vlSync_Mailer_AddFolderToSync(const wchar_t*, const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_RemoveFolderToSync(const wchar_t*, const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_Mailer_HasChildrenIncludedToSync(const wchar_t*, const wchar_t*, int) { return kEmpty; }
// One of the calls that answer with a number directly; item types 1 and 500 both give 1.
int vlSync_Mailer_OptionIsItemPressent(int, int) { return 1; }

const wchar_t* vlSync_Browser_GetAvailableSources(int) { return kEmpty; }
const wchar_t* vlSync_Browser_GetSelectedSource(int) { return kEmpty; }
const wchar_t* vlSync_Browser_SetSelectedSource(const wchar_t*, bool, int) { return kEmpty; }
const wchar_t* vlSync_Browser_IsSecureBrowsingActivatedAtStartup(int) { return kEmpty; }
const wchar_t* vlSync_Browser_ActivateSecureBrowsingAtStartup(bool, int) { return kEmpty; }
const wchar_t* vlSync_Browser_IsSecureBrowsingActivated(int) { return kEmpty; }
const wchar_t* vlSync_Browser_ActivateSecureBrowsing(bool, int) { return kEmpty; }

const wchar_t* vlSync_File_IsFolderToSync(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_File_AddFolderToSync(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_File_RemoveFolderToSync(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_File_HasChildrenIncludedToSync(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_File_GetFileTypeToSync(int) { return kEmpty; }
const wchar_t* vlSync_File_SetFileTypeToSync(int, bool, int) { return kEmpty; }

const wchar_t* vlSync_Other_GetWallpaperToSync(int) { return kEmpty; }
const wchar_t* vlSync_Other_SetWallpaperToSync(bool, int) { return kEmpty; }
const wchar_t* vlSync_Other_GetStartSyncOnStartup(int) { return kEmpty; }
const wchar_t* vlSync_Other_SetStartSyncOnStartup(bool, int) { return kEmpty; }
const wchar_t* vlSync_Option_Save(int) { return kEmpty; }
const wchar_t* vlSync_Option_CancelModifications(int) { return kEmpty; }

const wchar_t* vlSync_GetTotalSizeNeed(int) { return kEmpty; }
// Starts no thread and keeps nothing of the rule text, so the stop call below has nothing to end.
// Start twice, stop twice or stop without a start all come to the same.
void vlSync_StartSizeEstimator(const wchar_t*) { }
void vlSync_StopSizeEstimator(void) { }
const wchar_t* vlSync_StartSync(int) { return kEmpty; }
const wchar_t* vlSync_StopSync(void) { return kEmpty; }

const wchar_t* vlSync_StopRestore(int) { return kEmpty; }

const wchar_t* vlSync_GetLostAndFoundInfo(int) { return kEmpty; }
const wchar_t* vlSync_SetLostAnFoundInfo(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
    const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int)
{
    return kEmpty;
}

const wchar_t* vlSync_DownloadSkype(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_InstallSkype(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_IsSkypeDownloaded(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_IsSkypeInstalled(const wchar_t*, int) { return kEmpty; }

} // extern "C"

// From here on the functions stand outside the extern "C" block, as in the header. With C++
// linkage a changed parameter type is not refused by the compiler but makes a new overload: the
// declared function would stay undefined, and the new one would miss the header's export
// attribute.
const wchar_t* vlSync_WriteItems(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_UpdateItems(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_RemoveItems(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_Mailer_IsMailerAvailable(const wchar_t*, int) { return kEmpty; }
const wchar_t* vlSync_CloseProfile() { return kEmpty; }
const wchar_t* vlSync_SetRecursiveFolderToRestore(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_Mailer_AddFolderToRestore(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_Mailer_RemoveFolderToRestore(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_Mailer_StartRestore(int) { return kEmpty; }
const wchar_t* vlSync_File_AddFolderToRestore(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_File_RemoveFolderToRestore(const wchar_t*) { return kEmpty; }
const wchar_t* vlSync_File_StartRestore(const wchar_t*) { return kEmpty; }

// The same twelve under their C names.
#include "vlSyncCNames.h"
