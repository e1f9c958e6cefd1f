#include "platform/macos/ProcessControl.h"

#include "platform/macos/ServiceHandler.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vlmac {

namespace {

ServiceHandler<int(const std::string&)> quitCopiesHandler;

bool isCopyOf(const std::filesystem::path& process, const std::string& name)
{
    std::string command;
    std::getline(std::ifstream(process / "comm"), command);
    if (command == name)
        return true;
    std::error_code error;
    const std::string program = std::filesystem::read_symlink(process / "exe", error).string();
    if (error)
        return false;
    if (std::filesystem::path(program).filename() == name)
        return true;
    return program.find("/" + name + "/Contents/MacOS/") != std::string::npos;
}

int pipeEnds[2] = { -1, -1 };

extern "C" void onQuitSignal(int)
{
    const char byte = 1;
    // Nothing to do when the pipe is full: a request is already waiting.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

} // namespace

int quitRunningCopies(const std::string& name)
{
    if (auto replacement = quitCopiesHandler.get())
        return replacement(name);
    if (name.empty())
        return 0;
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    int asked = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(id));
        struct stat status {};
        if (pid == self || ::stat(entry.path().c_str(), &status) != 0 || status.st_uid != user)
            continue;
        if (isCopyOf(entry.path(), name) && ::kill(pid, SIGTERM) == 0)
            ++asked;
    }
    return asked;
}

void setQuitRunningCopiesHandler(QuitRunningCopiesHandler handler) { quitCopiesHandler.set(std::move(handler)); }

int quitRequestDescriptor()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipeEnds[0] = pipeEnds[1] = -1;
            return;
        }
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    });
    return pipeEnds[0];
}

} // namespace vlmac
