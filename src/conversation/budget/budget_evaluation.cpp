/*
 * Computes the calendar bounds of a budget's period and how much of the budget given usage totals
 * use. Both bounds take now's local date, move to day 1 of its month and turn that day's local
 * midnight back into seconds since the epoch; a total budget has neither. evaluateBudget counts
 * tokens for a token budget, and for a dollar budget adds to the recorded cost a cost for unpriced
 * tokens from the budget's own prices, or marks the status unknown when an input or output price
 * is missing.
 */
#include "conversation/budget/budget_evaluation.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace varnel {

namespace {

qint64 localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

QDate firstOfMonth(qint64 now)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(now, Qt::LocalTime).date();
    // Day 17 of a month, say, gives day 1 of the same month.
    return QDate(today.year(), today.month(), 1);
}

} // namespace

std::optional<qint64> periodStart(BudgetPeriod period, qint64 now)
{
    if (period == BudgetPeriod::total)
        return std::nullopt;
    return localMidnight(firstOfMonth(now));
}

std::optional<qint64> periodEnd(BudgetPeriod period, qint64 now)
{
    if (period == BudgetPeriod::total)
        return std::nullopt;
    // addMonths(1) rolls over the year, so for the last month of a year the end is day 1 of the
    // first month of the next.
    return localMidnight(firstOfMonth(now).addMonths(1));
}

BudgetStatus evaluateBudget(const AgentBudget &budget, const UsageTotals &totals, qint64 now)
{
    BudgetStatus status {.budget = budget, .resetsAt = periodEnd(budget.period, now)};
    if (budget.kind == BudgetKind::tokens) {
        // Prices and cost play no part; cached tokens are already within the input count.
        status.used = double(totals.totalInputTokens) + double(totals.totalOutputTokens);
        return status;
    }
    status.used = totals.totalCostUsd;
    // With no unpriced tokens the recorded cost is complete, and missing prices do not matter.
    if (totals.unpricedInputTokens == 0 && totals.unpricedOutputTokens == 0)
        return status;
    if (!budget.inputPrice || !budget.outputPrice) {
        status.known = false;
        return status;
    }
    // Input tokens include the cached ones; cached tokens beyond the input count for nothing,
    // so a row with inconsistent counts can never make the spending go down.
    const qint64 input = std::max(totals.unpricedInputTokens, qint64(0));
    // With 700 cached of 500 input, 500 count as cached and none at the full input price.
    const qint64 cached = std::clamp(totals.unpricedCachedInputTokens, qint64(0), input);
    // Without a cached price, cached tokens cost the same as other input.
    const double cachedPrice = budget.cachedInputPrice.value_or(*budget.inputPrice);
    // Input 2,000,000 with 500,000 cached, output 100,000, prices 3, 0.3 and 15 add (1,500,000 × 3
    // + 500,000 × 0.3 + 100,000 × 15) / 1,000,000 = 6.15 dollars.
    status.used += (double(input - cached) * *budget.inputPrice + double(cached) * cachedPrice
                       + double(totals.unpricedOutputTokens) * *budget.outputPrice)
        / 1'000'000;
    return status;
}

} // namespace varnel
