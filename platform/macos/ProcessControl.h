#pragma once

#include <functional>
#include <string>

namespace vlmac {

// Asks every other running copy of an application to quit, as the system's
// quit request does ("taskkill /IM" on the original platform). On Linux a
// copy is a process of this user whose command name or program file is
// `name`, or whose program lies in the bundle `name`
// (".../<name>/Contents/MacOS/..."); it gets SIGTERM. The calling process is
// never asked. Returns the number of copies asked.
int quitRunningCopies(const std::string& name);

using QuitRunningCopiesHandler = std::function<int(const std::string& name)>;
void setQuitRunningCopiesHandler(QuitRunningCopiesHandler handler);

// The receiving side: from the first call on, SIGTERM and SIGINT no longer end
// the process but make the returned descriptor readable (one byte per
// request), so the event loop can quit in order. -1 when it cannot be set up.
int quitRequestDescriptor();

} // namespace vlmac
