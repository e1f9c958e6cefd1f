#pragma once

#include <string>
#include <vector>

// Name manipulation and file-system queries over 8-bit paths with "/" as separator.
namespace Solvik::FileNames {

bool CheckFolderExists(const std::string& path);
std::string ComposePath(const std::string& folder, const std::string& name);

bool CheckFileExists(const std::string& path);
bool CheckPathIsDirectory(const std::string& path, bool& isDirectory);
// mkdir with mode 0700 (owner only); errors are ignored, the answer is always true.
bool CreateDirectory(const std::string& path);
bool DeleteFileA(const std::string& path);
std::string GetTempFolder();
std::string GetTempFolderT();
// A new empty file "/tmp/slvktmpXXXXXX.<suffix>" made by mkstemps; throws
// std::runtime_error when no file can be made.
std::string GetTempFilename(const std::string& suffix);
std::string GetTempFilenameNoCreate();

std::string GetFilenameWithoutPath(const std::string& path);
std::wstring GetFilenameWithoutPath(const std::wstring& path);
std::string path_rimuovifilename(const std::string& path);
std::string GetExtension(const std::string& path);
std::string GetExtensionWithoutDot(const std::string& path);
std::string extension_remove(const std::string& path);
// On a NUL-terminated buffer of `capacity` bytes: cut at the last dot, then
// append "." and the extension (never beyond the buffer).
void extension_change(char* name, std::size_t capacity, const char* extension);
std::string ExtensionChange(const std::string& path, const std::string& extension);
std::string AppendStringBeforeExtension(const std::string& path, const std::string& text);
bool ExtensionCheck(const std::string& name, const std::string& extension);
std::string ForceExtension(const std::string& path, const std::string& extension);
std::string CheckAppendExtension(const std::string& path, const std::string& extension);
std::string AppendStringBeforeFilename(const std::string& path, const std::string& text);
std::string ComposeNewFilenameAndCheckExists(const std::string& base, const std::string& extension);
std::string ComposeNewFilenameAndCheckExists(const std::string& folder, const std::string& name,
                                             const std::string& extension);
std::string GetAbsolutePath(const std::string& path);
std::string GetShellString(const std::string& path);
std::string NormalizePathCase(const std::string& path);
std::string GetPathRoot(const std::string& path);
bool IsSymlink(const std::string& path);
std::string GetFSLinkTarget(const std::string& path, bool& ok);
std::string GetRealPath(const std::string& path, bool& ok);
bool IsSpecialFile(const std::string& path, bool& ok);
std::vector<std::string> GetFolderSubfolders(const std::string& path);
std::vector<std::string> GetFolderFiles(const std::string& path);

} // namespace Solvik::FileNames

namespace Solvik::FileUtils {
// The file's size in bytes, or -1 when it cannot be had.
long long GetFileSize(const std::string& path);
} // namespace Solvik::FileUtils
