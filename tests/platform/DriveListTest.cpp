// The drive list made from a mounts table.

#include "DriveList.h"
#include "StandInEngine.h"

#include <map>

namespace {

using vl::engine::Capacity;
using vl::engine::DeviceFacts;
using vl::engine::Drive;

// Every mount has 2 GiB with 1.5 GiB free; /dev/sdb is a USB key.
std::vector<Drive> drivesOf(const std::string& mounts)
{
    // Capacity and device facts come in as callbacks, so these tests get fixed answers for them
    // instead of what the machine's own disks would give.
    return vl::engine::drivesFromMounts(
        vl::engine::parseMounts(mounts),
        [](const std::string&) { return std::optional<Capacity>(Capacity { 2048, 1536 }); },
        [](const std::string& device) {
            DeviceFacts facts;
            // rfind with position 0 is a starts-with test, so the partition /dev/sdb1 gets the
            // key's facts too. Any other device keeps the default DeviceFacts.
            if (device.rfind("/dev/sdb", 0) == 0)
                facts = { true, "0781", "5567", "4C530001" };
            return facts;
        });
}

// Each row goes through drivesOf alone, as a one-line table, so its result cannot depend on the
// other rows.
TEST(DriveList, MountsTableGivesTheDrives)
{
    // The fields after listed are compared only when listed is true; rows expected to give no
    // drive leave them blank.
    struct Case {
        const char* name;
        std::string line;
        bool listed;
        std::string path;
        std::string fileSystem;
        std::string driveType;
        bool systemDisk;
        std::string driveName;
    };
    // The doubled backslashes put octal escapes into the mounts text: \040 is 32, a space; \011 is
    // a tab; \134 is a backslash; \303\253 are the bytes C3 AB, one UTF-8 letter. The expected
    // name is the last part of the decoded path, except that "/" is named System. Three spellings
    // of the NTFS type must all come out as ntfs, and an overlay counts only when mounted at "/".
    const Case cases[] = {
        { "root", "/dev/sda2 / ext4 rw,relatime 0 0", true, "/", "ext4", "FIXED", true, "System" },
        { "boot partition", "/dev/sda1 /boot/efi vfat rw 0 0", true, "/boot/efi", "vfat", "FIXED", true, "efi" },
        { "usb key", "/dev/sdb1 /media/ann/KEY vfat rw 0 0", true, "/media/ann/KEY", "vfat", "REMOVABLE", false, "KEY" },
        { "space escaped", "/dev/sdb1 /media/ann/My\\040Disk exfat rw 0 0", true, "/media/ann/My Disk", "exfat",
            "REMOVABLE", false, "My Disk" },
        { "tab and backslash escaped", "/dev/sdc1 /mnt/a\\011b\\134c ext4 rw 0 0", true, "/mnt/a\tb\\c", "ext4",
            "FIXED", false, "a\tb\\c" },
        { "utf-8 escaped", "/dev/sdc1 /run/media/ann/Zo\\303\\253 ext4 rw 0 0", true, "/run/media/ann/Zo\xc3\xab",
            "ext4", "FIXED", false, "Zo\xc3\xab" },
        { "ntfs3", "/dev/sdc1 /media/ann/WIN ntfs3 rw 0 0", true, "/media/ann/WIN", "ntfs", "FIXED", false, "WIN" },
        { "ntfs-3g", "/dev/sdc1 /media/ann/WIN fuseblk rw,user_id=0 0 0", true, "/media/ann/WIN", "ntfs", "FIXED",
            false, "WIN" },
        { "ntfs-3g named", "/dev/sdc1 /media/ann/WIN fuse.ntfs-3g rw 0 0", true, "/media/ann/WIN", "ntfs", "FIXED",
            false, "WIN" },
        { "network", "server:/export /mnt/nas nfs4 rw 0 0", true, "/mnt/nas", "nfs4", "REMOTE", false, "nas" },
        { "proc", "proc /proc proc rw 0 0", false, "", "", "", false, "" },
        { "tmpfs", "tmpfs /run tmpfs rw 0 0", false, "", "", "", false, "" },
        { "overlay elsewhere", "overlay /var/lib/docker/x overlay rw 0 0", false, "", "", "", false, "" },
        { "overlay root", "overlay / overlay rw 0 0", true, "/", "overlay", "FIXED", true, "System" },
        { "too few fields", "/dev/sdd1 /media/x", false, "", "", "", false, "" },
        { "empty", "", false, "", "", "", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the newline added, the "empty" row tests a blank line rather than an empty text.
        const auto drives = drivesOf(c.line + "\n");
        // Must stay an ASSERT: it leaves the test on a wrong count, so drives[0] below is not read
        // from an empty vector.
        ASSERT_EQ(drives.size(), c.listed ? 1u : 0u);
        if (!c.listed)
            continue;
        const Drive& drive = drives[0];
        EXPECT_EQ(drive.path, c.path);
        EXPECT_EQ(drive.fileSystem, c.fileSystem);
        EXPECT_EQ(drive.driveType, c.driveType);
        EXPECT_EQ(drive.isSystemDisk, c.systemDisk);
        EXPECT_EQ(drive.name, c.driveName);
        EXPECT_EQ(drive.capacityMiB, 2048u);
        EXPECT_EQ(drive.freeMiB, 1536u);
    }
}

TEST(DriveList, UsbFactsAndDuplicatesAndUnreadableMounts)
{
    // The same device at the same mount point twice must give one drive.
    const auto drives = drivesOf("/dev/sdb1 /media/ann/KEY vfat rw 0 0\n"
                                 "/dev/sdb1 /media/ann/KEY vfat rw 0 0\n");
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].vid, "0781");
    EXPECT_EQ(drives[0].pid, "5567");
    EXPECT_EQ(drives[0].serial, "4C530001");
    EXPECT_EQ(drives[0].description, "/dev/sdb1");

    // The capacity callback returns an empty optional here, and such a mount must be left out
    // rather than listed with zero sizes.
    const auto unreadable = vl::engine::drivesFromMounts(vl::engine::parseMounts("/dev/sdb1 /media/k vfat rw 0 0\n"),
        [](const std::string&) { return std::optional<Capacity>(); }, [](const std::string&) { return DeviceFacts(); });
    EXPECT_TRUE(unreadable.empty());
}

TEST(DriveList, XmlCarriesEveryAttributeEscaped)
{
    // isSystemDisk is not set, so the "false" expected below rests on the member's default.
    Drive drive;
    drive.name = "A&B \"x\"";
    drive.description = "/dev/sdb1";
    drive.capacityMiB = 100;
    drive.freeMiB = 40;
    drive.fileSystem = "vfat";
    drive.path = "/media/A&B <x>";
    drive.vid = "0781";
    drive.pid = "5567";
    drive.serial = "S1";
    drive.driveType = "REMOVABLE";
    // The whole string is compared, so attribute order and spacing count as well as the escaping
    // of &, quotes, < and >.
    EXPECT_EQ(vl::engine::drivesXml({ drive }),
        L"<drives><drive name=\"A&amp;B &quot;x&quot;\" description=\"/dev/sdb1\" capacity=\"100\" free=\"40\" "
        L"isSystemDisk=\"false\" fileSystem=\"vfat\" path=\"/media/A&amp;B &lt;x&gt;\" vid=\"0781\" pid=\"5567\" "
        L"serial=\"S1\" driveType=\"REMOVABLE\"/></drives>");
    // An empty list is one self-closed element, with a space before the slash that the drive
    // elements do not have.
    EXPECT_EQ(vl::engine::drivesXml({}), L"<drives />");
}

TEST(DriveList, EngineListsTheMountedSystem)
{
    vlBackupControl_Reset();
    const std::wstring drives = vlBackup_GetLocalDrives();
    // The prefix has no closing bracket, so it would match both "<drives>" and "<drives />"; the
    // next check is what requires a drive, the one mounted at "/".
    EXPECT_EQ(drives.rfind(L"<drives", 0), 0u);
    EXPECT_NE(drives.find(L"path=\"/\""), std::wstring::npos);
    vlBackupControl_Reset();
}

} // namespace
