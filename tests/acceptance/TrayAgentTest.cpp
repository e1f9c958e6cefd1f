// The tray agent (the program installed as "...Manager.app"): a prepared
// drive folder appears and the copy of the program on it is launched, after
// the password prompt when its default profile is encrypted; the drive goes
// away and the agent waits for the next one. Program starts are recorded
// instead of done.

#include "Acceptance.h"

#include "core/DetachedProcess.h"

namespace {

using namespace vl::acceptance;

struct Launch {
    QString program;
    QStringList arguments;
    QByteArray input;
};

class TrayAgent : public Acceptance
{
protected:
    void SetUp() override
    {
        Acceptance::SetUp();
        vl::core::DetachedProcess::setStarter([this](const QString& program, const QStringList& arguments,
                                                  const QString&, const QByteArray& input) {
            launches.append({ program, arguments, input });
            return true;
        });
    }
    void TearDown() override
    {
        vl::core::DetachedProcess::setStarter({});
        Acceptance::TearDown();
    }

    // A drive holding a copy of the program, as the installer leaves it. It is
    // made aside and plugged in whole, as a drive appears: the engine looks at
    // the drives on its own and must not see half a copy.
    bool prepareDrive(const QString& drive) const
    {
        const QString aside = path("prepared");
        const QString program = aside + QStringLiteral("/VelmoraBackup.app/Contents/MacOS/VelmoraBackup");
        return QDir(aside).removeRecursively() && writeFile(program, "#!/bin/sh\n")
            && QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner)
            && QDir().rename(aside, drive);
    }

    QList<Launch> launches;
};

TEST_F(TrayAgent, PreparedDriveAppearsItsCopyIsLaunchedAndTheAgentWaitsAgainWhenItGoes)
{
    // Plugged drives are the folders of the engine's "drives" folder, as
    // ./run.sh --manager prepares them. A look now (besides the engine's own
    // looks) makes sure a drive that goes and comes back was seen gone.
    const QString drives = engineFolder() + QStringLiteral("/drives");
    ASSERT_TRUE(QDir().mkpath(drives));
    const QString key = drives + QStringLiteral("/KEY");
    bundle = QStringLiteral("VelmoraBackupManager.app");
    const int code = runProgram({}, [&] {
        ASSERT_TRUE(prepareDrive(key));
        vlBackupControl_CheckDrives();
        ASSERT_TRUE(waitFor([&] { return !launches.isEmpty(); })) << "the copy on the drive was not launched\n"
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_EQ(QFileInfo(launches.first().program).canonicalFilePath(),
            QFileInfo(key + QStringLiteral("/VelmoraBackup.app/Contents/MacOS/VelmoraBackup")).canonicalFilePath());

        // The drive goes; the agent stays and takes the next one.
        ASSERT_TRUE(QDir(key).removeRecursively());
        vlBackupControl_CheckDrives();
        EXPECT_FALSE(vl::core::VlApplication::isQuitRequested());
        ASSERT_TRUE(prepareDrive(key));
        vlBackupControl_CheckDrives();
        EXPECT_TRUE(waitFor([&] { return launches.size() >= 2; })) << "the drive plugged in again was not handled";
    });
    EXPECT_EQ(code, 0);
}

// The person set up an encrypted profile on a drive with the wizard's
// pre-ticked "install the backup agent": that profile is the drive's default.
// When the drive comes back with a copy of the program on it, the agent asks
// for the profile's password and launches the copy on that profile only with
// the right one.
TEST_F(TrayAgent, PasswordPromptOpensTheDrivesDefaultProfile)
{
    putFiles();
    const QString key = engineFolder() + QStringLiteral("/drives/KEY");
    ASSERT_TRUE(QDir().mkpath(key));
    ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + key }, [&] {
        walkTheWizard(QStringLiteral("Secret12"));
        EXPECT_TRUE(waitFor([&] { return QDir(key + QStringLiteral("/profiles/Home")).exists(); }));
    }),
        0);
    runAgainInChild("TrayAgent.DISABLED_AgentAsksForTheDefaultProfilesPassword");
}

TEST_F(TrayAgent, DISABLED_AgentAsksForTheDefaultProfilesPassword)
{
    ASSERT_TRUE(inChild());
    const QString key = engineFolder() + QStringLiteral("/drives/KEY");
    bundle = QStringLiteral("VelmoraBackupManager.app");
    const int code = runProgram({}, [&] {
        // The copy appears on the drive whole, as an installer leaves it.
        const QString aside = path("prepared");
        const QString program = aside + QStringLiteral("/VelmoraBackup.app/Contents/MacOS/VelmoraBackup");
        ASSERT_TRUE(writeFile(program, "#!/bin/sh\n"));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        ASSERT_TRUE(QDir().rename(aside + QStringLiteral("/VelmoraBackup.app"), key + QStringLiteral("/VelmoraBackup.app")));
        vlBackupControl_CheckDrives();

        QWidget* prompt = waitForWindow("vl::view::BackupManagerLoginDialog");
        ASSERT_NE(prompt, nullptr) << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        auto* about = prompt->findChild<QLabel*>(QStringLiteral("managerLabel"));
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->text().contains(QStringLiteral("Home"))) << about->text().toStdString();

        // A wrong password: the prompt comes back, says so, and holds what
        // was typed for a correction.
        ASSERT_TRUE(type("lineEdit", QStringLiteral("Secret13")));
        ASSERT_TRUE(click("okButton"));
        auto* bad = waitForWidget<QLabel>("badPassword");
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->text(), engineText("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
        EXPECT_EQ(waitForWidget<QLineEdit>("lineEdit")->text(), QStringLiteral("Secret13"));
        EXPECT_TRUE(launches.isEmpty());

        ASSERT_TRUE(type("lineEdit", QStringLiteral("Secret12")));
        ASSERT_TRUE(click("okButton"));
        ASSERT_TRUE(waitFor([&] { return !launches.isEmpty(); })) << "the copy was not launched";
        EXPECT_EQ(launches.first().arguments,
            (QStringList { QStringLiteral("--force-backup"), QStringLiteral("--profile=Home"),
                QStringLiteral("--pwd-stdin") }));
        EXPECT_EQ(launches.first().input, QByteArray("Secret12"));
        EXPECT_FALSE(shown(prompt));

        // The drive goes: the agent stays.
        ASSERT_TRUE(QDir(key).removeRecursively());
        vlBackupControl_CheckDrives();
        EXPECT_FALSE(vl::core::VlApplication::isQuitRequested());
    });
    EXPECT_EQ(code, 0);
}

// A copy the agent launches on a drive that does not hold the profile it
// names says so and ends; it does not offer to set the drive up as new.
TEST_F(TrayAgent, CopyLaunchedForAProfileItsDriveDoesNotHoldSaysWhy)
{
    const int code = runProgram({ QStringLiteral("--datapath=") + drive(), QStringLiteral("--force-backup"),
                                    QStringLiteral("--profile=Home") },
        [&] {
            ASSERT_TRUE(messages.waitForAny()) << "nothing was said";
            EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("\"Home\""))) << messages.texts().first().toStdString();
            EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
            EXPECT_EQ(windowNamed("vl::view::BackupSetupWindow"), nullptr);
        });
    EXPECT_EQ(code, 0);
}

} // namespace
