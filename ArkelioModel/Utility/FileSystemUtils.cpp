/*
 * Answers questions about files and the volumes they lie on. Size and write time come from stat,
 * while the remote checks look up the file system's type name and compare it with a fixed list.
 */
#include "ArkelioModel/Utility/FileSystemUtils.h"

#include "ArkelioModel/Utility/DateTime.h"
#include "platform/macos/FileSystemType.h"

#include <cstring>
#include <sys/stat.h>

namespace ArkelioNative::Utility {

bool FileSystemUtils::GetFileInformation(const std::string& path, FileInformation& info)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    info.size = static_cast<long long>(status.st_size);
    // Whole seconds since 1970 become ticks since 1601, the same scale as DateTime, so the two can
    // be compared.
    info.lastWriteTime = static_cast<long long>(status.st_mtime) * 10000000LL + DateTime::TicksTo1970;
    return true;
}

long long FileSystemUtils::GetFileSize(const std::string& path)
{
    FileInformation info;
    // -1 tells a failed lookup from an empty file, whose size is 0.
    return GetFileInformation(path, info) ? info.size : -1;
}

int FileSystemUtils::GetFsDriveType(const std::string& path)
{
    return IsPathRemote(path) ? 4 : 3;
}

bool FileSystemUtils::IsRemoteFileSystemName(const char* typeName)
{
    static const char* const remote[] = {"afp", "ftp", "nfs", "smbfs", "webdav"};
    for (const char* name : remote) {
        // Each listed name is shorter than 8 characters, so the comparison includes its terminator
        // and only whole names match: "nfs" does, "nfs4" does not.
        if (std::strncmp(typeName, name, 8) == 0)
            return true;
    }
    return false;
}

bool FileSystemUtils::IsPathRemote(const std::string& path)
{
    std::string typeName;
    // A path whose type cannot be found counts as local, so GetFsDriveType returns 3 for it.
    return vlmac::fileSystemTypeName(path, typeName) && IsRemoteFileSystemName(typeName.c_str());
}

std::vector<std::string> FileSystemUtils::GetSystemDrives(bool)
{
    return {"/"};
}

} // namespace ArkelioNative::Utility
