#pragma once
// What a chat controller needs of the agents' status board: the statuses and model limits it
// routes by, the marks it sets when a run finds an agent limited or signed out, and the budget
// checks around usage. Announces every change of the statuses by stateChanged.

#include "app/scope/state_notifier.h"
#include "conversation/budget/budget_status.h"
#include "models/provider_status.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace varnel {

class ChatStatusBoard : public StateNotifier
{
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;

    // By agent id.
    [[nodiscard]] virtual QHash<QString, ProviderStatus> statuses() const = 0;
    // Reset times by limit key of agent and model.
    [[nodiscard]] virtual QHash<QString, qint64> modelLimits() const = 0;

    virtual void markLimited(const QString &agentId, qint64 resetAt) = 0;
    virtual void markModelLimited(const QString &agentId, const QString &model, qint64 resetAt) = 0;
    virtual void markSignInNeeded(const QString &agentId, const QString &detail) = 0;

    // The agent's budget evaluated on its usage; absent without a budget or an API key.
    virtual QCoro::Task<std::optional<BudgetStatus>> budgetStatus(QString agentId) = 0;
    // The same, after which the board's over-budget state of the agent follows it.
    virtual QCoro::Task<std::optional<BudgetStatus>> recheckBudget(QString agentId) = 0;
};

} // namespace varnel
