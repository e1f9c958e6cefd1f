/*
 * Reads the clock with a UTC offset cached per thread, and parses fixed-width date stamps
 * strictly. The parser cuts the text into digit runs and leaves the calendar and clock ranges to
 * QDate and QTime. The two parts share no state.
 */
#include "core/LocalTime.h"

#include <limits>

namespace vl::core {

QDateTime LocalTime::now()
{
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = msecs / 1000;
    // No real second equals the minimum value, so a thread's first call looks the offset up;
    // thread_local needs no lock.
    thread_local qint64 offsetSecond = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    if (second != offsetSecond) {
        offset = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
        offsetSecond = second;
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

namespace {

// The decimal value of `count` digits from `from`, or -1.
int digits(QStringView text, int from, int count)
{
    // Does no bounds check: the caller must have checked the length.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

bool LocalTime::readEngineStamp(QStringView text, QDate& date, QTime& time)
{
    date = QDate();
    time = QTime();
    if (text.size() != 15 || text[8] != u'T')
        return false;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 4, 2);
    const int day = digits(text, 6, 2);
    const int hour = digits(text, 9, 2);
    const int minute = digits(text, 11, 2);
    const int second = digits(text, 13, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    // "20240230T101500" passes the digit checks but fails here, as February has no day 30.
    const QDate readDate(year, month, day);
    const QTime readTime(hour, minute, second);
    if (!readDate.isValid() || !readTime.isValid())
        return false;
    date = readDate;
    time = readTime;
    return true;
}

} // namespace vl::core
