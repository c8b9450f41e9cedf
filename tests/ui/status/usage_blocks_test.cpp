/*
 * Checks usageBlock, which builds one agent's entry in the usage dialog from its config, its
 * status if any, the board's model limits, a budget status if any, and the current time. Each case
 * fixes the state text, the budget line and its warning flag, and the model lines that remain.
 */
#include "ui/status/usage_blocks.h"

#include <QDateTime>

#include "harness/local_time.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

using testing_support::juneLocalTime;
using testing_support::juneNoon;

} // namespace

TEST(UsageBlocksTest, StateOrTimeLeftBudgetLineAndLimitedModels)
{
    ProviderConfig codex;
    codex.id = "codex";
    codex.name = "Codex";
    const AgentBudget fiveDollars {.kind = BudgetKind::usd, .limit = 5};
    // The separator between a countdown and its weekday time.
    const QString dot = QString::fromUtf8(" \u00b7 ");
    struct Case {
        const char *what;
        std::optional<ProviderStatus> status;
        QHash<QString, qint64> modelLimits;
        std::optional<BudgetStatus> budget;
        QString stateText;
        std::optional<QString> budgetLine;
        bool warning;
        std::vector<UsageBlock::ModelLine> models;
    };
    // A limit with a reset still in the future shows the countdown and weekday instead of the
    // label. A past reset time, or none, falls back to Limit reached. Over budget keeps its label
    // even with a reset time. The budget line is absent without a budget and prints $5 and $4.50
    // as shown; only the reached case warns. With known false it says the cost is unknown,
    // whatever used holds. Model lines keep only this agent's future limits, soonest first: o3 at
    // 12:10 reads resets in 10m.
    const Case cases[] = {
        {"no status yet", {}, {}, {}, QString::fromUtf8("Checking\u2026"), {}, false, {}},
        {"connected alone", ProviderStatus {.id = "codex", .state = ProviderState::connected}, {}, {}, "Connected", {},
            false, {}},
        {"limited until later",
            ProviderStatus {.id = "codex", .state = ProviderState::limitReached, .resetAt = juneLocalTime(13, 30)}, {},
            {}, "resets in 1h 30m" + dot + "Tue 13:30", {}, false, {}},
        {"limited, but the reset time has passed",
            ProviderStatus {.id = "codex", .state = ProviderState::limitReached, .resetAt = juneLocalTime(11, 0)}, {},
            {}, "Limit reached", {}, false, {}},
        {"limited without a reset time", ProviderStatus {.id = "codex", .state = ProviderState::limitReached}, {}, {},
            "Limit reached", {}, false, {}},
        {"over budget keeps its label",
            ProviderStatus {.id = "codex", .state = ProviderState::overBudget, .resetAt = juneLocalTime(23, 0)}, {},
            BudgetStatus {.budget = fiveDollars, .used = 5, .known = true}, "Budget reached",
            "Budget: $5 of $5 this month", true, {}},
        {"budget below its limit", ProviderStatus {.id = "codex", .state = ProviderState::connected}, {},
            BudgetStatus {.budget = fiveDollars, .used = 4.5, .known = true}, "Connected",
            "Budget: $4.50 of $5 this month", false, {}},
        {"budget whose cost is unknown", ProviderStatus {.id = "codex", .state = ProviderState::connected}, {},
            BudgetStatus {.budget = fiveDollars, .used = 9, .known = false}, "Connected",
            "Budget: Cost unknown: set prices per 1M tokens", false, {}},
        {"models at their limit, expired ones left out",
            ProviderStatus {.id = "codex", .state = ProviderState::connected},
            {{"codex#o3", juneLocalTime(12, 10)}, {"codex#gpt-5", juneLocalTime(14, 0)},
                {"codex#old", juneLocalTime(11, 0)}, {"claude#opus", juneLocalTime(14, 0)}},
            {}, "Connected", {}, false,
            {{"o3", "resets in 10m" + dot + "Tue 12:10"}, {"gpt-5", "resets in 2h 0m" + dot + "Tue 14:00"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No status is passed as nullptr, and the block's state then reads as checking.
        const UsageBlock block = usageBlock(codex, c.status ? &*c.status : nullptr, c.modelLimits, c.budget, juneNoon);
        EXPECT_EQ(block.agentId, "codex");
        EXPECT_EQ(block.name, "Codex");
        EXPECT_EQ(block.state, c.status ? c.status->state : ProviderState::checking);
        EXPECT_EQ(block.stateText, c.stateText);
        EXPECT_EQ(block.budgetLine, c.budgetLine);
        EXPECT_EQ(block.budgetWarning, c.warning);
        EXPECT_EQ(block.models, c.models);
    }
}
