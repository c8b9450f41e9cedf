#pragma once
// The usage sums one budget is evaluated on: every API-key row of an agent since a start, with the
// token sums of the rows that carry no cost kept apart so that a budget can price them.

#include <QtGlobal>

namespace varnel {

struct UsageTotals {
    qint64 totalInputTokens = 0;
    qint64 totalOutputTokens = 0;
    // Sum of the costs the rows carry.
    double totalCostUsd = 0;
    // Token sums of the rows without a cost. Input tokens include the cached ones.
    qint64 unpricedInputTokens = 0;
    qint64 unpricedCachedInputTokens = 0;
    qint64 unpricedOutputTokens = 0;
};

} // namespace varnel
