#pragma once

// The drive list of the engine, made from the mounted file systems
// (/proc/self/mounts) and statvfs, as the drive XML:
//   <drives><drive name=".." description=".." capacity=".." free=".."
//     isSystemDisk="true|false" fileSystem=".." path=".." vid=".." pid=".."
//     serial=".." driveType="REMOVABLE|FIXED|REMOTE"/>...</drives>
// Sizes in MiB. Pseudo file systems are left out, and so is a drive whose
// path XML cannot carry unchanged (not UTF-8, control characters): its
// name would reach no drive. Other texts are escaped, odd characters
// replaced.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl::engine {

// One line of a mounts table, octal escapes (\040 and the like) decoded.
struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string type;
    std::string options;
};

struct Drive {
    std::string name;
    std::string description;
    std::uint64_t capacityMiB = 0;
    std::uint64_t freeMiB = 0;
    bool isSystemDisk = false;
    std::string fileSystem;
    std::string path;
    std::string vid;
    std::string pid;
    std::string serial;
    std::string driveType;
};

struct Capacity {
    std::uint64_t totalMiB = 0;
    std::uint64_t freeMiB = 0;
};

// Facts about the device behind a mount that the system may know (sysfs).
struct DeviceFacts {
    bool removable = false;
    std::string vid;
    std::string pid;
    std::string serial;
};

using CapacityProbe = std::function<std::optional<Capacity>(const std::string& path)>;
using DeviceProbe = std::function<DeviceFacts(const std::string& device)>;

// Parses a mounts table; malformed lines are skipped.
std::vector<MountEntry> parseMounts(const std::string& text);
// Decodes the octal escapes of one mounts field.
std::string unescapeMountField(const std::string& field);
// The engine's file-system word: ntfs3, ntfs-3g and fuseblk (ntfs-3g's mounts) read as "ntfs".
std::string fileSystemName(const std::string& type);

// The drives among the mounts; a mount whose capacity cannot be read is left out.
std::vector<Drive> drivesFromMounts(
    const std::vector<MountEntry>& mounts, const CapacityProbe& capacity, const DeviceProbe& device);
std::wstring drivesXml(const std::vector<Drive>& drives);

// The live system: /proc/self/mounts, statvfs and sysfs.
std::optional<Capacity> statCapacity(const std::string& path);
DeviceFacts sysfsFacts(const std::string& device);
// With `pluggedFolder`, each of its sub-folders is listed too, as a removable drive.
std::vector<Drive> localDrives(const std::filesystem::path& pluggedFolder = {});

} // namespace vl::engine
