#include "core/DetachedProcess.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vl::core {

namespace {

// Well inside a pipe's buffer (64 KiB on Linux).
constexpr qsizetype kMaxInput = 16 * 1024;

DetachedProcess::Starter& starter()
{
    static DetachedProcess::Starter current;
    return current;
}

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Double fork, as a detached start does, with the read end of a pipe as the
// grandchild's standard input. Everything the children touch is prepared
// before the fork: only async-signal-safe calls run after it.
bool startWithInput(const QString& program, const QStringList& arguments, const QString& workingDirectory,
    const QByteArray& input)
{
    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(workingDirectory);
    std::vector<QByteArray> argumentBytes { programPath };
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    // Written before the fork, into the pipe's own buffer: no wait on the
    // program, and no broken pipe should it end without reading.
    if (input.size() > kMaxInput)
        return false;
    int inputPipe[2] = { -1, -1 };
    int execStatus[2] = { -1, -1 }; // closes on exec; carries errno when exec failed
    if (::pipe2(inputPipe, O_CLOEXEC) != 0)
        return false;
    const bool written = writeAll(inputPipe[1], input);
    closeQuietly(inputPipe[1]);
    if (!written || ::pipe2(execStatus, O_CLOEXEC) != 0) {
        closeQuietly(inputPipe[0]);
        return false;
    }

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            int error = 0;
            const bool inputReady = inputPipe[0] == STDIN_FILENO ? ::fcntl(STDIN_FILENO, F_SETFD, 0) == 0
                                                                 : ::dup2(inputPipe[0], STDIN_FILENO) >= 0;
            if (!inputReady || (!folder.isEmpty() && ::chdir(folder.constData()) != 0))
                error = errno;
            else {
                ::execv(programPath.constData(), argv.data());
                error = errno;
            }
            const ssize_t told = ::write(execStatus[1], &error, sizeof error);
            (void)told;
            ::_exit(127);
        }
        ::_exit(grandchild > 0 ? 0 : 1);
    }
    closeQuietly(inputPipe[0]);
    closeQuietly(execStatus[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        int error = 0;
        ssize_t n = 0;
        do
            n = ::read(execStatus[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        started = forked && n == 0;
    }
    closeQuietly(execStatus[0]);
    return started;
}

} // namespace

bool DetachedProcess::start(
    const QString& program, const QStringList& arguments, const QString& workingDirectory, const QByteArray& input)
{
    if (starter())
        return starter()(program, arguments, workingDirectory, input);
    if (!input.isEmpty())
        return startWithInput(program, arguments, workingDirectory, input);
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void DetachedProcess::setStarter(Starter newStarter) { starter() = std::move(newStarter); }

} // namespace vl::core
