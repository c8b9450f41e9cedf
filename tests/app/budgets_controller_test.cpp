/*
 * Tests the budgets controller, which keeps one budget per agent in an ordered map and stores the
 * whole map as a single encoded "budgets" setting, plus the budget preview provider. loaded()
 * reads the controller and waits until the scope has no kept work running, which is how these
 * tests tell that the asynchronous load is over. The tests check load order, a failed decode, that
 * setBudget moves an agent to the end and rewrites every budget, that a budget set during the load
 * survives it, that a failed read never lets a later save drop the stored budgets, and the
 * preview's use of API-key usage.
 */
#include "app/budgets_controller.h"

#include "app/budget_preview_provider.h"
#include "app/data_providers.h"
#include "data/usage_repository.h"

#include "app/state_test_helpers.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Shared fixtures: a 5 USD limit with the other fields left at their defaults, a one-million-token
// limit over the total period, and a 20 USD limit with input and output prices.
const AgentBudget fiveDollars {.kind = BudgetKind::usd, .limit = 5};
const AgentBudget manyTokens {.kind = BudgetKind::tokens, .limit = 1e6, .period = BudgetPeriod::total};
const AgentBudget priced {.kind = BudgetKind::usd, .limit = 20, .inputPrice = 3, .outputPrice = 15};

class BudgetsControllerTest : public ::testing::Test
{
protected:
    // The controller once its load has run: the load is work the scope keeps.
    std::shared_ptr<BudgetsController> loaded()
    {
        auto controller = t.scope().read(budgetsProvider);
        EXPECT_TRUE(testing_support::spinUntil([&] { return t.scope().keptRunning() == 0; }));
        return controller;
    }

    state_testing::TestScope t;
};

} // namespace

TEST_F(BudgetsControllerTest, LoadsTheStoredBudgetsInTheirOrder)
{
    t.store("budgets", AgentBudget::encodeAll({{"codex", priced}, {"claude", fiveDollars}}));
    // The expected map lists codex before claude, as they were stored, not sorted by name.
    EXPECT_EQ(loaded()->state(), (BudgetMap {{"codex", priced}, {"claude", fiveDollars}}));
}

TEST_F(BudgetsControllerTest, UnreadableStoredTextGivesNoBudgets)
{
    // A limit stored as a string does not decode, and the whole setting then gives an empty map
    // rather than a partial one.
    t.store("budgets", R"({"codex":{"limit":"5"}})");
    auto controller = loaded();
    EXPECT_TRUE(controller->state().empty());
}

TEST_F(BudgetsControllerTest, SetBudgetMovesTheAgentToTheEndAndStoresEveryBudget)
{
    t.store("budgets", AgentBudget::encodeAll({{"claude", fiveDollars}, {"codex", priced}}));
    auto controller = loaded();
    int changes = 0;
    // Counts stateChanged signals so the test can check each setBudget call emits exactly one.
    QObject::connect(controller.get(), &StateNotifier::stateChanged, [&] { ++changes; });

    // claude, first in the stored map, moves behind codex once it is set again: {claude, codex}
    // becomes {codex, claude}.
    runTask(controller->setBudget("claude", manyTokens));
    EXPECT_EQ(controller->state(), (BudgetMap {{"codex", priced}, {"claude", manyTokens}}));
    EXPECT_EQ(AgentBudget::decodeAll(t.stored("budgets")), controller->state());

    // Passing nullopt removes the agent's budget; the stored text then holds only claude.
    runTask(controller->setBudget("codex", std::nullopt));
    EXPECT_EQ(AgentBudget::decodeAll(t.stored("budgets")), (BudgetMap {{"claude", manyTokens}}));
    EXPECT_EQ(changes, 2);
}

TEST_F(BudgetsControllerTest, RemovingABudgetThatIsNotThereStillWritesTheSetting)
{
    auto controller = loaded();
    // Even with nothing to remove the whole map is rewritten, here as the empty object "{}".
    runTask(controller->setBudget("gemini", std::nullopt));
    EXPECT_EQ(t.stored("budgets"), "{}");
}

TEST_F(BudgetsControllerTest, ABudgetSetBeforeTheLoadFinishedIsKeptWithTheStoredOnes)
{
    t.store("budgets", AgentBudget::encodeAll({{"codex", priced}, {"claude", fiveDollars}}));
    auto controller = t.scope().read(budgetsProvider);
    // The budget is set while the load is still pending; the expected map shows the load merges
    // the stored codex budget in without reverting claude.
    runTask(controller->setBudget("claude", manyTokens));
    // The load is work the scope keeps: over once nothing kept runs.
    ASSERT_TRUE(testing_support::spinUntil([&] { return t.scope().keptRunning() == 0; }));
    const BudgetMap expected {{"codex", priced}, {"claude", manyTokens}};
    EXPECT_EQ(controller->state(), expected);
    EXPECT_EQ(AgentBudget::decodeAll(t.stored("budgets")), expected);
}

TEST_F(BudgetsControllerTest, AFailedReadNeverLetsASaveOverwriteTheStoredBudgets)
{
    t.store("budgets", AgentBudget::encodeAll({{"codex", priced}}));
    // With the table renamed, the load's read fails and the controller falls back to an empty map.
    t.exec("ALTER TABLE settings RENAME TO settings_away");
    auto controller = loaded();
    EXPECT_TRUE(controller->state().empty()) << "a failed read falls back to no budgets";

    // While the table is still away the save fails before it writes anything.
    EXPECT_ANY_THROW(runTask(controller->setBudget("claude", fiveDollars)));
    t.exec("ALTER TABLE settings_away RENAME TO settings");

    // Once the table is back, the next save still keeps the stored codex budget and the claude
    // budget from the failed save, so a save never writes from the empty fallback alone.
    runTask(controller->setBudget("gemini", manyTokens));
    const BudgetMap expected {{"codex", priced}, {"claude", fiveDollars}, {"gemini", manyTokens}};
    EXPECT_EQ(controller->state(), expected);
    EXPECT_EQ(AgentBudget::decodeAll(t.stored("budgets")), expected);
}

TEST_F(BudgetsControllerTest, APreviewEvaluatesTheSavedBudgetOverTheApiKeyUsageAndGoesWhenUnwatched)
{
    const auto usage = t.scope().read(usageRepositoryProvider);
    // Only the codex row marked as an API-key row counts: the 9.00 non-API-key row and claude's
    // row are left out, so the used amount is 1.25.
    runTask(usage->add({.apiKey = true, .costUsd = 1.25, .inputTokens = 10, .providerId = "codex"}));
    runTask(usage->add({.apiKey = false, .costUsd = 9.0, .inputTokens = 10, .providerId = "codex"}));
    runTask(usage->add({.apiKey = true, .costUsd = 2.0, .inputTokens = 10, .providerId = "claude"}));

    const BudgetPreviewKey key {"codex", fiveDollars};
    // watch keeps the preview alive while the returned handle is held.
    auto preview = t.scope().watch(budgetPreviewProvider, key);
    ASSERT_TRUE(spinUntil([&] { return !preview->isLoading(); }));
    ASSERT_TRUE(preview->value());
    EXPECT_DOUBLE_EQ(preview->value()->used, 1.25);
    // fiveDollars sets no period, and the description shows it as "this month".
    EXPECT_EQ(preview->value()->describe(), "$1.25 of $5 this month");

    // Dropping the last watch removes the preview entry from the scope.
    preview.release();
    EXPECT_FALSE(t.scope().exists(budgetPreviewProvider, key));
}
