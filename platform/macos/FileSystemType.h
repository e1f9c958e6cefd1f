#pragma once

#include <functional>
#include <string>

namespace vlmac {

// statfs's f_fstypename on Mac OS X: the type name of the file system that holds
// `path`, in the Mac's words ("hfs", "nfs", "smbfs", "afp", "ftp", "webdav", ...).
// On Linux: the mount table entry that holds the path, with the network types
// named as on the Mac. False when the path's file system cannot be found.
bool fileSystemTypeName(const std::string& path, std::string& typeName);

// Tests replace the service through this handler; an empty one restores the platform.
using FileSystemTypeHandler = std::function<bool(const std::string& path, std::string& typeName)>;
void setFileSystemTypeHandler(FileSystemTypeHandler handler);

} // namespace vlmac
