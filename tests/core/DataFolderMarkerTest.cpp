/*
 * Checks what becomes of the marker file in the data folder beside the program when the program
 * quits or clears up. The fixture builds two temporary folders, one for the program and one for
 * the install path, each holding "My Backup", and puts a marker only in the first. A test points
 * the install path at one of them, triggers the clean-up through quit() or removeUnusedFolder(),
 * then looks at which folder holds the marker. The paths and the branding are process-wide state,
 * so SetUp sets them and TearDown clears them.
 */
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using vl::core::InstallPathSingleton;
using vl::core::VlApplication;

namespace {

// The marker beside the program, in the branding's data folder. Each test
// runs its program from a folder of its own, as parallel runs must not share one.
class DataFolderMarkerTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
        ASSERT_TRUE(programHome.isValid());
        programFolder = QDir(QFileInfo(programHome.path()).canonicalFilePath());
        // Only the path is registered; the fixture creates no file of that name.
        InstallPathSingleton::setCurrentExecutablePath(programFolder.filePath("VelmoraBackup"));
        ASSERT_TRUE(installFolder.isValid());
        ASSERT_TRUE(QDir(installFolder.path()).mkpath("My Backup"));
        ASSERT_TRUE(programFolder.mkpath("My Backup"));
        QFile marker(programMarker());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("profile=Home");
    }
    void TearDown() override
    {
        InstallPathSingleton::setCurrentExecutablePath({});
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    static void useInstallPath(const QString& path)
    {
        // An empty drive list is queued first, because setting the install path looks up the drive
        // that holds it.
        vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", L"<drives/>");
        InstallPathSingleton::setInstallPath(path, false);
    }
    QString programMarker() const { return programFolder.filePath("My Backup/.backup.vl"); }
    QString installMarker() const { return QDir(installFolder.path()).filePath("My Backup/.backup.vl"); }

    QSharedPointer<vl::test::TestBranding> branding;
    QTemporaryDir programHome;
    QDir programFolder;
    QTemporaryDir installFolder;
};

} // namespace

TEST_F(DataFolderMarkerTest, QuitMovesTheMarkerToTheInstallPathUnlessForced)
{
    // The forced turn has to come first: it leaves the marker in place, and the normal turn then
    // moves that same marker. The other way round there would be nothing left beside the program
    // to keep.
    for (const bool force : { true, false }) {
        SCOPED_TRACE(force ? "forced" : "normal");
        useInstallPath(installFolder.path());
        VlApplication::resetQuitRequest();
        VlApplication::quit(force);
        EXPECT_EQ(QFile::exists(programMarker()), force);
        EXPECT_EQ(QFile::exists(installMarker()), !force);
        EXPECT_EQ(programFolder.exists("My Backup"), force);
    }
    QFile moved(installMarker());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "profile=Home");
}

TEST_F(DataFolderMarkerTest, MarkerStaysWhenTheProgramRunsFromItsInstallPath)
{
    useInstallPath(programFolder.path());
    VlApplication::removeUnusedFolder();
    EXPECT_TRUE(QFile::exists(programMarker()));
}

TEST_F(DataFolderMarkerTest, MarkerStaysWhenItCannotBeCopied)
{
    // Takes away the target folder made by SetUp, so the copy has nowhere to go and the source
    // must survive.
    QDir(installFolder.path()).rmdir("My Backup");
    useInstallPath(installFolder.path());
    VlApplication::removeUnusedFolder();
    EXPECT_TRUE(QFile::exists(programMarker()));
    EXPECT_FALSE(QFile::exists(installMarker()));
}
