#pragma once

// Every descriptor left to the process, taken at once (from an engine's own
// thread, through a step hook): from there on nothing more can be opened,
// as on a computer out of open files. Given back on giveBack or when it goes.

#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace vl::test {

class OpenFilesExhaustion
{
public:
    OpenFilesExhaustion() = default;
    OpenFilesExhaustion(const OpenFilesExhaustion&) = delete;
    OpenFilesExhaustion& operator=(const OpenFilesExhaustion&) = delete;
    ~OpenFilesExhaustion() { giveBack(); }

    // Once only: later calls take nothing more.
    void takeAll()
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_taken, true))
            return;
        for (int fd = ::dup(STDERR_FILENO); fd >= 0; fd = ::dup(STDERR_FILENO))
            m_held.push_back(fd);
    }

    [[nodiscard]] bool taken()
    {
        std::lock_guard lock(m_mutex);
        return m_taken;
    }

    void giveBack()
    {
        std::lock_guard lock(m_mutex);
        for (const int fd : m_held)
            ::close(fd);
        m_held.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_held;
    bool m_taken = false;
};

} // namespace vl::test
