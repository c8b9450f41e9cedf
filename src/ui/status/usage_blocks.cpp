/*
 * Builds one agent's block of the limits dialog from its config, its status if any, the board's
 * model limits and its evaluated budget. It also supplies the note shown under the blocks.
 */
#include "ui/status/usage_blocks.h"

#include "support/product.h"
#include "ui/status/provider_state_text.h"
#include "ui/status/reset_time_text.h"
#include "ui/status/status_rows.h"

namespace varnel {

UsageBlock usageBlock(const ProviderConfig &config, const ProviderStatus *status,
    const QHash<QString, qint64> &modelLimits, const std::optional<BudgetStatus> &budget, qint64 now)
{
    UsageBlock block;
    block.agentId = config.id;
    block.name = config.name;
    block.state = status ? status->state : ProviderState::checking;
    // status is non-null whenever the state is limitReached, since a missing status gives
    // checking. A reset already past shows the state's label instead of a time.
    const bool limited = block.state == ProviderState::limitReached && status->resetAt && *status->resetAt > now;
    block.stateText = limited ? formatResetWhen(*status->resetAt, now) : statusLabel(block.state);
    if (budget) {
        block.budgetLine = QStringLiteral("Budget: ") + budget->describe();
        block.budgetWarning = budget->isUsedUp();
    }
    // These are the same models, in the same order, as the status panel's limit mark uses.
    for (const LimitedModel &model : limitedModels(modelLimits, config.id, now))
        block.models.push_back({model.model, formatResetWhen(model.resetAt, now)});
    return block;
}

QString usageFootnote()
{
    // Both %1 markers take the product name from the one arg call.
    return QStringLiteral(
        "Reset times come from the agents' limit messages. The CLIs don't report how much of your plan is left, so "
        "%1 doesn't show plan usage. Budgets count only API-key usage in %1.")
        .arg(productName());
}

} // namespace varnel
