#pragma once

#include <string>
#include <vector>

namespace ArkelioNative::Utility {

struct FileInformation
{
    long long lastWriteTime = 0; // 100-nanosecond ticks since 1601-01-01 UTC
    long long size = 0;
};

class FileSystemUtils
{
public:
    static bool GetFileInformation(const std::string& path, FileInformation& info);
    static long long GetFileSize(const std::string& path);
    // 4 (remote) when IsPathRemote, else 3 (fixed).
    static int GetFsDriveType(const std::string& path);
    static bool IsPathRemote(const std::string& path);
    static std::vector<std::string> GetSystemDrives(bool flag);
    // Whether a file-system type name is one of the remote kinds.
    static bool IsRemoteFileSystemName(const char* typeName);
};

} // namespace ArkelioNative::Utility
