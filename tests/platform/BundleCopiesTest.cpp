// The engine counts a running application by its bundle name as well: a
// program inside "<name>/Contents/MacOS/" is a copy of <name>; only the
// person's own copies count.

#include "vlBackupControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(BundleCopies, ProgramInsideTheBundleCountsAsACopy)
{
    vlBackupControl_Reset();
    std::random_device random;
    const std::string bundle = "VlCount" + std::to_string(random() % 1000000) + ".app";
    const fs::path folder = fs::temp_directory_path() / ("vlcount-" + bundle);
    const fs::path program = folder / bundle / "Contents" / "MacOS" / "inner";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);

    const std::wstring name(bundle.begin(), bundle.end());
    const std::wstring before = vlAPP_IsProcessRunning(name.c_str());
    std::string path = program.string();
    std::string seconds = "30";
    char* arguments[] = { path.data(), seconds.data(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments, environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::wstring during = vlAPP_IsProcessRunning(name.c_str());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(folder);
    vlBackupControl_Reset();

    EXPECT_NE(before.find(L"count=\"0\""), std::wstring::npos);
    EXPECT_NE(during.find(L"count=\"1\""), std::wstring::npos);
}

// A copy another user runs on the same machine (another session, another
// person) is not this person's program running twice: counting it refused
// the program at start with "already launched".
TEST(BundleCopies, AnotherUsersCopyIsNotCounted)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to start a program as another user";
    vlBackupControl_Reset();
    std::random_device random;
    const std::string bundle = "VlOther" + std::to_string(random() % 1000000) + ".app";
    const fs::path folder = fs::temp_directory_path() / ("vlcount-" + bundle);
    const fs::path program = folder / bundle / "Contents" / "MacOS" / "inner";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);

    std::string path = program.string();
    std::string seconds = "30";
    char* arguments[] = { path.data(), seconds.data(), nullptr };
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // nobody
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            ::execv(path.c_str(), arguments);
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::wstring name(bundle.begin(), bundle.end());
    const std::wstring during = vlAPP_IsProcessRunning(name.c_str());
    int status = 0;
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(folder);
    vlBackupControl_Reset();

    if (!running)
        GTEST_SKIP() << "the other user cannot run the program from the temporary folder";
    EXPECT_NE(during.find(L"count=\"0\""), std::wstring::npos);
}

} // namespace
