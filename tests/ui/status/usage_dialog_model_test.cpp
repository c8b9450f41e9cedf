/*
 * Checks that UsageDialogModel, built on an AgentStatesWorld's scope with its clock pinned, lists
 * one block per registry agent in registry order. Each block carries a state text, a budget line,
 * a warning flag and its models. The test also checks that the model follows a changed budget and
 * lets go of its budget preview reading once made inactive. The model works only after setScope,
 * and its budget lines come in asynchronously, so the test spins until they show before it checks
 * anything.
 */
#include "ui/agent_states_world.h"

#include "harness/async_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/budget_preview_provider.h"
#include "app/budgets_controller.h"
#include "runtime/provider_registry.h"
#include "ui/shell/view_clock.h"
#include "ui/status/usage_dialog_model.h"

#include <QDateTime>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Answers the block whose agentId matches. When none does, it records a non-fatal failure and
// answers an empty map, so later lookups read empty values instead of ending the test.
QVariantMap blockOf(const UsageDialogModel &model, const QString &agentId)
{
    for (const QVariant &block : model.blocks()) {
        if (block.toMap().value("agentId").toString() == agentId)
            return block.toMap();
    }
    ADD_FAILURE() << "no block for " << agentId.toStdString();
    return {};
}

} // namespace

TEST(UsageDialogModelTest, BlocksInRegistryOrderWithTimesBudgetsAndModels)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    // The dialog reads the time when it draws; here it is the moment the limits were set.
    const qint64 now = agents.states().limitedUntil - 90 * 60;
    // The pinned now lies 90 minutes (5400 seconds) before limitedUntil, which is why the limited
    // agent reads "resets in 1h 30m". The clock answers milliseconds, hence now * 1000.
    agents.scope().override(viewClockProvider, [now](const Ref &) {
        return std::make_shared<ViewClock>(ViewClock {[now] {
            return now * 1000;
        }});
    });
    // The states settle before the budget is set and the model is built, so the texts checked
    // below do not race the checks.
    agents.waitForAllChecks();
    runTask(agents.scope().read(budgetsProvider)->setBudget(fakeAgentId, AgentBudget {.limit = 20}));

    UsageDialogModel model;
    model.setScope(&agents.scope());
    // Budget lines arrive after the blocks. Both agents with a budget must have one before the
    // blocks are compared.
    ASSERT_TRUE(spinUntil([&] {
        return blockOf(model, "budget").value("budgetLine").toString() != ""
            && blockOf(model, "fake").value("budgetLine").toString() != "";
    }));

    // The block order must be the provider registry's config order, with one block per config;
    // this world has nine.
    QStringList order;
    for (const QVariant &block : model.blocks())
        order << block.toMap().value("agentId").toString();
    QStringList registryOrder;
    for (const auto &config : agents.scope().read(providerRegistryProvider)->configs())
        registryOrder << config->id;
    EXPECT_EQ(order, registryOrder);
    EXPECT_EQ(order.size(), 9);

    // The model joins a reset duration and its weekday and time with a middle dot between spaces.
    const QString dot = QString::fromUtf8(" \u00b7 ");
    const QVariantMap limited = blockOf(model, "limited");
    EXPECT_EQ(limited.value("state").toString(), "limitReached");
    // The expected reset moment is formatted in a fixed US English locale as short weekday and
    // 24-hour time.
    EXPECT_EQ(limited.value("stateText").toString(),
        "resets in 1h 30m" + dot
            + QLocale(QLocale::English, QLocale::UnitedStates)
                .toString(QDateTime::fromSecsSinceEpoch(agents.states().limitedUntil), "ddd HH:mm"));
    const QVariantList limitedModels = limited.value("models").toList();
    ASSERT_EQ(limitedModels.size(), 1);
    EXPECT_EQ(limitedModels[0].toMap().value("model").toString(), "big-model");
    // Only the prefix is compared: the big model resets 150 minutes after the pinned now, and its
    // day and time follow the dot.
    EXPECT_TRUE(limitedModels[0].toMap().value("when").toString().startsWith("resets in 2h 30m" + dot));

    const QVariantMap budget = blockOf(model, "budget");
    EXPECT_EQ(budget.value("stateText").toString(), "Budget reached");
    // At $5 spent of a $5 limit the budget is used up, which gives both "Budget reached" and the
    // warning flag.
    EXPECT_EQ(budget.value("budgetLine").toString(), "Budget: $5 of $5 this month");
    EXPECT_TRUE(budget.value("budgetWarning").toBool());

    const QVariantMap fake = blockOf(model, fakeAgentId);
    EXPECT_EQ(fake.value("stateText").toString(), "Connected");
    // With a $20 limit and nothing spent, the line reads $0 and no warning is raised.
    EXPECT_EQ(fake.value("budgetLine").toString(), "Budget: $0 of $20 this month");
    EXPECT_FALSE(fake.value("budgetWarning").toBool());
    EXPECT_EQ(fake.value("models").toList().size(), 1);

    // An agent that is not installed gets neither a budget line nor any models.
    const QVariantMap missing = blockOf(model, "missing");
    EXPECT_EQ(missing.value("stateText").toString(), "Not installed");
    EXPECT_EQ(missing.value("budgetLine").toString(), "");
    EXPECT_TRUE(missing.value("models").toList().isEmpty());
    EXPECT_EQ(blockOf(model, "claude").value("stateText").toString(), "Disabled");

    // A changed budget is read again; closing the dialog lets its readings go.
    runTask(agents.scope().read(budgetsProvider)->setBudget(fakeAgentId, AgentBudget {.limit = 30}));
    EXPECT_TRUE(spinUntil(
        [&] { return blockOf(model, fakeAgentId).value("budgetLine").toString() == "Budget: $0 of $30 this month"; }));
    // Preview readings are keyed by agent and budget, so the $30 limit names a reading of its own,
    // and it must exist while the model is active.
    const BudgetPreviewKey reading {fakeAgentId, AgentBudget {.limit = 30}};
    EXPECT_TRUE(agents.scope().exists(budgetPreviewProvider, reading));
    // Once inactive, the model releases that reading. Its removal can lag, so the test spins until
    // it is gone.
    model.setActive(false);
    EXPECT_TRUE(spinUntil([&] { return !agents.scope().exists(budgetPreviewProvider, reading); }));
}
