/*
 * Backs budgetPreviewProvider. For each (agent id, budget) key, it reads the agent's API-key usage
 * totals since the start of the budget's period and evaluates the budget against them. The value
 * is dropped once nothing watches it.
 */
#include "app/budget_preview_provider.h"

#include "app/data_providers.h"
#include "conversation/budget/budget_evaluation.h"
#include "data/usage_repository.h"

#include <QDateTime>

namespace varnel {

namespace {

QCoro::Task<BudgetStatus> preview(std::shared_ptr<UsageRepository> usage, QString agentId, AgentBudget budget)
{
    // One timestamp is used for both the period start and the evaluation, so the two agree.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const UsageTotals totals = co_await usage->apiKeyTotals(agentId, periodStart(budget.period, now));
    co_return evaluateBudget(budget, totals, now);
}

} // namespace

const Family<AsyncValue<BudgetStatus>, BudgetPreviewKey> budgetPreviewProvider
    = asyncFamily<BudgetStatus, BudgetPreviewKey>(
        "budgetPreviewProvider",
        [](const Ref &ref, const BudgetPreviewKey &key) {
            return preview(ref.read(usageRepositoryProvider), key.first, key.second);
        },
        Disposal::whenUnwatched);

} // namespace varnel
