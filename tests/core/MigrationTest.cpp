/*
 * Checks how data left by an older edition is taken over into the branding's data folder and how
 * old program files are removed. Each test lays out files below a temporary install path, runs the
 * migration or part of it, and compares what is on disk afterwards. The order is fixed: find the
 * one old folder, move its data, then delete the old executables. Much of the weight lies on cases
 * that cannot be finished, where the files of both folders must still be there with their own
 * content.
 */
#include "core/InstallPathSingleton.h"
#include "core/MigrationDataBase.h"
#include "core/PathTool.h"

#include "EngineFixture.h"
#include "TestBranding.h"
#include "WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using vl::core::MigrationDataBase;

namespace {

class MigrationTest : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding(); // data folder "My Backup"
        ASSERT_TRUE(root.isValid());
        // The drive list must be waiting before setInstallPath(), which looks up the drive. An
        // empty one is enough, as these tests need only the path.
        vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives", L"<drives/>");
        vl::core::InstallPathSingleton::setInstallPath(root.path(), false);
    }
    void TearDown() override
    {
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    QString at(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    void write(const QString& relative, const QByteArray& content) const
    {
        // Creates the folders above the file first, since opening a file for writing does not
        // create them.
        QDir(root.path()).mkpath(QFileInfo(at(relative)).path());
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const QString& relative) const
    {
        QFile file(at(relative));
        // The placeholder sets a file that cannot be opened apart from an empty one, so a
        // comparison with expected content fails clearly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void migrate()
    {
        // The name is filled in by the check and handed to the migration, which runs only when the
        // check says yes. Old executables are deleted in both cases.
        QString name;
        if (MigrationDataBase::shouldIMigrateDataBase(name))
            MigrationDataBase::migrateDataBase(name);
        MigrationDataBase::deleteOldExecutable();
    }

    QSharedPointer<vl::test::TestBranding> branding;
    QTemporaryDir root;
};

// Runs `work` without the rights to override file permissions, as root too
// (on this thread, beside the engine's: no child forked beside them). False
// when they could not be given up.
bool runUnprivileged(const std::function<void()>& work)
{
    const vl::test::WithoutFileRights unprivileged;
    if (!unprivileged.given())
        return false;
    work();
    return true;
}

} // namespace

TEST_F(MigrationTest, SingleOldFolderIsAdopted)
{
    // With no data folder yet, the old one is taken over whole, nested files included, and
    // "Info.dat" goes on under the name "infos8.dat".
    write("QN Sync Data/Info.dat", "old data");
    write("QN Sync Data/sub/file.txt", "nested");
    migrate();
    EXPECT_FALSE(QFileInfo::exists(at("QN Sync Data")));
    EXPECT_EQ(read("My Backup/infos8.dat"), "old data");
    EXPECT_EQ(read("My Backup/sub/file.txt"), "nested");
    EXPECT_FALSE(QFileInfo::exists(at("My Backup/Info.dat")));
}

TEST_F(MigrationTest, NothingOrTwoOldFoldersMigrateNothingButExecutablesGo)
{
    struct Case {
        const char* name;
        QStringList folders;
    };
    // With no old folder there is nothing to take, and with two it is unclear which one counts, so
    // neither is touched. The check must also leave the caller's string as it was when it answers
    // no.
    const Case cases[] = { { "none", {} }, { "two", { "VelmoraSyncData", "NolbetSyncData" } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& folder : c.folders)
            write(folder + "/Info.dat", "x");
        write("NolbetSync.exe", "old");
        QString name = "untouched";
        EXPECT_FALSE(MigrationDataBase::shouldIMigrateDataBase(name));
        EXPECT_EQ(name, "untouched");
        migrate();
        EXPECT_FALSE(QFileInfo::exists(at("My Backup")));
        for (const QString& folder : c.folders)
            EXPECT_EQ(read(folder + "/Info.dat"), "x");
        EXPECT_FALSE(QFileInfo::exists(at("NolbetSync.exe")));
    }
}

TEST_F(MigrationTest, DataFolderWithASubFolderKeepsBothFolders)
{
    // A folder inside the data folder, here the hidden ".profiles", rules out the merge. The old
    // folder stays where it is, but its "Info.dat" is renamed all the same.
    write("JorvaSyncData/Info.dat", "old");
    write("My Backup/.profiles/p.xml", "new profile");
    migrate();
    EXPECT_EQ(read("JorvaSyncData/infos8.dat"), "old");
    EXPECT_EQ(read("My Backup/.profiles/p.xml"), "new profile");
}

TEST_F(MigrationTest, FlatDataFolderIsMergedAndTheOldEditionWinsClashes)
{
    // "notes.txt" clashes directly, while "Info.dat" clashes with "infos8.dat" only through its
    // new name. The old edition wins both. Files found only in the data folder, hidden ones too,
    // are carried over.
    write("uKlemSyncData/Info.dat", "old data");
    write("uKlemSyncData/notes.txt", "old notes");
    write("My Backup/infos8.dat", "new data");
    write("My Backup/notes.txt", "new notes");
    write("My Backup/.hidden", "hidden");
    write("My Backup/extra.txt", "extra");
    migrate();
    EXPECT_FALSE(QFileInfo::exists(at("uKlemSyncData")));
    EXPECT_EQ(read("My Backup/infos8.dat"), "old data");
    EXPECT_EQ(read("My Backup/notes.txt"), "old notes");
    EXPECT_EQ(read("My Backup/.hidden"), "hidden");
    EXPECT_EQ(read("My Backup/extra.txt"), "extra");
}

TEST_F(MigrationTest, FailedCopyLeavesEverythingInPlace)
{
    write("NolbetSyncData/Info.dat", "old data");
    write("My Backup/infos8.dat", "new data");
    write("My Backup/a.txt", "a");
    write("My Backup/b.txt", "b");
    // Everyone may read and walk the folders; nobody but root may write the old one.
    for (const QString& folder : { root.path(), at("My Backup") })
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    // Without write permission no entry can be created or renamed in the old folder, so both the
    // renaming of "Info.dat" and the copying of the other files fail.
    QFile::setPermissions(at("NolbetSyncData"),
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::ExeOther);

    // Root ignores permission bits, so the migration has to run without that right or the failure
    // would not occur.
    const bool ran = runUnprivileged([] { migrate(); });
    // Write permission is given back before the skip below, so that the temporary folder can be
    // removed whether the test ran or not.
    QFile::setPermissions(at("NolbetSyncData"), QFileDevice::Permissions(0x7700));
    if (!ran)
        GTEST_SKIP() << "cannot drop privileges here";

    EXPECT_EQ(read("NolbetSyncData/Info.dat"), "old data");
    EXPECT_FALSE(QFileInfo::exists(at("NolbetSyncData/a.txt")));
    EXPECT_EQ(read("My Backup/infos8.dat"), "new data");
    EXPECT_EQ(read("My Backup/a.txt"), "a");
    EXPECT_EQ(read("My Backup/b.txt"), "b");
}

TEST_F(MigrationTest, DataFolderThatCannotBeEmptiedKeepsItsFiles)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make; // makes the entry at the path given
    };
    // Three kinds of entry that stop the data folder from being emptied: a link with no target, a
    // link to a file outside, and a pipe, which is no regular file.
    const Case cases[] = {
        { "dangling link",
            [](const QString& path) { return QFile::link(QStringLiteral("/nonexistent/target"), path); } },
        { "link to a file", [this](const QString& path) { return QFile::link(at("elsewhere.txt"), path); } },
        { "named pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; } },
    };
    // Gives the second row's link a real target outside both folders; without it that row would
    // repeat the dangling one.
    write("elsewhere.txt", "outside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are rebuilt for each row, because the turn before leaves them behind with
        // the old "Info.dat" already renamed.
        QDir(at("QN Sync Data")).removeRecursively();
        QDir(at("My Backup")).removeRecursively();
        write("QN Sync Data/Info.dat", "old data");
        write("My Backup/infos8.dat", "new data");
        write("My Backup/a.txt", "a");
        ASSERT_TRUE(c.make(at("My Backup/entry")));
        migrate();
        EXPECT_EQ(read("My Backup/infos8.dat"), "new data");
        EXPECT_EQ(read("My Backup/a.txt"), "a");
        // QFileInfo::exists() follows links and is false for a dangling one, so the link itself is
        // tested first. The second half covers the pipe.
        EXPECT_TRUE(QFileInfo(at("My Backup/entry")).isSymLink() || QFileInfo::exists(at("My Backup/entry")));
        // The rename comes before the merge and is kept when the merge is given up, so the old
        // data is found under its new name.
        EXPECT_EQ(read("QN Sync Data/infos8.dat"), "old data");
        EXPECT_FALSE(QFileInfo::exists(at("QN Sync Data/a.txt"))); // no copy left behind
    }
}

TEST_F(MigrationTest, OnlyOldProductExecutablesAreDeleted)
{
    const QStringList deleted = { "NolbetSync.exe", "QNSync.exe", "MyVelmora_v7_setup.exe", "VelmoraSync_v5_1.exe",
        "Velmora_for_Ombrix.EXE" };
    // These come close to the old names without matching: another case, a digit added, nothing
    // after "_v7_", or another extension. The extension itself may be in capitals, as
    // "Velmora_for_Ombrix.EXE" is deleted. The list needs a case-sensitive file system, because
    // "NolbetSync.exe" and "nolbetsync.exe" would otherwise be one file.
    const QStringList kept = { "nolbetsync.exe", "NolbetSync2.exe", "Setup.EXE", "velmora_v7_.exe", "QNSync_.txt" };
    for (const QString& name : deleted + kept)
        write(name, "x");
    // Hidden files are left out of the listing, so this name does not appear among the expected
    // ones.
    write(".QNSync_hidden.exe", "x");

    // Sorted without regard to case: names equal but for case ("NolbetSync.exe",
    // "nolbetsync.exe") may come in either order, as the file system lists them.
    const QStringList listed = MigrationDataBase::getExeList();
    const QStringList expected = { "MyVelmora_v7_setup.exe", "NolbetSync.exe", "nolbetsync.exe", "NolbetSync2.exe",
        "QNSync.exe", "Setup.EXE", "Velmora_for_Ombrix.EXE", "velmora_v7_.exe", "VelmoraSync_v5_1.exe" };
    const auto lowered = [](QStringList names) {
        for (QString& name : names)
            name = name.toLower();
        return names;
    };
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    // Two comparisons are needed: the lower-case one checks the order while letting names equal
    // but for case change places, and the sorted one checks the exact spelling.
    EXPECT_EQ(lowered(listed), lowered(expected));
    EXPECT_EQ(sorted(listed), sorted(expected));
    MigrationDataBase::deleteOldExecutable();
    for (const QString& name : deleted)
        EXPECT_FALSE(QFileInfo::exists(at(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(at(name))) << name.toStdString();
}

TEST_F(MigrationTest, ExecutableOfABundleIsItsFirstExecutableEntry)
{
    // Adds the owner's execute bit to the permissions the file already has; without it a file in
    // the bundle does not count as a program.
    const auto executable = [this](const QString& relative) {
        write(relative, "#!/bin/sh\n");
        QFile::setPermissions(at(relative), QFile::permissions(at(relative)) | QFileDevice::ExeOwner);
    };
    executable("A.app/Contents/MacOS/Main");
    executable("A.app/Contents/MacOS/agent");
    executable("A.app/Contents/MacOS/.early");
    write("A.app/Contents/MacOS/Readme", "not executable");
    // "agent" comes before "Main" only when case is ignored; sorted by character code the capital
    // would come first. ".early" is hidden and "Readme" lacks the execute bit, so both are passed
    // over.
    EXPECT_EQ(vl::core::PathTool::getExecutableFile(QFileInfo(at("A.app"))).fileName(), "agent");

    // A bundle without a "Contents/MacOS" folder has no program to offer, and the path of the
    // bundle itself comes back.
    write("B.app/Contents/Resources/x", "");
    EXPECT_EQ(vl::core::PathTool::getExecutableFile(QFileInfo(at("B.app"))).filePath(), at("B.app"));
}
