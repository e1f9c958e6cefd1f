// Facade library: SHA-1 and ArkID over a 1 GB file against `sha1sum` of the
// same file in the same run (goal: at least 0.8x sha1sum's throughput), and
// configuration save and load. The file lives in a temporary folder that is
// removed at exit.
#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/SHA1.h"
#include "ArkelioModel/UIProcess/ArkID.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/Utility/Environment.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr long long kFileSize = 1LL << 30;

struct BenchFolder
{
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
        ArkelioNative::Utility::customUserDataFolder = path;
        bigFile = path + "/big.bin";
        std::FILE* out = std::fopen(bigFile.c_str(), "wb");
        std::vector<unsigned char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        for (long long written = 0; out && written < kFileSize; written += static_cast<long long>(chunk.size())) {
            chunk[0]++;
            std::fwrite(chunk.data(), 1, chunk.size(), out);
        }
        if (out)
            std::fclose(out);
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    std::string bigFile;
};

BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

void BM_Sha1sumOf1GBFile(benchmark::State& state)
{
    const std::string command = "sha1sum '" + Folder().bigFile + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha1sum failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Sha1sumOf1GBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha1WrapperOf1GBFile(benchmark::State& state)
{
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        QuibFiles::CFile file;
        file.Open(Folder().bigFile, QuibFiles::GENERIC_READ, 0);
        SHA1Wrapper sha;
        for (long long read; (read = file.Read(buffer.data(), static_cast<long long>(buffer.size()))) > 0;)
            sha.Update(buffer.data(), static_cast<size_t>(read));
        char text[41];
        sha.ReportHash(text, sizeof text, 0);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Sha1WrapperOf1GBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ArkIDOf1GBFile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ArkelioNative::Model::ArkID(Folder().bigFile).GetArkID());
}
BENCHMARK(BM_ArkIDOf1GBFile)->Unit(benchmark::kMillisecond);

void BM_ConfigurationSave(benchmark::State& state)
{
    Folder();
    ArkelioNative::Configuration conf;
    conf.PassWord = "secret";
    for (auto _ : state)
        conf.Serialize();
}
BENCHMARK(BM_ConfigurationSave)->Unit(benchmark::kMicrosecond);

void BM_ConfigurationLoad(benchmark::State& state)
{
    Folder();
    ArkelioNative::Configuration().Serialize();
    ArkelioNative::Configuration conf;
    for (auto _ : state)
        conf.DeSerialize();
}
BENCHMARK(BM_ConfigurationLoad)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Folder().path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(Folder().path, ignored);
    }
    return 0;
}
