#pragma once

// Gives up, for as long as it lives, the rights that let root read, write and
// list past a file's permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so
// that a test of a file or folder it may not touch runs as root too, as CI
// runs it. Only the calling thread gives them up, and the threads it starts
// meanwhile (an engine's worker) are born without them; the destructor takes
// them back. For a user without those rights it changes nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace vl::test {

class WithoutFileRights
{
public:
    WithoutFileRights()
    {
        if (::syscall(SYS_capget, &m_header, m_before) != 0)
            return;
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(lowered, m_before, sizeof lowered);
        for (const int right : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            lowered[CAP_TO_INDEX(right)].effective &= ~CAP_TO_MASK(right);
        m_given = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileRights()
    {
        if (m_given)
            ::syscall(SYS_capset, &m_header, m_before);
    }
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;

    // False when the rights could not be given up: the test would prove nothing.
    [[nodiscard]] bool given() const { return m_given; }

private:
    __user_cap_header_struct m_header{ _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_before[_LINUX_CAPABILITY_U32S_3]{};
    bool m_given = false;
};

} // namespace vl::test
