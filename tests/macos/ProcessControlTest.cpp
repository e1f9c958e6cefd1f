#include "platform/macos/ProcessControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A copy of `sleep` under a name of its own, in a folder of the test's own.
class RunningCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        unique = "vlq" + std::to_string(random() % 1000000);
        folder = fs::temp_directory_path() / ("vlmacos-" + unique);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder);
    }

    pid_t start(const fs::path& program)
    {
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        std::string path = program.string();
        std::string seconds = "30";
        char* arguments[] = { path.data(), seconds.data(), nullptr };
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments, environ), 0);
        children.push_back(pid);
        // Until the program has replaced the spawned process, /proc shows the parent.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return pid;
    }

    // The signal that ended `pid`, 0 when it did not end within two seconds.
    static int endingSignal(pid_t pid)
    {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    std::string unique;
    fs::path folder;
    std::vector<pid_t> children;
};

TEST_F(RunningCopies, ProgramOfTheNameIsAskedToQuit)
{
    const pid_t copy = start(folder / unique);
    EXPECT_EQ(vlmac::quitRunningCopies(unique), 1);
    EXPECT_EQ(endingSignal(copy), SIGTERM);
}

TEST_F(RunningCopies, ProgramInsideTheBundleIsAskedToQuit)
{
    const std::string bundle = unique + ".app";
    const pid_t copy = start(folder / bundle / "Contents" / "MacOS" / "inner");
    EXPECT_EQ(vlmac::quitRunningCopies(bundle), 1);
    EXPECT_EQ(endingSignal(copy), SIGTERM);
}

TEST_F(RunningCopies, OtherProgramsAndEmptyNamesAreLeftAlone)
{
    const pid_t other = start(folder / (unique + "x"));
    EXPECT_EQ(vlmac::quitRunningCopies(unique), 0);
    EXPECT_EQ(vlmac::quitRunningCopies(""), 0);
    EXPECT_EQ(endingSignal(other), 0);
}

TEST(QuitRequest, TerminationBecomesAReadableRequest)
{
    const int descriptor = vlmac::quitRequestDescriptor();
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(vlmac::quitRequestDescriptor(), descriptor);
    ::raise(SIGTERM);
    pollfd watch { descriptor, POLLIN, 0 };
    ASSERT_EQ(::poll(&watch, 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(::read(descriptor, &byte, 1), 1);
}

} // namespace
