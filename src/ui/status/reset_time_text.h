#pragma once
// How the views write the time an agent's or a model's limit ends: the clock time, the weekday
// and time, and the time left with the weekday and time. US English names, local time; times
// are seconds since 1970.

#include <QString>
#include <QtGlobal>

namespace varnel {

// "14:05".
[[nodiscard]] QString formatClockTime(qint64 time);
// "Tue 14:05".
[[nodiscard]] QString formatWeekdayTime(qint64 time);
// "resets in 1h 5m · Tue 14:05".
[[nodiscard]] QString formatResetWhen(qint64 resetAt, qint64 now);

} // namespace varnel
