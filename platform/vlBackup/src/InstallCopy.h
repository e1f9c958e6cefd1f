#pragma once

// The copy request of the setup wizards (vlBackup_CopyFile): a program or an
// application bundle copied onto a drive. A destination ending in "/" is the
// folder that receives the copy under the source's own name. The copy is
// made beside its target first and replaces the old one only when whole, so
// a failed copy leaves the old copy working.

#include <QString>

namespace vl::engine::install {

// `freeBytes` limits what the copy may write (negative: no limit).
[[nodiscard]] bool copyInto(const QString& source, const QString& destination, long long freeBytes);

} // namespace vl::engine::install
