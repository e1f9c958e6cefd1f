/*
 * Turns SIGCHLD into a call on an ordinary thread by way of a pipe: the handler writes one byte,
 * the reaper's blocking read returns, and the reaper calls the registered function. The detour is
 * needed because a signal handler may use only async-signal-safe calls. Pipe, thread and handlers
 * are set up in that order, once per process.
 */
#include "ArkelioModel/UIProcess/ChildProcessWatch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace ArkelioNative {

namespace {

struct sigaction previousChild;
struct sigaction previousPipe;
// Stays -1 until the pipe is open, which the writer tests for.
int wakePipe[2] = { -1, -1 };
std::atomic<ChildEndedFunction> childEnded{ nullptr };

void Chain(const struct sigaction& previous, int signal, siginfo_t* info, void* context)
{
    // The flag tells which member of the union is valid; SIG_DFL and SIG_IGN are markers, not
    // functions that can be called.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
    }
}

void OnChild(int signal, siginfo_t* info, void* context)
{
    InterruptSignalHandlerCrash(signal);
    Chain(previousChild, signal, info, context);
}

void OnBrokenPipe(int signal, siginfo_t* info, void* context)
{
    InterruptSignalHandlerBrokenPipe(signal);
    Chain(previousPipe, signal, info, context);
}

void* ReaperThread(void*)
{
    char byte[64];
    for (;;) {
        // One read takes up to 64 wake-ups, so three children ending together may cause a single
        // call; the function must look at all its children.
        const ssize_t n = ::read(wakePipe[0], byte, sizeof byte);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        if (ChildEndedFunction f = childEnded.load())
            f();
    }
}

void Install(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction& previous)
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigfillset(&action.sa_mask);
    // SA_RESTART lets the host's interrupted system calls resume where the system supports it,
    // instead of failing with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(signal, &action, &previous);
}

} // namespace

void InterruptSignalHandlerCrash(int)
{
    // The interrupted code may be about to read errno, so it is restored. A full pipe makes the
    // write fail harmlessly, as unread bytes already wake the reaper.
    const int saved = errno;
    const char byte = 1;
    if (wakePipe[1] >= 0)
        (void)!::write(wakePipe[1], &byte, 1);
    errno = saved;
}

void WakeChildWatch() { InterruptSignalHandlerCrash(SIGCHLD); }

void InterruptSignalHandlerBrokenPipe(int)
{
    const int saved = errno;
    // Uses write because stdio is not allowed in a signal handler; the length leaves out the final
    // NUL.
    static const char text[] = "Connection with arkelio service interrupted\n";
    (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
    errno = saved;
}

void SetupWatchForChildProcess(ChildEndedFunction onChildEnded)
{
    // Set outside call_once, so that later calls still replace the function.
    childEnded = onChildEnded;
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // The reader blocks; only the signal handler's end must never block.
        ::fcntl(wakePipe[0], F_SETFL, ::fcntl(wakePipe[0], F_GETFL) & ~O_NONBLOCK);
        pthread_t thread;
        sigset_t all, previousMask;
        sigfillset(&all);
        // The reaper takes no signals, so the handlers run on other threads.
        pthread_sigmask(SIG_SETMASK, &all, &previousMask);
        // The new thread inherits the fully blocked mask, after which the caller's own mask is put
        // back.
        const bool started = pthread_create(&thread, nullptr, ReaperThread, nullptr) == 0;
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        // Without a reaper the handlers are not installed, and the host's own stay in force.
        if (!started)
            return;
        pthread_detach(thread);
        Install(SIGCHLD, OnChild, previousChild);
        Install(SIGPIPE, OnBrokenPipe, previousPipe);
    });
}

} // namespace ArkelioNative
