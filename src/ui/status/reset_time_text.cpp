/*
 * Writes reset times through textLocale with fixed patterns, converting seconds since 1970 into
 * local date-times.
 */
#include "ui/status/reset_time_text.h"

#include "support/text_locale.h"
#include "ui/status/provider_state_text.h"

#include <QDateTime>

namespace varnel {

QString formatClockTime(qint64 time)
{
    return textLocale().toString(QDateTime::fromSecsSinceEpoch(time), QStringLiteral("HH:mm"));
}

QString formatWeekdayTime(qint64 time)
{
    return textLocale().toString(QDateTime::fromSecsSinceEpoch(time), QStringLiteral("ddd HH:mm"));
}

QString formatResetWhen(qint64 resetAt, qint64 now)
{
    // The seconds left become the chrono argument of formatResetIn. For example, 3900 s reads
    // "resets in 1h 5m", followed by a middle dot and the weekday and time.
    return formatResetIn(std::chrono::seconds(resetAt - now)) + QStringLiteral(" \u00b7 ") + formatWeekdayTime(resetAt);
}

} // namespace varnel
