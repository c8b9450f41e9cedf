/*
 * Keeps the status of every registered agent on the board and moves it between checking,
 * connected, limit reached, over budget and sign-in needed. A full refresh bumps a generation
 * counter and starts, together, a probe check per agent, a path scan and a load of stored model
 * limits. Per-agent serials from _startCheck let a later mark or check override a result still in
 * flight. Cooldowns track reset times and, on expiry, drop a model limit or recheck the agent.
 * Budgets are evaluated from API-key usage totals.
 */
#include "app/provider_statuses_controller.h"

#include "app/agent_settings_controller.h"
#include "app/budgets_controller.h"
#include "app/data_providers.h"
#include "app/runtime_providers.h"
#include "conversation/budget/budget_evaluation.h"
#include "conversation/provider_router.h"
#include "data/cooldown_repository.h"
#include "data/usage_repository.h"
#include "runtime/provider_registry.h"
#include "runtime/status_checker.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/next_turn.h"
#include "support/product.h"

namespace varnel {

namespace {

ProviderStatus freshStatus(const QString &agentId)
{
    // The starting point for an agent not yet on the board: checking, with billing unknown.
    return ProviderStatus {.id = agentId, .state = ProviderState::checking, .billing = Billing::unknown};
}

QCoro::Task<ProviderStatus> checkWith(
    std::shared_ptr<StatusChecker> checker, std::shared_ptr<const ProviderConfig> config)
{
    co_return co_await checker->check(std::move(config));
}

QCoro::Task<QStringList> scanWith(std::shared_ptr<StatusChecker> checker, QSet<QString> known)
{
    co_return co_await checker->scanPath(std::move(known));
}

} // namespace

QString overBudgetDetail(const BudgetStatus &budget)
{
    return QStringLiteral("%1 budget: %2").arg(productName(), budget.describe());
}

const Provider<ProviderStatusesController> providerStatusesProvider {
    "providerStatusesProvider", [](const Ref &ref) {
        return std::make_shared<ProviderStatusesController>(ref, ProviderStatusesController::statusCheckerProbe(ref));
    }};

ProviderStatusesController::Probe ProviderStatusesController::statusCheckerProbe(const Ref &ref)
{
    return {
        [ref](std::shared_ptr<const ProviderConfig> config) {
            return checkWith(ref.read(statusCheckerProvider), std::move(config));
        },
        [ref](QSet<QString> known) { return scanWith(ref.read(statusCheckerProvider), std::move(known)); },
    };
}

ProviderStatusesController::ProviderStatusesController(
    Ref ref, Probe probe, CooldownManager::Clock clock, CooldownManager::TimerFactory timers)
    : m_ref(std::move(ref))
    , m_probe(std::move(probe))
    , m_clock(clock)
{
    // Each expiry starts cooldownExpired for its key, tracked by the container's ref.
    m_cooldowns = std::make_unique<CooldownManager>(
        [this](const QString &key) { m_ref.track(cooldownExpired(key)); }, std::move(clock), std::move(timers));
    m_ref.onDispose([this] { m_cooldowns->dispose(); });

    const auto settingsLoaded = [ref = m_ref] {
        return ref.read(agentSettingsProvider)->state().loaded;
    };
    // A refresh follows every change of the agent settings, but only once they are loaded. Before
    // that, neither a change nor the check at construction below starts anything.
    m_ref.listen(agentSettingsProvider, [this, settingsLoaded] {
        if (settingsLoaded())
            _schedule([this] { return refresh(); });
    });
    // Any change of the budgets rechecks every agent on the board against them.
    m_ref.listen(budgetsProvider, [this] { _schedule([this] { return recheckBudgets(); }); });
    if (settingsLoaded())
        _schedule([this] { return refresh(); });

    // Until the first refresh ends, each registered agent shows as checking and the board shows as
    // refreshing.
    ProviderStatusesState initial;
    for (const auto &config : m_ref.read(providerRegistryProvider)->configs())
        initial.statuses.emplace_back(config->id, freshStatus(config->id));
    initial.isRefreshing = true;
    setState(std::move(initial));
}

void ProviderStatusesController::_schedule(std::function<QCoro::Task<>()> work)
{
    m_ref.track(afterCurrentWork(Guard(this), std::move(work)));
}

QCoro::Task<> ProviderStatusesController::refresh(bool manual)
{
    const Guard guard(this);
    if (!guard)
        co_return;
    // A manual refresh forgets every sign-in problem reported by a chat, so a connected check
    // result is believed again.
    if (manual)
        m_signInProblems.clear();
    // Each check, scan and flag clear of this refresh compares against this number and drops its
    // result once a newer refresh has bumped it.
    const quint64 generation = ++m_generation;
    const auto registry = m_ref.read(providerRegistryProvider);
    const qint64 now = m_clock();

    std::vector<std::pair<QString, ProviderStatus>> statuses;
    for (const auto &config : registry->configs()) {
        const ProviderStatus *current = state().status(config->id);
        // A limit still in force is left as it is. Example: with now at 1000 and resetAt at 5000,
        // the agent stays limitReached; a resetAt of 900, or none, sends it back to checking.
        if (current && current->state == ProviderState::limitReached && current->resetAt && *current->resetAt > now)
            statuses.emplace_back(config->id, *current);
        else
            statuses.emplace_back(config->id,
                (current ? *current : freshStatus(config->id)).copyWith({.state = ProviderState::checking}));
    }
    setState(state().copyWith({.statuses = std::move(statuses), .isRefreshing = true}));

    // Started together; awaiting them one after the other still lets them all run at once.
    std::vector<QCoro::Task<>> running;
    for (const auto &config : registry->configs())
        running.push_back(_checkOne(config, generation));
    running.push_back(_scan(registry->knownExecutables(), generation));
    running.push_back(_loadModelLimits());
    for (auto &task : running)
        co_await std::move(task);

    // Only the newest refresh ends the refreshing flag, so an older one finishing late cannot
    // clear it while a newer one runs.
    if (guard && m_generation == generation)
        setState(state().copyWith({.isRefreshing = false}));
}

QCoro::Task<> ProviderStatusesController::_checkOne(std::shared_ptr<const ProviderConfig> config, quint64 generation)
{
    const Guard guard(this);
    const quint64 serial = _startCheck(config->id);
    const ProviderStatus result = co_await _check(config);
    // Applied only if no newer refresh began and this is still the agent's newest check by its
    // _startCheck serial.
    if (guard && m_generation == generation && _isNewestCheck(config->id, serial))
        _apply(result);
}

QCoro::Task<> ProviderStatusesController::_scan(QSet<QString> known, quint64 generation)
{
    const Guard guard(this);
    QStringList found;
    try {
        found = co_await m_probe.scanPath(std::move(known));
    } catch (...) {
        found.clear();
    }
    if (guard && m_generation == generation)
        setState(state().copyWith({.detectedAgents = found}));
}

QCoro::Task<ProviderStatus> ProviderStatusesController::_check(std::shared_ptr<const ProviderConfig> config)
{
    const Guard guard(this);
    const QString agentId = config->id;
    std::exception_ptr failure;
    try {
        ProviderStatus result = co_await m_probe.check(config);
        // Whoever waits for it drops it: the board is gone or was rebuilt.
        if (!guard)
            co_return result;
        // A chat's sign-in report outranks a probe that says connected, until a manual refresh
        // forgets it.
        if (result.state == ProviderState::connected && m_signInProblems.contains(agentId))
            co_return result.copyWith(
                {.state = ProviderState::loginRequired, .detail = m_signInProblems.value(agentId)});
        co_return co_await _withBudget(std::move(result));
    } catch (...) {
        failure = std::current_exception();
    }
    // A check that fails once the board is gone or rebuilt is dropped too, and must not reach the
    // board's clock.
    if (!guard)
        co_return ProviderStatus {.id = agentId};
    // Any failure during the check shows the agent as not installed, with the error text.
    co_return ProviderStatus {.id = agentId,
        .state = ProviderState::notInstalled,
        .detail = QStringLiteral("Check failed: ") + errorText(failure),
        .checkedAt = m_clock(),
        .billing = Billing::unknown};
}

QCoro::Task<ProviderStatus> ProviderStatusesController::_withBudget(ProviderStatus status)
{
    if (status.state != ProviderState::connected)
        co_return status;
    const auto budget = co_await budgetStatus(status.id, status.billing);
    if (!budget || !budget->isUsedUp())
        co_return status;
    // The budget's own reset time wins; without one, the status keeps whatever reset time it had.
    co_return status.copyWith({.state = ProviderState::overBudget,
        .resetAt = budget->resetsAt ? budget->resetsAt : status.resetAt,
        .detail = overBudgetDetail(*budget)});
}

void ProviderStatusesController::_put(const ProviderStatus &status)
{
    auto statuses = state().statuses;
    const auto it
        = std::find_if(statuses.begin(), statuses.end(), [&](const auto &entry) { return entry.first == status.id; });
    if (it != statuses.end())
        it->second = status;
    else
        statuses.emplace_back(status.id, status);
    setState(state().copyWith({.statuses = std::move(statuses)}));
}

void ProviderStatusesController::_apply(const ProviderStatus &status)
{
    _put(status);
    const bool waitsForReset = status.state == ProviderState::limitReached || status.state == ProviderState::overBudget;
    // A limited or over-budget status with a reset time gets a cooldown for it. Any other status,
    // including a waiting one with no reset time, drops the agent's cooldown.
    if (waitsForReset && status.resetAt)
        m_cooldowns->track(status.id, *status.resetAt);
    else
        m_cooldowns->clear(status.id);
}

QCoro::Task<> ProviderStatusesController::_loadModelLimits()
{
    const Guard guard(this);
    // The mark count before the read: any mark numbered above this one arrived while the rows were
    // being read.
    const quint64 marksBefore = m_modelMarkCount;
    QMap<QString, qint64> rows;
    try {
        rows = co_await m_ref.read(cooldownRepositoryProvider)->getAll();
    } catch (...) {
        co_return;
    }
    if (!guard)
        co_return;
    const qint64 now = m_clock();
    QHash<QString, qint64> limits;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        // Only keys containing '#' whose reset is still ahead are taken. Agent-wide rows and
        // expired rows are skipped.
        if (it.key().contains(QLatin1Char('#')) && it.value() > now)
            limits.insert(it.key(), it.value());
    }
    // Limits marked while the rows were read are newer than the rows.
    const auto current = state().modelLimits;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // Example: with marksBefore at 3, a model marked during the read got number 4 and keeps
        // its newer reset. A model last marked as number 2 takes its value from the rows.
        if (m_modelMarks.value(it.key()) > marksBefore)
            limits.insert(it.key(), it.value());
    }
    setState(state().copyWith({.modelLimits = limits}));
    for (auto it = limits.cbegin(); it != limits.cend(); ++it)
        m_cooldowns->track(it.key(), it.value());
}

void ProviderStatusesController::markLimited(const QString &agentId, qint64 resetAt)
{
    const ProviderStatus *current = state().status(agentId);
    // Starting a check here bumps the agent's serial, so a check already in flight cannot
    // overwrite this mark with its older result.
    _startCheck(agentId);
    _put((current ? *current : freshStatus(agentId))
            .copyWith({.state = ProviderState::limitReached, .resetAt = resetAt, .checkedAt = m_clock()}));
    m_cooldowns->track(agentId, resetAt);
}

void ProviderStatusesController::markModelLimited(const QString &agentId, const QString &model, qint64 resetAt)
{
    const QString key = limitKey(agentId, model);
    m_modelMarks.insert(key, ++m_modelMarkCount);
    auto limits = state().modelLimits;
    limits.insert(key, resetAt);
    setState(state().copyWith({.modelLimits = std::move(limits)}));
    m_cooldowns->track(key, resetAt);
}

void ProviderStatusesController::markSignInNeeded(const QString &agentId, const QString &detail)
{
    // Remembered so that later checks saying connected still show sign-in needed; only a manual
    // refresh clears it.
    m_signInProblems.insert(agentId, detail);
    const ProviderStatus *current = state().status(agentId);
    _startCheck(agentId);
    _put((current ? *current : freshStatus(agentId))
            .copyWith({.state = ProviderState::loginRequired, .detail = detail, .checkedAt = m_clock()}));
    m_cooldowns->clear(agentId);
}

QCoro::Task<std::optional<BudgetStatus>> ProviderStatusesController::budgetStatus(
    QString agentId, std::optional<Billing> billing)
{
    const Guard guard(this);
    if (!guard)
        co_return std::nullopt;
    const auto budget = findBudget(m_ref.read(budgetsProvider)->state(), agentId);
    if (!budget)
        co_return std::nullopt;
    // Only API-key billing has a budget. A billing passed in is used as given; otherwise the
    // board's current status must show API key.
    if (billing) {
        if (*billing != Billing::apiKey)
            co_return std::nullopt;
    } else {
        const ProviderStatus *status = state().status(agentId);
        if (!status || status->billing != Billing::apiKey)
            co_return std::nullopt;
    }
    const qint64 now = m_clock();
    try {
        const auto usage = m_ref.read(usageRepositoryProvider);
        // Totals are taken from the start of the budget's current period, as of now.
        const UsageTotals totals = co_await usage->apiKeyTotals(agentId, periodStart(budget->period, now));
        co_return evaluateBudget(*budget, totals, now);
    } catch (...) {
        // A failed read of the totals counts as no budget, not as an error.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<BudgetStatus>> ProviderStatusesController::recheckBudget(QString agentId)
{
    const Guard guard(this);
    const bool hadStatus = state().status(agentId) != nullptr;
    const auto budget = co_await budgetStatus(agentId);
    // An agent that was absent from the board before the wait is not added by a recheck.
    if (!guard || !hadStatus)
        co_return budget;
    // An agent that left the board meanwhile stays gone.
    const ProviderStatus *current = state().status(agentId);
    if (!current)
        co_return budget;
    if (budget && budget->isUsedUp()) {
        // Only connected or checking agents are moved to over budget; a limited or sign-in-needed
        // state is kept.
        if (current->state == ProviderState::connected || current->state == ProviderState::checking)
            _apply(current->copyWith({.state = ProviderState::overBudget,
                .resetAt = budget->resetsAt ? budget->resetsAt : current->resetAt,
                .detail = overBudgetDetail(*budget)}));
    } else if (current->state == ProviderState::overBudget) {
        // When the budget is no longer used up, or is gone, an over-budget agent goes back to
        // connected and loses its reset time and cooldown.
        _apply(current->copyWith({.state = ProviderState::connected, .clearResetAt = true}));
    }
    co_return budget;
}

QCoro::Task<> ProviderStatusesController::recheckBudgets()
{
    const Guard guard(this);
    QStringList agentIds;
    // The ids are copied first, so the board changing during a recheck does not disturb the loop.
    // Agents are rechecked one at a time.
    for (const auto &entry : state().statuses)
        agentIds << entry.first;
    for (const QString &agentId : agentIds) {
        if (!guard)
            co_return;
        co_await recheckBudget(agentId);
    }
}

QCoro::Task<> ProviderStatusesController::cooldownExpired(QString key)
{
    const Guard guard(this);
    try {
        // The stored cooldown row is cleared first. A failure to clear it is ignored, so the board
        // still updates.
        co_await m_ref.read(cooldownRepositoryProvider)->clear(key);
    } catch (...) { }
    if (!guard)
        co_return;
    // A model limit ends by leaving the model-limit map; an agent-wide cooldown ends with a fresh
    // check of that agent.
    if (key.contains(QLatin1Char('#'))) {
        auto limits = state().modelLimits;
        limits.remove(key);
        setState(state().copyWith({.modelLimits = std::move(limits)}));
        co_return;
    }
    co_await refreshOne(key);
}

QCoro::Task<> ProviderStatusesController::refreshOne(QString agentId)
{
    const Guard guard(this);
    if (!guard)
        co_return;
    const auto config = m_ref.read(providerRegistryProvider)->byId(agentId);
    if (!config)
        co_return;
    // The generation is read but not bumped, so a full refresh that starts meanwhile drops this
    // single check's result.
    const quint64 generation = m_generation;
    const ProviderStatus *current = state().status(agentId);
    _put((current ? *current : freshStatus(agentId)).copyWith({.state = ProviderState::checking}));
    const quint64 serial = _startCheck(agentId);
    const ProviderStatus result = co_await _check(config);
    if (guard && m_generation == generation && _isNewestCheck(agentId, serial))
        _apply(result);
}

} // namespace varnel
