#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>

namespace vl::core {

// Local time without asking the C library's time-zone code per item: each
// local conversion stats the zone file, which dominates work done per row.
class LocalTime
{
public:
    LocalTime() = delete;

    // The current local time, carried as a fixed offset from UTC that is
    // looked up at most once per second.
    [[nodiscard]] static QDateTime now();

    // An engine date "yyyyMMddThhmmss" as its date and time of day; false
    // (both left invalid) when the text is not such a date.
    [[nodiscard]] static bool readEngineStamp(QStringView text, QDate& date, QTime& time);
};

} // namespace vl::core
