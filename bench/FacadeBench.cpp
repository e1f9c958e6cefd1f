// Facade library, each case timed in turns with its baseline in the same
// iteration: SHA-1 over a 1 GB file against `sha1sum` of the same file (goal:
// at least 0.8x sha1sum's throughput); the ArkID of that file against a plain
// read of the bytes it hashes; the configuration's save against a durable
// write of the same bytes (temporary file, fsync, rename, as the save does)
// and its load against a plain read of the same file. The file lives in a
// temporary folder that is removed at exit.
#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/SHA1.h"
#include "ArkelioModel/UIProcess/ArkID.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/Utility/Environment.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1,073,741,824 bytes, a whole multiple of the 1 MiB chunk, so the file is written in exactly
// 1,024 chunks.
constexpr long long kFileSize = 1LL << 30;

struct BenchFolder
{
    BenchFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
        // Points the facade's user data at the temporary folder. The configuration benchmarks call
        // Folder() before they build a Configuration, so that this is already set.
        ArkelioNative::Utility::customUserDataFolder = path;
        bigFile = path + "/big.bin";
        std::FILE* out = std::fopen(bigFile.c_str(), "wb");
        std::vector<unsigned char> chunk(1 << 20);
        // The product alone repeats every 256 bytes; the shifted term adds one every 512 bytes, so
        // the blocks differ. Bytes 0, 1 and 2 are 0, 131 and 6 (262 cut to 8 bits), while byte 512
        // is 1.
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        for (long long written = 0; out && written < kFileSize; written += static_cast<long long>(chunk.size())) {
            // Changes the first byte so that neighbouring chunks differ. It wraps at 256: the
            // first chunk starts with 1, the 256th with 0 and the 257th with 1 again.
            chunk[0]++;
            std::fwrite(chunk.data(), 1, chunk.size(), out);
        }
        if (out)
            std::fclose(out);
    }
    ~BenchFolder()
    {
        // Taking the error code makes a failed removal a value to drop instead of an exception
        // leaving the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    std::string bigFile;
};

// The folder and its big file are made on the first call and shared from then on. Benchmarks make
// that call before their timed loop, so writing the file is not measured.
BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

void BM_Sha1WrapperOf1GBFile_vs_Sha1sum(benchmark::State& state)
{
    // The quotes keep a temporary path with spaces as one shell argument.
    const std::string command = "sha1sum '" + Folder().bigFile + "' > /dev/null";
    std::vector<unsigned char> buffer(1 << 20);
    vl::bench::Paired paired("sha1sum");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                QuibFiles::CFile file;
                file.Open(Folder().bigFile, QuibFiles::GENERIC_READ, 0);
                SHA1Wrapper sha;
                // Feeds the hash just the bytes each read returned, as the last read may be
                // shorter than the buffer. Zero or a negative result ends the loop.
                for (long long read; (read = file.Read(buffer.data(), static_cast<long long>(buffer.size()))) > 0;)
                    sha.Update(buffer.data(), static_cast<size_t>(read));
                // SHA-1 gives 20 bytes, which is 40 hex digits, plus one for the terminating zero.
                char text[41];
                sha.ReportHash(text, sizeof text, 0);
                benchmark::DoNotOptimize(text);
            },
            [&] {
                // The baseline's time includes starting the shell and the sha1sum process, which
                // is small beside hashing 1 GB.
                if (std::system(command.c_str()) != 0)
                    state.SkipWithError("sha1sum failed");
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Sha1WrapperOf1GBFile_vs_Sha1sum)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The ArkID of a large file hashes its last bytes and its size: the floor is
// reading those bytes.
void BM_ArkIDOf1GBFile_vs_PlainRead(benchmark::State& state)
{
    const std::string& path = Folder().bigFile;
    std::vector<unsigned char> tail(static_cast<size_t>(ArkelioNative::Model::ArkID::FastThreshold));
    vl::bench::Paired paired("plain_read");
    for (auto _ : state) {
        // A new ArkID is built on each call, so no result is kept in the object from one
        // measurement to the next.
        const double seconds = paired.measure(
            [&] { benchmark::DoNotOptimize(ArkelioNative::Model::ArkID(path).GetArkID()); },
            [&] {
                const int fd = ::open(path.c_str(), O_RDONLY);
                struct stat info {};
                // The checks run left to right, so info is read only after fstat has filled it.
                // The offset is the file size less the tail length, which needs a file at least
                // FastThreshold bytes long.
                if (fd < 0 || ::fstat(fd, &info) != 0
                    || ::pread(fd, tail.data(), tail.size(), info.st_size - off_t(tail.size())) != ssize_t(tail.size()))
                    state.SkipWithError("read failed");
                ::close(fd);
                benchmark::DoNotOptimize(tail.data());
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
}
BENCHMARK(BM_ArkIDOf1GBFile_vs_PlainRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

// The bytes of the configuration file as the last save left them.
std::string savedConfiguration()
{
    // Stays empty when the file cannot be opened. The Configuration made here serves only to give
    // the file name.
    std::string bytes;
    if (std::FILE* in = std::fopen(ArkelioNative::Configuration().GetFilename().c_str(), "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            bytes.append(chunk, n);
        std::fclose(in);
    }
    return bytes;
}

void BM_ConfigurationSave_vs_DurableWrite(benchmark::State& state)
{
    Folder();
    ArkelioNative::Configuration conf;
    conf.PassWord = "secret";
    // The first save comes before the timing so that there is a file to read back, which gives the
    // baseline the same number of bytes to write.
    conf.Serialize();
    const std::string bytes = savedConfiguration();
    const std::string temporary = Folder().path + "/copy.rvcfg.part";
    const std::string target = Folder().path + "/copy.rvcfg";
    vl::bench::Paired paired("durable_write");
    for (auto _ : state) {
        const double seconds = paired.measure([&] { conf.Serialize(); },
            [&] {
                const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                // The fsync has to come before the rename: otherwise the final name could point to
                // data that has not reached the disk after a crash. A short write counts as a
                // failure.
                if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
                    state.SkipWithError("write failed");
                ::close(fd);
                // Both names are in the same folder, hence on one file system, where rename
                // replaces the target in a single step.
                if (::rename(temporary.c_str(), target.c_str()) != 0)
                    state.SkipWithError("rename failed");
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
}
BENCHMARK(BM_ConfigurationSave_vs_DurableWrite)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(51);

void BM_ConfigurationLoad_vs_PlainRead(benchmark::State& state)
{
    Folder();
    // Saves a default configuration first, so the load has a file to read even when this benchmark
    // is run alone.
    ArkelioNative::Configuration().Serialize();
    const std::string path = ArkelioNative::Configuration().GetFilename();
    const std::string bytes = savedConfiguration();
    // Sized to the saved file before timing, so the baseline allocates nothing and one read is
    // expected to fill it exactly.
    std::string buffer(bytes.size(), '\0');
    ArkelioNative::Configuration conf;
    vl::bench::Paired paired("plain_read");
    for (auto _ : state) {
        const double seconds = paired.measure([&] { conf.DeSerialize(); },
            [&] {
                const int fd = ::open(path.c_str(), O_RDONLY);
                if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
                    state.SkipWithError("read failed");
                ::close(fd);
                benchmark::DoNotOptimize(buffer.data());
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
}
BENCHMARK(BM_ConfigurationLoad_vs_PlainRead)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(51);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the folder before main returns. The static object's destructor tries again at exit,
    // which does no harm, as removing a missing path is not an error.
    if (!Folder().path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(Folder().path, ignored);
    }
    return 0;
}
