/*
 * Opens files through a child process and writes alerts to standard error, each replaceable by its
 * own handler. Opening blocks the caller until the child has ended.
 */
#include "platform/macos/Workspace.h"

#include "platform/macos/ServiceHandler.h"

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vlmac {

namespace {
ServiceHandler<bool(const std::string&)> openHandler;
ServiceHandler<void(const std::string&, const std::string&, const std::string&)> alertHandler;
} // namespace

bool openFile(const std::string& path)
{
    if (auto replacement = openHandler.get())
        return replacement(path);
    std::string program = "xdg-open";
    std::string argument = path;
    // The argument list takes pointers to writable characters, hence the local string copies, and
    // must end with a null pointer. The path is a single argument, so spaces or quotes in it need
    // no escaping.
    char* arguments[] = { program.data(), argument.data(), nullptr };
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, arguments, environ) != 0)
        return false;
    // The opener's own exit code says whether it found a program that opens the file.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handler may interrupt the wait while the child still runs, so only other errors
        // end it.
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void alertPanel(const std::string& title, const std::string& message, const std::string& button)
{
    if (auto replacement = alertHandler.get())
        return replacement(title, message, button);
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), message.c_str());
}

void setOpenFileHandler(OpenFileHandler replacement) { openHandler.set(std::move(replacement)); }
void setAlertPanelHandler(AlertPanelHandler replacement) { alertHandler.set(std::move(replacement)); }

} // namespace vlmac
