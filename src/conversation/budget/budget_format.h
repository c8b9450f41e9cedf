#pragma once
// How budget amounts are written for the user.

#include <QString>

namespace varnel {

// 999 -> "999", 1500 -> "1.5k", 2,000,000 -> "2M", 1,960,000 -> "2.0M", 3e9 -> "3B".
[[nodiscard]] QString formatTokens(double tokens);

// 5 -> "$5", 4.5 -> "$4.50", 123.456 -> "$123".
[[nodiscard]] QString formatUsd(double usd);

} // namespace varnel
