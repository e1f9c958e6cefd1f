/*
 * Represents points in time and the spans between them as 64-bit tick counts. Two DateTime values
 * subtract into a TimeSpan, and both classes share the same unit, so no scaling is needed.
 */
#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <boost/serialization/version.hpp>

#include <cstdint>

namespace ArkelioNative::Utility {

// 100-nanosecond ticks since 1601-01-01 00:00 UTC. Archived (class version 0)
// as one element "timeRaw", an unsigned 64-bit count.
class ARKELIO_API DateTime
{
public:
    // The 11644473600 seconds between 1601 and 1970, times 10000000 ticks per second.
    static constexpr long long TicksTo1970 = 116444736000000000LL;

    DateTime() = default;
    explicit DateTime(long long ticks) : ticks(ticks) {}

    static DateTime Now();
    long long Ticks() const { return ticks; }
    bool operator==(const DateTime& other) const { return ticks == other.ticks; }
    bool operator!=(const DateTime& other) const { return ticks != other.ticks; }

    template <class Archive>
    void serialize(Archive& archive, unsigned int version);

private:
    long long ticks = 0;
};

// A signed count of ticks.
class ARKELIO_API TimeSpan
{
public:
    explicit TimeSpan(long long ticks = 0) : ticks(ticks) {}
    // The order of arguments sets the sign: 50 and 20 ticks give 30, swapped they give -30.
    TimeSpan(const DateTime& later, const DateTime& earlier) : ticks(later.Ticks() - earlier.Ticks()) {}

    long long Ticks() const { return ticks; }
    double TotalHours() const;

private:
    long long ticks;
};

} // namespace ArkelioNative::Utility

BOOST_CLASS_VERSION(ArkelioNative::Utility::DateTime, 0)
