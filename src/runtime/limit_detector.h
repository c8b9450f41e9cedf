#pragma once
// Reads when an agent becomes available again out of the free-form text it printed on reaching
// its usage limit, falling back to a fixed cooldown when the text names no time.

#include "models/provider_config.h"

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace varnel {

// When a limited agent is expected back, and whether that time is only the fallback guess.
struct LimitInfo {
    qint64 resetAt = 0;
    bool estimated = false;
};

class LimitDetector
{
public:
    // Seconds since 1970; local dates are derived from it in the system's time zone.
    using Clock = std::function<qint64()>;

    // resetRegex: the agent's own pattern, whose group 1 captures the reset phrase. A blank or
    // invalid pattern is ignored.
    LimitDetector(const std::optional<QString> &resetRegex, std::chrono::seconds fallback, Clock clock = systemClock());

    // The detector for a limit of this agent, using its reset pattern.
    [[nodiscard]] static LimitDetector forConfig(
        const ProviderConfig &config, std::chrono::seconds fallback, Clock clock = systemClock());

    [[nodiscard]] LimitInfo analyze(const QString &text) const;
    [[nodiscard]] std::optional<qint64> parseResetTime(const QString &text) const;
    // Reads one captured phrase: an ISO date, a duration or a clock time.
    [[nodiscard]] std::optional<qint64> normalize(const QString &phrase) const;

    [[nodiscard]] static Clock systemClock();

private:
    std::optional<qint64> firstTimeFrom(const QRegularExpression &pattern, const QString &text) const;

    std::optional<QRegularExpression> m_resetPattern;
    std::chrono::seconds m_fallback;
    Clock m_clock;
};

} // namespace varnel
