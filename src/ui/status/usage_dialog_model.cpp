/*
 * Backs the limits dialog. While the component is complete, a scope is set and active is true, it
 * watches the registry, the statuses and the budgets, plus one usage reading per agent with a
 * budget, and rebuilds the blocks each time any of them fires. followBudgets keeps the readings in
 * step with the budgets, and update turns each UsageBlock into QVariantMaps. stop drops every
 * watch, and start sets them up anew.
 */
#include "ui/status/usage_dialog_model.h"

#include "app/agent_settings_controller.h"
#include "app/budget_preview_provider.h"
#include "app/budgets_controller.h"
#include "app/provider_statuses_controller.h"
#include "runtime/provider_registry.h"
#include "ui/shell/view_clock.h"
#include "ui/status/provider_state_text.h"
#include "ui/status/usage_blocks.h"

#include <QVariantMap>

namespace varnel {

UsageDialogModel::UsageDialogModel(QObject *parent)
    : QObject(parent)
{ }

UsageDialogModel::~UsageDialogModel() = default;

void UsageDialogModel::setScope(AppScope *scope)
{
    // The old scope's watches are released before the switch; start then does nothing unless the
    // model is active and complete.
    if (m_scope == scope)
        return;
    stop();
    m_scope = scope;
    Q_EMIT scopeChanged();
    start();
}

void UsageDialogModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (active)
        start();
    else
        stop();
}

QString UsageDialogModel::footnote()
{
    return usageFootnote();
}

void UsageDialogModel::classBegin()
{
    // Creation from QML delays start until componentComplete, so that scope and active are both
    // set first.
    m_complete = false;
}

void UsageDialogModel::componentComplete()
{
    m_complete = true;
    start();
}

void UsageDialogModel::start()
{
    if (!m_complete || !m_scope || !m_active)
        return;
    // The clock is read once, not watched; each update asks it for the current time.
    m_clock = m_scope->read(viewClockProvider);
    // A registry change can add or drop agents, so the readings are followed again before the
    // blocks are redrawn.
    m_registry = m_scope->watch(providerRegistryProvider, [this] {
        followBudgets();
        update();
    });
    m_statuses = m_scope->watch(providerStatusesProvider, [this] { update(); });
    m_budgets = m_scope->watch(budgetsProvider, [this] {
        followBudgets();
        update();
    });
    // The readings and blocks are built at once from the current values.
    followBudgets();
    update();
}

void UsageDialogModel::stop()
{
    // Clearing the readings releases their watches along with the three others.
    m_previews.clear();
    m_budgets.release();
    m_statuses.release();
    m_registry.release();
}

void UsageDialogModel::followBudgets()
{
    const auto registry = m_registry.get();
    const auto budgets = m_budgets.get();
    // Until both are available the readings stay as they are.
    if (!registry || !budgets)
        return;
    std::map<QString, Preview> previews;
    for (const ProviderConfigPtr &config : registry->configs()) {
        const std::optional<AgentBudget> budget = findBudget(budgets->state(), config->id);
        if (!budget)
            continue;
        // A reading of the same budget is kept; a changed budget is read anew.
        if (auto it = m_previews.find(config->id); it != m_previews.end() && it->second.budget == *budget) {
            // The kept reading moves into the new map, so the old one no longer holds it.
            previews.emplace(config->id, std::move(it->second));
            continue;
        }
        // The watch is keyed by agent id and budget, so a changed budget gets a reading of its
        // own.
        Preview preview {*budget, {}};
        preview.watch
            = m_scope->watch(budgetPreviewProvider, BudgetPreviewKey {config->id, *budget}, [this] { update(); });
        previews.emplace(config->id, std::move(preview));
    }
    // Agents that lost their budget or left the registry lose their reading here, and its watch
    // with it.
    m_previews = std::move(previews);
}

void UsageDialogModel::update()
{
    const auto registry = m_registry.get();
    const auto statuses = m_statuses.get();
    if (!registry || !statuses)
        return;
    const ProviderStatusesState &state = statuses->state();
    const qint64 now = m_clock->nowSecs();
    QVariantList blocks;
    for (const ProviderConfigPtr &config : registry->configs()) {
        std::optional<BudgetStatus> budget;
        if (const auto it = m_previews.find(config->id); it != m_previews.end()) {
            const auto reading = it->second.watch.get();
            // A reading still pending or without a value leaves the block with no budget line.
            if (reading && reading->value())
                budget = reading->value();
        }
        const UsageBlock block = usageBlock(*config, state.status(config->id), state.modelLimits, budget, now);
        QVariantList models;
        for (const UsageBlock::ModelLine &line : block.models)
            models.append(QVariantMap {{QStringLiteral("model"), line.model}, {QStringLiteral("when"), line.when}});
        blocks.append(QVariantMap {
            {QStringLiteral("agentId"), block.agentId},
            {QStringLiteral("name"), block.name},
            {QStringLiteral("state"), providerStateName(block.state)},
            {QStringLiteral("stateText"), block.stateText},
            {QStringLiteral("budgetLine"), block.budgetLine.value_or(QString())},
            {QStringLiteral("budgetWarning"), block.budgetWarning},
            {QStringLiteral("models"), models},
        });
    }
    // An unchanged list emits nothing, so the dialog is not redrawn for a change it does not show.
    if (blocks == m_blocks)
        return;
    m_blocks = std::move(blocks);
    Q_EMIT blocksChanged();
}

} // namespace varnel
