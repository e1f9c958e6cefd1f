/*
 * Checks the export table of a shared library and the fixed answers of its vlSync_ functions. Two
 * name tables feed the first two tests: one compares them as a set with what nm lists, the other
 * looks each name up through the dynamic loader. The remaining tests call the functions directly
 * through the header, with null, negative or malformed arguments, and expect the same constant
 * text or number. No test needs a setup call or another test to run first. A function added to the
 * library needs an entry in a name table and, if it returns wide text, a row in the table of
 * answers.
 */
#include "vlSync.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// Functions exported under their plain names.
const char* const kPlainSymbols[] = {
    "vlSync_Setup",
    "vlSync_Start",
    "vlSync_Stop",
    "vlSync_TearDown",
    "vlSync_GetEvents",
    "vlSync_GetLastError",
    "vlSync_ClearLastError",
    "vlSync_WaitForLastCallToFinish",
    "vlSync_GetBrandingInformation",
    "vlSync_GetLastAPIResult_XML",
    "vlSync_GetLastAPIResult_BOOL",
    "vlSync_GetLastAPIResult_LONG",
    "vlSync_CreateProfile",
    "vlSync_SetCurentProfile_CheckValidity",
    "vlSync_LoadCurrentProfile",
    "vlSync_DeleteProfile",
    "vlSync_GetProfileList",
    "vlSync_ChangePasswordProfile",
    "vlSync_IsConfigFound",
    "vlSync_GetRootID",
    "vlSync_GetChildren",
    "vlSync_ReadItems",
    "vlSync_Mailer_GetAvailableMailers",
    "vlSync_Mailer_GetSelectedSource",
    "vlSync_Mailer_SetSelectedSource",
    "vlSync_Mailer_GetMailerSupportedItems",
    "vlSync_Mailer_GetMailerSelectedItems",
    "vlSync_Mailer_SetMailOpt",
    "vlSync_Mailer_SetMailFilterBySizeOpt",
    "vlSync_Mailer_SetMailFilterByAgeOpt",
    "vlSync_Mailer_SetContactOpt",
    "vlSync_Mailer_SetCalendarOpt",
    "vlSync_Mailer_SetCalendarFilterByAgeOpt",
    "vlSync_Mailer_SetTaskOpt",
    "vlSync_Mailer_SetNoteOpt",
    "vlSync_Mailer_SetPostOpt",
    "vlSync_Mailer_UseOWAThroughOutlook",
    "vlSync_Mailer_SetWebMailerConf",
    "vlSync_Mailer_GetWebMailerConf",
    "vlSync_Mailer_IsFolderToSync",
    "vlSync_Mailer_AddFolderToSync",
    "vlSync_Mailer_RemoveFolderToSync",
    "vlSync_Mailer_HasChildrenIncludedToSync",
    "vlSync_Mailer_OptionIsItemPressent",
    "vlSync_Browser_GetAvailableSources",
    "vlSync_Browser_GetSelectedSource",
    "vlSync_Browser_SetSelectedSource",
    "vlSync_Browser_IsSecureBrowsingActivatedAtStartup",
    "vlSync_Browser_ActivateSecureBrowsingAtStartup",
    "vlSync_Browser_IsSecureBrowsingActivated",
    "vlSync_Browser_ActivateSecureBrowsing",
    "vlSync_File_IsFolderToSync",
    "vlSync_File_AddFolderToSync",
    "vlSync_File_RemoveFolderToSync",
    "vlSync_File_HasChildrenIncludedToSync",
    "vlSync_File_GetFileTypeToSync",
    "vlSync_File_SetFileTypeToSync",
    "vlSync_Other_GetWallpaperToSync",
    "vlSync_Other_SetWallpaperToSync",
    "vlSync_Other_GetStartSyncOnStartup",
    "vlSync_Other_SetStartSyncOnStartup",
    "vlSync_Option_Save",
    "vlSync_Option_CancelModifications",
    "vlSync_GetTotalSizeNeed",
    "vlSync_StartSizeEstimator",
    "vlSync_StopSizeEstimator",
    "vlSync_StartSync",
    "vlSync_StopSync",
    "vlSync_StopRestore",
    "vlSync_GetLostAndFoundInfo",
    "vlSync_SetLostAnFoundInfo",
    "vlSync_DownloadSkype",
    "vlSync_InstallSkype",
    "vlSync_IsSkypeDownloaded",
    "vlSync_IsSkypeInstalled",
};

// The twelve functions that callers bind to by their C++ mangled names; each
// is there under its C name too.
struct MangledSymbol {
    const char* plain;
    // Written as a literal and not derived from the header, so a changed parameter list in the
    // library shows up as a missing name.
    const char* mangled;
};
// The names follow the Itanium C++ ABI: _Z, the length of the name, the name, then the parameter
// types. In _Z17vlSync_WriteItemsPKw, 17 counts the letters of vlSync_WriteItems and PKw is a
// pointer to const wchar_t; a trailing i is an int and a lone v means no parameters. The return
// type of such a plain function is not encoded, so a change of it alone goes unnoticed here.
const MangledSymbol kMangledSymbols[] = {
    { "vlSync_WriteItems", "_Z17vlSync_WriteItemsPKw" },
    { "vlSync_UpdateItems", "_Z18vlSync_UpdateItemsPKw" },
    { "vlSync_RemoveItems", "_Z18vlSync_RemoveItemsPKw" },
    { "vlSync_Mailer_IsMailerAvailable", "_Z31vlSync_Mailer_IsMailerAvailablePKwi" },
    { "vlSync_CloseProfile", "_Z19vlSync_CloseProfilev" },
    { "vlSync_SetRecursiveFolderToRestore", "_Z34vlSync_SetRecursiveFolderToRestorePKw" },
    { "vlSync_Mailer_AddFolderToRestore", "_Z32vlSync_Mailer_AddFolderToRestorePKw" },
    { "vlSync_Mailer_RemoveFolderToRestore", "_Z35vlSync_Mailer_RemoveFolderToRestorePKw" },
    { "vlSync_Mailer_StartRestore", "_Z26vlSync_Mailer_StartRestorei" },
    { "vlSync_File_AddFolderToRestore", "_Z30vlSync_File_AddFolderToRestorePKw" },
    { "vlSync_File_RemoveFolderToRestore", "_Z33vlSync_File_RemoveFolderToRestorePKw" },
    { "vlSync_File_StartRestore", "_Z24vlSync_File_StartRestorePKw" },
};

// Lets a unique_ptr own a dlopen handle. unique_ptr skips its deleter for a null pointer, so a
// failed dlopen never reaches dlclose.
struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

// Runs nm on the library and collects the first field of each output line that holds a vlSync_
// name. It reports no error of its own: if nm cannot be started or prints nothing, the set comes
// back empty, which cannot equal the non-empty set the caller expects.
std::set<std::string> definedDynamicSymbols(const std::string& library)
{
    std::set<std::string> symbols;
    // -D reads the dynamic table, which is what the loader sees, --defined-only leaves out symbols
    // the library merely imports, and the posix format puts the name first on the line, which the
    // parsing below depends on. The single quotes keep a path with spaces in one piece for the
    // shell.
    const std::string command = "nm -D --defined-only --format=posix '" + library + "'";
    // The stream comes from popen, so it must be closed with pclose and not fclose; as the deleter
    // it runs on every way out of the function.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    // Null means that the pipe or the process could not be created. A command that fails inside
    // the shell still gives a stream, one without symbol lines, and ends in the same empty set.
    if (!pipe)
        return symbols;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        // For a line such as "vlSync_Start T 1a30 12" the first space is at index 12, so the first
        // 12 characters, vlSync_Start, are kept.
        const std::string name = text.substr(0, text.find(' '));
        // Searched for anywhere and not just at the start, because mangled names have _Z and a
        // length in front. Exported names without this text are left out of the comparison.
        if (name.find("vlSync_") != std::string::npos)
            symbols.insert(name);
    }
    return symbols;
}

} // namespace

// Set equality works in both directions: a listed name that is not exported fails, and so does an
// exported vlSync_ name that is not listed.
TEST(VlSyncExports, DynamicTableHoldsExactlyTheInterface)
{
    std::set<std::string> expected(std::begin(kPlainSymbols), std::end(kPlainSymbols));
    for (const MangledSymbol& symbol : kMangledSymbols) {
        // Both spellings are required, so the twelve pairs add twenty-four names to the plain
        // ones.
        expected.insert(symbol.mangled);
        expected.insert(symbol.plain);
    }

    EXPECT_EQ(definedDynamicSymbols(VLSYNC_LIBRARY_PATH), expected);
}

// Complements the table comparison by asking the loader itself for each name, the way a program
// that binds at run time would.
TEST(VlSyncExports, EveryFunctionResolvesUnderItsExportedName)
{
    // RTLD_NOW resolves the library's undefined functions during the load, so an unmet dependency
    // fails here and not at some later call. RTLD_LOCAL keeps its symbols out of the lookup scope
    // of libraries loaded afterwards.
    std::unique_ptr<void, LibraryCloser> library(dlopen(VLSYNC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL));
    // Has to stop the test: on common platforms a null handle makes dlsym search the whole
    // process, so the lookups below could succeed without this library.
    ASSERT_TRUE(library) << dlerror();

    for (const char* name : kPlainSymbols)
        EXPECT_NE(dlsym(library.get(), name), nullptr) << name;
    // Each pair is looked up by both names, and the failure text tells which of the two is absent.
    for (const MangledSymbol& symbol : kMangledSymbols) {
        EXPECT_NE(dlsym(library.get(), symbol.mangled), nullptr) << symbol.mangled;
        EXPECT_NE(dlsym(library.get(), symbol.plain), nullptr) << symbol.plain << " must be there by its C name";
    }
}

// Calls each function once or twice with arguments that a working engine could hardly use and
// compares the text with a constant. Nothing links this table to the export tables, so a function
// left out here is simply not checked.
TEST(VlSyncAnswers, WideStringCallsAnswerTheirConstantWhateverTheArguments)
{
    // GetChildren must give this exact text, down to the placeholder words, for null and for
    // non-null arguments alike.
    const std::wstring children
        = L"<children><child><id>id</id><idParent>idparent</idParent><type>01</type></child></children>";
    const std::wstring items = L"<items><item></item></items>";
    // The hex escape ends at '<', which is not a hex digit, so the text starts with the single
    // character 0xFFFF. That character is not allowed in XML and the tag is never closed, so a
    // function that tried to parse its argument would have to reject it.
    const wchar_t* garbage = L"\xFFFF<unterminated";

    struct Case {
        const char* name;
        // std::function gives all the lambdas one type, both those without captures and those that
        // copy the garbage pointer. The returned pointer stays the library's and is not freed
        // here.
        std::function<const wchar_t*()> call;
        std::wstring expected;
    };
    const Case cases[] = {
        { "Setup", [] { return vlSync_Setup(-1); }, L"" },
        { "Start", [] { return vlSync_Start(nullptr, nullptr, -1); }, L"" },
        { "Stop", [] { return vlSync_Stop(-1); }, L"" },
        { "TearDown", [] { return vlSync_TearDown(-1); }, L"" },
        { "GetEvents", [] { return vlSync_GetEvents(10); }, L"" },
        { "ClearLastError", [] { return vlSync_ClearLastError(); }, L"" },
        { "GetBrandingInformation", [] { return vlSync_GetBrandingInformation(-1); }, L"" },
        { "GetLastAPIResult_XML", [] { return vlSync_GetLastAPIResult_XML(); }, L"" },
        { "CreateProfile", [] { return vlSync_CreateProfile(nullptr, nullptr, nullptr, 99, -1); }, L"" },
        { "SetCurentProfile", [] { return vlSync_SetCurentProfile_CheckValidity(nullptr, -1); }, L"" },
        { "LoadCurrentProfile", [] { return vlSync_LoadCurrentProfile(nullptr, -1); }, L"" },
        { "DeleteProfile", [] { return vlSync_DeleteProfile(nullptr, -1); }, L"" },
        { "GetProfileList", [] { return vlSync_GetProfileList(-1); }, L"" },
        { "ChangePassword", [] { return vlSync_ChangePasswordProfile(nullptr, nullptr, nullptr, -1); }, L"" },
        { "IsConfigFound", [] { return vlSync_IsConfigFound(nullptr, -1); }, L"" },
        { "GetRootID", [] { return vlSync_GetRootID(nullptr, 0, -1); }, L"" },
        { "GetChildren null", [] { return vlSync_GetChildren(nullptr, nullptr, 0, nullptr, -1); }, children },
        { "GetChildren text", [=] { return vlSync_GetChildren(garbage, L"x", 7, L"<items/>", 0); }, children },
        { "ReadItems null", [] { return vlSync_ReadItems(nullptr, 0); }, items },
        { "ReadItems text", [=] { return vlSync_ReadItems(garbage, -1); }, items },
        { "GetAvailableMailers", [] { return vlSync_Mailer_GetAvailableMailers(-1); }, L"" },
        { "Mailer_GetSelectedSource", [] { return vlSync_Mailer_GetSelectedSource(-1); }, L"" },
        { "Mailer_SetSelectedSource", [] { return vlSync_Mailer_SetSelectedSource(nullptr, -1); }, L"" },
        { "GetMailerSupportedItems", [] { return vlSync_Mailer_GetMailerSupportedItems(0); }, L"" },
        { "GetMailerSelectedItems", [] { return vlSync_Mailer_GetMailerSelectedItems(-1); }, L"" },
        { "SetMailOpt", [] { return vlSync_Mailer_SetMailOpt(true, -1); }, L"" },
        { "SetMailFilterBySizeOpt", [] { return vlSync_Mailer_SetMailFilterBySizeOpt(-5, -1); }, L"" },
        { "SetMailFilterByAgeOpt", [] { return vlSync_Mailer_SetMailFilterByAgeOpt(-5, -1); }, L"" },
        { "SetContactOpt", [] { return vlSync_Mailer_SetContactOpt(false, -1); }, L"" },
        { "SetCalendarOpt", [] { return vlSync_Mailer_SetCalendarOpt(false, -1); }, L"" },
        { "SetCalendarFilterByAgeOpt", [] { return vlSync_Mailer_SetCalendarFilterByAgeOpt(0, -1); }, L"" },
        { "SetTaskOpt", [] { return vlSync_Mailer_SetTaskOpt(true, -1); }, L"" },
        { "SetNoteOpt", [] { return vlSync_Mailer_SetNoteOpt(true, -1); }, L"" },
        { "SetPostOpt", [] { return vlSync_Mailer_SetPostOpt(true, -1); }, L"" },
        { "UseOWAThroughOutlook", [] { return vlSync_Mailer_UseOWAThroughOutlook(true, -1); }, L"" },
        { "SetWebMailerConf",
            [] { return vlSync_Mailer_SetWebMailerConf(nullptr, nullptr, nullptr, nullptr, nullptr, -1); }, L"" },
        { "GetWebMailerConf", [] { return vlSync_Mailer_GetWebMailerConf(-1); }, L"" },
        { "Mailer_IsFolderToSync", [] { return vlSync_Mailer_IsFolderToSync(nullptr, nullptr, -1); }, L"" },
        { "Mailer_AddFolderToSync", [] { return vlSync_Mailer_AddFolderToSync(nullptr, nullptr, -1); }, L"" },
        { "Mailer_RemoveFolderToSync", [] { return vlSync_Mailer_RemoveFolderToSync(nullptr, nullptr, -1); }, L"" },
        { "Mailer_HasChildren", [] { return vlSync_Mailer_HasChildrenIncludedToSync(nullptr, nullptr, -1); }, L"" },
        { "Browser_GetAvailableSources", [] { return vlSync_Browser_GetAvailableSources(-1); }, L"" },
        { "Browser_GetSelectedSource", [] { return vlSync_Browser_GetSelectedSource(-1); }, L"" },
        { "Browser_SetSelectedSource", [] { return vlSync_Browser_SetSelectedSource(nullptr, true, -1); }, L"" },
        { "Browser_IsSecureAtStartup", [] { return vlSync_Browser_IsSecureBrowsingActivatedAtStartup(-1); }, L"" },
        { "Browser_ActivateAtStartup", [] { return vlSync_Browser_ActivateSecureBrowsingAtStartup(true, -1); }, L"" },
        { "Browser_IsSecure", [] { return vlSync_Browser_IsSecureBrowsingActivated(-1); }, L"" },
        { "Browser_Activate", [] { return vlSync_Browser_ActivateSecureBrowsing(true, -1); }, L"" },
        { "File_IsFolderToSync", [] { return vlSync_File_IsFolderToSync(nullptr, -1); }, L"" },
        { "File_AddFolderToSync", [] { return vlSync_File_AddFolderToSync(nullptr, -1); }, L"" },
        { "File_RemoveFolderToSync", [] { return vlSync_File_RemoveFolderToSync(nullptr, -1); }, L"" },
        { "File_HasChildren", [] { return vlSync_File_HasChildrenIncludedToSync(nullptr, -1); }, L"" },
        { "File_GetFileTypeToSync", [] { return vlSync_File_GetFileTypeToSync(-1); }, L"" },
        { "File_SetFileTypeToSync", [] { return vlSync_File_SetFileTypeToSync(~0, false, -1); }, L"" },
        { "GetWallpaperToSync", [] { return vlSync_Other_GetWallpaperToSync(-1); }, L"" },
        { "SetWallpaperToSync", [] { return vlSync_Other_SetWallpaperToSync(true, -1); }, L"" },
        { "GetStartSyncOnStartup", [] { return vlSync_Other_GetStartSyncOnStartup(-1); }, L"" },
        { "SetStartSyncOnStartup", [] { return vlSync_Other_SetStartSyncOnStartup(true, -1); }, L"" },
        { "Option_Save", [] { return vlSync_Option_Save(-1); }, L"" },
        { "Option_Cancel", [] { return vlSync_Option_CancelModifications(-1); }, L"" },
        { "GetTotalSizeNeed", [] { return vlSync_GetTotalSizeNeed(-1); }, L"" },
        { "StartSync", [] { return vlSync_StartSync(0); }, L"" },
        { "StopSync", [] { return vlSync_StopSync(); }, L"" },
        { "StopRestore", [] { return vlSync_StopRestore(-1); }, L"" },
        { "GetLostAndFoundInfo", [] { return vlSync_GetLostAndFoundInfo(-1); }, L"" },
        { "SetLostAnFoundInfo",
            [] {
                // Ten null pointers and a -1, so not one argument carries usable data.
                return vlSync_SetLostAnFoundInfo(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
            },
            L"" },
        { "DownloadSkype", [] { return vlSync_DownloadSkype(nullptr, 0); }, L"" },
        { "InstallSkype", [] { return vlSync_InstallSkype(nullptr, 0); }, L"" },
        { "IsSkypeDownloaded", [] { return vlSync_IsSkypeDownloaded(nullptr, -1); }, L"" },
        { "IsSkypeInstalled", [] { return vlSync_IsSkypeInstalled(nullptr, -1); }, L"" },
        { "WriteItems", [] { return vlSync_WriteItems(nullptr); }, L"" },
        { "UpdateItems", [] { return vlSync_UpdateItems(nullptr); }, L"" },
        { "RemoveItems", [] { return vlSync_RemoveItems(nullptr); }, L"" },
        { "IsMailerAvailable", [] { return vlSync_Mailer_IsMailerAvailable(nullptr, -1); }, L"" },
        { "CloseProfile", [] { return vlSync_CloseProfile(); }, L"" },
        { "SetRecursiveFolderToRestore", [] { return vlSync_SetRecursiveFolderToRestore(nullptr); }, L"" },
        { "Mailer_AddFolderToRestore", [] { return vlSync_Mailer_AddFolderToRestore(nullptr); }, L"" },
        { "Mailer_RemoveFolderToRestore", [] { return vlSync_Mailer_RemoveFolderToRestore(nullptr); }, L"" },
        { "Mailer_StartRestore", [] { return vlSync_Mailer_StartRestore(-1); }, L"" },
        { "File_AddFolderToRestore", [] { return vlSync_File_AddFolderToRestore(nullptr); }, L"" },
        { "File_RemoveFolderToRestore", [] { return vlSync_File_RemoveFolderToRestore(nullptr); }, L"" },
        { "File_StartRestore", [] { return vlSync_File_StartRestore(nullptr); }, L"" },
    };

    for (const Case& c : cases) {
        // Puts the row's name into any failure message, since all rows share the same two checks.
        SCOPED_TRACE(c.name);
        const wchar_t* answer = c.call();
        // Must come before the comparison, because building a std::wstring from null is undefined.
        // A null answer ends the whole test, while a wrong text only fails its own row and the
        // loop goes on.
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(std::wstring(answer), c.expected);
    }
}

// Compares addresses, not contents: both calls must return the same pointer, so a caller's earlier
// pointer is not replaced by a later call.
TEST(VlSyncAnswers, LastErrorIsOneSharedEmptyText)
{
    const wchar_t* first = vlSync_GetLastError();
    const wchar_t* second = vlSync_GetLastError();
    EXPECT_EQ(first, second);
    // Two null pointers would pass the equality check above, so null is ruled out separately
    // before the first character is read.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], L'\0');
}

TEST(VlSyncAnswers, ScalarReadBacksReportSelectedAndAnEmptyMask)
{
    // Read before any other call in this test, so the 1 is not the result of a call made here.
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);
    EXPECT_EQ(vlSync_WaitForLastCallToFinish(-1), 1);
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(0x200, -1), 1);
    const int64_t mask = vlSync_GetLastAPIResult_LONG();
    EXPECT_EQ(mask, int64_t(0)); // all 64 bits, not only the low word
}

// The estimator calls give no result to check, so the test shows that they return for null and for
// text, that a second start needs no stop in between, and that the text read back afterwards is
// still empty.
TEST(VlSyncAnswers, SizeEstimatorCallsAcceptNullAndDoNothing)
{
    vlSync_StartSizeEstimator(nullptr);
    vlSync_StartSizeEstimator(L"<rules/>");
    vlSync_StopSizeEstimator();
    EXPECT_EQ(std::wstring(vlSync_GetLastAPIResult_XML()), L"");
}
