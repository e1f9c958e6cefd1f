// Hand-over encryption against a plain copy of the same bytes (the baseline).
#include "core/CryptoModule.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void BM_EncodeAES(benchmark::State& state)
{
    std::vector<unsigned char> in(size_t(state.range(0)), 'a');
    std::vector<unsigned char> out(in.size() + 16);
    vl::core::CryptoModule module;
    const QByteArray key = vl::core::CryptoModule::handOverKey();
    module.SetcKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
    int outLength = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(module.EncodeAES(in.data(), int(in.size()), out.data(), &outLength));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncodeAES)->Arg(256)->Arg(4096);

static void BM_Baseline_Memcpy(benchmark::State& state)
{
    std::vector<unsigned char> in(size_t(state.range(0)), 'a');
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Baseline_Memcpy)->Arg(256)->Arg(4096);
