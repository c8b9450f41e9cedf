/*
 * Tests the budget section form model in a test scope whose provider-status board is replaced by
 * one that answers at once with the billing each test picks per agent. Each test first seeds
 * stored budgets or usage records. It then builds the model with section(), only after the stored
 * budgets are read and the board holds a status for the agent. After that it drives the setters,
 * save() and remove(), and checks the model's texts, its usage preview and the raw "budgets"
 * setting. Failed writes and reads come from renaming database tables away and back. Slow reads
 * come from holding the database or overriding the preview provider.
 */
#include "ui/agents/budget_section_model.h"

#include "app/budget_preview_provider.h"
#include "app/budgets_controller.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "data/app_database.h"
#include "data/usage_repository.h"
#include "models/provider_config.h"

#include "app/state_test_helpers.h"
#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "harness/qt_printers.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

class BudgetSectionTest : public ::testing::Test
{
protected:
    BudgetSectionTest()
    {
        // The board answers every check at once with the billing the test chose.
        t.scope().override(providerStatusesProvider, [this](const Ref &ref) {
            // The probe captures this, so billing is looked up when a check runs, not when the
            // override is made. Tests therefore fill billing before calling section(). An agent
            // missing from billing is reported as Billing::apiKey.
            ProviderStatusesController::Probe probe {[this](ProviderConfigPtr config) -> QCoro::Task<ProviderStatus> {
                                                         co_return ProviderStatus {.id = config->id,
                                                             .state = ProviderState::connected,
                                                             .checkedAt = 1,
                                                             .billing = billing.value(config->id, Billing::apiKey)};
                                                     },
                [](QSet<QString>) -> QCoro::Task<QStringList> {
                    co_return QStringList();
                }};
            return std::make_shared<ProviderStatusesController>(ref, probe);
        });
    }

    // A section over the stored budgets, once the stored ones are read and the board checked.
    std::unique_ptr<BudgetSectionModel> section(const QString &agentId)
    {
        (void)t.scope().read(budgetsProvider);
        auto board = t.scope().read(providerStatusesProvider);
        // The model is made only once the board has stopped refreshing and holds a status for this
        // agent, so billing-dependent texts such as billingText() are already final when the model
        // first reads them.
        spinUntil([&] { return !board->isRefreshing() && board->state().status(agentId); });
        EXPECT_TRUE(testing_support::spawnedTasksEnd()) << "the stored budgets were not read";
        auto model = std::make_unique<BudgetSectionModel>();
        model->setScope(&t.scope());
        model->setAgentId(agentId);
        return model;
    }

    // Writes one API-key usage record for the agent and blocks until the repository's add
    // finishes. A nullopt cost records tokens with no dollar amount.
    void addUsage(const QString &agentId, std::optional<double> cost, qint64 input, qint64 output)
    {
        runTask(t.scope()
                .read(usageRepositoryProvider)
                ->add({.apiKey = true,
                    .costUsd = cost,
                    .inputTokens = input,
                    .outputTokens = output,
                    .providerId = agentId}));
    }

    // True once no save or removal is running and the usage preview is not loading. Tests wait on
    // this before asserting the usage line.
    static bool settled(const BudgetSectionModel &model)
    {
        return !model.isBusy() && model.usage()->status() != BudgetPreview::Status::loading;
    }

    // Decodes the raw "budgets" setting, so assertions see what was written, not what the model
    // holds in memory.
    [[nodiscard]] BudgetMap storedBudgets() { return AgentBudget::decodeAll(t.stored("budgets")); }

    // Billing per agent id, read by the probe each time it checks an agent.
    QHash<QString, Billing> billing;
    state_testing::TestScope t;
};

} // namespace

TEST_F(BudgetSectionTest, StartsFromTheStoredBudget)
{
    t.store("budgets",
        AgentBudget::encodeAll({{"codex",
            {.kind = BudgetKind::usd,
                .limit = 2.5,
                .period = BudgetPeriod::total,
                .inputPrice = 3,
                .outputPrice = 15}}}));
    // Usage of 1.25 against a total limit of 2.5 gives "$1.25 of $2.50". Amounts with cents show
    // two decimals, while whole amounts show none, as "$5" does further down.
    addUsage("codex", 1.25, 10, 10);
    auto model = section("codex");
    EXPECT_EQ(model->agentName(), "Codex CLI");
    EXPECT_EQ(model->kind(), "usd");
    EXPECT_EQ(model->period(), "total");
    // The limit field shows the stored number as typed text ("2.5"), not in the currency form the
    // usage line uses.
    EXPECT_EQ(model->limitText(), "2.5");
    EXPECT_EQ(model->inputPriceText(), "3");
    // The budget stored no cached price, so that field stays empty.
    EXPECT_EQ(model->cachedPriceText(), "");
    EXPECT_EQ(model->outputPriceText(), "15");
    EXPECT_TRUE(model->hasSavedBudget());
    EXPECT_EQ(model->saveLabel(), "Update budget");
    // The usage line appears only after the preview read settles, so it is awaited rather than
    // read at once.
    ASSERT_TRUE(spinUntil([&] { return settled(*model); }));
    EXPECT_EQ(model->usage()->text(), "Used: $1.25 of $2.50 in total");
    EXPECT_FALSE(model->usage()->isUsedUp());
}

TEST_F(BudgetSectionTest, WithoutAStoredBudgetTheFormIsEmpty)
{
    auto model = section("claude");
    EXPECT_EQ(model->kind(), "usd");
    // With nothing stored the form falls back to a dollar budget per month.
    EXPECT_EQ(model->period(), "month");
    EXPECT_EQ(model->limitText(), "");
    EXPECT_FALSE(model->hasSavedBudget());
    EXPECT_EQ(model->saveLabel(), "Set budget");
    EXPECT_EQ(model->usage()->status(), BudgetPreview::Status::none);
    EXPECT_EQ(model->usage()->text(), "");
    EXPECT_EQ(model->limitHint(), "100");
    EXPECT_EQ(model->limitPrefix(), "$ ");
    EXPECT_EQ(model->limitSuffix(), "");

    // Switching the kind changes the limit's hint, prefix and suffix in the same call, with no
    // save needed.
    model->setKind("tokens");
    EXPECT_EQ(model->limitHint(), "1000000000");
    EXPECT_EQ(model->limitPrefix(), "");
    EXPECT_EQ(model->limitSuffix(), "tokens");
}

TEST_F(BudgetSectionTest, PricesAreAskedOnlyOfAnAgentThatDoesNotReportItsCost)
{
    auto claude = section("claude");
    auto codex = section("codex");
    EXPECT_TRUE(claude->isAvailable());
    // Claude reports its cost, so no prices are asked. Codex does not, so prices are asked, but
    // only while the kind is "usd".
    EXPECT_FALSE(claude->needsPrices());
    EXPECT_TRUE(codex->needsPrices());
    QSignalSpy kindChanges(codex.get(), &BudgetSectionModel::kindChanged);
    codex->setKind("tokens");
    EXPECT_FALSE(codex->needsPrices());
    // kindChanged fires once for one change of kind.
    EXPECT_EQ(kindChanges.count(), 1);
    codex->setKind("usd");
    EXPECT_TRUE(codex->needsPrices());
}

TEST_F(BudgetSectionTest, SavesTheBudgetAndFollowsItsUsage)
{
    addUsage("claude", 4.5, 100, 10);
    auto model = section("claude");
    QSignalSpy saved(model.get(), &BudgetSectionModel::saved);
    // A leading "$" is accepted in the limit text. The stored budget keeps only limit 5, with
    // every other field at its default.
    model->setLimitText("$5");
    model->save();
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && model->hasSavedBudget(); }));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(storedBudgets(), (BudgetMap {{"claude", {.limit = 5}}}));
    EXPECT_EQ(model->saveLabel(), "Update budget");
    EXPECT_EQ(model->errorText(), "");
    // 4.50 used of a 5-dollar limit is below the limit, so the budget is not used up.
    EXPECT_EQ(model->usage()->text(), "Used: $4.50 of $5 this month");
    EXPECT_FALSE(model->usage()->isUsedUp());

    model->setLimitText("4.5");
    model->save();
    // The loop waits for the second save's limit to be saved, not just for any saved budget.
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && model->savedBudget()->limit == 4.5; }));
    EXPECT_EQ(model->usage()->text(), "Used: $4.50 of $4.50 this month");
    // Used 4.50 of 4.50: usage equal to the limit already counts as used up.
    EXPECT_TRUE(model->usage()->isUsedUp());
}

TEST_F(BudgetSectionTest, SwitchingToTokensLeavesThePricesTypedBeforeUnsaved)
{
    auto model = section("codex");
    // Thousands separators are accepted: "1,000,000" is stored as 1e6.
    model->setLimitText("1,000,000");
    model->setInputPriceText("3");
    model->setOutputPriceText("15");
    model->setKind("tokens");
    model->setPeriod("total");
    model->save();
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && model->hasSavedBudget(); }));
    // A token budget is stored without the input and output prices, though they were typed before
    // the kind changed.
    EXPECT_EQ(storedBudgets(),
        (BudgetMap {{"codex", {.kind = BudgetKind::tokens, .limit = 1e6, .period = BudgetPeriod::total}}}));
    EXPECT_EQ(model->usage()->text(), "Used: 0 of 1M tokens in total");
    // The fields keep what was typed.
    EXPECT_EQ(model->inputPriceText(), "3");
}

TEST_F(BudgetSectionTest, AWrongFieldSavesNothingAndTheErrorStaysUntilTheNextSave)
{
    auto model = section("codex");
    model->setLimitText("20");
    model->setInputPriceText("-1");
    model->setOutputPriceText("15");
    model->save();
    // A negative price is refused at save() itself, with nothing left running.
    EXPECT_EQ(model->errorText(),
        "Codex CLI does not report its cost, so enter your model's input and output price per 1M tokens.");
    EXPECT_FALSE(model->isBusy());
    model->setKind("tokens");
    model->setLimitText("");
    // Editing the kind and limit after a failed save leaves the old error in place. Only the next
    // save() replaces it.
    EXPECT_EQ(model->errorText(),
        "Codex CLI does not report its cost, so enter your model's input and output price per 1M tokens.");
    model->save();
    // Now the kind is "tokens" and the limit is empty, so the error turns to the token-count one.
    EXPECT_EQ(model->errorText(), "Enter a number of tokens, e.g. 1000000000.");
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    // Neither failed save wrote the setting.
    EXPECT_EQ(t.stored("budgets"), std::nullopt);

    model->setLimitText("10");
    model->save();
    // A valid save() clears the error at once, before its write completes.
    EXPECT_EQ(model->errorText(), "");
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && model->hasSavedBudget(); }));
}

TEST_F(BudgetSectionTest, RemoveEmptiesTheLimitAndKeepsTheOtherFields)
{
    t.store("budgets",
        AgentBudget::encodeAll({{"codex", {.limit = 100, .inputPrice = 3, .outputPrice = 15}},
            {"claude", {.kind = BudgetKind::tokens, .limit = 5e6}}}));
    auto model = section("codex");
    // The period is changed before removal to show the removal keeps unsaved edits to the other
    // fields.
    model->setPeriod("total");
    QSignalSpy removed(model.get(), &BudgetSectionModel::removed);
    model->remove();
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && !model->hasSavedBudget(); }));
    EXPECT_EQ(removed.count(), 1);
    // Only the codex entry is gone, and claude's token budget is written back unchanged.
    EXPECT_EQ(storedBudgets(), (BudgetMap {{"claude", {.kind = BudgetKind::tokens, .limit = 5e6}}}));
    EXPECT_EQ(model->limitText(), "");
    EXPECT_EQ(model->saveLabel(), "Set budget");
    EXPECT_EQ(model->usage()->status(), BudgetPreview::Status::none);
    EXPECT_EQ(model->period(), "total");
    EXPECT_EQ(model->inputPriceText(), "3");
    EXPECT_EQ(model->outputPriceText(), "15");
}

TEST_F(BudgetSectionTest, AFailedSaveIsShownAndTheFormStaysAsItWas)
{
    auto model = section("claude");
    // Renaming the settings table makes the budget write fail until it is renamed back.
    t.exec("ALTER TABLE settings RENAME TO settings_away");
    model->setLimitText("50");
    // The failing write may be answered before save() returns, so busy is watched, not sampled.
    QSignalSpy busy(model.get(), &BudgetSectionModel::busyChanged);
    model->save();
    ASSERT_TRUE(spinUntil([&] { return !model->isBusy(); }));
    // Two busyChanged signals: one on when save() starts, one off when the failure comes back.
    EXPECT_EQ(busy.count(), 2) << "busy while saving, then not";
    EXPECT_TRUE(model->errorText().startsWith("Could not save the budget: ")) << model->errorText().toStdString();
    EXPECT_FALSE(model->hasSavedBudget());
    // The typed limit survives the failed save, so the user can retry without retyping.
    EXPECT_EQ(model->limitText(), "50");

    // Once the settings can be written again, the same button stores the budget.
    t.exec("ALTER TABLE settings_away RENAME TO settings");
    model->save();
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && model->hasSavedBudget(); }));
    EXPECT_EQ(model->errorText(), "");
    EXPECT_EQ(storedBudgets(), (BudgetMap {{"claude", {.limit = 50}}}));
}

TEST_F(BudgetSectionTest, AFailedRemovalIsShownAndTheBudgetStays)
{
    t.store("budgets", AgentBudget::encodeAll({{"claude", {.limit = 5}}}));
    auto model = section("claude");
    ASSERT_TRUE(spinUntil([&] { return settled(*model); }));
    // The budget is saved and its usage settled before the table goes away, so only the removal
    // meets the failure.
    t.exec("ALTER TABLE settings RENAME TO settings_away");
    model->remove();
    ASSERT_TRUE(spinUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(model->errorText().startsWith("Could not remove the budget: ")) << model->errorText().toStdString();
    EXPECT_TRUE(model->hasSavedBudget());
    // After the failed removal the saved budget and its limit text are both still shown.
    EXPECT_EQ(model->limitText(), "5");
    // The table is renamed back so the scope's teardown finds the settings where they were.
    t.exec("ALTER TABLE settings_away RENAME TO settings");
}

TEST_F(BudgetSectionTest, TheUsageLineWaitsForASlowRead)
{
    addUsage("claude", 2, 100, 10);
    auto model = section("claude");
    ASSERT_TRUE(spinUntil([&] { return settled(*model); }));
    // The database is held before the save and again behind its write, so the reading asked for
    // once the budget is stored waits: a database that answers at once could have it read before
    // the line was ever shown.
    AppDatabase &database = *t.scope().read(databaseProvider);
    testing_support::DatabaseHold beforeTheWrite(database);
    model->setLimitText("10");
    model->save();
    testing_support::DatabaseHold afterTheWrite(database);
    beforeTheWrite.release();
    ASSERT_TRUE(spinUntil([&] { return model->hasSavedBudget(); }));
    // The write is done but the usage read is still held, so the line shows its loading text.
    EXPECT_EQ(model->usage()->status(), BudgetPreview::Status::loading);
    EXPECT_EQ(model->usage()->text(), "Reading usage…");
    afterTheWrite.release();
    ASSERT_TRUE(spinUntil([&] { return settled(*model); }));
    // Once the read is released, the 2 dollars recorded earlier are shown against the new
    // 10-dollar limit.
    EXPECT_EQ(model->usage()->text(), "Used: $2 of $10 this month");
}

TEST_F(BudgetSectionTest, ALateReadingOfAnEarlierBudgetIsNotShown)
{
    // The reading of the 20-dollar budget takes longer than the one of the budget saved after it.
    const auto slowReadsDone = std::make_shared<int>(0);
    // The preview provider is replaced with one whose readings depend only on the budget's limit,
    // so the test controls their order.
    t.scope().override(budgetPreviewProvider, [slowReadsDone](const Ref &ref, const BudgetPreviewKey &key) {
        auto preview = std::make_shared<AsyncValue<BudgetStatus>>();
        AsyncValue<BudgetStatus>::fill(
            ref, preview, [](AgentBudget budget, std::shared_ptr<int> done) -> QCoro::Task<BudgetStatus> {
                QTimer timer;
                timer.setSingleShot(true);
                // A limit of 20 waits 300 ms, and any other limit resolves on the next turn of the
                // event loop.
                timer.start(budget.limit == 20 ? 300 : 0);
                co_await timer;
                // The counter moves only for the slow reading, so the test can tell when it has
                // come back.
                if (budget.limit == 20)
                    ++*done;
                // The slow reading reports 25 used, above its 20 limit. If it were shown, the line
                // would read used up, which the last check rules out.
                co_return BudgetStatus {.budget = budget, .used = budget.limit == 20 ? 25.0 : 2.0};
            }(key.second, slowReadsDone));
        return preview;
    });
    auto model = section("claude");
    model->setLimitText("20");
    model->save();
    ASSERT_TRUE(spinUntil([&] { return model->hasSavedBudget() && !model->isBusy(); }));
    // The 20-dollar budget is saved but its 300 ms reading is still pending.
    EXPECT_EQ(model->usage()->status(), BudgetPreview::Status::loading);
    model->setLimitText("30");
    model->save();
    ASSERT_TRUE(spinUntil([&] { return settled(*model) && model->savedBudget()->limit == 30; }));
    EXPECT_EQ(model->usage()->text(), "Used: $2 of $30 this month");
    // The slow reading of the older budget has come back, and what it set off has run.
    ASSERT_TRUE(spinUntil([&] { return *slowReadsDone > 0; }));
    // Queued calls are let run so whatever the late reading set off has had its chance to change
    // the line.
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    // The line still shows the 30-dollar budget's reading of $2, not the older one's $25.
    EXPECT_EQ(model->usage()->text(), "Used: $2 of $30 this month");
    EXPECT_FALSE(model->usage()->isUsedUp());
}

TEST_F(BudgetSectionTest, AFailingReadSaysSo)
{
    t.store("budgets", AgentBudget::encodeAll({{"claude", {.limit = 5}}}));
    (void)t.scope().read(usageRepositoryProvider);
    t.exec("ALTER TABLE usage_records RENAME TO usage_away");
    auto model = section("claude");
    ASSERT_TRUE(spinUntil([&] { return settled(*model); }));
    EXPECT_EQ(model->usage()->status(), BudgetPreview::Status::failed);
    EXPECT_EQ(model->usage()->text(), "Could not read usage.");
    EXPECT_FALSE(model->usage()->isUsedUp());
    t.exec("ALTER TABLE usage_away RENAME TO usage_records");
}

TEST_F(BudgetSectionTest, TheBillingSentenceFollowsTheAgentsStatus)
{
    // Billing is set before section() triggers the board's checks, so the probe reports these
    // values.
    billing["claude"] = Billing::plan;
    billing["codex"] = Billing::unknown;
    EXPECT_EQ(section("claude")->billingText(),
        "Claude Code uses your plan right now, so a budget has no effect until it uses an API key. Plan limits are set "
        "by "
        "your plan.");
    // Unknown billing gives a shorter sentence than plan billing, which adds that plan limits come
    // from the plan.
    EXPECT_EQ(section("codex")->billingText(), "Budgets apply while Codex CLI uses an API key.");
}

TEST_F(BudgetSectionTest, AnAgentOnAnApiKeyHasNoBillingSentence)
{
    // No billing is set for claude, so the probe reports Billing::apiKey and no sentence is shown.
    EXPECT_EQ(section("claude")->billingText(), "");
}

TEST_F(BudgetSectionTest, AnAgentWhoseUsageCannotBeReadGetsOnlyTheSentence)
{
    auto model = section("gemini");
    // Gemini is unavailable, so the form offers only this sentence.
    EXPECT_FALSE(model->isAvailable());
    EXPECT_EQ(model->unavailableText(),
        "Budgets are not available for Gemini CLI yet: Varnel can't read its token usage in the mode it runs it.");
    model->setLimitText("5");
    model->save();
    // save() on an unavailable agent starts no task, stays idle and leaves the setting unwritten.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(t.stored("budgets"), std::nullopt);
}
