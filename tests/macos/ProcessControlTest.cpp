#include "platform/macos/ProcessControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A process of the test's own that takes the single-copy lock of
// $VL_LOCK_NAME in the login its environment gives, says so by creating
// $VL_LOCK_READY and keeps the lock until it is ended. With $VL_LOCK_READ_BACK
// it first reads its own lock file through another descriptor and closes it,
// as a backup of a home that holds the file does.
TEST(SingleCopyLock, DISABLED_HolderKeepsTheLock)
{
    const char* name = std::getenv("VL_LOCK_NAME");
    const char* ready = std::getenv("VL_LOCK_READY");
    ASSERT_TRUE(name && ready);
    const vlmac::SingleCopyLock lock = vlmac::takeSingleCopyLock(name);
    ASSERT_GE(lock.descriptor, 0) << lock.error;
    if (std::getenv("VL_LOCK_READ_BACK")) {
        for (const std::string& file : vlmac::singleCopyLockFiles(name)) {
            std::ifstream copy(file);
            std::string record;
            std::getline(copy, record);
        }
    }
    std::ofstream(ready) << "ready";
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Two logins of one user, each with its own runtime and data folders, in a
// folder of the test's own; the test process plays login "a". Every process
// signalled here is one the test started.
class SingleCopyLogins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        name = "vlq" + std::to_string(random() % 1000000) + ".app";
        folder = fs::temp_directory_path() / ("vlmacos-" + name);
        for (const char* login : { "a", "b" }) {
            fs::create_directories(runtime(login));
            fs::create_directories(folder / login / "data");
        }
        for (const char* variable : { "XDG_RUNTIME_DIR", "XDG_DATA_HOME" }) {
            const char* value = std::getenv(variable);
            saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_RUNTIME_DIR", runtime("a").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "a" / "data").c_str(), 1);
    }
    void TearDown() override
    {
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (const auto& [variable, value] : saved) {
            if (value)
                ::setenv(variable.c_str(), value->c_str(), 1);
            else
                ::unsetenv(variable.c_str());
        }
        fs::remove_all(folder);
    }

    fs::path runtime(const std::string& login) const { return folder / login / "runtime"; }
    fs::path data(const std::string& login) const { return folder / login / "data"; }
    std::string lockFile(const std::string& login) const { return (data(login) / (name + ".lock")).string(); }
    std::string runtimeLockFile(const std::string& login) const
    {
        return (runtime(login) / (name + ".lock")).string();
    }

    pid_t spawn(const std::string& program, std::vector<std::string> arguments, const std::vector<std::string>& extra)
    {
        std::vector<std::string> environment(extra);
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        std::vector<char*> argv, envp;
        arguments.insert(arguments.begin(), program);
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        children.push_back(pid);
        return pid;
    }

    // A copy of this test program holding the lock of login `login`, started
    // in a desktop session (with a runtime folder) or in a shell without one;
    // one that `readsBack` reads its own lock file, as a backup of its home does.
    pid_t startHolder(const std::string& login, bool runtimeFolder = true, bool readsBack = false)
    {
        const fs::path ready = folder / (login + "-ready");
        std::vector<std::string> environment { "XDG_DATA_HOME=" + data(login).string(), "VL_LOCK_NAME=" + name,
            "VL_LOCK_READY=" + ready.string(),
            "XDG_RUNTIME_DIR=" + (runtimeFolder ? runtime(login).string() : std::string()) };
        if (readsBack)
            environment.emplace_back("VL_LOCK_READ_BACK=1");
        fs::remove(ready);
        const pid_t pid = spawn(fs::read_symlink("/proc/self/exe").string(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=SingleCopyLock.DISABLED_HolderKeepsTheLock" },
            environment);
        const auto until = std::chrono::steady_clock::now() + kWait;
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(ready)) << "waited for the holder of " << login << " to take its lock";
        return pid;
    }

    // A program that merely bears the program's name: a copy of `sleep`.
    pid_t startNamesake()
    {
        const fs::path program = folder / "namesake" / name;
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        const pid_t pid = spawn(program.string(), { "60" }, {});
        // Until the program has replaced the spawned process, /proc shows this
        // test program: wait until it is the namesake, however busy the machine.
        const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
        const auto until = std::chrono::steady_clock::now() + kWait;
        std::error_code error;
        while (fs::read_symlink(exe, error) != fs::canonical(program) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(fs::read_symlink(exe, error), fs::canonical(program));
        return pid;
    }

    // The signal that ended `pid`, 0 when it did not end within the wait.
    // A child reaped here is forgotten: its pid may be another's by the end.
    int endingSignal(pid_t pid)
    {
        const auto until = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                children.erase(std::remove(children.begin(), children.end(), pid), children.end());
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // The signal that ends `pid` once the test sends one of its own after
    // every other: a process ends by the first deadly signal sent to it, so
    // a quit request (SIGTERM) sent before would end it; SIGPROF says none was.
    int endingSignalAfterOurOwn(pid_t pid)
    {
        ::kill(pid, SIGPROF);
        return endingSignal(pid);
    }

    // Far above what a busy machine takes: a wait ends as soon as its state is there.
    static constexpr std::chrono::seconds kWait{ 120 };

    // What a holder writes into its lock file, for `pid`.
    static std::string recordFor(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int index = 3; index <= 22; ++index)
            fields >> field;
        return std::to_string(pid) + '\n' + field + '\n'
            + fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string() + '\n';
    }

    std::string name;
    fs::path folder;
    std::vector<pid_t> children;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SingleCopyLogins, TheHolderOfThisLoginsLockIsAskedToQuit)
{
    const pid_t holder = startHolder("a");
    EXPECT_EQ(vlmac::singleCopyLockHolder(lockFile("a")), holder);
    EXPECT_EQ(vlmac::quitRunningCopies(name), 1);
    EXPECT_EQ(endingSignal(holder), SIGTERM);
}

TEST_F(SingleCopyLogins, AnotherLoginsCopyAndNamesakesAreLeftAlone)
{
    const pid_t other = startHolder("b");
    const pid_t namesake = startNamesake();
    EXPECT_EQ(vlmac::quitRunningCopies(name), 0);
    EXPECT_EQ(vlmac::quitRunningCopies(""), 0);
    EXPECT_EQ(endingSignalAfterOurOwn(other), SIGPROF);
    EXPECT_EQ(endingSignalAfterOurOwn(namesake), SIGPROF);
}

// A lock file names a holder only while that very process holds the lock:
// a stale record, or one that names another process, proves nothing.
TEST_F(SingleCopyLogins, ARecordWithoutTheLockNamesNobody)
{
    const pid_t namesake = startNamesake();
    std::ofstream(lockFile("a")) << recordFor(namesake);
    EXPECT_EQ(vlmac::singleCopyLockHolder(lockFile("a")), 0);
    EXPECT_EQ(vlmac::quitRunningCopies(name), 0);

    const pid_t holder = startHolder("a");
    ASSERT_EQ(vlmac::singleCopyLockHolder(lockFile("a")), holder);
    std::ofstream(lockFile("a")) << recordFor(namesake);
    EXPECT_EQ(vlmac::singleCopyLockHolder(lockFile("a")), 0);
    EXPECT_EQ(vlmac::quitRunningCopies(name), 0);
    EXPECT_EQ(endingSignalAfterOurOwn(namesake), SIGPROF);
    EXPECT_EQ(endingSignalAfterOurOwn(holder), SIGPROF);
}

// The lock lives in the login's data folder, whichever environment started
// the copy: a copy started in a desktop session and one started in a shell
// without a runtime folder find each other.
TEST_F(SingleCopyLogins, CopiesOfOneLoginFindEachOtherWithOrWithoutARuntimeFolder)
{
    struct Case {
        const char* name;
        bool holderHasRuntimeFolder;
        bool secondHasRuntimeFolder;
    };
    const Case cases[] = {
        { "desktop copy, then a shell", true, false },
        { "shell copy, then the desktop", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_RUNTIME_DIR", c.secondHasRuntimeFolder ? runtime("a").c_str() : "", 1);
        const pid_t holder = startHolder("a", c.holderHasRuntimeFolder);
        const vlmac::SingleCopyLock second = vlmac::takeSingleCopyLock(name);
        EXPECT_TRUE(second.busy);
        EXPECT_LT(second.descriptor, 0);
        EXPECT_EQ(vlmac::quitRunningCopies(name), 1);
        EXPECT_EQ(endingSignal(holder), SIGTERM);
    }
}

// A backup of a home that holds the lock file opens and closes it inside the
// program: the copy keeps its lock all the same, and a stop still finds it.
TEST_F(SingleCopyLogins, LockOutlivesTheProgramReadingItsOwnLockFile)
{
    const pid_t holder = startHolder("a", true, true);
    const vlmac::SingleCopyLock second = vlmac::takeSingleCopyLock(name);
    EXPECT_TRUE(second.busy);
    EXPECT_LT(second.descriptor, 0);
    vlmac::releaseSingleCopyLock(second.descriptor);
    EXPECT_EQ(vlmac::singleCopyLockHolder(lockFile("a")), holder);
    EXPECT_EQ(vlmac::quitRunningCopies(name), 1);
    EXPECT_EQ(endingSignal(holder), SIGTERM);
}

// The data folder comes first; where no lock can be made there, the runtime
// folder keeps it, and a stop finds it there.
TEST_F(SingleCopyLogins, RuntimeFolderKeepsTheLockWhenTheDataFolderCannot)
{
    EXPECT_EQ(vlmac::singleCopyLockFiles(name), (std::vector<std::string>{ lockFile("a"), runtimeLockFile("a") }));
    fs::create_directories(lockFile("a")); // nothing, not even root, makes a file there
    const pid_t holder = startHolder("a");
    EXPECT_TRUE(fs::is_regular_file(runtimeLockFile("a")));

    const vlmac::SingleCopyLock second = vlmac::takeSingleCopyLock(name);
    EXPECT_TRUE(second.busy);
    EXPECT_LT(second.descriptor, 0);
    EXPECT_EQ(vlmac::quitRunningCopies(name), 1);
    EXPECT_EQ(endingSignal(holder), SIGTERM);

    fs::create_directories(runtime("a") / (name + ".lock.d") / (name + ".lock"));
    ::setenv("XDG_RUNTIME_DIR", (runtime("a") / (name + ".lock.d")).c_str(), 1);
    const vlmac::SingleCopyLock none = vlmac::takeSingleCopyLock(name);
    EXPECT_LT(none.descriptor, 0);
    EXPECT_FALSE(none.busy);
    EXPECT_NE(none.error.find(lockFile("a")), std::string::npos) << none.error;
}

TEST(QuitRequest, TerminationBecomesAReadableRequest)
{
    const int descriptor = vlmac::quitRequestDescriptor();
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(vlmac::quitRequestDescriptor(), descriptor);
    ::raise(SIGTERM);
    pollfd watch{ descriptor, POLLIN, 0 };
    ASSERT_EQ(::poll(&watch, 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(::read(descriptor, &byte, 1), 1);
}

} // namespace
