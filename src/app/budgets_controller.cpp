/*
 * Holds the budget map in memory and stores it encoded under the budgets setting. The constructor
 * schedules _load. setBudget changes the state at once. While the stored map is unread, setBudget
 * records the change in m_unread, reads the setting itself and adopts it with the change replayed,
 * so its write keeps the other stored budgets.
 */
#include "app/budgets_controller.h"

#include "app/data_providers.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "support/guard.h"
#include "support/next_turn.h"

namespace varnel {

namespace {

const QString budgetsKey = QString::fromUtf16(settings_keys::budgets);

BudgetMap withBudget(BudgetMap budgets, const QString &agentId, const std::optional<AgentBudget> &budget)
{
    // Removes every entry for the agent and then appends the new budget. A changed budget
    // therefore moves to the end, and none removes it.
    std::erase_if(budgets, [&](const auto &entry) { return entry.first == agentId; });
    if (budget)
        budgets.emplace_back(agentId, *budget);
    return budgets;
}

} // namespace

const Provider<BudgetsController> budgetsProvider {"budgetsProvider", [](const Ref &ref) {
                                                       return std::make_shared<BudgetsController>(
                                                           ref, ref.read(settingsRepositoryProvider));
                                                   }};

BudgetsController::BudgetsController(Ref ref, std::shared_ptr<SettingsRepository> settings)
    : m_ref(std::move(ref))
    , m_settings(std::move(settings))
{
    m_ref.track(afterCurrentWork(Guard(this), [this] { return _load(); }));
}

QCoro::Task<> BudgetsController::_load()
{
    const Guard guard(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_settings->getString(budgetsKey);
    } catch (...) {
        // Stays empty; the next save reads the setting again before it writes.
        co_return;
    }
    // If a save has already adopted the stored map, the state holds it plus the later changes, so
    // this read is not applied.
    if (!guard || m_unread.storedRead())
        co_return;
    setState(m_unread.adopt(AgentBudget::decodeAll(stored)));
}

QCoro::Task<> BudgetsController::setBudget(QString agentId, std::optional<AgentBudget> budget)
{
    const Guard guard(this);
    setState(withBudget(state(), agentId, budget));
    // Until the stored map has been read, the change is replayed on top of it. Writing only the
    // in-memory map would overwrite the other agents' stored budgets.
    if (!m_unread.storedRead()) {
        m_unread.remember(
            [agentId, budget](BudgetMap budgets) { return withBudget(std::move(budgets), agentId, budget); });
        const auto stored = co_await m_settings->getString(budgetsKey);
        if (!guard)
            co_return;
        if (!m_unread.storedRead())
            setState(m_unread.adopt(AgentBudget::decodeAll(stored)));
    }
    // Writes the whole map, including the other agents' budgets that were just adopted.
    co_await m_settings->setString(budgetsKey, AgentBudget::encodeAll(state()));
}

} // namespace varnel
