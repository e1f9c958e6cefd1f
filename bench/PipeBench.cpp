// Round trip of a request with a reply through the two pipes, and the rate at
// which 10,000 unsolicited progress messages are received, against the
// stand-in service in a temporary folder. Each is timed in turns, in the same
// iteration, with the same bytes moved through two plain pipes to and from a
// child process that only reads and writes (the pipes' floor).
#include "ArkelioModel/IPC/PipeMessage.h"
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"
#include "ArkelioModel/Utility/Environment.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ArkelioNative;

namespace {

struct Service {
    Service()
    {
        // mkdtemp() writes the final name over the X's, so it needs a buffer of its own that it
        // may change. Each Service gets a fresh folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        // The folder and both environment variables are set before the launch below, because a
        // child process gets its environment when it is started.
        Utility::customUserDataFolder = folder;
        ::setenv("ARKELIO_PIPES_FOLDER", folder.c_str(), 1);
        ::setenv("ARKELIO_SERVICE_EXECUTABLE", ARKELIO_STANDIN_PATH, 1);
        controller = new ArkelioPreferencesController;
        ArkelioPreferencesController::SetInstance(controller);
        controller->LaunchArkelioAndInitPipe(false);
        // Started last, once the controller is launched. The thread sleeps only after a poll that
        // answers false, so a run of waiting messages is taken without pauses, while one that
        // arrives during a sleep can wait about 200 microseconds.
        poller = std::thread([this] {
            while (!stop) {
                BackupUpdateState state{};
                if (!controller->PollStateUpdate(state))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // The poller is joined before the controller is stopped, as it calls the controller until
    // then, and a thread still joinable when destroyed would end the program. The folder, which
    // holds the command file, goes last.
    ~Service()
    {
        stop = true;
        poller.join();
        controller->StopArkelio();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ArkelioPreferencesController::SetInstance(nullptr);
        std::filesystem::remove_all(folder);
    }
    // Replaces the command file in one step. A second command may overwrite one not yet read, so
    // callers wait for the effect of the first before sending another.
    void Command(const std::string& text)
    {
        {
            // The inner block closes the stream, and so flushes it, before the rename. A reader
            // then finds the whole command or none.
            std::ofstream out(folder + "/standin-commands.tmp");
            out << text << "\n";
        }
        std::rename((folder + "/standin-commands.tmp").c_str(), (folder + "/standin-commands").c_str());
    }

    std::string folder;
    ArkelioPreferencesController* controller = nullptr;
    std::thread poller;
    // Atomic because the destructor sets it while the poller thread reads it.
    std::atomic<bool> stop{ false };
};

// A write to a pipe may take only part of the bytes, so the rest is offered again from where it
// stopped. Any error, an interrupted call included, answers false.
bool writeAll(int fd, const char* bytes, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A child process at the far end of two plain pipes: for each request of
// `requestBytes` it reads, it writes `replies` frames of `replyBytes`, one
// write each, as the service does.
class PlainPipePartner
{
public:
    // If a pipe or the fork fails, m_child stays -1 and exchange() answers false.
    PlainPipePartner(size_t requestBytes, size_t replyBytes, int replies)
        : m_request(requestBytes, '\1')
        , m_replyBytes(replyBytes * size_t(replies))
    {
        int toPartner[2];
        int fromPartner[2];
        // Close-on-exec keeps these ends out of programs started later. A copy of the request
        // pipe's write end held there would keep the partner from seeing its end.
        if (::pipe2(toPartner, O_CLOEXEC) != 0 || ::pipe2(fromPartner, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        // The child drops the two ends it does not use. With its own copy of the write end open,
        // its read would never report the end of the requests.
        if (m_child == 0) {
            ::close(toPartner[1]);
            ::close(fromPartner[0]);
            std::vector<char> request(requestBytes);
            const std::vector<char> reply(replyBytes, '\2');
            for (;;) {
                for (size_t done = 0; done < requestBytes;) {
                    const ssize_t n = ::read(toPartner[0], request.data() + done, requestBytes - done);
                    // Zero means that the parent has closed its end, the normal way out. _exit()
                    // skips the exit handlers and static destructors copied from the parent.
                    if (n <= 0)
                        ::_exit(0);
                    done += size_t(n);
                }
                for (int i = 0; i < replies; ++i) {
                    if (!writeAll(fromPartner[1], reply.data(), replyBytes))
                        ::_exit(1);
                }
            }
        }
        ::close(toPartner[0]);
        ::close(fromPartner[1]);
        m_toPartner = toPartner[1];
        m_fromPartner = fromPartner[0];
    }
    // The ends are closed before the wait: that is what makes the child's read return zero.
    // Waiting first would block for ever.
    ~PlainPipePartner()
    {
        ::close(m_toPartner);
        ::close(m_fromPartner);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    // Sends one request and reads every byte of its replies.
    bool exchange()
    {
        if (m_child <= 0 || !writeAll(m_toPartner, m_request.data(), m_request.size()))
            return false;
        // Counts bytes, not frames, since one read of up to 65,536 bytes may return several frames
        // or part of one. The sum cannot pass m_replyBytes, as the partner sends exactly that much
        // for each request.
        for (size_t done = 0; done < m_replyBytes;) {
            const ssize_t n = ::read(m_fromPartner, m_buffer, sizeof m_buffer);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

private:
    std::vector<char> m_request;
    size_t m_replyBytes;
    char m_buffer[65536];
    int m_toPartner = -1;
    int m_fromPartner = -1;
    pid_t m_child = -1;
};

void BM_RequestRoundTrip_vs_PlainPipes(benchmark::State& state)
{
    // Made before the service, whose threads a fork must not copy.
    PlainPipePartner partner(sizeof(PipeMessageCommand), sizeof(PipeMessageFolderReply), 1);
    Service service;
    std::string folder;
    vl::bench::Paired paired("plain_pipes");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                if (!service.controller->GetServiceLocalFolder(folder))
                    state.SkipWithError("no reply");
            },
            [&] {
                if (!partner.exchange())
                    state.SkipWithError("no reply through the plain pipes");
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
}
// With 201 iterations the median is one measured value, the 101st in order, not the mean of two.
BENCHMARK(BM_RequestRoundTrip_vs_PlainPipes)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(201);

void BM_ReceiveTenThousandProgressMessages_vs_PlainPipes(benchmark::State& state)
{
    // One request brings 10,000 frames, so a single exchange() matches a whole round of the
    // service.
    PlainPipePartner partner(sizeof(PipeMessageCommand), sizeof(PipeMessageProgress), 10000);
    Service service;
    vl::bench::Paired paired("plain_pipes");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                service.controller->GetBackupProgressStats(nullptr, nullptr);
                service.Command("progress 10000");
                long long done = 0;
                while (done != 10000) {
                    long long left = 0;
                    service.controller->GetBackupProgressStats(&done, &left);
                    if (done != 10000 || left != 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                // The next round starts from a different count.
                service.Command("progress 1");
                // Spins without sleeping, and its time belongs to the measured round. It also
                // makes sure that this command has been taken before the next round replaces the
                // file.
                while (done != 1)
                    service.controller->GetBackupProgressStats(&done, nullptr);
            },
            [&] {
                if (!partner.exchange())
                    state.SkipWithError("no messages through the plain pipes");
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    // The single message that changes the count back is timed but not included in the items.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReceiveTenThousandProgressMessages_vs_PlainPipes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);

} // namespace

BENCHMARK_MAIN();
