/*
 * Checks how the engine's drive listing becomes the model's list of devices, and how a device is
 * then picked from it. Parsing tests call parse_devices directly, while model tests queue an XML
 * answer and then call refresh(), in that order, because refresh() consumes the answer. The
 * branding is global state that affects the filtering, so the fixture installs one before each
 * test and clears it afterwards. The lookup of the drive holding a path is tested with hand-made
 * items over real temporary folders.
 */
#include "model/ConnectedDrivesModelv2.h"

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

using vl::engine::control::callsOf;
using vl::model::ConnectedDrivesModelv2;

namespace {

class ConnectedDrivesTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
    }
    // Undoes SetUp in reverse order, so the global branding is gone before the engine fixture is
    // torn down and does not leak into the next test.
    void TearDown() override
    {
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    // Builds one drive entry. The name also forms the path, so drive("B", "FIXED") is mounted at
    // /mnt/B, and the capacity of 100 keeps it from being dropped as empty. The texts go in
    // unescaped, so they must not contain markup; extra takes whole attributes.
    static QString drive(const QString& name, const QString& type, const QString& extra = QString())
    {
        return QStringLiteral("<drive name=\"%1\" driveType=\"%2\" capacity=\"100\" path=\"/mnt/%1\" %3/>")
            .arg(name, type, extra);
    }
    static QString drives(const QStringList& entries)
    {
        return QStringLiteral("<drives>") + entries.join(QString()) + QStringLiteral("</drives>");
    }
    static void queueRefreshAnswer(const QString& xml)
    {
        vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", wide(xml).c_str());
    }

    // Held here so that a test can change the branding after it was installed.
    QSharedPointer<vl::test::TestBranding> branding;
};

} // namespace

TEST_F(ConnectedDrivesTest, ClassifiesAndFiltersEachDrive)
{
    struct Case {
        const char* name;
        QString drive;
        bool skipNtfs;
        int kind; // -1: left out
    };
    // Types match exactly, so "removable" in lower case is left out, while names are searched
    // without regard to case and only for REMOVABLE drives: "My IPOD" turns into a player, a FIXED
    // "ipod" does not. The system flag counts only as exactly "true", whereas the file system name
    // is compared in any case. Capacity "0" drops a drive, but a missing capacity keeps it. The
    // bare 1 and 0 are the kinds of a fixed and a removable drive.
    const Case cases[] = {
        { "removable", drive("KEY", "REMOVABLE"), true, ConnectedDrivesModelv2::DRIVE_REMOVABLE },
        { "fixed", drive("DISK", "FIXED"), true, ConnectedDrivesModelv2::DRIVE_FIXED },
        { "remote", drive("SHARE", "REMOTE"), true, ConnectedDrivesModelv2::DRIVE_REMOTE },
        { "player word", drive("PLAYER", "MP3"), true, ConnectedDrivesModelv2::DRIVE_MP3 },
        { "removable named iPod", drive("My IPOD", "REMOVABLE"), true, ConnectedDrivesModelv2::DRIVE_MP3 },
        { "removable named mp3", drive("mp3stick", "REMOVABLE"), true, ConnectedDrivesModelv2::DRIVE_MP3 },
        { "removable named Torvi", drive("Torvi X", "REMOVABLE"), true, ConnectedDrivesModelv2::DRIVE_MP3 },
        { "fixed named ipod stays fixed", drive("ipod", "FIXED"), true, ConnectedDrivesModelv2::DRIVE_FIXED },
        { "type in lower case", drive("KEY", "removable"), true, -1 },
        { "empty type", drive("KEY", ""), true, -1 },
        { "other type", drive("CD", "CDROM"), true, -1 },
        { "system disk", drive("SYS", "FIXED", "isSystemDisk=\"true\""), true, -1 },
        { "system flag not exactly true", drive("SYS", "FIXED", "isSystemDisk=\"TRUE\""), true, 1 },
        { "ntfs skipped", drive("WIN", "FIXED", "fileSystem=\"NtFs\""), true, -1 },
        { "ntfs kept", drive("WIN", "FIXED", "fileSystem=\"NTFS\""), false, ConnectedDrivesModelv2::DRIVE_FIXED },
        { "zero capacity", "<drive name=\"E\" driveType=\"REMOVABLE\" capacity=\"0\"/>", true, -1 },
        { "no capacity", "<drive name=\"E\" driveType=\"REMOVABLE\"/>", true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = ConnectedDrivesModelv2::parse_devices(drives({ c.drive }), c.skipNtfs);
        if (c.kind < 0) {
            EXPECT_TRUE(list.isEmpty());
        } else {
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(list.first().kind, c.kind);
        }
    }
}

TEST_F(ConnectedDrivesTest, ReadsEveryAttributeInDocumentOrder)
{
    // The unknown element between the drives is skipped, and the second drive leaves out most
    // attributes to show that a missing one reads as empty.
    const auto list = ConnectedDrivesModelv2::parse_devices(
        "<?xml version=\"1.0\"?><drives><other/><drive name=\"KEY\" description=\"USB key\" capacity=\"7600\" "
        "free=\"512\" isSystemDisk=\"false\" fileSystem=\"vfat\" path=\"/media/KEY\" vid=\"0781\" pid=\"5567\" "
        "serial=\"S1\" driveType=\"REMOVABLE\"/><drive name=\"NET\" driveType=\"REMOTE\" capacity=\"1\"/></drives>",
        true);
    ASSERT_EQ(list.size(), 2);
    const auto& key = list.first();
    EXPECT_EQ(key.name, "KEY");
    EXPECT_EQ(key.description, "USB key");
    EXPECT_EQ(key.capacity, "7600");
    EXPECT_EQ(key.free, "512");
    EXPECT_EQ(key.isSystemDisk, "false");
    EXPECT_EQ(key.fileSystem, "vfat");
    EXPECT_EQ(key.path, "/media/KEY");
    EXPECT_EQ(key.vid, "0781");
    EXPECT_EQ(key.pid, "5567");
    EXPECT_EQ(key.serial, "S1");
    EXPECT_EQ(list.at(1).name, "NET");
    EXPECT_TRUE(list.at(1).path.isEmpty());
}

TEST_F(ConnectedDrivesTest, NoDrivesElementGivesAnEmptyList)
{
    // The last answer holds a drive that would be accepted under a drives element, so the empty
    // list is due to the wrong root alone.
    for (const char* answer : { "", "not xml", "<error code=\"3\"/>", "<disks><drive driveType=\"FIXED\"/></disks>" }) {
        SCOPED_TRACE(answer);
        EXPECT_TRUE(ConnectedDrivesModelv2::parse_devices(answer, false).isEmpty());
    }
}

TEST_F(ConnectedDrivesTest, OnlyPellunListsTheSystemDisk)
{
    // The same XML is parsed under both names, so the branding is the only thing that can change
    // the result.
    const QString xml = drives({ drive("SYS", "FIXED", "isSystemDisk=\"true\"") });
    branding->setBrandingName("VELMORAONLINE");
    EXPECT_TRUE(ConnectedDrivesModelv2::parse_devices(xml, true).isEmpty());
    branding->setBrandingName("PELLUN");
    EXPECT_EQ(ConnectedDrivesModelv2::parse_devices(xml, true).size(), 1);
}

TEST_F(ConnectedDrivesTest, DefaultDrivePrefersRemovableThenFixedThenTheFirst)
{
    struct Case {
        const char* name;
        QStringList drives;
        QString expected;
    };
    // A removable drive wins even when a fixed one is listed before it, and a player gets no
    // preference. A removable drive without a path still shuts out the fixed ones, giving an empty
    // result instead of /mnt/B. A fixed drive without a path falls back to the first drive,
    // /mnt/A.
    const Case cases[] = {
        { "fixed, removable, removable", { drive("A", "FIXED"), drive("B", "REMOVABLE"), drive("C", "REMOVABLE") },
            "/mnt/B" },
        { "remote, fixed", { drive("A", "REMOTE"), drive("B", "FIXED") }, "/mnt/B" },
        { "remote, player", { drive("A", "REMOTE"), drive("B", "MP3") }, "/mnt/A" },
        { "removable without path, fixed",
            { "<drive name=\"A\" driveType=\"REMOVABLE\" path=\"\"/>", drive("B", "FIXED"), drive("C", "FIXED") }, "" },
        { "fixed without path", { drive("A", "REMOTE"), "<drive driveType=\"FIXED\"/>" }, "/mnt/A" },
        { "empty", {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedDrivesModelv2 model;
        queueRefreshAnswer(drives(c.drives));
        model.refresh();
        EXPECT_EQ(model.getDefaultDevicePath(), c.expected);
    }
}

TEST_F(ConnectedDrivesTest, RefreshReplacesTheListAndAlwaysSignals)
{
    QTemporaryDir folder;
    ConnectedDrivesModelv2 model;
    QSignalSpy changed(&model, &ConnectedDrivesModelv2::signal_dataChanged);

    // Three drives go in and two stay, as refresh() also leaves out the NTFS one. The first points
    // to a folder that exists, the second to /mnt/GONE, which is expected not to, so only the
    // first counts as a directory.
    queueRefreshAnswer(drives({ "<drive name=\"K\" driveType=\"REMOVABLE\" path=\"" + folder.path() + "\"/>",
        drive("GONE", "FIXED"), drive("W", "FIXED", "fileSystem=\"ntfs\"") }));
    model.refresh();
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.getDeviceItem(1).name, "GONE");
    EXPECT_TRUE(model.isDir(0));
    EXPECT_EQ(model.filePath(0), folder.path());
    EXPECT_FALSE(model.isDir(1));
    EXPECT_TRUE(model.filePath(1).isEmpty());
    // Rows just outside the list, -1 and count(), must be answered without touching an item.
    EXPECT_FALSE(model.isDir(-1));
    EXPECT_FALSE(model.isDir(model.count()));
    EXPECT_TRUE(model.filePath(unsigned(model.count())).isEmpty());

    // A failed scan empties the list instead of keeping the old drives, and it still signals: two
    // refreshes, two signals. The last error is cleared just once over both, since only the second
    // refresh has one.
    vlBackupControl_SetLastError(L"scan failed");
    queueRefreshAnswer("<result><status>FAILED</status><errorCode>7</errorCode></result>");
    model.refresh();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(callsOf("vlBackup_ClearLastError").size(), 1u);
}

TEST_F(ConnectedDrivesTest, DriveHoldingAPathIsTheLongestMountThatContainsIt)
{
    QTemporaryDir root;
    // The folders must exist on disk, which sets them apart from the "missing" item below. KEY and
    // key are two folders only where the file system is case sensitive.
    for (const char* folder : { "KEY", "KEY2/x", "KEY/inner", "key" })
        ASSERT_TRUE(QDir(root.path()).mkpath(folder));
    const auto item = [&root](const QString& relative) {
        ConnectedDrivesModelv2::DeviceItem drive;
        drive.path = relative == "/" ? relative : root.filePath(relative);
        return drive;
    };
    // Expected results are positions in this list: 0 is the root, 1 KEY, 2 the absent folder, 3
    // KEY/inner and 4 key.
    const QList<ConnectedDrivesModelv2::DeviceItem> list
        = { item("/"), item("KEY"), item("missing"), item("KEY/inner"), item("key") };
    struct Case {
        const char* name;
        QString path;
        int expected;
    };
    // A plain prefix comparison would put KEY2/x on KEY; it has to fall to the root instead.
    // KEY/inner/deeper was not created and still resolves to its mount. Key/x fits both KEY and
    // key, equally long, so the earlier one, 1, is chosen.
    const Case cases[] = {
        { "the mount itself", root.filePath("KEY"), 1 },
        { "a sibling with a longer name is not on it", root.filePath("KEY2/x"), 0 },
        { "a longer mount inside wins", root.filePath("KEY/inner"), 3 },
        { "below the longer mount", root.filePath("KEY/inner/deeper"), 3 },
        { "a listed root claims the rest", "/usr", 0 },
        { "letter case is ignored: the first of equal length", root.filePath("Key/x"), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectedDrivesModelv2::indexOfDriveHolding(list, c.path), c.expected);
    }
    // Without a root in the list, a path outside the mounts gives -1.
    EXPECT_EQ(ConnectedDrivesModelv2::indexOfDriveHolding({ item("missing") }, root.filePath("x")), -1);
}
