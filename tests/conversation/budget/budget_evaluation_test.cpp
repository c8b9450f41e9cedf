/*
 * Checks evaluateBudget, which turns an AgentBudget, UsageTotals and a moment into a BudgetStatus.
 * It also checks the calendar helpers periodStart and periodEnd and the text helpers behind
 * describe. Token budgets count input plus output tokens. Dollar budgets add the already priced
 * cost to unpriced tokens charged at per-million prices, and the cost becomes unknown when a
 * needed price is absent. Monthly periods run between local midnights.
 */
#include "conversation/budget/budget_evaluation.h"
#include "conversation/budget/budget_format.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Builds an epoch second from a local wall-clock time, so expected period bounds follow the
// machine's time zone, matching the local-midnight boundaries the tests require.
qint64 local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch();
}

// A moment in the middle of a month, used wherever the exact time does not matter.
const qint64 midMarch = local(2027, 3, 14, 15, 30);

} // namespace

TEST(BudgetEvaluation, UsedAndKnownFollowTheKindAndThePrices)
{
    const AgentBudget noPrices {.kind = BudgetKind::usd, .limit = 5};
    // Prices are dollars per million tokens, as the worked numbers in the cases below show.
    const AgentBudget prices {.kind = BudgetKind::usd, .limit = 5, .inputPrice = 3, .outputPrice = 15};
    AgentBudget cachedPrice = prices;
    cachedPrice.cachedInputPrice = 0.3;
    const AgentBudget onlyInputPrice {.kind = BudgetKind::usd, .limit = 5, .inputPrice = 3};
    const AgentBudget tokens {.kind = BudgetKind::tokens, .limit = 2000};

    // Every token here is already priced, so for a usd budget only totalCostUsd counts.
    const UsageTotals allPriced {.totalInputTokens = 900, .totalOutputTokens = 100, .totalCostUsd = 4.25};
    const UsageTotals unpriced {.totalInputTokens = 1'000'000,
        .totalOutputTokens = 100'000,
        .unpricedInputTokens = 1'000'000,
        .unpricedCachedInputTokens = 200'000,
        .unpricedOutputTokens = 100'000};
    // The same unpriced tokens plus one dollar of already priced cost.
    UsageTotals mixed = unpriced;
    mixed.totalCostUsd = 1;
    // More cached than input tokens: the excess must not be charged negatively.
    const UsageTotals cachedAboveInput {.unpricedInputTokens = 100'000, .unpricedCachedInputTokens = 500'000};

    struct Case {
        const char *name;
        AgentBudget budget;
        UsageTotals totals;
        double used;
        bool known;
    };
    // Worked numbers with prices of 3 in and 15 out: 1,000,000 input at 3 is 3, plus 100,000
    // output at 15 is 1.5, giving 4.5 with cached tokens charged as input. With a cached price of
    // 0.3, the 800,000 uncached tokens give 2.4, the 200,000 cached give 0.06 and output gives
    // 1.5, so 3.96. The mixed totals add their priced 1 for 5.5. In the last case cached is capped
    // at the 100,000 input tokens: 100,000 at 0.3 is 0.03.
    const Case cases[] = {
        {"tokens count input and output, costs play no part", tokens, mixed, 1'100'000, true},
        {"tokens with no usage", tokens, {}, 0, true},
        {"usd, every row priced, no prices needed", noPrices, allPriced, 4.25, true},
        {"usd, unpriced rows without prices", noPrices, mixed, 1, false},
        {"usd, unpriced rows with only an input price", onlyInputPrice, mixed, 1, false},
        {"usd, cached input at the input price", prices, unpriced, 4.5, true},
        {"usd, cached input at its own price", cachedPrice, unpriced, 3.96, true},
        {"usd, priced cost plus unpriced tokens", prices, mixed, 5.5, true},
        {"usd, cached beyond input counts for nothing", cachedPrice, cachedAboveInput, 0.03, true},
    };
    // When a price is absent for unpriced tokens that need it, used holds only what can be charged
    // (the priced 1 of the mixed totals) and known is false. The budget comes back unchanged in
    // the status.
    for (const auto &c : cases) {
        const BudgetStatus status = evaluateBudget(c.budget, c.totals, midMarch);
        EXPECT_NEAR(status.used, c.used, 1e-9) << c.name;
        EXPECT_EQ(status.known, c.known) << c.name;
        EXPECT_EQ(status.budget, c.budget) << c.name;
    }
}

TEST(BudgetEvaluation, IsUsedUpAtAndOverTheLimitOnlyWhenKnown)
{
    const AgentBudget budget {.kind = BudgetKind::usd, .limit = 5};
    struct Case {
        double used;
        bool known;
        bool usedUp;
    };
    // Used up means at or above the limit and known. Using 5 of 5 counts, while 7 of 5 with an
    // unknown cost does not.
    const Case cases[] = {{4.99, true, false}, {5, true, true}, {7, true, true}, {7, false, false}};
    for (const auto &c : cases) {
        const BudgetStatus status {.budget = budget, .used = c.used, .known = c.known};
        EXPECT_EQ(status.isUsedUp(), c.usedUp) << c.used << " known " << c.known;
    }
}

TEST(BudgetEvaluation, PeriodsStartAndEndAtLocalMidnightOfTheFirstDay)
{
    struct Case {
        const char *name;
        qint64 now;
        qint64 start;
        qint64 end;
    };
    // Each month runs from local midnight of its first day to local midnight of the next month's
    // first day. The cases cover a change of year, the exact start instant and a leap-year
    // February.
    const Case cases[] = {
        {"mid-month", midMarch, local(2027, 3, 1), local(2027, 4, 1)},
        {"the last second of December", local(2027, 12, 31, 23, 59, 59), local(2027, 12, 1), local(2028, 1, 1)},
        {"the first moment of a month", local(2027, 5, 1), local(2027, 5, 1), local(2027, 6, 1)},
        {"February of a leap year", local(2028, 2, 29, 12), local(2028, 2, 1), local(2028, 3, 1)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(periodStart(BudgetPeriod::month, c.now), c.start) << c.name;
        EXPECT_EQ(periodEnd(BudgetPeriod::month, c.now), c.end) << c.name;
    }
    // A total period has neither start nor end.
    EXPECT_EQ(periodStart(BudgetPeriod::total, midMarch), std::nullopt);
    EXPECT_EQ(periodEnd(BudgetPeriod::total, midMarch), std::nullopt);

    const AgentBudget monthly {.limit = 1};
    const AgentBudget total {.limit = 1, .period = BudgetPeriod::total};
    // resetsAt is the month's end, so late on the last day of a year it falls on the first
    // midnight of the next year; a total budget has no reset time.
    EXPECT_EQ(evaluateBudget(monthly, {}, local(2027, 12, 31, 8)).resetsAt, local(2028, 1, 1));
    EXPECT_EQ(evaluateBudget(total, {}, midMarch).resetsAt, std::nullopt);
}

TEST(BudgetEvaluation, DescribeWritesUsedOfLimitAndThePeriod)
{
    const AgentBudget usdMonth {.kind = BudgetKind::usd, .limit = 5};
    const AgentBudget tokensTotal {.kind = BudgetKind::tokens, .limit = 2'000'000, .period = BudgetPeriod::total};
    // Whole dollar amounts drop the cents and others show two decimals. Tokens use the short
    // forms, and an unknown cost replaces the whole text with a prompt to set prices.
    EXPECT_EQ((BudgetStatus {.budget = usdMonth, .used = 5}.describe()), "$5 of $5 this month");
    EXPECT_EQ((BudgetStatus {.budget = usdMonth, .used = 4.5}.describe()), "$4.50 of $5 this month");
    EXPECT_EQ((BudgetStatus {.budget = tokensTotal, .used = 1'500'000}.describe()), "1.5M of 2M tokens in total");
    EXPECT_EQ((BudgetStatus {.budget = usdMonth, .used = 1, .known = false}.describe()),
        "Cost unknown: set prices per 1M tokens");
}

TEST(BudgetFormat, TokensAndDollars)
{
    // Below a thousand, tokens are rounded to whole numbers, so 999.6 shows as 1000 rather than
    // 1k. Above, one decimal is shown unless the value is an exact multiple, so 1,960,000 rounds
    // to 2.0M while 2,000,000 is 2M.
    const std::pair<double, const char *> tokens[] = {{0, "0"}, {999, "999"}, {999.6, "1000"}, {1000, "1k"},
        {1500, "1.5k"}, {2'000'000, "2M"}, {1'940'000, "1.9M"}, {1'960'000, "2.0M"}, {3'000'000'000, "3B"}};
    for (const auto &[value, text] : tokens)
        EXPECT_EQ(formatTokens(value), text) << value;

    // Whole amounts have no cents and small amounts get two decimals. 123.456 is shown without
    // cents as $123.
    const std::pair<double, const char *> dollars[]
        = {{0, "$0"}, {5, "$5"}, {4.5, "$4.50"}, {0.1234, "$0.12"}, {123.456, "$123"}, {100, "$100"}};
    for (const auto &[value, text] : dollars)
        EXPECT_EQ(formatUsd(value), text) << value;
}
