// The desktop personality: its setup wizard, which opens on the profile,
// through the online account offer to the drive step. (Its profile list, the move to a drive and the
// first backup from there wait for the desktop windows.)

#include "Acceptance.h"

namespace {

using namespace vl::acceptance;

using Desktop = Acceptance;

TEST_F(Desktop, WizardCreatesTheProfileAndGoesOnToTheDriveStep)
{
    putFiles();
    // The engine names this installation the desktop one.
    vlBackupControl_QueueAnswer(
        "vlAPP_GetAppInfo", L"<appInfo name=\"VelmoraBackup.app\" alias=\"DESKTOP\" branding=\"VELMORAONLINE\"/>");
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        ASSERT_NE(waitForWindow("vl::view::BackupSetupWindow"), nullptr);
        // No licence page here: the installer showed it.
        ASSERT_TRUE(type("profileNameValue", QStringLiteral("Desk")));
        ASSERT_TRUE(click("nextButton"));
        ASSERT_NE(waitForWidget("OnlinePanelWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(click("nextButton"));
        // The profile exists, the wizard moves on to the drive it goes to.
        EXPECT_NE(waitForWidget("InstallWidgetv2"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        auto* next = waitForWidget<QPushButton>("nextButton");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->text(), engineText("QT_BACKUP_AND_INSTALL"));
        EXPECT_FALSE(findFile(engineFolder(), QStringLiteral("profile.xml")).isEmpty());
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("errorTxt"))));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
