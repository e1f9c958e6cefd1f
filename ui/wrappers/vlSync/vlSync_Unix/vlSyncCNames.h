#pragma once

// The twelve functions of vlSync.h with C++ linkage are exported under their
// C names as well: a caller bound to the mangled name finds it, and so does
// one that looks the function up by the name the interface gives it. Each C
// name is the C++ function itself, called on. Included once, by the source
// that defines the twelve, after vlSync.h.

#include "vlSync.h"

#define VLSYNC_C_NAME(name, params, args)                                                                             \
    extern "C" VLSYNC_API const wchar_t* vlSyncCName_##name params __asm__(#name);                                    \
    extern "C" const wchar_t* vlSyncCName_##name params { return name args; }

VLSYNC_C_NAME(vlSync_WriteItems, (const wchar_t* items), (items))
VLSYNC_C_NAME(vlSync_UpdateItems, (const wchar_t* items), (items))
VLSYNC_C_NAME(vlSync_RemoveItems, (const wchar_t* items), (items))
VLSYNC_C_NAME(vlSync_Mailer_IsMailerAvailable, (const wchar_t* mailer, int wait), (mailer, wait))
VLSYNC_C_NAME(vlSync_CloseProfile, (void), ())
VLSYNC_C_NAME(vlSync_SetRecursiveFolderToRestore, (const wchar_t* folder), (folder))
VLSYNC_C_NAME(vlSync_Mailer_AddFolderToRestore, (const wchar_t* folder), (folder))
VLSYNC_C_NAME(vlSync_Mailer_RemoveFolderToRestore, (const wchar_t* folder), (folder))
VLSYNC_C_NAME(vlSync_Mailer_StartRestore, (int wait), (wait))
VLSYNC_C_NAME(vlSync_File_AddFolderToRestore, (const wchar_t* folder), (folder))
VLSYNC_C_NAME(vlSync_File_RemoveFolderToRestore, (const wchar_t* folder), (folder))
VLSYNC_C_NAME(vlSync_File_StartRestore, (const wchar_t* destination), (destination))

#undef VLSYNC_C_NAME
