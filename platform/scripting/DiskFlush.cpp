#include "DiskFlush.h"

#include "GuardedFile.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace vl::guarded {

namespace {

// Flushes waiting on the disk at once: the disk serves those that come
// together with one flush of its own, so a batch of small copies costs about
// one file system's flush, without waiting for what other programs wrote.
constexpr std::size_t kFlushesAtOnce = 16;

} // namespace

int flushAll(std::size_t count, const std::function<int(std::size_t)>& flush)
{
    std::atomic<std::size_t> next { 0 };
    std::atomic<int> first { 0 };
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            if (const int error = flush(i)) {
                int none = 0;
                first.compare_exchange_strong(none, error);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < std::min<std::size_t>(count, kFlushesAtOnce); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: those there do the rest
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return first.load();
}

bool littleUnwrittenBeside(const std::function<std::int64_t()>& ours)
{
    // Others' unwritten data a flush of the file system may wait for: at
    // most about what the disk writes in a fraction of a second.
    constexpr std::int64_t kLittle = std::int64_t(32) << 20;
    const Fd meminfo(::open("/proc/meminfo", O_RDONLY | O_CLOEXEC));
    char text[4096];
    const ssize_t got = meminfo.get() < 0 ? -1 : ::read(meminfo.get(), text, sizeof text - 1);
    if (got <= 0)
        return false;
    text[got] = 0;
    std::int64_t unwritten = 0;
    int found = 0;
    for (const char* field : { "\nDirty:", "\nWriteback:" }) {
        const char* at = std::strstr(text, field);
        if (at) {
            unwritten += std::int64_t(std::strtoll(at + std::strlen(field), nullptr, 10)) * 1024;
            ++found;
        }
    }
    if (found != 2)
        return false;
    if (unwritten <= kLittle)
        return true;
    // Weighed after the whole: the batch's data is only written meanwhile,
    // so what it takes off leaves others' no smaller than they were.
    return unwritten - std::max<std::int64_t>(0, ours()) <= kLittle;
}

bool littleUnwrittenBeside(std::int64_t ours)
{
    return littleUnwrittenBeside([ours] { return ours; });
}

std::int64_t unwrittenOf(int fd)
{
    // The pages of the file in memory that are dirty or under writeback.
    struct Range {
        std::uint64_t offset;
        std::uint64_t length; // 0: to the end
    } range { 0, 0 };
    struct Pages {
        std::uint64_t cached;
        std::uint64_t dirty;
        std::uint64_t writeback;
        std::uint64_t evicted;
        std::uint64_t recentlyEvicted;
    } pages {};
    constexpr long kCachestat = 451; // the same number on every architecture
    if (::syscall(kCachestat, fd, &range, &pages, 0) != 0)
        return 0;
    return std::int64_t(pages.dirty + pages.writeback) * std::int64_t(::sysconf(_SC_PAGESIZE));
}

} // namespace vl::guarded
