#pragma once
// Token counts come from outside and may be absurd: they and their totals stop at the ends of the
// integer range instead of wrapping round.

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace varnel {

// a + b, held at the largest or smallest integer when it would pass it.
[[nodiscard]] constexpr qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// A real number as an integer cut towards zero, held inside the integer range (casting a real
// outside it is undefined); not-a-number gives 0.
[[nodiscard]] inline qint64 saturatingInteger(double real)
{
    if (std::isnan(real))
        return 0;
    const double cut = std::trunc(real);
    // 2^63 is exactly representable; every double below it fits.
    constexpr double bound = 9223372036854775808.0;
    if (cut >= bound)
        return std::numeric_limits<qint64>::max();
    if (cut < -bound)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(cut);
}

} // namespace varnel
