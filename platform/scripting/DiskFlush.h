#pragma once

// Making a batch of writes durable without waiting for what other programs
// wrote: each file and folder of the batch flushed by itself, a few at once,
// or, where the system holds little unwritten data besides the batch's own,
// one flush of the whole file system, which costs the same for thousands of
// files.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vl::guarded {

// Runs flush(0) to flush(count - 1), a few at once: a flush waits on the
// disk, not on the processor, and the disk takes many together for little
// more than one. The first error a flush answered (an errno), 0 when none.
int flushAll(std::size_t count, const std::function<int(std::size_t)>& flush);

// True when the system holds little data not yet on its disks besides `ours`
// bytes: a flush of a whole file system then waits for little of what other
// programs wrote, and costs one flush however many files a batch holds.
[[nodiscard]] bool littleUnwrittenBeside(std::int64_t ours);

} // namespace vl::guarded
