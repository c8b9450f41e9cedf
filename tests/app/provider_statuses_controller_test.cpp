/*
 * Tests ProviderStatusesController, the board of per-agent statuses, against a FakeProbe that
 * answers checks and path scans and FakeTimers that supply its clock and timer factory. The
 * fixture overrides providerStatusesProvider, so the first read in each test builds the board with
 * these fakes. Tests drive refreshes, sign-in, limit and model-limit marks, budget changes and
 * agent-settings changes, then read statuses back through the scope. Cooldowns, usage and budgets
 * go through their real providers, so stored rows can be checked directly.
 */
#include "app/provider_statuses_controller.h"

#include "app/agent_settings_controller.h"
#include "app/budgets_controller.h"
#include "app/data_providers.h"
#include "app/state_test_helpers.h"
#include "conversation/budget/budget_evaluation.h"
#include "data/cooldown_repository.h"
#include "data/settings_repository.h"
#include "data/usage_repository.h"
#include "harness/async_helpers.h"
#include "harness/fake_timers.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace varnel;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// A status checker whose answers, delays and failures the test sets per agent.
struct FakeProbe {
    // Per-agent answers. An agent missing here gets connected on a plan, checked at the current
    // fake time.
    QHash<QString, ProviderStatus> results;
    // Milliseconds to wait before answering; zero or absent answers at once.
    QHash<QString, int> delaysMs;
    // Agents whose check throws once any delay is over.
    QSet<QString> failing;
    // Checks started per agent. The count goes up before the delay, so a check still waiting is
    // already counted.
    QHash<QString, int> calls;
    // What scan reports as found on the path.
    QStringList found {"aider"};
    // The executables the last scan was asked about.
    QSet<QString> known;
    // Points at the fixture's fake clock. It must be set before any check runs, because check
    // dereferences it.
    qint64 *now = nullptr;

    // The lambdas capture this, so the FakeProbe must outlive every use of the Probe it hands out.
    ProviderStatusesController::Probe probe()
    {
        return {[this](ProviderConfigPtr config) { return check(std::move(config)); },
            [this](QSet<QString> executables) {
                return scan(std::move(executables));
            }};
    }

    QCoro::Task<ProviderStatus> check(ProviderConfigPtr config)
    {
        const QString id = config->id;
        ++calls[id];
        // The answer and the failure flag are taken before the delay. Changing results while a
        // check waits therefore does not change that check's answer, which the overlapping-refresh
        // test relies on.
        const ProviderStatus result = results.value(id,
            ProviderStatus {.id = id, .state = ProviderState::connected, .checkedAt = *now, .billing = Billing::plan});
        const bool fail = failing.contains(id);
        // The wait uses a real QTimer, not the fake timers, so tests must spin the event loop for
        // it.
        if (const int delay = delaysMs.value(id)) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay);
            co_await timer;
        }
        // The board turns this message into the detail "Check failed: probe broke".
        if (fail)
            throw std::runtime_error("probe broke");
        co_return result;
    }

    QCoro::Task<QStringList> scan(QSet<QString> executables)
    {
        known = executables;
        co_return found;
    }
};

// A connected status billed on an API key, the billing under which a budget takes effect.
ProviderStatus connectedOnApiKey(const QString &id, qint64 now)
{
    return {.id = id, .state = ProviderState::connected, .checkedAt = now, .billing = Billing::apiKey};
}

// A custom agent whose detect command is its id followed by --version.
ProviderConfig customAgent(const QString &id)
{
    ProviderConfig config;
    config.id = id;
    config.name = id;
    config.detectCommand = {id, "--version"};
    config.runCommand = {id};
    return config;
}

class ProviderStatusesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake clock starts at the current epoch seconds. The probe reads the same variable,
        // so elapsing the fake timers moves both.
        timers.now = QDateTime::currentSecsSinceEpoch();
        probe.now = &timers.now;
        // Installed before any read, so the first read of the provider builds the board with the
        // fakes.
        t.scope().override(providerStatusesProvider, [this](const Ref &ref) {
            return std::make_shared<ProviderStatusesController>(ref, probe.probe(), timers.clock(), timers.factory());
        });
    }

    // The board once its first full refresh is over.
    std::shared_ptr<ProviderStatusesController> started()
    {
        auto board = t.scope().read(providerStatusesProvider);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(spinUntil([&] { return !board->isRefreshing(); }));
        return board;
    }

    const ProviderStatus &status(const QString &id)
    {
        const ProviderStatus *found = t.scope().read(providerStatusesProvider)->state().status(id);
        // A static fallback lets a reference be returned when the id is absent; its odd id makes
        // the mismatch obvious.
        static const ProviderStatus missing {.id = "(missing)"};
        EXPECT_TRUE(found) << id.toStdString();
        return found ? *found : missing;
    }

    // Only a manual refresh clears a sign-in problem.
    void refresh(bool manual = false) { runTask(t.scope().read(providerStatusesProvider)->refresh(manual)); }

    void setBudget(const QString &id, std::optional<AgentBudget> budget)
    {
        runTask(t.scope().read(budgetsProvider)->setBudget(id, std::move(budget)));
    }

    // Adds one API-key usage row with the given cost and fixed token counts.
    void spendUsd(const QString &id, double cost)
    {
        runTask(t.scope()
                .read(usageRepositoryProvider)
                ->add({.apiKey = true, .costUsd = cost, .inputTokens = 100, .outputTokens = 10, .providerId = id}));
    }

    // nullopt means no cooldown row is stored under the key.
    [[nodiscard]] std::optional<qint64> storedCooldown(const QString &key)
    {
        return runTask(t.scope().read(cooldownRepositoryProvider)->getResetAt(key));
    }

    // timers and probe are declared before t, so C++ destroys them after it: the scope closes
    // while the fakes still exist.
    testing_support::FakeTimers timers;
    FakeProbe probe;
    state_testing::TestScope t;
};

// A $5 limit; the over-budget test treats its period as a month.
const AgentBudget fiveDollarsAMonth {.kind = BudgetKind::usd, .limit = 5};

} // namespace

TEST_F(ProviderStatusesTest, StartsWithPlaceholdersThenChecksEveryAgentAndScansThePath)
{
    // gemini throws, codex answers not installed, and claude gets the default connected answer.
    probe.failing << "gemini";
    probe.results["codex"]
        = {.id = "codex", .state = ProviderState::notInstalled, .detail = "\"codex\" was not found on PATH."};
    auto board = t.scope().read(providerStatusesProvider);
    const auto &first = board->state();
    // Before any check finishes, the three built-in agents show as placeholders: checking, with no
    // checkedAt.
    ASSERT_EQ(first.statuses.size(), 3u);
    EXPECT_EQ(first.statuses[0].first, "claude");
    EXPECT_EQ(first.statuses[0].second.state, ProviderState::checking);
    EXPECT_EQ(first.statuses[0].second.checkedAt, std::nullopt);
    EXPECT_TRUE(first.isRefreshing);

    ASSERT_TRUE(spinUntil([&] { return !board->isRefreshing(); }));
    EXPECT_EQ(status("claude").state, ProviderState::connected);
    EXPECT_EQ(board->state().statusesById().value("codex").state, ProviderState::notInstalled);
    EXPECT_EQ(status("gemini").state, ProviderState::notInstalled);
    EXPECT_EQ(status("gemini").detail, "Check failed: probe broke");
    // A failed check counts as not installed and leaves the billing unknown.
    EXPECT_EQ(status("gemini").billing, Billing::unknown);
    EXPECT_EQ(board->detectedAgents(), QStringList {"aider"});
    // The scan was asked about the ids of every configured agent.
    EXPECT_EQ(probe.known, (QSet<QString> {"claude", "codex", "gemini"}));
}

TEST_F(ProviderStatusesTest, ASignInProblemLastsUntilAManualRefresh)
{
    auto board = started();
    board->markSignInNeeded("claude", "Not logged in");
    EXPECT_EQ(status("claude").state, ProviderState::loginRequired);

    // An automatic refresh keeps the sign-in mark even though the checker answers connected.
    refresh();
    EXPECT_EQ(status("claude").state, ProviderState::loginRequired) << "the checker says connected";
    EXPECT_EQ(status("claude").detail, "Not logged in");
    refresh(true);
    EXPECT_EQ(status("claude").state, ProviderState::connected);
}

TEST_F(ProviderStatusesTest, ALimitEndsWithTheCooldownAndARecheckOfThatAgentOnly)
{
    auto board = started();
    const qint64 resetAt = timers.now + 90;
    // The cooldown row is stored too, so its deletion on expiry can be checked.
    runTask(t.scope().read(cooldownRepositoryProvider)->setCooldown("claude", resetAt, std::nullopt));
    board->markLimited("claude", resetAt);
    EXPECT_EQ(status("claude").state, ProviderState::limitReached);
    EXPECT_EQ(status("claude").resetAt, resetAt);

    // A refresh shows the limit instead of "checking" while it runs.
    probe.delaysMs["claude"] = 20;
    probe.results["claude"] = {.id = "claude", .state = ProviderState::limitReached, .resetAt = resetAt};
    auto refreshing = board->refresh();
    EXPECT_EQ(status("claude").state, ProviderState::limitReached);
    runTask(std::move(refreshing));

    // With the override gone, the recheck after expiry answers connected.
    probe.results.remove("claude");
    probe.delaysMs.remove("claude");
    const QHash<QString, int> callsBefore = probe.calls;
    // Fires fake timers until the clock reaches the reset or no timer is left to fire.
    while (timers.now < resetAt && timers.elapse()) { }
    ASSERT_TRUE(spinUntil([&] { return status("claude").state == ProviderState::connected; }));
    // Expiry rechecks claude exactly once and leaves codex unchecked.
    EXPECT_EQ(probe.calls["claude"], callsBefore["claude"] + 1);
    EXPECT_EQ(probe.calls["codex"], callsBefore["codex"]);
    EXPECT_EQ(storedCooldown("claude"), std::nullopt) << "the expired row is deleted";
}

TEST_F(ProviderStatusesTest, AModelLimitLeavesTheAgentAloneAndGoesWhenItExpires)
{
    auto board = started();
    // A model limit is keyed by agent and model joined with '#'.
    runTask(t.scope().read(cooldownRepositoryProvider)->setCooldown("codex#o3", timers.now + 30, std::nullopt));
    board->markModelLimited("codex", "o3", timers.now + 30);
    EXPECT_EQ(board->state().modelLimits.value("codex#o3"), timers.now + 30);
    // A model limit does not change the agent's own state.
    EXPECT_EQ(status("codex").state, ProviderState::connected);

    const int codexChecks = probe.calls["codex"];
    timers.elapse();
    ASSERT_TRUE(spinUntil([&] { return board->state().modelLimits.isEmpty(); }));
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the expiry's work did not end";
    // A model limit's expiry removes it without rechecking the agent.
    EXPECT_EQ(probe.calls["codex"], codexChecks);
    EXPECT_EQ(storedCooldown("codex#o3"), std::nullopt);

    // A reset five seconds in the past is dropped instead of kept.
    board->markModelLimited("codex", "mini", timers.now - 5);
    ASSERT_TRUE(spinUntil([&] { return board->state().modelLimits.isEmpty(); })) << "a reset already past never stays";
}

TEST_F(ProviderStatusesTest, StoredModelLimitsAreMergedWithThoseMarkedMeanwhile)
{
    auto board = started();
    const auto cooldowns = t.scope().read(cooldownRepositoryProvider);
    runTask(cooldowns->setCooldown("codex#o3", timers.now + 300, std::nullopt));
    // An already expired stored row is not loaded.
    runTask(cooldowns->setCooldown("claude#old", timers.now - 300, std::nullopt));
    // A key without '#' is an agent cooldown, not a model limit.
    runTask(cooldowns->setCooldown("gemini", timers.now + 300, std::nullopt));
    auto refreshing = board->refresh();
    // Marked while the refresh reads stored limits; the merge must keep it.
    board->markModelLimited("claude", "opus", timers.now + 60);
    runTask(std::move(refreshing));
    EXPECT_EQ(board->state().modelLimits,
        (QHash<QString, qint64> {{"codex#o3", timers.now + 300}, {"claude#opus", timers.now + 60}}));
}

TEST_F(ProviderStatusesTest, AUsedUpBudgetMakesTheAgentOverBudgetUntilThePeriodEnds)
{
    probe.results["claude"] = connectedOnApiKey("claude", timers.now);
    setBudget("claude", fiveDollarsAMonth);
    // Two spends of $2.50 reach the $5 limit exactly, and reaching the limit already counts as
    // used up.
    spendUsd("claude", 2.5);
    spendUsd("claude", 2.5);
    started();
    // The reset shown is the end of the current month.
    const qint64 monthEnd = *periodEnd(BudgetPeriod::month, timers.now);
    EXPECT_EQ(status("claude").state, ProviderState::overBudget);
    EXPECT_EQ(status("claude").resetAt, monthEnd);
    EXPECT_EQ(status("claude").detail, "Varnel budget: $5 of $5 this month");

    // Raising the budget brings it back; lowering it again takes it away.
    setBudget("claude", AgentBudget {.kind = BudgetKind::usd, .limit = 10});
    ASSERT_TRUE(spinUntil([&] { return status("claude").state == ProviderState::connected; }));
    EXPECT_EQ(status("claude").resetAt, std::nullopt);
    setBudget("claude", fiveDollarsAMonth);
    ASSERT_TRUE(spinUntil([&] { return status("claude").state == ProviderState::overBudget; }));

    // The next month starts: the spending of the last one no longer counts.
    ASSERT_TRUE(timers.jumpTo(monthEnd));
    ASSERT_TRUE(spinUntil([&] { return status("claude").state == ProviderState::connected; }));
}

TEST_F(ProviderStatusesTest, ABudgetOnlyCountsForAKnownCostOnAnApiKey)
{
    probe.results["claude"] = connectedOnApiKey("claude", timers.now);
    probe.results["gemini"] = {.id = "gemini", .state = ProviderState::disabled, .checkedAt = timers.now};
    setBudget("claude", AgentBudget {.kind = BudgetKind::usd, .limit = 1, .inputPrice = 3});
    setBudget("codex", AgentBudget {.kind = BudgetKind::usd, .limit = 1});
    setBudget("gemini", AgentBudget {.kind = BudgetKind::usd, .limit = 1});
    // Tokens without a cost and no output price: the cost cannot be computed.
    runTask(t.scope()
            .read(usageRepositoryProvider)
            ->add({.apiKey = true, .inputTokens = 10'000'000, .providerId = "claude"}));
    // codex gets the default plan billing, so its $3 spend does not matter.
    spendUsd("codex", 3);
    spendUsd("gemini", 3);
    started();
    EXPECT_EQ(status("claude").state, ProviderState::connected);
    EXPECT_EQ(status("codex").state, ProviderState::connected) << "on a plan, a budget has no effect";
    // A disabled agent stays disabled whatever its budget.
    EXPECT_EQ(status("gemini").state, ProviderState::disabled);
}

TEST_F(ProviderStatusesTest, AnOlderCheckNeverOverwritesANewerCheckOrAMark)
{
    auto board = started();
    // Two overlapping refreshes, the older one quicker: only the newer one's results count.
    probe.delaysMs["claude"] = 5;
    probe.results["claude"] = {.id = "claude", .state = ProviderState::connected, .version = "1.0"};
    auto older = board->refresh();
    probe.delaysMs["claude"] = 40;
    probe.results["claude"] = {.id = "claude", .state = ProviderState::connected, .version = "2.0"};
    auto newer = board->refresh();
    runTask(std::move(older));
    EXPECT_TRUE(board->isRefreshing()) << "the newer refresh is still running";
    // The older result was dropped, so claude still shows checking with no version.
    EXPECT_EQ(status("claude").state, ProviderState::checking);
    EXPECT_EQ(status("claude").version, std::nullopt);
    runTask(std::move(newer));
    EXPECT_EQ(status("claude").version, "2.0");
    EXPECT_FALSE(board->isRefreshing());

    // A check that started before a limit was marked does not undo the mark.
    probe.delaysMs["claude"] = 20;
    auto checking = board->refresh();
    board->markLimited("claude", timers.now + 600);
    runTask(std::move(checking));
    EXPECT_EQ(status("claude").state, ProviderState::limitReached);
}

TEST_F(ProviderStatusesTest, AgentsAddedAndRemovedInTheSettingsComeAndGo)
{
    auto board = started();
    const auto settings = t.scope().read(agentSettingsProvider);
    // Saving an agent adds it to the board and checks it; it is placed last.
    runTask(settings->saveAgent(customAgent("mine")));
    ASSERT_TRUE(spinUntil([&] { return board->state().status("mine") && !board->isRefreshing(); }));
    EXPECT_EQ(status("mine").state, ProviderState::connected);
    EXPECT_EQ(board->state().statuses.back().first, "mine");

    runTask(settings->removeAgent("mine"));
    ASSERT_TRUE(spinUntil([&] { return !board->state().status("mine") && !board->isRefreshing(); }));
    // Refreshing one id that the settings no longer hold adds nothing.
    runTask(board->refreshOne("mine"));
    EXPECT_EQ(board->state().status("mine"), nullptr) << "an agent the registry lacks is not checked";
}

TEST_F(ProviderStatusesTest, ABudgetRecheckNeverBringsBackAnAgentThatLeft)
{
    probe.results["mine"] = connectedOnApiKey("mine", timers.now);
    const auto settings = t.scope().read(agentSettingsProvider);
    // The settings must finish loading before the agent is saved.
    ASSERT_TRUE(spinUntil([&] { return settings->isLoaded(); }));
    runTask(settings->saveAgent(customAgent("mine")));
    auto board = started();
    ASSERT_TRUE(spinUntil([&] { return board->state().status("mine") && !board->isRefreshing(); }));
    // Set while nothing is spent, so the recheck of the changed budgets leaves it connected.
    setBudget("mine", fiveDollarsAMonth);
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the recheck of the budgets did not end";
    ASSERT_EQ(status("mine").state, ProviderState::connected);
    // $6 against the $5 limit makes the budget used up.
    spendUsd("mine", 6);

    // The recheck, the removal and a refresh start together. The recheck still finds the budget
    // used up, yet the agent must stay gone afterwards.
    auto recheck = board->recheckBudget("mine");
    auto removal = settings->removeAgent("mine");
    auto refreshing = board->refresh();
    const auto budget = runTask(std::move(recheck));
    ASSERT_TRUE(budget && budget->isUsedUp());
    runTask(std::move(removal));
    runTask(std::move(refreshing));
    EXPECT_EQ(board->state().status("mine"), nullptr);
}

TEST_F(ProviderStatusesTest, ChecksThatFinishAfterTheScopeClosedChangeNothing)
{
    probe.results["claude"] = connectedOnApiKey("claude", timers.now);
    setBudget("claude", fiveDollarsAMonth);
    auto board = started();
    probe.delaysMs["claude"] = 20;
    auto refreshing = board->refresh();
    // A view still holds the board while the application closes.
    t.close();
    runTask(std::move(refreshing));
    // Two checks: the first refresh and the one that finished after the close.
    EXPECT_EQ(probe.calls["claude"], 2);
    // Results arriving after the close are dropped, so the status stays checking and the board
    // still reports refreshing.
    EXPECT_EQ(board->state().status("claude")->state, ProviderState::checking);
    EXPECT_TRUE(board->isRefreshing());
}

TEST_F(ProviderStatusesTest, ACheckThatFailsAfterTheBoardIsGoneTouchesNothingOfIt)
{
    bool boardGone = false;
    t.scope().override(providerStatusesProvider, [&](const Ref &ref) {
        // Wraps the fake clock so that any read after the board is destroyed fails the test.
        auto clock = [&, fake = timers.clock()] {
            EXPECT_FALSE(boardGone) << "the clock of a destroyed board was read";
            return fake();
        };
        return std::make_shared<ProviderStatusesController>(ref, probe.probe(), clock, timers.factory());
    });
    auto board = started();
    probe.delaysMs["claude"] = 20;
    probe.failing.insert("claude");
    auto refreshing = board->refresh();
    // Nothing holds the board once the application has closed.
    const QPointer<ProviderStatusesController> watched(board.get());
    board.reset();
    t.close();
    // QPointer turns null once the QObject is deleted, which proves the board is gone.
    ASSERT_TRUE(spinUntil([&] { return watched.isNull(); }));
    boardGone = true;
    runTask(std::move(refreshing));
    // The failing check still ran and ended without touching the destroyed board.
    EXPECT_EQ(probe.calls["claude"], 2);
}
