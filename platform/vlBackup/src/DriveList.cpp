/*
 * Turns the text of a mounts table into drive records, and those records into XML. localDrives
 * reads the live table, parseMounts splits it into entries, and drivesFromMounts picks the entries
 * to offer and fills each record through two probes passed in as functions, so the choice can be
 * run on any table. statCapacity and sysfsFacts are the probes of the running system. Nothing is
 * kept between calls: each list is built anew in table order, with the plugged folders after it.
 */
#include "DriveList.h"

#include "Script.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vl::engine {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Matched against the type as the table spells it, before fileSystemName shortens it, so a FUSE
// type needs its "fuse." here. A type in neither set is dropped unless it is mounted at "/".
const std::set<std::string> kLocalFileSystems = { "ext2", "ext3", "ext4", "xfs", "btrfs", "zfs", "f2fs", "jfs",
    "reiserfs", "vfat", "msdos", "exfat", "ntfs", "ntfs3", "ntfs-3g", "fuse.ntfs-3g", "fuseblk", "hfs", "hfsplus",
    "apfs", "udf", "iso9660" };
const std::set<std::string> kNetworkFileSystems = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p",
    "davfs", "fuse.davfs2" };

// Mount points under which the system mounts drives that come and go.
bool isExternalMountPoint(const std::string& path)
{
    // The closing slash keeps "/media2/x" from matching, and the length check wants a name after
    // it: "/mnt/usb" is external, "/mnt" is not.
    for (const char* prefix : { "/media/", "/mnt/", "/run/media/", "/Volumes/" }) {
        const std::string p = prefix;
        if (path.compare(0, p.size(), p) == 0 && path.size() > p.size())
            return true;
    }
    return false;
}

// A file that is missing or cannot be read gives an empty string, which callers take as "not
// known".
std::string readFirstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Only the value is escaped, so the name must be a valid XML name already. The leading space lets
// calls be chained straight after the tag.
std::wstring attribute(const char* name, const std::string& value)
{
    std::wstring text = L" ";
    text += scripting::wideFromUtf8(name);
    text += L"=\"";
    text += scripting::xmlEscape(scripting::wideFromUtf8(value));
    text += L'"';
    return text;
}

} // namespace

std::string unescapeMountField(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three more characters after the backslash; a shorter tail is copied as it stands.
        // In "My\040Disk" the digits 040 give 32, a space, and the loop goes on at "D".
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            const bool octal = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; });
            if (octal) {
                // The mask holds the result to one byte: \777 is 511 and becomes 255.
                out += static_cast<char>(std::stoi(digits, nullptr, 8) & 0xFF);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<MountEntry> parseMounts(const std::string& text)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        MountEntry entry;
        // Split before decoding, because a decoded space would cut a mount point in two. A blank
        // line, or one with fewer than three fields, fails here.
        if (!(fields >> entry.device >> entry.mountPoint >> entry.type))
            continue;
        // A line without options is still kept, with that field empty.
        fields >> entry.options;
        entry.device = unescapeMountField(entry.device);
        entry.mountPoint = unescapeMountField(entry.mountPoint);
        entry.type = unescapeMountField(entry.type);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

std::string fileSystemName(const std::string& type)
{
    // Tested before the prefix is cut, or "fuse.ntfs-3g" would come out as "ntfs-3g". Other FUSE
    // types only lose the prefix: "fuse.sshfs" gives "sshfs".
    if (type == "ntfs3" || type == "ntfs-3g" || type == "fuse.ntfs-3g" || type == "fuseblk")
        return "ntfs";
    const std::string fusePrefix = "fuse.";
    if (type.compare(0, fusePrefix.size(), fusePrefix) == 0)
        return type.substr(fusePrefix.size());
    return type;
}

std::vector<Drive> drivesFromMounts(
    const std::vector<MountEntry>& mounts, const CapacityProbe& capacity, const DeviceProbe& device)
{
    std::vector<Drive> drives;
    // A path is entered before its capacity is asked, so the first accepted entry decides: later
    // ones at the same path are skipped even if that probe failed.
    std::set<std::string> seen;
    for (const auto& mount : mounts) {
        const bool network = kNetworkFileSystems.count(mount.type) > 0;
        const bool root = mount.mountPoint == "/";
        if (!root && !network && !kLocalFileSystems.count(mount.type))
            continue;
        // A drive is reached by its path: one that XML cannot carry unchanged
        // could not be chosen, so it is not offered.
        if (!scripting::isXmlUtf8(mount.mountPoint) || !seen.insert(mount.mountPoint).second)
            continue;
        const auto size = capacity(mount.mountPoint);
        if (!size)
            continue;
        Drive drive;
        drive.path = mount.mountPoint;
        drive.description = mount.device;
        drive.fileSystem = fileSystemName(mount.type);
        drive.capacityMiB = size->totalMiB;
        drive.freeMiB = size->freeMiB;
        // Not only the root: a local mount such as "/home" counts too, being outside the external
        // folders.
        drive.isSystemDisk = !network && !isExternalMountPoint(mount.mountPoint);
        // "/media/usb" gives "usb"; the root would give an empty name, hence its fixed word.
        const auto slash = mount.mountPoint.find_last_of('/');
        drive.name = root ? std::string("System") : mount.mountPoint.substr(slash + 1);
        if (network) {
            drive.driveType = "REMOTE";
        } else {
            // Asked for local mounts only; a network drive keeps its ids empty.
            const DeviceFacts facts = device(mount.device);
            drive.vid = facts.vid;
            drive.pid = facts.pid;
            drive.serial = facts.serial;
            drive.driveType = facts.removable ? "REMOVABLE" : "FIXED";
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::wstring drivesXml(const std::vector<Drive>& drives)
{
    if (drives.empty())
        return L"<drives />";
    std::wstring xml = L"<drives>";
    for (const auto& drive : drives) {
        xml += L"<drive";
        xml += attribute("name", drive.name);
        xml += attribute("description", drive.description);
        xml += attribute("capacity", std::to_string(drive.capacityMiB));
        xml += attribute("free", std::to_string(drive.freeMiB));
        xml += attribute("isSystemDisk", drive.isSystemDisk ? "true" : "false");
        xml += attribute("fileSystem", drive.fileSystem);
        xml += attribute("path", drive.path);
        xml += attribute("vid", drive.vid);
        xml += attribute("pid", drive.pid);
        xml += attribute("serial", drive.serial);
        xml += attribute("driveType", drive.driveType);
        xml += L"/>";
    }
    xml += L"</drives>";
    return xml;
}

std::optional<Capacity> statCapacity(const std::string& path)
{
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize, with f_bsize standing in when that is zero. Sizes
    // round down: 1000 blocks of 4096 bytes are 3 MiB. f_bavail leaves out blocks reserved for
    // privileged users.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return Capacity { static_cast<std::uint64_t>(info.f_blocks) * unit / kMiB,
        static_cast<std::uint64_t>(info.f_bavail) * unit / kMiB };
}

DeviceFacts sysfsFacts(const std::string& device)
{
    namespace fs = std::filesystem;
    DeviceFacts facts;
    const std::string prefix = "/dev/";
    // A source that is no device path keeps the default facts, which the caller lists as "FIXED".
    if (device.compare(0, prefix.size(), prefix) != 0)
        return facts;
    std::error_code error;
    // Links such as those under /dev/disk are resolved first, since sysfs knows a device by its
    // kernel name.
    const fs::path node = fs::canonical(device, error);
    if (error)
        return facts;
    // The class entry is itself a link; resolved, its parents are the disk and the hardware it
    // hangs from, which both walks below climb.
    fs::path block = fs::canonical(fs::path("/sys/class/block") / node.filename(), error);
    if (error)
        return facts;
    // A partition's "removable" flag lives on its disk, one folder up.
    for (fs::path at = block; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        if (fs::exists(at / "removable", error)) {
            facts.removable = readFirstLine(at / "removable") == "1";
            break;
        }
    }
    // USB devices are removable whatever the disk says; their ids sit on the USB device folder.
    if (block.string().find("/usb") != std::string::npos)
        facts.removable = true;
    // Stops at the nearest folder with ids, so those of a hub further up are not taken. The root
    // check ends the climb, as the root is its own parent.
    for (fs::path at = block; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        if (fs::exists(at / "idVendor", error)) {
            facts.vid = readFirstLine(at / "idVendor");
            facts.pid = readFirstLine(at / "idProduct");
            facts.serial = readFirstLine(at / "serial");
            break;
        }
    }
    return facts;
}

std::vector<Drive> localDrives(const std::filesystem::path& pluggedFolder)
{
    // If the table cannot be opened the text stays empty, and no mounts are listed.
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Drive> drives = drivesFromMounts(parseMounts(text.str()), statCapacity, sysfsFacts);
    if (pluggedFolder.empty())
        return drives;
    // Folders standing for plugged drives (the tray agent watches the same ones).
    std::error_code error;
    // Gathered first and sorted, because a directory is listed in no set order. A folder that
    // cannot be opened adds no drives.
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(pluggedFolder, error))
        if (entry.is_directory(error) && !entry.is_symlink(error) && scripting::isXmlUtf8(entry.path().string()))
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        const auto size = statCapacity(folder.string());
        if (!size)
            continue;
        Drive drive;
        drive.name = folder.filename().string();
        drive.description = drive.name;
        drive.path = folder.string();
        // A fixed word, not read from the folder; the sizes are those of the file system the
        // folder lies on.
        drive.fileSystem = "vfat";
        drive.capacityMiB = size->totalMiB;
        drive.freeMiB = size->freeMiB;
        drive.driveType = "REMOVABLE";
        drives.push_back(std::move(drive));
    }
    return drives;
}

} // namespace vl::engine
