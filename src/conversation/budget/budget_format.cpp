/*
 * Writes token counts with a B, M or k suffix from the largest scale they reach, and dollar
 * amounts with cents only when below 100 and not whole.
 */
#include "conversation/budget/budget_format.h"

#include <cmath>

namespace varnel {

QString formatTokens(double tokens)
{
    struct Scale {
        double factor;
        const char *suffix;
    };
    static constexpr Scale scales[] = {{1e9, "B"}, {1e6, "M"}, {1e3, "k"}};
    for (const auto &scale : scales) {
        if (tokens >= scale.factor) {
            const double scaled = tokens / scale.factor;
            // One decimal unless exactly whole: 1,960,000 scales to 1.96, not whole, so it rounds
            // to "2.0M".
            const int decimals = scaled == std::round(scaled) ? 0 : 1;
            return QString::number(scaled, 'f', decimals) + QLatin1String(scale.suffix);
        }
    }
    return QString::number(std::round(tokens), 'f', 0);
}

QString formatUsd(double usd)
{
    const int decimals = usd >= 100 || usd == std::round(usd) ? 0 : 2;
    return QLatin1Char('$') + QString::number(usd, 'f', decimals);
}

} // namespace varnel
