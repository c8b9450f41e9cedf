/*
 * Renders the budget section's QML in screenshots for six cases, covering both budget kinds, both
 * periods, errors, used-up usage, plan and unknown billing, and an agent without budgets. Each
 * case gets a fresh ViewWorld whose status board answers at once with the case's billing. The
 * case's usage record and stored budget are written before the view is built. takeScreenshots
 * loads BudgetSectionShot.qml with the agent id and calls prepare on the root item. prepare finds
 * the model, applies the case's edit once, and waits until the model is idle and its usage is not
 * loading. The expected texts and the count of four pictures per case are then checked.
 */
#include "ui/view_world.h"

#include "app/budgets_controller.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "data/usage_repository.h"
#include "harness/async_helpers.h"
#include "models/provider_config.h"
#include "ui/agents/budget_section_model.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// One screenshot case: the agent, what is stored before the view opens, the billing the board
// reports, and the texts the pictures must contain.
struct BudgetShot {
    // Used for the trace and as the suffix of the picture names.
    const char *name;
    QString agentId;
    std::optional<AgentBudget> stored;
    // Agents on an API key show no billing sentence, so cases without a billing need no extra
    // text.
    Billing billing = Billing::apiKey;
    // Usage already recorded on the API key: cost, input and output tokens.
    std::optional<UsageEntry> usage;
    // What the user does in the form before the pictures.
    std::function<void(BudgetSectionModel &)> edit;
    QStringList expectedTexts;
};

// The sentence expected in several cases, shared so it is written once.
const QString counts = QStringLiteral("Counts only what runs in Varnel with this API key.");

} // namespace

TEST(BudgetSectionView, EachKindAndPeriodInBothThemesAndSizes)
{
    const std::vector<BudgetShot> shots {
        {"codex-usd-month-plan", "codex", std::nullopt, Billing::plan, std::nullopt,
            [](BudgetSectionModel &m) {
                m.setLimitText("100");
                m.setInputPriceText("1.25");
                m.setOutputPriceText("10");
            },
            {"Codex CLI uses your plan right now", "US$", "Tokens", "Every month", "In total",
                "Codex CLI reports tokens but not cost.", "Input", "Cached input", "Output", counts, "Set budget",
                "1.25"}},
        {"codex-usd-month-error", "codex", std::nullopt, Billing::apiKey, std::nullopt,
            [](BudgetSectionModel &m) {
                m.setLimitText("20");
                m.save();
            },
            {"Codex CLI does not report its cost, so enter your model's input and output price per 1M tokens.",
                "Set budget"}},
        {"codex-tokens-total-saved", "codex",
            AgentBudget {.kind = BudgetKind::tokens, .limit = 5e6, .period = BudgetPeriod::total}, Billing::apiKey,
            UsageEntry {.apiKey = true, .inputTokens = 1'200'000, .outputTokens = 300'000, .providerId = "codex"}, {},
            {"tokens", "5000000", "Used: 1.5M of 5M tokens in total", "Update budget", "Remove budget", counts}},
        {"claude-usd-total-used-up", "claude", AgentBudget {.limit = 5, .period = BudgetPeriod::total}, Billing::apiKey,
            UsageEntry {.apiKey = true, .costUsd = 6, .inputTokens = 10, .outputTokens = 10, .providerId = "claude"},
            {}, {"Used: $6 of $5 in total", "Update budget", "Remove budget"}},
        {"claude-tokens-month-unknown-billing", "claude", AgentBudget {.kind = BudgetKind::tokens, .limit = 1e9},
            Billing::unknown, std::nullopt, {},
            {"Budgets apply while Claude Code uses an API key.", "Used: 0 of 1B tokens this month", "1000000000"}},
        {"gemini-unavailable", "gemini", std::nullopt, Billing::apiKey, std::nullopt, {},
            {"Budgets are not available for Gemini CLI yet: Varnel can't read its token usage in the mode it runs "
             "it."}},
    };

    for (const BudgetShot &shot : shots) {
        SCOPED_TRACE(shot.name);
        ViewWorld world;
        // The override must be in place before anything reads the provider, or the scope would
        // keep a board built without it.
        ASSERT_FALSE(world.scope().exists(providerStatusesProvider));
        const Billing billing = shot.billing;
        world.scope().override(providerStatusesProvider, [billing](const Ref &ref) {
            ProviderStatusesController::Probe probe {
                [billing](ProviderConfigPtr config) -> QCoro::Task<ProviderStatus> {
                    co_return ProviderStatus {
                        .id = config->id, .state = ProviderState::connected, .checkedAt = 1, .billing = billing};
                },
                [](QSet<QString>) -> QCoro::Task<QStringList> {
                    co_return QStringList();
                }};
            return std::make_shared<ProviderStatusesController>(ref, probe);
        });
        if (shot.usage)
            runTask(world.scope().read(usageRepositoryProvider)->add(*shot.usage));
        auto budgets = world.scope().read(budgetsProvider);
        // The stored budgets finish loading before setBudget writes the case's budget.
        ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the stored budgets were not read";
        if (shot.stored)
            runTask(budgets->setBudget(shot.agentId, *shot.stored));
        auto board = world.scope().read(providerStatusesProvider);
        ASSERT_TRUE(spinUntil([&] {
            const ProviderStatus *status = board->state().status(shot.agentId);
            // The board must have finished checking the agent so the billing sentence is final
            // before the view opens.
            return status && status->state != ProviderState::checking;
        }));

        // prepare may run more than once for a case. The flag keeps the edit to its first call, so
        // actions such as save() are not repeated.
        bool edited = false;
        const QStringList written = takeScreenshots(world,
            {.family = QStringLiteral("agents"),
                .name = QStringLiteral("budget-") + QString::fromLatin1(shot.name),
                .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/BudgetSectionShot.qml")),
                .properties = {{"agentId", shot.agentId}},
                .expectedTexts = shot.expectedTexts,
                .prepare = [&](QQuickItem *root) {
                    auto *model = root->findChild<BudgetSectionModel *>();
                    ASSERT_NE(model, nullptr);
                    if (!edited && shot.edit)
                        shot.edit(*model);
                    edited = true;
                    spinUntil(
                        [&] { return !model->isBusy() && model->usage()->status() != BudgetPreview::Status::loading; });
                }});
        // Four pictures per case: the two themes at the two sizes.
        EXPECT_EQ(written.size(), 4);
    }
}
