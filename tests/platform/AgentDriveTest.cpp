// What the tray agent learns from the engine about a drive: the default
// profile is the drive's own, so the copy launched on that drive can open it.

#include "StandInEngine.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using vl::test::StandInEngineTest;
using vl::test::wide;
using AgentDrive = StandInEngineTest;

TEST_F(AgentDrive, DefaultProfileIsTheDefaultOnlyOnTheDriveThatHoldsIt)
{
    QTemporaryDir home;
    QTemporaryDir other;
    ASSERT_TRUE(home.isValid() && other.isValid());
    vlBackup_Start(wide(home.path()).c_str(), L"", L"", L"");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
    vlBackup_SetDefaultProfile(L"Home");
    ASSERT_TRUE(QDir(home.path() + QStringLiteral("/profiles/Home")).exists());

    const wchar_t* onItsDrive
        = L"<profiles><profile name=\"Home\" recovery=\"\" isDefault=\"true\" doCrypt=\"false\"/></profiles>";
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""), onItsDrive);

    // The tray agent starts the engine on a drive that holds another copy of
    // the program and none of the profile's backups.
    vlBackup_Start(wide(other.path()).c_str(), L"", L"", L"");
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""),
        L"<profiles><profile name=\"Home\" recovery=\"\" isDefault=\"false\" doCrypt=\"false\"/></profiles>");

    vlBackup_Start(wide(home.path()).c_str(), L"", L"", L"");
    EXPECT_STREQ(vlBackup_ListProfilesExt(L""), onItsDrive);
}

} // namespace
