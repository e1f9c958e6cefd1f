#pragma once

// A program started beside the sequence (the second engine, the tray agent,
// the engine on a new computer), talked to through its standard streams.
// Started by fork() and exec, not QProcess: QProcess clones the child into
// this process's memory (vfork semantics), and whatever the child calls
// before its exec changes ThreadSanitizer's state of the starting thread, so
// that the engine's own locking later reads as races.

#include <QByteArray>

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vl::sequence {

class ForkedChild
{
public:
    ForkedChild() = default;
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // False, with the reason in standardError(), when the program did not start.
    bool start(const std::string& program, const std::vector<std::string>& arguments);
    // Written whole, while the child's output is read meanwhile.
    bool write(const QByteArray& bytes);
    void closeWrite();

    // A whole line of its output, once one has come.
    [[nodiscard]] bool canReadLine() const { return m_output.contains('\n'); }
    QByteArray readLine();
    // Reads what it writes for at most `milliseconds`; false once it has ended.
    bool waitForOutput(int milliseconds);
    // True once it has ended, its output read to the end.
    bool waitForFinished(int milliseconds);
    [[nodiscard]] bool running() const { return m_pid > 0 && !m_ended; }
    // Ended by itself with exit code 0.
    [[nodiscard]] bool endedWell() const { return m_ended && m_status == 0; }
    void kill();

    QByteArray takeOutput() { return std::exchange(m_output, {}); }
    [[nodiscard]] const QByteArray& standardError() const { return m_error; }

private:
    // Reads what is there, waiting at most `milliseconds`; notes the end.
    void pump(int milliseconds);
    void reap(bool wait);

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_ended = false;
    int m_status = -1;
    QByteArray m_output;
    QByteArray m_error;
};

} // namespace vl::sequence
