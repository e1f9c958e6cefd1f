#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vlmac {

// The single-copy lock of a program for one login: the file "<name>.lock"
// (name percent-encoded) in the login's data folder ($XDG_DATA_HOME, else
// ~/.local/share), which a desktop session and a shell share; the runtime
// folder ($XDG_RUNTIME_DIR) only where the data folder cannot keep it. The
// copy that runs holds a lock of its open file (flock) for its whole life,
// which no other descriptor of the file in the process releases, and the
// file names the holder: its pid, its start time and its program file.
// The lock files of `name` in the order they are tried.
std::vector<std::string> singleCopyLockFiles(const std::string& name);

struct SingleCopyLock {
    int descriptor = -1; // open while the lock is held: close() releases it
    bool busy = false; // another process holds it
    std::string error; // why no lock file could be used, when neither taken nor busy
};

// Takes the lock of `name` for the calling process, trying each lock file in
// order: one that cannot be made or locked gives way to the next, one that
// another process holds ends the search.
SingleCopyLock takeSingleCopyLock(const std::string& name);

// Releases a lock from takeSingleCopyLock; the file no longer names a holder.
void releaseSingleCopyLock(int descriptor);

// The process that holds the lock file right now and is the one its record
// names (same pid, start time and program, same user, the lock held through
// its own descriptor); 0 when none can be proven.
pid_t singleCopyLockHolder(const std::string& lockFile);

// Asks the running copy of `name` of this login to quit, as the system's
// quit request does ("taskkill /IM" on the original platform): the proven
// holder of the login's single-copy lock gets SIGTERM, and nothing else does,
// whatever its name. The calling process is never asked. Returns the number
// of copies asked.
int quitRunningCopies(const std::string& name);

using QuitRunningCopiesHandler = std::function<int(const std::string& name)>;
void setQuitRunningCopiesHandler(QuitRunningCopiesHandler handler);

// The receiving side: from the first call on, SIGTERM and SIGINT no longer end
// the process but make the returned descriptor readable (one byte per
// request), so the event loop can quit in order. -1 when it cannot be set up.
int quitRequestDescriptor();

} // namespace vlmac
