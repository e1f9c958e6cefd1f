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

// True when the system holds little data not yet on its disks besides what
// is still unwritten of the batch's own, which `ours` answers in bytes (asked
// only when the system holds more than a little, after it was weighed): a
// flush of a whole file system then waits for little of what other programs
// wrote, and costs one flush however many files a batch holds. What the
// batch already wrote is no room for others' data, and a program that began
// writing during the batch weighs as much as one that wrote before it.
[[nodiscard]] bool littleUnwrittenBeside(const std::function<std::int64_t()>& ours);
// The same, where the batch's unwritten bytes are known already.
[[nodiscard]] bool littleUnwrittenBeside(std::int64_t ours);

// The bytes of the open file not on its disk yet (to be written, or being
// written); 0 where the system cannot tell, so that all it holds unwritten
// is weighed as others'.
[[nodiscard]] std::int64_t unwrittenOf(int fd);

} // namespace vl::guarded
