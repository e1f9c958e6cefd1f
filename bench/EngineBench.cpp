// The engine side of the application's calls into the stand-in backup
// engine: a text lookup (every visible text goes through it) and one poll
// that fetches a batch of 250 events (the poller's batch size).

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_TranslateKnownKey(benchmark::State& state)
{
    vlBackupControl_Reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(vlAPP_Translate(L"QT_BACKUP_BCKP_STARTUP_MAC_ON_NTFS"));
    vlBackupControl_Reset();
}
BENCHMARK(BM_TranslateKnownKey);

void BM_TranslateUnknownKey(benchmark::State& state)
{
    vlBackupControl_Reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(vlAPP_Translate(L"QT_NO_SUCH_KEY_IN_THE_CATALOGUE"));
    vlBackupControl_Reset();
}
BENCHMARK(BM_TranslateUnknownKey);

// A batch of run-item events as a backup run reports them.
std::wstring runItemEvents(int count)
{
    std::wstring events;
    for (int i = 0; i < count; ++i) {
        events += L"<event type=\"sync_item\"><uri>/home/user/Documents/report-" + std::to_wstring(i)
            + L".odt</uri><status>BACKEDUP</status></event>";
    }
    return events;
}

void BM_GetEventsBatchOf250(benchmark::State& state)
{
    vlBackupControl_Reset();
    const std::wstring batch = runItemEvents(250);
    for (auto _ : state) {
        state.PauseTiming();
        vlBackupControl_QueueEvent(batch.c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(vlBackup_GetEvents(250));
    }
    state.SetItemsProcessed(state.iterations() * 250);
    vlBackupControl_Reset();
}
BENCHMARK(BM_GetEventsBatchOf250);

void BM_GetEventsEmpty(benchmark::State& state)
{
    vlBackupControl_Reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(vlBackup_GetEvents(250));
    vlBackupControl_Reset();
}
BENCHMARK(BM_GetEventsEmpty);

} // namespace
