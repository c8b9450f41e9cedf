#pragma once
// Fixed moments in local time, for the texts that show a clock or a weekday.

#include <QDateTime>

namespace testing_support {

// 2 June 2026, a Tuesday (or another day of that June), at the given local time.
inline qint64 juneLocalTime(int hour, int minute, int day = 2)
{
    return QDateTime(QDate(2026, 6, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// Noon of that Tuesday: the "now" of these tests.
inline const qint64 juneNoon = juneLocalTime(12, 0);

} // namespace testing_support
