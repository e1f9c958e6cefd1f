// Shared main of the Qt test programs: one QApplication, offscreen unless the
// caller chose a platform.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A death test's child lives in the folders its parent made: it may end
    // without running a destructor, and what it made would stay behind.
    const bool deathTestChild = std::any_of(argv, argv + argc,
        [](const char* argument) { return std::strstr(argument, "gtest_internal_run_death_test") != nullptr; });
    std::unique_ptr<QTemporaryDir> home, runtime;
    if (!deathTestChild) {
        // A home of the test's own: the engine backs up the person's home, and
        // a test never walks or copies the tester's.
        home = std::make_unique<QTemporaryDir>();
        if (home->isValid())
            qputenv("HOME", home->path().toLocal8Bit());
        // And data and runtime folders of its own: the program's single-copy
        // lock lives there, so a test neither waits for nor stops the person's
        // copy.
        qunsetenv("XDG_DATA_HOME");
        runtime = std::make_unique<QTemporaryDir>();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
