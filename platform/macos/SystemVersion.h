#pragma once

#include <functional>

namespace vlmac {

// Gestalt's 'sys1', 'sys2' and 'sys3': the system's major, minor and patch
// numbers. On Linux the first three numbers of the kernel release (missing
// ones are 0).
void systemVersion(int& major, int& minor, int& patch);

using SystemVersionHandler = std::function<void(int& major, int& minor, int& patch)>;
void setSystemVersionHandler(SystemVersionHandler handler);

} // namespace vlmac
