// Hand-over encryption against a plain copy of the same bytes (the baseline),
// both timed in turns in each iteration, each over a batch of runs so that
// the clock's resolution does not weigh on a single call.
#include "core/CryptoModule.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void BM_EncodeAES_vs_Memcpy(benchmark::State& state)
{
    std::vector<unsigned char> in(size_t(state.range(0)), 'a');
    std::vector<unsigned char> out(in.size() + 16);
    std::vector<unsigned char> copy(in.size());
    vl::core::CryptoModule module;
    const QByteArray key = vl::core::CryptoModule::handOverKey();
    module.SetcKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
    int outLength = 0;
    vl::bench::Paired paired("memcpy");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] { benchmark::DoNotOptimize(module.EncodeAES(in.data(), int(in.size()), out.data(), &outLength)); },
            [&] {
                std::memcpy(copy.data(), in.data(), in.size());
                benchmark::ClobberMemory();
            },
            { 1000, 100000 });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// The iteration time is one call's: the count is fixed, not grown to fill a time.
BENCHMARK(BM_EncodeAES_vs_Memcpy)->Arg(256)->Arg(4096)->UseManualTime()->Iterations(51);
