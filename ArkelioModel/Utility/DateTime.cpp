/*
 * Reads the system clock as DateTime ticks, archives a DateTime and converts a TimeSpan to hours.
 */
#include "ArkelioModel/Utility/DateTime.h"

#include "ArkelioModel/UIProcess/ArchiveInstantiation.h"

#include <boost/serialization/nvp.hpp>

#include <sys/time.h>

namespace ArkelioNative::Utility {

DateTime DateTime::Now()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Microseconds become ticks by a factor of 10, seconds by 10000000; the offset then moves the
    // start from 1970 to 1601.
    return DateTime(static_cast<long long>(now.tv_sec) * 10000000LL + static_cast<long long>(now.tv_usec) * 10LL
                    + TicksTo1970);
}

template <class Archive>
void DateTime::serialize(Archive& archive, unsigned int)
{
    // One function serves both directions: saving writes this copy, while loading overwrites it,
    // and the assignment below carries the loaded value back.
    auto timeRaw = static_cast<std::uint64_t>(ticks);
    archive& boost::serialization::make_nvp("timeRaw", timeRaw);
    ticks = static_cast<long long>(timeRaw);
}

ARKELIO_INSTANTIATE_SERIALIZE(DateTime)

double TimeSpan::TotalHours() const
{
    return static_cast<double>(static_cast<std::uint64_t>(ticks)) / 10000000.0 / 60.0 / 60.0;
}

} // namespace ArkelioNative::Utility
