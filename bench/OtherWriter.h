#pragma once

// Another program writing much data to a file system: a child process that
// writes `bytes` to one file again and again (never flushing it itself), as a
// download, a video export or a build beside the program would. It ends with
// the object, which reaps it and removes its file.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace vl::bench {

class OtherWriter
{
public:
    OtherWriter(const QString& file, std::int64_t bytes)
        : m_file(QFile::encodeName(file))
    {
        const QByteArray path = m_file;
        m_child = ::fork();
        if (m_child != 0)
            return;
        // The child only writes: nothing of the parent's threads is used.
        static char chunk[1 << 20];
        for (std::size_t i = 0; i < sizeof chunk; ++i)
            chunk[i] = char(i * 31 + 7);
        for (;;) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                ::_exit(1);
            for (std::int64_t written = 0; written < bytes;) {
                const ssize_t step = ::write(fd, chunk, sizeof chunk);
                if (step <= 0)
                    ::_exit(1);
                written += step;
            }
            ::close(fd);
        }
    }
    ~OtherWriter()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
        ::unlink(m_file.constData());
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    [[nodiscard]] bool running() const
    {
        int status = 0;
        return m_child > 0 && ::waitpid(m_child, &status, WNOHANG) == 0;
    }

private:
    QByteArray m_file;
    pid_t m_child = -1;
};

} // namespace vl::bench
