#pragma once
// The agents' budgets, held in memory and stored under the `budgets` setting. Every change is a
// new map; the status board listens to it and rechecks every budget.

#include "core/agent_budget.h"
#include "ui/state/app_scope.h"
#include "ui/state/state_notifier.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

private:
    QCoro::Task<> _load();
    // Takes the stored budgets with the changes made before they were read laid over them.
    void _adopt(const std::optional<QString> &stored);

    Ref m_ref;
    std::shared_ptr<SettingsRepository> m_settings;
    // Until the stored text has been read, the state is not what is stored: a save must read it
    // first, or it would store the changes alone and lose every other budget.
    bool m_storedRead = false;
    std::vector<std::pair<QString, std::optional<AgentBudget>>> m_unreadChanges;
};

extern const Provider<BudgetsController> budgetsProvider;

} // namespace varnel
