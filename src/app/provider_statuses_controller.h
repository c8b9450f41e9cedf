#pragma once
// The agent status board: turns agent checks, limits and sign-in failures reported by running
// chats, and the API-key budgets into one status per agent, and re-checks an agent when its
// limit or budget period ends.

#include "app/provider_statuses_state.h"
#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "conversation/budget/budget_status.h"
#include "conversation/cooldown_manager.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

// The detail of an agent whose budget is used up: "Varnel budget: $5 of $5 this month".
[[nodiscard]] QString overBudgetDetail(const BudgetStatus &budget);

struct ProviderConfig;

class ProviderStatusesController : public StateHolder<ProviderStatusesState>
{
    Q_OBJECT
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY stateChanged)
    Q_PROPERTY(QStringList detectedAgents READ detectedAgents NOTIFY stateChanged)
public:
    // How agents are probed: the status checker in the application.
    struct Probe {
        std::function<QCoro::Task<ProviderStatus>(std::shared_ptr<const ProviderConfig>)> check;
        std::function<QCoro::Task<QStringList>(QSet<QString>)> scanPath;
    };

    ProviderStatusesController(Ref ref, Probe probe, CooldownManager::Clock clock = CooldownManager::systemClock(),
        CooldownManager::TimerFactory timers = CooldownManager::qtTimerFactory());

    // The probe over the status checker container.
    [[nodiscard]] static Probe statusCheckerProbe(const Ref &ref);

    // Checks every agent of the registry at once; manual also forgets the sign-in problems
    // that running chats reported.
    QCoro::Task<> refresh(bool manual = false);
    QCoro::Task<> refreshOne(QString agentId);

    void markLimited(const QString &agentId, qint64 resetAt);
    void markModelLimited(const QString &agentId, const QString &model, qint64 resetAt);
    void markSignInNeeded(const QString &agentId, const QString &detail);

    // The agent's budget evaluated now, when it has one and runs on an API key (the given
    // billing, else the board's); none otherwise and on any failure.
    QCoro::Task<std::optional<BudgetStatus>> budgetStatus(QString agentId, std::optional<Billing> billing = {});
    QCoro::Task<std::optional<BudgetStatus>> recheckBudget(QString agentId);
    QCoro::Task<> recheckBudgets();
    QCoro::Task<> cooldownExpired(QString key);

    [[nodiscard]] bool isRefreshing() const { return state().isRefreshing; }
    [[nodiscard]] QStringList detectedAgents() const { return state().detectedAgents; }
    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

private:
    QCoro::Task<ProviderStatus> _check(std::shared_ptr<const ProviderConfig> config);
    QCoro::Task<ProviderStatus> _withBudget(ProviderStatus status);
    void _apply(const ProviderStatus &status);
    QCoro::Task<> _checkOne(std::shared_ptr<const ProviderConfig> config, quint64 generation);
    QCoro::Task<> _scan(QSet<QString> known, quint64 generation);
    QCoro::Task<> _loadModelLimits();
    void _put(const ProviderStatus &status);
    // Runs the work after the current work, kept by the scope from now on.
    void _schedule(std::function<QCoro::Task<>()> work);
    // Starts a check of the agent: results of checks started before it are dropped.
    quint64 _startCheck(const QString &agentId) { return ++m_checkSerials[agentId]; }
    [[nodiscard]] bool _isNewestCheck(const QString &agentId, quint64 serial) const
    {
        return m_checkSerials.value(agentId) == serial;
    }

    Ref m_ref;
    Probe m_probe;
    CooldownManager::Clock m_clock;
    std::unique_ptr<CooldownManager> m_cooldowns;
    quint64 m_generation = 0;
    QHash<QString, QString> m_signInProblems;
    // Raised by every check start and by the marks of limits and sign-in problems, per agent.
    QHash<QString, quint64> m_checkSerials;
    // When each model limit was last marked, so a load of the stored limits keeps newer marks.
    QHash<QString, quint64> m_modelMarks;
    quint64 m_modelMarkCount = 0;
};

extern const Provider<ProviderStatusesController> providerStatusesProvider;

} // namespace varnel
