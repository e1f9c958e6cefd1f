// Shared main of the Qt test programs: one QApplication, offscreen unless the
// caller chose a platform, at a desktop session's limit of open files.
#include "DesktopLimits.h"
#include "OwnTestFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    vl::test::takeDesktopLimits();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A death test's child lives in the folders its parent made: it may end
    // without running a destructor, and what it made would stay behind.
    const bool deathTestChild = std::any_of(argv, argv + argc,
        [](const char* argument) { return std::strstr(argument, "gtest_internal_run_death_test") != nullptr; });
    std::unique_ptr<vl::test::OwnTestFolders> folders;
    if (!deathTestChild)
        folders = std::make_unique<vl::test::OwnTestFolders>();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
