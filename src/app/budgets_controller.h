#pragma once
// The agents' budgets, held in memory and stored under the `budgets` setting. Every change is a
// new map; the status board listens to it and rechecks every budget.

#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "app/scope/unread_changes.h"
#include "conversation/budget/agent_budget.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace varnel {

class SettingsRepository;

class BudgetsController : public StateHolder<BudgetMap>
{
    Q_OBJECT
public:
    // Starts empty and schedules the load of the stored budgets.
    BudgetsController(Ref ref, std::shared_ptr<SettingsRepository> settings);

    // Sets (or with none removes) the agent's budget, moving it to the end of the order, then
    // stores every budget. A failing read or write reaches the caller; the state has changed.
    QCoro::Task<> setBudget(QString agentId, std::optional<AgentBudget> budget);

    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

private:
    QCoro::Task<> _load();

    Ref m_ref;
    std::shared_ptr<SettingsRepository> m_settings;
    UnreadChanges<BudgetMap> m_unread;
};

extern const Provider<BudgetsController> budgetsProvider;

} // namespace varnel
