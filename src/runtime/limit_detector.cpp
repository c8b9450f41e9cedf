#include "runtime/limit_detector.h"

#include <QDateTime>

#include <cmath>
#include <utility>

namespace varnel {

namespace {

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// Each captures the reset phrase in group 1, stopping at a line feed, a middle dot or a pipe.
const QRegularExpression &genericPattern(int index)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(resets?(?:\s+at|\s+in|\s+on)?\s+([^\n\x{00B7}|]+))"), kCaseless),
        QRegularExpression(QStringLiteral(R"(try again (?:in|at|after)\s+([^\n\x{00B7}|]+))"), kCaseless),
        QRegularExpression(QStringLiteral(R"(available (?:again )?(?:in|at)\s+([^\n\x{00B7}|]+))"), kCaseless),
    };
    return patterns[index];
}
constexpr int kGenericPatternCount = 3;

// A wall-clock time on a local date. A time that a daylight-saving change skips does not exist
// as such; it is counted from the start of that day instead, which lands just after the jump.
qint64 localInstant(QDate date, QTime time)
{
    const QDateTime direct(date, time, Qt::LocalTime);
    if (direct.isValid())
        return direct.toSecsSinceEpoch();
    return date.startOfDay(Qt::LocalTime).addSecs(QTime(0, 0).secsTo(time)).toSecsSinceEpoch();
}

// ISO 8601 as limit messages write it: a date, optionally a time after "T" or a blank (minutes,
// optional seconds and fraction), optionally "Z" or an offset; without a zone it is local time.
// Our own reader, so that exactly these forms count and no other.
std::optional<qint64> parseIsoInstant(const QString &text)
{
    static const QRegularExpression iso(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\d{4})-(\d{2})-(\d{2}))"
                                                           R"((?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?)"
                                                           R"((Z|([+-])(\d{2})(?::?(\d{2}))?)?)?)")),
        kCaseless);
    const auto m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (!m.hasCaptured(4))
        return date.startOfDay(Qt::LocalTime).toSecsSinceEpoch();

    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second);
    if (!m.hasCaptured(7))
        return localInstant(date, time);

    qint64 offset = 0;
    if (m.hasCaptured(8)) {
        const int offsetHours = m.captured(9).toInt();
        const int offsetMinutes = m.hasCaptured(10) ? m.captured(10).toInt() : 0;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = (offsetHours * 3600 + offsetMinutes * 60) * (m.captured(8) == u'-' ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offset;
}

// A sum of duration parts ("2 hours 30 minutes", "1.5h", "2h30m") in microseconds, or none.
// A unit may be followed directly by the next number: a word boundary there would drop the
// hours of "2h30m" and bring the agent back far too early.
std::optional<qint64> parseDurationMicros(const QString &text)
{
    static const QRegularExpression part(
        QStringLiteral(R"((\d+(?:\.\d+)?)\s*(days?|d|hours?|hrs?|h|minutes?|mins?|m|seconds?|secs?|s)(?![A-Za-z_]))"),
        kCaseless);
    // Far beyond any real reset, and well inside what an instant can hold.
    constexpr double kLimitMicros = 1e17;

    double total = 0;
    bool any = false;
    for (auto it = part.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const double number = m.captured(1).toDouble();
        const QChar unit = m.captured(2).at(0).toLower();
        const double unitSeconds = unit == u'd' ? 86400 : unit == u'h' ? 3600 : unit == u'm' ? 60 : 1;
        total += std::round(number * unitSeconds * 1e6);
        any = true;
    }
    if (!any || !(total < kLimitMicros))
        return std::nullopt;
    return static_cast<qint64>(total);
}

// "5pm", "5:30 PM", "at 17:00", "5 p.m."; a bare number is not a time.
std::optional<qint64> parseClockTime(const QString &text, qint64 now)
{
    static const QRegularExpression clock(
        QStringLiteral(R"(^(?:at\s+)?(\d{1,2})(?::(\d{2}))?\s*([ap]\.?m\.?)?(?![\d:]))"), kCaseless);
    const auto m = clock.match(text);
    if (!m.hasMatch() || (!m.hasCaptured(2) && !m.hasCaptured(3)))
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = m.hasCaptured(2) ? m.captured(2).toInt() : 0;
    if (minute >= 60)
        return std::nullopt;
    if (m.hasCaptured(3)) {
        const QString marker = m.captured(3).remove(u'.').toLower();
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (marker == u"pm" && hour != 12)
            hour += 12;
        else if (marker == u"am" && hour == 12)
            hour = 0;
    } else if (hour > 23) {
        return std::nullopt;
    }

    // Tomorrow at the same wall-clock time, not 24 hours later: on a day the clocks change the
    // two differ by an hour, and the agent named a clock time.
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const QTime time(hour, minute);
    const qint64 candidate = localInstant(today, time);
    if (candidate > now)
        return candidate;
    return localInstant(today.addDays(1), time);
}

} // namespace

LimitDetector::LimitDetector(const std::optional<QString> &resetRegex, std::chrono::seconds fallback, Clock clock)
    : m_fallback(fallback)
    , m_clock(std::move(clock))
{
    if (resetRegex && !resetRegex->trimmed().isEmpty()) {
        QRegularExpression pattern(*resetRegex, kCaseless);
        if (pattern.isValid())
            m_resetPattern = std::move(pattern);
    }
}

LimitDetector LimitDetector::forConfig(const ProviderConfig &config, std::chrono::seconds fallback, Clock clock)
{
    return LimitDetector(config.resetRegex, fallback, std::move(clock));
}

LimitDetector::Clock LimitDetector::systemClock()
{
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

LimitInfo LimitDetector::analyze(const QString &text) const
{
    if (const auto resetAt = parseResetTime(text))
        return {*resetAt, false};
    return {m_clock() + m_fallback.count(), true};
}

std::optional<qint64> LimitDetector::parseResetTime(const QString &text) const
{
    // Some agents end the message with "|" and a Unix time; only its seconds are used.
    static const QRegularExpression unixStamp(QStringLiteral(R"(\|\s*(\d{10})(?:\d{3})?\b)"));
    if (const auto m = unixStamp.match(text); m.hasMatch())
        return m.captured(1).toLongLong();

    if (m_resetPattern) {
        if (const auto time = firstTimeFrom(*m_resetPattern, text))
            return time;
    }
    for (int i = 0; i < kGenericPatternCount; ++i) {
        if (const auto time = firstTimeFrom(genericPattern(i), text))
            return time;
    }
    return std::nullopt;
}

std::optional<qint64> LimitDetector::firstTimeFrom(const QRegularExpression &pattern, const QString &text) const
{
    if (pattern.captureCount() < 1)
        return std::nullopt;
    // A pattern that runs into the engine's match limit simply yields no more matches.
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!m.hasCaptured(1))
            continue;
        if (const auto time = normalize(m.captured(1)))
            return time;
    }
    return std::nullopt;
}

std::optional<qint64> LimitDetector::normalize(const QString &captured) const
{
    QString phrase = captured;
    if (const auto sentenceEnd = phrase.indexOf(QStringLiteral(". ")); sentenceEnd >= 0)
        phrase.truncate(sentenceEnd);
    phrase = phrase.trimmed();
    while (phrase.endsWith(u'.') || phrase.endsWith(u',')) {
        phrase.chop(1);
        phrase = phrase.trimmed();
    }
    if (phrase.isEmpty())
        return std::nullopt;

    const qint64 now = m_clock();

    // A time-zone name in parentheses after an ISO date is not part of it.
    static const QRegularExpression beforeParenthesis(QStringLiteral(R"(\s+\()"));
    static const QRegularExpression calendarDate(QStringLiteral(R"(\d{4}-\d{2}-\d{2})"));
    const QString isoPart = phrase.left(phrase.indexOf(beforeParenthesis));
    if (calendarDate.match(phrase).hasMatch()) {
        if (const auto instant = parseIsoInstant(isoPart))
            return instant;
    }

    static const QRegularExpression leadingIn(QStringLiteral(R"(^in\s+)"), kCaseless);
    const QString rest = QString(phrase).remove(leadingIn);
    if (!rest.isEmpty() && rest.at(0) >= u'0' && rest.at(0) <= u'9') {
        if (const auto micros = parseDurationMicros(rest); micros && *micros >= 1)
            return now + (*micros + 500000) / 1000000;
    }

    return parseClockTime(phrase, now);
}

} // namespace varnel
