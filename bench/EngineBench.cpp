// The engine side of the application's calls into the stand-in backup
// engine: a text lookup (every visible text goes through it) and one poll
// that fetches a batch of 250 events (the poller's batch size). Each is
// timed in turns with its floor in the same iteration: the lookup against the
// same key looked up in a plain hash map of the same catalogue, the poll
// against a copy of the same answer text. Short calls are timed in batches.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

namespace {

constexpr int kCalls = 1000;

// The catalogue shipped beside the engine library, read raw: "KEY=text" lines.
std::unordered_map<std::wstring, std::wstring> rawCatalogue()
{
    std::unordered_map<std::wstring, std::wstring> texts;
    Dl_info info {};
    if (dladdr(reinterpret_cast<const void*>(&vlAPP_Translate), &info) == 0 || !info.dli_fname)
        return texts;
    std::ifstream in(std::filesystem::path(info.dli_fname).parent_path() / "vlBackup_en.txt");
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        texts[std::wstring(line.begin(), line.begin() + long(equals))]
            = std::wstring(line.begin() + long(equals) + 1, line.end());
    }
    return texts;
}

void translateAgainstMap(benchmark::State& state, const wchar_t* key)
{
    vlBackupControl_Reset();
    const auto catalogue = rawCatalogue();
    if (catalogue.empty())
        state.SkipWithError("the catalogue beside the engine library cannot be read");
    vl::bench::Paired paired("map_lookup");
    for (auto _ : state) {
        const double seconds = paired.measure([&] { benchmark::DoNotOptimize(vlAPP_Translate(key)); },
            [&] {
                const std::wstring wanted(key);
                const auto found = catalogue.find(wanted);
                std::wstring answer = found != catalogue.end() ? found->second : std::wstring();
                benchmark::DoNotOptimize(answer.data());
            },
            { kCalls, kCalls });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    vlBackupControl_Reset();
}

void BM_TranslateKnownKey_vs_MapLookup(benchmark::State& state)
{
    translateAgainstMap(state, L"QT_BACKUP_BCKP_STARTUP_MAC_ON_NTFS");
}
// The iteration time is one call's: the count is fixed, not grown to fill a time.
BENCHMARK(BM_TranslateKnownKey_vs_MapLookup)->UseManualTime()->Iterations(51);

void BM_TranslateUnknownKey_vs_MapLookup(benchmark::State& state)
{
    translateAgainstMap(state, L"QT_NO_SUCH_KEY_IN_THE_CATALOGUE");
}
BENCHMARK(BM_TranslateUnknownKey_vs_MapLookup)->UseManualTime()->Iterations(51);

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

void BM_GetEventsBatchOf250_vs_AnswerCopy(benchmark::State& state)
{
    vlBackupControl_Reset();
    const std::wstring batch = runItemEvents(250);
    vlBackup_GetEvents(250); // what the engine has to say at start
    vlBackupControl_QueueEvent(batch.c_str());
    const std::wstring answer = vlBackup_GetEvents(250);
    vl::bench::Paired paired("answer_copy");
    for (auto _ : state) {
        vlBackupControl_QueueEvent(batch.c_str());
        const double seconds = paired.measure([&] { benchmark::DoNotOptimize(vlBackup_GetEvents(250)); },
            [&] {
                std::wstring copy(answer);
                benchmark::DoNotOptimize(copy.data());
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.SetItemsProcessed(state.iterations() * 250);
    vlBackupControl_Reset();
}
BENCHMARK(BM_GetEventsBatchOf250_vs_AnswerCopy)->UseManualTime()->Iterations(2001);

void BM_GetEventsEmpty_vs_AnswerCopy(benchmark::State& state)
{
    vlBackupControl_Reset();
    vlBackup_GetEvents(250); // what the engine has to say at start
    const std::wstring answer = vlBackup_GetEvents(250);
    vl::bench::Paired paired("answer_copy");
    for (auto _ : state) {
        const double seconds = paired.measure([&] { benchmark::DoNotOptimize(vlBackup_GetEvents(250)); },
            [&] {
                std::wstring copy(answer);
                benchmark::DoNotOptimize(copy.data());
            },
            { kCalls, kCalls });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    vlBackupControl_Reset();
}
BENCHMARK(BM_GetEventsEmpty_vs_AnswerCopy)->UseManualTime()->Iterations(51);

} // namespace
