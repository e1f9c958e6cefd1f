// Round trip of a request with a reply through the two pipes, and the rate at
// which 10,000 unsolicited progress messages are received, against the
// stand-in service in a temporary folder.
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"
#include "ArkelioModel/Utility/Environment.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>

using namespace ArkelioNative;

namespace {

struct Service {
    Service()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        Utility::customUserDataFolder = folder;
        ::setenv("ARKELIO_PIPES_FOLDER", folder.c_str(), 1);
        ::setenv("ARKELIO_SERVICE_EXECUTABLE", ARKELIO_STANDIN_PATH, 1);
        controller = new ArkelioPreferencesController;
        ArkelioPreferencesController::SetInstance(controller);
        controller->LaunchArkelioAndInitPipe(false);
        poller = std::thread([this] {
            while (!stop) {
                BackupUpdateState state{};
                if (!controller->PollStateUpdate(state))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~Service()
    {
        stop = true;
        poller.join();
        controller->StopArkelio();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ArkelioPreferencesController::SetInstance(nullptr);
        std::filesystem::remove_all(folder);
    }
    void Command(const std::string& text)
    {
        {
            std::ofstream out(folder + "/standin-commands.tmp");
            out << text << "\n";
        }
        std::rename((folder + "/standin-commands.tmp").c_str(), (folder + "/standin-commands").c_str());
    }

    std::string folder;
    ArkelioPreferencesController* controller = nullptr;
    std::thread poller;
    std::atomic<bool> stop{ false };
};

void BM_RequestRoundTrip(benchmark::State& state)
{
    Service service;
    std::string folder;
    for (auto _ : state) {
        if (!service.controller->GetServiceLocalFolder(folder))
            state.SkipWithError("no reply");
    }
}
BENCHMARK(BM_RequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReceiveTenThousandProgressMessages(benchmark::State& state)
{
    Service service;
    for (auto _ : state) {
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
        while (done != 1)
            service.controller->GetBackupProgressStats(&done, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReceiveTenThousandProgressMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
