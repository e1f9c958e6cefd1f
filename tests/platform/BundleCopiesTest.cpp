// The engine counts a running application by its bundle name as well: a
// program inside "<name>/Contents/MacOS/" is a copy of <name>; only the
// person's own copies count.

#include "vlBackupControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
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

enum class Child { Program, Ended, NotYet };

// Waits until the child runs `program` (it may still be between fork and
// exec) or has ended, in which case it is reaped. Bound generous for a busy machine.
Child waitForProgram(pid_t pid, const fs::path& program)
{
    const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
    const fs::path wanted = fs::canonical(program);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        if (fs::read_symlink(exe, error) == wanted)
            return Child::Program;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return Child::Ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Child::NotYet;
}

// Stops the child, unless it has already been reaped (its pid may be another's now).
void stop(pid_t pid, Child state)
{
    if (state == Child::Ended)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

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
    const Child child = waitForProgram(pid, program);
    const std::wstring during = vlAPP_IsProcessRunning(name.c_str());
    stop(pid, child);
    fs::remove_all(folder);
    vlBackupControl_Reset();

    ASSERT_EQ(child, Child::Program);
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
    // Opened before the rights are given up: the temporary folder may be one
    // that only its owner can enter, and nobody still runs the program.
    const int executable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(executable, 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // nobody
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            ::fexecve(executable, arguments, environ);
        ::_exit(127);
    }
    ::close(executable);
    // Counted only once the child is the program: before its exec it is
    // nobody's copy, and a count of 0 then would prove nothing.
    const Child child = waitForProgram(pid, program);
    const std::wstring name(bundle.begin(), bundle.end());
    const std::wstring during = vlAPP_IsProcessRunning(name.c_str());
    stop(pid, child);
    fs::remove_all(folder);
    vlBackupControl_Reset();

    ASSERT_EQ(child, Child::Program) << "nobody could not run " << path;
    EXPECT_NE(during.find(L"count=\"0\""), std::wstring::npos);
}

} // namespace
