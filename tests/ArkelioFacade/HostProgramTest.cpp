#include "ArkelioFacade/CrawlerFacade.h"
#include "LockWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using ArkelioNative::CrawlerFacade;
using ArkelioNative::CrawlerLogMessage;

namespace {

// Far above what a busy machine takes: a wait ends as soon as its state is there.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 120000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::string MakeTemporaryFolder(const char* name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// The facade keeps one controller and one receive thread for the life of the
// process, so every test of this program shares one data folder and one
// stand-in service, started when a test first needs it.
class Host
{
public:
    static Host& Get()
    {
        static Host* host = new Host; // the receive thread outlives every test
        return *host;
    }

    bool initialized = false;
    std::string folder;

    void EnsureRunning()
    {
        if (running)
            return;
        std::string service = ARKELIO_STANDIN_PATH;
        ASSERT_TRUE(CrawlerFacade::LaunchArkelio(false, false, service.data(), false));
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder + "/arkelio.pid"); }));
        std::ifstream pid(folder + "/arkelio.pid");
        pid_t started = 0;
        if (pid >> started && started > 0)
            services.push_back(started);
        CrawlerFacade::NotifyServiceToWriteToPipe();
        running = true;
    }
    void Stopped() { running = false; }

    // Leaves commands for the stand-in and waits until it took them.
    void Command(const std::string& commands)
    {
        const std::string temporary = folder + "/standin-commands.tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << commands << '\n';
        }
        std::filesystem::rename(temporary, folder + "/standin-commands");
        ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(folder + "/standin-commands"); }));
    }

private:
    Host()
    {
        folder = MakeTemporaryFolder("arkelio-host");
        ::setenv("ARKELIO_PIPES_FOLDER", folder.c_str(), 1);
        initialized = CrawlerFacade::InitializeArkelio(false, folder.c_str());
        std::atexit([] {
            if (Get().running)
                CrawlerFacade::StopArkelio();
            // A stopped service still writes its journal on its way out: the
            // folder goes once every service started here has ended.
            for (const pid_t service : Get().services)
                WaitFor([service] { return !Alive(service); });
            std::error_code ignored;
            std::filesystem::remove_all(Get().folder, ignored);
        });
    }

    // Ended, or ended and not yet reaped (a daemon's parent is not this test).
    static bool Alive(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
    }

    bool running = false;
    std::vector<pid_t> services;
};

// Records every relayed line; one call can be held until released.
struct LogSubscriber : Solvik::SignalEventNotification2<CrawlerLogMessage*, bool> {
    void Notify(CrawlerLogMessage* message, bool) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        statuses.emplace_back(message->status);
        texts.emplace_back(message->text);
        if (hold) {
            inside = true;
            changed.notify_all();
            changed.wait(lock, [&] { return !hold; });
            inside = false;
        }
    }
    std::size_t Count(const std::string& status)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t count = 0;
        for (const auto& seen : statuses)
            count += seen == status;
        return count;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> statuses;
    std::vector<std::string> texts;
    bool hold = false;
    bool inside = false;
};

} // namespace

// Start, command, read statistics and a backup cycle, stop: the way a host
// program drives the service, through the exported interface only.
TEST(HostProgram, StartsCommandsReadsAndStopsTheService)
{
    int major = 0, minor = 0, revision = 0;
    CrawlerFacade::GetVersionNumber(&major, &minor, &revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 100);
    EXPECT_EQ(CrawlerFacade::GetBuildNumber(), 1308);
    Host& host = Host::Get();
    ASSERT_TRUE(host.initialized);

    CrawlerFacade::SetSizeExcludeFilter(5000000000LL);
    CrawlerFacade::SaveConfiguration();
    EXPECT_NE(ReadWholeFile(host.folder + "/prop.rvcfg").find("<FileLimitNew2>5000000000</FileLimitNew2>"),
        std::string::npos);

    host.EnsureRunning();
    const std::size_t threads = ThreadCount();
    // One receive thread only: a second would be started inside the call.
    CrawlerFacade::NotifyServiceToWriteToPipe();
    EXPECT_EQ(ThreadCount(), threads);

    EXPECT_TRUE(CrawlerFacade::Pause());
    ArkelioNative::IBackupCycle* cycle = CrawlerFacade::GetBackupCycle(42);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->GetStatistics().numFilesSuccess, 42);
    EXPECT_EQ(cycle->GetFileSize(-1), -1);
    EXPECT_EQ(cycle->GetFileSize(cycle->GetNumFailures()), -1);
    EXPECT_EQ(cycle->GetResultCode(cycle->GetNumFailures()), 0);
    cycle->Destroy();
    // The first call asks for the record the stand-in answers with one cycle.
    EXPECT_TRUE(WaitFor([] { return CrawlerFacade::GetNumBackupCycles() == 1; }));
    long long backedUp = 0, toScan = 0;
    CrawlerFacade::GetBackupProgressStats(&backedUp, &toScan);
    EXPECT_EQ(backedUp, 10);
    EXPECT_EQ(toScan, 15);

    char name[8];
    CrawlerFacade::GetLogFilename(name, sizeof name); // cut to the buffer
    EXPECT_EQ(std::string(name).size(), sizeof name - 1);

    CrawlerFacade::StopArkelio();
    host.Stopped();
    EXPECT_EQ(CrawlerFacade::GetBackupCycle(1), nullptr); // no reply is a failure, not an empty cycle
}

// Log lines reach host subscribers as 1152-byte records, texts cut to their
// areas; a subscriber subscribed twice hears each line twice, and one
// unsubscribe removes it entirely.
TEST(HostProgram, LogLinesAreRelayedAsFlatRecords)
{
    static_assert(sizeof(CrawlerLogMessage) == 1152);
    static_assert(offsetof(CrawlerLogMessage, status) == 1040);
    static_assert(offsetof(CrawlerLogMessage, progress) == 1140);
    static_assert(offsetof(CrawlerLogMessage, accountState) == 1144);
    static_assert(offsetof(CrawlerLogMessage, messageType) == 1148);
    Host& host = Host::Get();
    host.EnsureRunning();

    LogSubscriber twice, once;
    CrawlerFacade::SubscribeToLogMessages(&twice);
    CrawlerFacade::SubscribeToLogMessages(&twice);
    CrawlerFacade::SubscribeToLogMessages(&once);
    const std::string longLine = "first" + std::string(2000, 'x');
    host.Command("log " + longLine);
    const std::string cut = longLine.substr(0, 99);
    EXPECT_TRUE(WaitFor([&] { return twice.Count(cut) == 2 && once.Count(cut) == 1; }));

    CrawlerFacade::UnSubscribeToLogMessages(&twice);
    host.Command("log second");
    EXPECT_TRUE(WaitFor([&] { return once.Count("second") == 1; }));
    CrawlerFacade::UnSubscribeToLogMessages(&once);
    EXPECT_EQ(twice.Count("second"), 0u);
    EXPECT_EQ(twice.Count(cut), 2u);
}

// An unsubscribe that returns lets the host destroy its subscriber: no relay
// pass may still be calling it.
TEST(HostProgram, UnsubscribingWaitsForARelayPassInProgress)
{
    Host& host = Host::Get();
    host.EnsureRunning();
    LogSubscriber held;
    held.hold = true;
    CrawlerFacade::SubscribeToLogMessages(&held);
    host.Command("log hold me");
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(120), [&] { return held.inside; }));
    }
    std::atomic<bool> returned{ false };
    std::atomic<pid_t> unsubscriberId{ 0 };
    std::thread unsubscriber([&] {
        unsubscriberId = vl::test::threadId();
        CrawlerFacade::UnSubscribeToLogMessages(&held);
        returned = true;
    });
    // The unsubscribe has returned, or it waits for the pass to let it go.
    EXPECT_TRUE(WaitFor([&] { return returned || (unsubscriberId != 0 && vl::test::waitsOnALock(unsubscriberId)); }));
    const bool returnedDuringPass = returned;
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.hold = false;
    }
    held.changed.notify_all();
    unsubscriber.join();
    EXPECT_FALSE(returnedDuringPass);
    std::lock_guard<std::mutex> lock(held.mutex);
    EXPECT_FALSE(held.inside);
}

// A host that gives no data folder and runs outside any bundle keeps its
// data in the user's own folder, and trusts the system store only.
TEST(HostProgram, WithoutABundleTheDataFolderIsTheUsersOwn)
{
    const std::string home = MakeTemporaryFolder("arkelio-home");
    ASSERT_FALSE(home.empty());
    // A planted CA file in the host's working folder.
    std::ofstream(home + "/cacert.pem") << "planted";
    const std::string output = home + "/output.txt";

    std::vector<std::string> environment = { "HOME=" + home, "PATH=/usr/bin:/bin" };
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("ASAN_", 0) == 0 || entry.rfind("LSAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0
            || entry.rfind("TSAN_", 0) == 0)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ARKELIO_BUNDLELESS_HOST_PATH;
    std::string outputArgument = output;
    char* argv[] = { program.data(), outputArgument.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(std::filesystem::exists(home + "/.Arkelio/prop.rvcfg"));
    EXPECT_EQ(ReadWholeFile(output),
        "before: /etc/ssl/certs/ca-certificates.crt\nafter: /etc/ssl/certs/ca-certificates.crt\n");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
