/*
 * Checks ProfileModel as a plain value holder: its starting values, the size text, the accepted
 * platform words, the fields that equality compares and the default name. The tests run on
 * EngineFixture because the unit texts and the computer and user names come through the
 * vlBackupControl calls. These must be made before the model method that needs them, and each test
 * builds its own models, so no model state passes between tests.
 */
#include "model/ProfileModel.h"

#include "EngineFixture.h"

using vl::model::ProfileModel;

class ProfileModelTest : public vl::test::EngineFixture
{
};

TEST_F(ProfileModelTest, NewProfileHasItsDefaults)
{
    const ProfileModel profile;
    EXPECT_TRUE(profile.isAvailable());
    EXPECT_FALSE(profile.isDefaultProfile());
    EXPECT_FALSE(profile.isEncrypted());
    EXPECT_EQ(profile.getPlatform(), ProfileModel::PLATFORM_MAC);
    EXPECT_EQ(profile.getProfileLanguage(), 0u);
    EXPECT_TRUE(profile.getProfileName().isEmpty());
    EXPECT_TRUE(profile.getSize().isEmpty());
}

TEST_F(ProfileModelTest, SizeTextKeepsItsValueOnEmptyInput)
{
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_G_KB", L"KB");
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_G_B", L"");
    ProfileModel profile;
    profile.setSize("2048");
    // 2048 divided by 1024 gives 2, shown with one decimal and the translated unit.
    EXPECT_EQ(profile.getSize(), "2.0 KB");
    profile.setSize("");
    EXPECT_EQ(profile.getSize(), "2.0 KB");
    profile.setSize("512");
    EXPECT_EQ(profile.getSize(), "512 "); // an unknown unit key leaves the trailing space
}

TEST_F(ProfileModelTest, PlatformTextMustBeExact)
{
    ProfileModel profile;
    profile.setPlatform(QStringLiteral("linux"));
    EXPECT_EQ(profile.getPlatform(), ProfileModel::PLATFORM_LINUX);
    // The wrong case is rejected and leaves the linux value set before it; it neither matches nor
    // falls back to the initial mac value.
    profile.setPlatform(QStringLiteral("Mac"));
    EXPECT_EQ(profile.getPlatform(), ProfileModel::PLATFORM_LINUX);
    profile.setPlatform(QStringLiteral("win32"));
    EXPECT_EQ(profile.getPlatform(), ProfileModel::PLATFORM_WIN32);
}

TEST_F(ProfileModelTest, EqualityIgnoresHostLogoAndErrorTexts)
{
    ProfileModel a;
    ProfileModel b;
    a.setProfileName("Home");
    b.setProfileName("Home");
    a.setHostId("one");
    b.setHostId("two");
    a.setLogoName("a.png");
    a.setProfileNameErr("bad");
    a.setProfilePasswordOld("old");
    EXPECT_TRUE(a == b);
    // Size does count in the comparison, unlike the fields changed above.
    a.setSize("2048");
    EXPECT_FALSE(a == b);
}

TEST_F(ProfileModelTest, DefaultNameJoinsComputerAndUser)
{
    vlBackupControl_QueueAnswer("vlBackup_GetComputerName", L"desk");
    vlBackupControl_QueueAnswer("vlBackup_GetLogonUserName", L"anna");
    EXPECT_EQ(ProfileModel().getDefaultProfileName(), "desk-anna");
    // With both names empty, the separator is still written.
    vlBackupControl_QueueAnswer("vlBackup_GetComputerName", L"");
    vlBackupControl_QueueAnswer("vlBackup_GetLogonUserName", L"");
    EXPECT_EQ(ProfileModel().getDefaultProfileName(), "-");
}
