#include "ForkedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>

namespace vl::sequence {

namespace {

#ifndef SYS_pidfd_open
constexpr long SYS_pidfd_open = 434; // the same on every architecture
#endif

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Milliseconds left before `deadline`, never below 0.
int leftOf(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

ForkedChild::~ForkedChild()
{
    closeWrite();
    kill();
    closeFd(m_out);
    closeFd(m_err);
}

bool ForkedChild::start(const std::string& program, const std::vector<std::string>& arguments)
{
    // A child that ends before reading what it is sent is said by its exit, not by a signal here.
    static const bool pipeSignalIgnored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)pipeSignalIgnored;
    int in[2], out[2], err[2], status[2];
    int* const pipes[] = { in, out, err, status };
    for (std::size_t made = 0; made < std::size(pipes); ++made) {
        if (::pipe2(pipes[made], O_CLOEXEC) == 0)
            continue;
        // Out of descriptors: those made so far go back.
        const int error = errno;
        for (std::size_t i = 0; i < made; ++i) {
            ::close(pipes[i][0]);
            ::close(pipes[i][1]);
        }
        m_error = QByteArray("no pipe: ") + std::strerror(error);
        return false;
    }
    // Made before the fork: the child only calls what is safe between fork and exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(program.c_str(), argv.data());
        const int error = errno;
        (void)!::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(status[1]);
    if (pid < 0) {
        const int error = errno;
        for (int fd : { in[1], out[0], err[0], status[0] })
            ::close(fd);
        m_error = QByteArray("no process: ") + std::strerror(error);
        return false;
    }
    m_pid = pid;
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    // The status pipe closes at the exec; an errno comes through it when the exec failed.
    int error = 0;
    ssize_t got;
    do
        got = ::read(status[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(status[0]);
    if (got == ssize_t(sizeof error)) {
        reap(true);
        closeWrite();
        closeFd(m_out);
        closeFd(m_err);
        m_error = QByteArray("cannot start ") + program.c_str() + ": " + std::strerror(error);
        return false;
    }
    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    for (int fd : { m_in, m_out, m_err })
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool ForkedChild::write(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size() && m_in >= 0) {
        const ssize_t wrote = ::write(m_in, bytes.constData() + sent, std::size_t(bytes.size() - sent));
        if (wrote > 0) {
            sent += wrote;
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The pipe is full: what the child writes meanwhile is read, so that neither waits on the other.
        pollfd fds[3] = { { m_in, POLLOUT, 0 }, { m_out, POLLIN, 0 }, { m_err, POLLIN, 0 } };
        if (::poll(fds, 3, 100) > 0 && (fds[1].revents || fds[2].revents))
            pump(0);
        reap(false);
        if (m_ended)
            return false;
    }
    return sent == bytes.size();
}

void ForkedChild::closeWrite() { closeFd(m_in); }

QByteArray ForkedChild::readLine()
{
    const qsizetype end = m_output.indexOf('\n');
    if (end < 0)
        return std::exchange(m_output, {});
    QByteArray line = m_output.left(end + 1);
    m_output.remove(0, end + 1);
    return line;
}

void ForkedChild::pump(int milliseconds)
{
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : { m_out, m_err })
        if (fd >= 0)
            fds[count++] = { fd, POLLIN, 0 };
    const bool watchEnd = m_pidFd >= 0 && !m_ended;
    if (watchEnd)
        fds[count++] = { m_pidFd, POLLIN, 0 };
    // Without a handle on the process its end is looked for every 10 ms.
    const int wait = watchEnd || m_ended ? milliseconds : std::min(milliseconds, 10);
    if (count > 0)
        (void)::poll(fds, count, wait);
    else if (wait > 0)
        ::usleep(useconds_t(wait) * 1000);
    for (auto [fd, into] : { std::pair { &m_out, &m_output }, std::pair { &m_err, &m_error } }) {
        char chunk[65536];
        for (;;) {
            const ssize_t got = *fd < 0 ? -1 : ::read(*fd, chunk, sizeof chunk);
            if (got > 0) {
                into->append(chunk, got);
                continue;
            }
            if (got == 0)
                closeFd(*fd); // its end of the pipe is closed
            break;
        }
    }
    reap(false);
}

void ForkedChild::reap(bool wait)
{
    if (m_pid <= 0 || m_ended)
        return;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got != m_pid)
        return;
    m_ended = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    closeFd(m_pidFd);
}

bool ForkedChild::waitForOutput(int milliseconds)
{
    if (m_pid <= 0)
        return false;
    const qsizetype before = m_output.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_output.size() == before && !m_ended) {
        pump(leftOf(deadline));
        if (leftOf(deadline) == 0)
            break;
    }
    return !m_ended || m_output.size() != before;
}

bool ForkedChild::waitForFinished(int milliseconds)
{
    if (m_pid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_ended) {
        pump(leftOf(deadline));
        if (!m_ended && leftOf(deadline) == 0)
            return false;
    }
    // What it wrote before its end, read to the end of the pipes (a child of
    // its own holding them open is not waited for).
    while (m_out >= 0 || m_err >= 0) {
        const qsizetype before = m_output.size() + m_error.size();
        pump(0);
        if (m_output.size() + m_error.size() == before)
            break;
    }
    return true;
}

void ForkedChild::kill()
{
    if (!running())
        return;
    ::kill(m_pid, SIGKILL);
    reap(true);
}

} // namespace vl::sequence
