/*
 * Splits, joins and rewrites path strings, and asks the file system about the entries they name.
 * The string helpers build on each other: the extension edits mostly go through ExtensionDot, and
 * the checks for a wanted extension go through ExtensionCheck. The queries use stat where a link
 * should count as its target and lstat where the link itself matters. Failures come back as false,
 * an ok flag, an empty result or an exception, depending on the function.
 */
#include "ArkelioModel/Framework/FileNames.h"

#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/SolvikException.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Solvik::FileNames {

bool CheckFolderExists(const std::string& path)
{
    struct stat info;
    // Anything stat can reach answers true, a plain file as well as a folder.
    return ::stat(path.c_str(), &info) == 0;
}

std::string ComposePath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool CheckFileExists(const std::string& path)
{
    // The test is a real open, so a file that exists but may not be read counts as absent.
    FILE* stream = QuibFiles::CreateFile(path, QuibFiles::GENERIC_READ, 0, nullptr, QuibFiles::OPEN_EXISTING, 128,
                                         nullptr);
    if (stream == QuibFiles::INVALID_HANDLE_VALUE)
        return false;
    std::fclose(stream);
    return true;
}

bool CheckPathIsDirectory(const std::string& path, bool& isDirectory)
{
    struct stat info;
    // On failure isDirectory keeps its old value, so look at the return value first.
    if (::stat(path.c_str(), &info) != 0)
        return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool CreateDirectory(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    return true;
}

bool DeleteFileA(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string GetTempFolder()
{
    return "/tmp";
}

std::string GetTempFolderT()
{
    return "/tmp";
}

std::string GetTempFilename(const std::string& suffix)
{
    const std::string tail = "." + suffix;
    std::string name = GetTempFolder() + "/slvktmpXXXXXX" + tail;
    // mkstemps needs the length of the tail, dot included, to find the X characters in front of
    // it; it writes the chosen name into the string. The file stays on disk for the caller to
    // delete.
    const int fd = ::mkstemps(name.data(), static_cast<int>(tail.size()));
    if (fd < 0)
        throw std::runtime_error("no temporary file name available");
    ::close(fd);
    return name;
}

std::string GetTempFilenameNoCreate()
{
    const std::string name = GetTempFilename("fld");
    ::unlink(name.c_str());
    return name;
}

std::string GetFilenameWithoutPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b.txt" gives "b.txt", and a path ending in "/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring GetFilenameWithoutPath(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string path_rimuovifilename(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // The slash is kept, so "/a/b.txt" gives "/a/" and a name can be appended directly. A path
    // without a slash gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {
// Position of the last extension's dot, when it lies after the last "/".
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string::npos;
    const size_t slash = path.rfind('/');
    // A dot in a folder name is no extension: in "a.b/c" the dot is at 1 and the slash at 3, so
    // there is none. A leading dot does count, which makes all of ".profile" an extension.
    if (slash != std::string::npos && dot < slash)
        return std::string::npos;
    return dot;
}
} // namespace

std::string GetExtension(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string GetExtensionWithoutDot(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    // A trailing dot gives ".", which tells "name." apart from a name with no dot at all.
    if (dot + 1 == path.size())
        return ".";
    return path.substr(dot + 1);
}

std::string extension_remove(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

void extension_change(char* name, std::size_t capacity, const char* extension)
{
    if (!name || capacity == 0)
        return;
    // The length is bounded by the capacity, so a buffer without a terminator is not read past its
    // end.
    std::string text(name, strnlen(name, capacity - 1));
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text.resize(dot);
    text += ".";
    text += extension ? extension : "";
    // One byte is kept for the terminator. With capacity 8, "abc.txt" and "jpeg" make the 8
    // characters "abc.jpeg", which are cut to "abc.jpe".
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
}

std::string ExtensionChange(const std::string& path, const std::string& extension)
{
    // The extension must bring its own dot: "a.txt" with ".pdf" gives "a.pdf", but with "pdf" it
    // gives "apdf".
    return extension_remove(path) + extension;
}

std::string AppendStringBeforeExtension(const std::string& path, const std::string& text)
{
    // "/a/b.txt" with "_1" gives "/a/b_1.txt"; without an extension the text goes at the end.
    return extension_remove(path) + text + GetExtension(path);
}

// Compares the end of the name without regard to case. The extension comes without its dot, which
// is added here, so "pdf" matches "A.PDF" but not "apdf".
bool ExtensionCheck(const std::string& name, const std::string& extension)
{
    std::string suffix = "." + extension;
    if (suffix.size() > 49)
        suffix.resize(49);
    if (name.size() < suffix.size())
        return false;
    return strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0;
}

namespace {
bool EndsWithExtension(const std::string& path, const std::string& extension)
{
    // A leading dot is dropped because ExtensionCheck adds one; ".pdf" and "pdf" therefore test
    // alike.
    const std::string text = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
    return ExtensionCheck(path, text);
}
} // namespace

std::string ForceExtension(const std::string& path, const std::string& extension)
{
    // A matching extension keeps its spelling, so "a.PDF" is not rewritten for ".pdf".
    return EndsWithExtension(path, extension) ? path : ExtensionChange(path, extension);
}

std::string CheckAppendExtension(const std::string& path, const std::string& extension)
{
    // Unlike ForceExtension, this keeps the old extension: "a.txt" with ".pdf" gives "a.txt.pdf".
    return EndsWithExtension(path, extension) ? path : path + extension;
}

std::string AppendStringBeforeFilename(const std::string& path, const std::string& text)
{
    return path_rimuovifilename(path) + text + GetFilenameWithoutPath(path);
}

namespace {
bool Exists(const std::string& path)
{
    struct stat info;
    // lstat makes a link with a missing target count as existing, so its name is not handed out as
    // new.
    return ::lstat(path.c_str(), &info) == 0;
}
} // namespace

std::string ComposeNewFilenameAndCheckExists(const std::string& base, const std::string& extension)
{
    std::string candidate = base + extension;
    // The plain name is tried first, then numbers from 1: "doc.pdf", "doc1.pdf", "doc2.pdf".
    // Nothing is created, so the name is only known to be unused at the time of the check.
    for (unsigned long n = 1; Exists(candidate); ++n)
        candidate = base + std::to_string(n) + extension;
    return candidate;
}

std::string ComposeNewFilenameAndCheckExists(const std::string& folder, const std::string& name,
                                             const std::string& extension)
{
    return ComposeNewFilenameAndCheckExists(ComposePath(folder, name), extension);
}

std::string GetAbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    // The working folder may lie as deep as the system allows.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // The path is only prefixed; "..", "." and links in it stay unresolved.
    return (error ? std::string() : current.string()) + "/" + path;
}

std::string GetShellString(const std::string& path)
{
    std::string shell = path;
    // Both NULs are part of the string: its size is the path's plus two, and it no longer compares
    // equal to the path.
    shell.push_back('\0');
    shell.push_back('\0');
    return shell;
}

std::string NormalizePathCase(const std::string& path)
{
    return path;
}

std::string GetPathRoot(const std::string& path)
{
    return path;
}

bool IsSymlink(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string GetRealPath(const std::string& path, bool& ok)
{
    // Given a null buffer, realpath allocates the result, which has to be freed here after
    // copying.
    char* resolved = ::realpath(path.c_str(), nullptr);
    ok = resolved != nullptr;
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string GetFSLinkTarget(const std::string& path, bool& ok)
{
    // A path that is not a link, or that lstat cannot reach, comes back unchanged with ok set to
    // true. A link is followed through to its final target.
    if (!IsSymlink(path)) {
        ok = true;
        return path;
    }
    return GetRealPath(path, ok);
}

bool IsSpecialFile(const std::string& path, bool& ok)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        ok = false;
        // An entry that cannot be examined is reported as special, with ok false to tell the two
        // cases apart.
        return true;
    }
    ok = true;
    return S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

namespace {
template <class Keep>
std::vector<std::string> ListFolder(const std::string& path, bool throwOnError, Keep keep)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (!folder) {
        // errno must be read before any other call can change it. A missing folder gives an empty
        // list even when errors are to be thrown.
        if (errno == ENOENT || !throwOnError)
            return names;
        throw UnauthorizedAccessException("Access denied: " + path);
    }
    while (dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        // stat follows links, so a link to a folder is listed as a folder, and one with no target
        // is skipped.
        if (::stat(ComposePath(path, name).c_str(), &info) != 0)
            continue;
        if (keep(S_ISDIR(info.st_mode)))
            names.push_back(name);
    }
    ::closedir(folder);
    return names;
}
} // namespace

std::vector<std::string> GetFolderSubfolders(const std::string& path)
{
    return ListFolder(path, true, [](bool isFolder) { return isFolder; });
}

std::vector<std::string> GetFolderFiles(const std::string& path)
{
    return ListFolder(path, false, [](bool isFolder) { return !isFolder; });
}

} // namespace Solvik::FileNames

namespace Solvik::FileUtils {

long long GetFileSize(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}

} // namespace Solvik::FileUtils
