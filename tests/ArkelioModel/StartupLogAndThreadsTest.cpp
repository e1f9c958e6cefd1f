/*
 * Tests the controller's progress counts, configuration recovery, certificate path, single
 * instance, main log, shared credentials and monitor signal. Tests that build their own controller
 * first create a temporary user data folder and point ARKELIO_PIPES_FOLDER at it, so their files
 * and pipes stay apart from real ones. The controller instance, working folder and certificate
 * path belong to the whole process, so a test that changes one has to put it back or clear it
 * before it ends. The threaded tests force overlap with a start barrier, a short sleep or a stop
 * flag, and join their workers before checking results, except for the receive loop, which has to
 * be detached.
 */
#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/ArkelioProcess.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"
#include "PipeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ArkelioNative;

namespace {

// Returns the framed bytes of one progress message, so a test can feed Parse exactly the counts it
// wants.
std::string Progress(std::int64_t backedUp, std::int64_t total)
{
    PipeMessageProgress frame;
    frame.progress.numFilesBackedUp = backedUp;
    frame.progress.numFilesTotal = total;
    return FrameBytes(frame);
}

// Runs `body` in a folder of its own as the working folder, then goes back.
template <class Body> void InWorkingFolder(const std::string& folder, Body body)
{
    char previous[4096];
    // The working folder is shared by every thread of the process. A failed ASSERT here leaves
    // only this helper, before the body runs; one inside the body leaves only the body, so the way
    // back below still happens.
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    body();
    ASSERT_EQ(::chdir(previous), 0);
}

} // namespace

using StartupController = ControllerFixture;

TEST_F(StartupController, ProgressCountsFromTheServiceNeverOverflowNorGoBelowZero)
{
    struct Case {
        const char* name;
        std::int64_t backedUp, total;
        long long toScan;
    };
    // The number left to scan is total minus backed up, held between 0 and LLONG_MAX. 25 - 10
    // gives 15, and 25 - 30 would be -5 but becomes 0. LLONG_MIN - 1 and LLONG_MAX - (-1) do not
    // fit in 64 bits, so they must end at 0 and LLONG_MAX instead of wrapping.
    const Case cases[] = {
        { "ordinary", 10, 25, 15 },
        { "more backed up than known", 30, 25, 0 },
        { "negative total", 1, LLONG_MIN, 0 },
        { "negative backed up", -1, LLONG_MAX, LLONG_MAX },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Parse(Progress(c.backedUp, c.total)));
        // No case expects 0 backed up or -1 to scan, so a call that leaves either output untouched
        // fails.
        long long backedUp = 0, toScan = -1;
        controller->GetBackupProgressStats(&backedUp, &toScan);
        EXPECT_EQ(backedUp, c.backedUp);
        EXPECT_EQ(toScan, c.toScan);
        EXPECT_FALSE(controller->GetBackupProgressStatMessage(false).empty());
    }
}

TEST(StartupConfiguration, AnUnreadableConfigurationIsKeptAsideBeforeTheNextSave)
{
    TempUserDataFolder folder;
    ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
    // Plain text after the XML declaration, with no root element, cannot be parsed as a document.
    const std::string damaged = "<?xml version=\"1.0\"?> the user's settings, damaged";
    WriteWholeFile(folder.File("prop.rvcfg"), damaged);
    // The first name for the kept copy is already taken, so the damaged file has to move to the
    // next one, ending in 1, without overwriting this one.
    WriteWholeFile(folder.File("prop.rvcfg.unreadable"), "an earlier one");
    {
        // The inner scope destroys the controller before the files are read back.
        ArkelioPreferencesController controller;
        controller.SaveConfiguration();
    }
    EXPECT_EQ(ReadWholeFile(folder.File("prop.rvcfg.unreadable")), "an earlier one");
    EXPECT_EQ(ReadWholeFile(folder.File("prop.rvcfg.unreadable1")), damaged);
    // The save must also have left a configuration that loads, not just moved the damaged one
    // away.
    Configuration saved;
    EXPECT_NO_THROW(saved.DeSerialize());
}

// A cacert.pem in the host's working folder must never become a trust anchor.
TEST_F(StartupController, TheCaPathIsTheSystemStoreNeverAFileOfTheWorkingFolder)
{
    EXPECT_STREQ(SystemCaCertificatePath, "/etc/ssl/certs/ca-certificates.crt");
    // The path is process-wide, so it is restored at the end for the tests that run later.
    const std::string saved = CurrentLibCurlCaCertificatePath();
    // This folder becomes the working folder below, so a lookup of the relative name cacert.pem
    // would find a real file.
    WriteWholeFile(folder.File("cacert.pem"), "planted");
    InWorkingFolder(folder.path, [&] {
        // The controller and its configuration each offer this call, and both have to give the
        // system store.
        controller->FixLibcurlCaCert();
        controller->GetConfiguration()->FixLibcurlCaCert();
        EXPECT_EQ(controller->GetConfiguration()->caCertPathNew, SystemCaCertificatePath);
        EXPECT_EQ(CurrentLibCurlCaCertificatePath(), SystemCaCertificatePath);

        // A stored relative path (as earlier editions wrote) is not taken either.
        for (const char* stored : { "cacert.pem", "", "certs/cacert.pem" }) {
            SCOPED_TRACE(stored);
            controller->GetConfiguration()->caCertPathNew = stored;
            controller->GetConfiguration()->FixLibcurlCaCert();
            EXPECT_EQ(CurrentLibCurlCaCertificatePath(), SystemCaCertificatePath);
        }
        // Unlike the relative and empty values above, the word "default" is passed on unchanged.
        controller->GetConfiguration()->caCertPathNew = "default";
        controller->GetConfiguration()->FixLibcurlCaCert();
        EXPECT_EQ(CurrentLibCurlCaCertificatePath(), "default");
    });
    UseLibCurlCaCertificatePath(saved);
}

// Two host threads initialising at once get one controller, and neither is
// left with a deleted one.
TEST(StartupInitialize, ConcurrentInitialisationsMakeOneController)
{
    TempUserDataFolder folder;
    ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
    // Without an instance left over from an earlier test, the threads below really compete to
    // create one.
    ArkelioPreferencesController::SetInstance(nullptr);
    // Start barrier: each thread counts itself in and spins until all four have arrived, so the
    // CheckInitialize calls overlap as closely as possible.
    std::atomic<int> ready{ 0 };
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    ArkelioPreferencesController* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < 4) { }
            ArkelioPreferencesController::CheckInitialize(true, folder.path.c_str());
            seen[i] = ArkelioPreferencesController::Instance();
            seen[i]->GetLastLogLine(); // still alive
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Comparing every slot with the first shows that no thread was handed a different controller.
    for (auto* controller : seen)
        EXPECT_EQ(controller, seen[0]);
    ArkelioPreferencesController::SetInstance(nullptr);
}

// The receive loop never ends; a controller it runs on must outlive a new
// instance being installed.
TEST(StartupInitialize, AControllerWithAReceiveThreadIsNeverDeleted)
{
    TempUserDataFolder folder;
    ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
    auto* first = new ArkelioPreferencesController;
    ArkelioPreferencesController::SetInstance(first);
    // The thread is detached because joining a loop that does not return would hang the test. It
    // keeps using the controller after the test has ended.
    std::thread([first] { first->ReceivePipeMessages(); }).detach();
    // The loop runs once it has made the pipe it reads.
    ASSERT_TRUE(WaitFor([&] {
        std::error_code error;
        // The error_code forms keep a folder that changes during the scan from throwing; an error
        // just ends this attempt and WaitFor tries again.
        for (std::filesystem::directory_iterator it(folder.path, error), end; !error && it != end; it.increment(error))
            if (it->is_fifo(error))
                return true;
        return false;
    }));

    ArkelioPreferencesController::SetInstance(new ArkelioPreferencesController);
    // Uses the old pointer after the swap, which is valid only if installing the second controller
    // left the first one alive.
    EXPECT_EQ(first->GetLastLogLine(), "Initializing...");
    ArkelioPreferencesController::SetInstance(nullptr);
}

// The library's main log writes to MonitorLog.txt in the user data folder,
// masks secrets, and stays bounded and consistent across threads before that.
TEST(MainLog, GetsItsFileWithSecretsMaskedAfterInitialisation)
{
    TempUserDataFolder folder;
    ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
    // Clearing the instance makes CheckInitialize build a new controller for this folder.
    ArkelioPreferencesController::SetInstance(nullptr);
    ASSERT_TRUE(ArkelioPreferencesController::CheckInitialize(true, folder.path.c_str()));
    // Holds three secrets in different places: a form field p, a query field pw and a separate
    // token. Each value ends at an ampersand, a space or the end of the text, and the user name
    // u=me must stay readable.
    Solvik::Logging::Instance().log("posted u=me&p=hunter2 to /l.php?pw=hunter3 token=tok1", 2);
    const std::string text = ReadWholeFile(folder.File("MonitorLog.txt"));
    EXPECT_NE(text.find("posted u=me&p=*** to /l.php?pw=*** token=***"), std::string::npos) << text;
    // The masked line alone would not rule out a second, unmasked copy elsewhere in the file.
    for (const char* secret : { "hunter2", "hunter3", "tok1" })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    ArkelioPreferencesController::SetInstance(nullptr);
}

TEST(MainLog, PendingTextIsBoundedAndSafeAcrossThreads)
{
    TempUserDataFolder folder;
    Solvik::Logger logger;
    std::vector<std::thread> threads;
    // Four writers with 5000 entries each make 20000 calls on one logger.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 5000; ++i)
                logger.log("thread " + std::to_string(t) + " entry " + std::to_string(i) + std::string(64, '.'), 2);
        });
    }
    // Sets the file name while the writers may still be busy, so entries held in memory and
    // entries written directly can meet.
    threads.emplace_back([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        logger.SetFilename(folder.File("MonitorLog.txt"), "Monitor Log", false);
    });
    for (auto& thread : threads)
        thread.join();
    // Once a file is set, the held text must have been written out and later entries must not pile
    // up in memory.
    EXPECT_EQ(logger.PendingSize(), 0u);
    // 4999 is the last index of each writer, so finding it shows that late entries reached the
    // file too.
    EXPECT_NE(ReadWholeFile(folder.File("MonitorLog.txt")).find("entry 4999"), std::string::npos);

    // This logger gets no file. It is offered 20000 x 100 = 2,000,000 characters, of which it may
    // hold at most PendingLimit, yet it must not discard everything.
    Solvik::Logger unset;
    for (int i = 0; i < 20000; ++i)
        unset.log(std::string(100, 'x'), 2);
    EXPECT_LE(unset.PendingSize(), Solvik::Logger::PendingLimit);
    EXPECT_GT(unset.PendingSize(), 0u);
}

// Host setters and the web client's threads meet in these fields; under
// ThreadSanitizer this shows whether they are locked.
TEST_F(StartupController, CredentialFieldsAreSharedSafelyWithWorkerThreads)
{
    std::atomic<bool> stop{ false };
    std::thread worker([&] {
        // The poster reads the credentials to build its parameters while the main thread rewrites
        // them, and the online space is written here and read there.
        Model::WebserviceRequestPoster poster;
        while (!stop) {
            poster.GetPostRequestUserInfo();
            controller->GetConfiguration()->SetTotalOnlineSpace(5);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        controller->SetUsername(("user" + std::to_string(i)).c_str());
        controller->SetPassword("secret");
        controller->SetPcName("Mac");
        controller->GetConfiguration()->GetTotalOnlineSpace();
    }
    // Saving while the worker is still running makes the whole configuration part of the overlap.
    controller->SaveConfiguration();
    stop = true;
    worker.join();
    // The loop ends at i = 1999, and the worker does not set the name, so the last value must
    // survive.
    EXPECT_EQ(controller->GetUsername(), "user1999");
}

TEST(MonitorSignal, OnlyTheUsersOwnProcessNamedInTheUsersOwnFileIsSignalled)
{
    TempUserDataFolder folder;
    ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
    ArkelioPreferencesController controller;
    const std::string pidFile = folder.File("arkeliomonitor.pid");

    // A child of ours that waits for SIGUSR1 (a program of its own: the
    // controller's threads run beside the fork).
    const pid_t own = ::fork();
    // If exec fails, _exit ends the child at once, so it cannot run on into the test code it was
    // forked with.
    if (own == 0) {
        ::execl("/bin/sleep", "sleep", "600", nullptr);
        ::_exit(127);
    }
    WriteWholeFile(pidFile, std::to_string(own) + "\n");
    EXPECT_TRUE(controller.SignalOpenControlPanel(pidFile));
    int status = 0;
    // Blocks until the child ends. Sleep does not handle SIGUSR1, so the signal's default action
    // kills it and shows up in the status; without a signal it would exit normally after 600
    // seconds.
    ASSERT_EQ(::waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1);

    // A file that belongs to another user.
    if (::geteuid() == 0) {
        // Changing a file's owner needs root, so this part runs only then. The child is our own
        // process, which leaves the file's owner as the only reason to refuse.
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", "600", nullptr);
            ::_exit(127);
        }
        WriteWholeFile(pidFile, std::to_string(child) + "\n");
        ASSERT_EQ(::chown(pidFile.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(controller.SignalOpenControlPanel(pidFile));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::unlink(pidFile.c_str());
    }

    // A process of another user, named in our own file.
    pid_t foreign = 1; // init is never ours unless we are root
    if (::geteuid() == 0) {
        // For root, init would count as its own process, so a child that gives up root takes its
        // place.
        foreign = ::fork();
        if (foreign == 0) {
            if (::setuid(65534) != 0)
                ::_exit(1);
            ::execl("/bin/sleep", "sleep", "600", nullptr);
            ::_exit(127);
        }
        // Until setuid has run, the child still belongs to root and would rightly be signalled.
        // The owner of its /proc entry shows when the change has happened.
        WaitFor([&] {
            struct stat info;
            return ::stat(("/proc/" + std::to_string(foreign)).c_str(), &info) == 0 && info.st_uid == 65534;
        });
    }
    WriteWholeFile(pidFile, std::to_string(foreign) + "\n");
    EXPECT_FALSE(controller.SignalOpenControlPanel(pidFile));
    if (foreign != 1) {
        // With WNOHANG, 0 means the child is still running, so no signal has ended it.
        EXPECT_EQ(::waitpid(foreign, &status, WNOHANG), 0); // not signalled
        ::kill(foreign, SIGKILL);
        ::waitpid(foreign, nullptr, 0);
    }
}
