/*
 * Backs one agent's budget form. start watches the registry for the agent's name and output format
 * and the statuses for its billing, and loads the stored budget into the editable fields. save
 * builds a budget from the fields, or an error text, and stores it in a coroutine, and remove
 * stores none. Both end in setSaved, which shows the usage again, and busy turns away a second
 * store while one is pending.
 */
#include "ui/views/budget_section_model.h"

#include "core/error_text.h"
#include "core/provider_registry.h"
#include "core/spawn.h"
#include "ui/state/agent_settings_controller.h"
#include "ui/state/budgets_controller.h"
#include "ui/state/provider_statuses_controller.h"

#include <QPointer>

#include <variant>

namespace varnel {

// The usage preview is parented to this model and is deleted with it.
BudgetSectionModel::BudgetSectionModel(QObject *parent)
    : QObject(parent)
    , m_usage(new BudgetPreview(this))
{ }

BudgetSectionModel::~BudgetSectionModel() = default;

void BudgetSectionModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    start();
}

void BudgetSectionModel::setAgentId(const QString &agentId)
{
    if (m_agentId == agentId)
        return;
    m_agentId = agentId;
    Q_EMIT agentIdChanged();
    start();
}

void BudgetSectionModel::classBegin()
{
    m_complete = false;
}

void BudgetSectionModel::componentComplete()
{
    m_complete = true;
    start();
}

void BudgetSectionModel::start()
{
    if (!m_complete || !m_scope || m_agentId.isEmpty())
        return;
    // Restarting replaces the earlier watches, so only the current agent's changes arrive.
    m_registry = m_scope->watch(providerRegistryProvider, [this] { readAgent(); });
    m_statuses = m_scope->watch(providerStatusesProvider, [this] { readBilling(); });
    readAgent();
    readBilling();

    // The budgets are read, not watched, so the fields are reloaded only on start and after a
    // store.
    const std::optional<AgentBudget> stored = findBudget(m_scope->read(budgetsProvider)->state(), m_agentId);
    setFields(stored ? BudgetFields::of(*stored) : BudgetFields {});
    setSaved(stored);
    // Clears any error left from the previous agent or scope.
    setError({});
}

void BudgetSectionModel::readAgent()
{
    const auto registry = m_registry.get();
    const ProviderConfigPtr config = registry ? registry->byId(m_agentId) : nullptr;
    // An agent gone from the registry keeps its id as its name and gets no form.
    const QString name = config ? config->name : m_agentId;
    const OutputFormat format = config ? config->outputFormat : OutputFormat::plain;
    // Signals are emitted only when the name or format actually changed, so registry updates about
    // other agents leave the form alone.
    if (name == m_name && format == m_format)
        return;
    m_name = name;
    m_format = format;
    Q_EMIT agentChanged();
    Q_EMIT kindChanged();
}

void BudgetSectionModel::readBilling()
{
    const auto statuses = m_statuses.get();
    const ProviderStatus *status = statuses ? statuses->state().status(m_agentId) : nullptr;
    // With no status there is no billing at all (nullopt), which differs from a status whose
    // billing is unknown.
    const std::optional<Billing> billing = status ? std::optional(status->billing) : std::nullopt;
    if (billing == m_billing)
        return;
    m_billing = billing;
    Q_EMIT billingChanged();
}

QString BudgetSectionModel::agentName() const
{
    return m_name;
}

bool BudgetSectionModel::isAvailable() const
{
    return budgetsAvailable(m_format);
}

QString BudgetSectionModel::unavailableText() const
{
    return budgetUnavailableText(m_name);
}

QString BudgetSectionModel::billingText() const
{
    return budgetBillingText(m_name, m_billing);
}

QString BudgetSectionModel::kind() const
{
    return budgetKindName(m_fields.kind);
}

void BudgetSectionModel::setKind(const QString &kind)
{
    const BudgetKind value = budgetKindFromName(kind);
    if (value == m_fields.kind)
        return;
    m_fields.kind = value;
    Q_EMIT kindChanged();
}

QString BudgetSectionModel::period() const
{
    return budgetPeriodName(m_fields.period);
}

void BudgetSectionModel::setPeriod(const QString &period)
{
    const BudgetPeriod value = budgetPeriodFromName(period);
    if (value == m_fields.period)
        return;
    m_fields.period = value;
    Q_EMIT periodChanged();
}

void BudgetSectionModel::setLimitText(const QString &text)
{
    if (text == m_fields.limit)
        return;
    m_fields.limit = text;
    Q_EMIT limitTextChanged();
}

void BudgetSectionModel::setInputPriceText(const QString &text)
{
    if (text == m_fields.inputPrice)
        return;
    m_fields.inputPrice = text;
    Q_EMIT inputPriceTextChanged();
}

void BudgetSectionModel::setCachedPriceText(const QString &text)
{
    if (text == m_fields.cachedInputPrice)
        return;
    m_fields.cachedInputPrice = text;
    Q_EMIT cachedPriceTextChanged();
}

void BudgetSectionModel::setOutputPriceText(const QString &text)
{
    if (text == m_fields.outputPrice)
        return;
    m_fields.outputPrice = text;
    Q_EMIT outputPriceTextChanged();
}

void BudgetSectionModel::setFields(const BudgetFields &fields)
{
    // The old fields are compared one by one, and only the properties that differ signal.
    const BudgetFields old = std::exchange(m_fields, fields);
    if (old.kind != fields.kind)
        Q_EMIT kindChanged();
    if (old.period != fields.period)
        Q_EMIT periodChanged();
    if (old.limit != fields.limit)
        Q_EMIT limitTextChanged();
    if (old.inputPrice != fields.inputPrice)
        Q_EMIT inputPriceTextChanged();
    if (old.cachedInputPrice != fields.cachedInputPrice)
        Q_EMIT cachedPriceTextChanged();
    if (old.outputPrice != fields.outputPrice)
        Q_EMIT outputPriceTextChanged();
}

QString BudgetSectionModel::limitHint() const
{
    // Placeholder limits for the field: dollars for a usd budget, tokens otherwise.
    return m_fields.kind == BudgetKind::usd ? QStringLiteral("100") : QStringLiteral("1000000000");
}

QString BudgetSectionModel::limitPrefix() const
{
    return m_fields.kind == BudgetKind::usd ? QStringLiteral("$ ") : QString();
}

QString BudgetSectionModel::limitSuffix() const
{
    return m_fields.kind == BudgetKind::tokens ? QStringLiteral("tokens") : QString();
}

bool BudgetSectionModel::needsPrices() const
{
    return budgetNeedsPrices(m_fields.kind, m_format);
}

QString BudgetSectionModel::pricesText() const
{
    return budgetPricesText(m_name);
}

QString BudgetSectionModel::saveLabel() const
{
    return m_saved ? QStringLiteral("Update budget") : QStringLiteral("Set budget");
}

void BudgetSectionModel::setSaved(std::optional<AgentBudget> budget)
{
    // Compared before the move, since the move leaves budget emptied.
    const bool changed = budget != m_saved;
    m_saved = std::move(budget);
    // Shown anew on every save, so the usage of a budget saved unchanged is read again.
    m_usage->show(m_scope, m_agentId, m_saved);
    if (changed)
        Q_EMIT savedChanged();
}

void BudgetSectionModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorTextChanged();
}

void BudgetSectionModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void BudgetSectionModel::save()
{
    // Nothing is sent while a store is pending, without a scope, or when the agent's format has no
    // budgets.
    if (m_busy || !m_scope || !isAvailable())
        return;
    // buildBudget gives either an error text or the budget to store.
    auto built = buildBudget(m_fields, m_name, m_format);
    if (const QString *error = std::get_if<QString>(&built)) {
        setError(*error);
        return;
    }
    setError({});
    // The store runs on its own; its result arrives in _store after the await.
    spawn(_store(std::get<AgentBudget>(std::move(built))));
}

void BudgetSectionModel::remove()
{
    if (m_busy || !m_scope || !m_saved)
        return;
    spawn(_store(std::nullopt));
}

QCoro::Task<> BudgetSectionModel::_store(std::optional<AgentBudget> budget)
{
    // The model may be destroyed during the await; the QPointer tells whether it still exists.
    QPointer<BudgetSectionModel> self(this);
    const auto budgets = m_scope->read(budgetsProvider);
    // The id is taken before the await, so that afterwards it shows whether the form moved to
    // another agent.
    const QString agentId = m_agentId;
    setBusy(true);
    QString failure;
    try {
        co_await budgets->setBudget(agentId, budget);
    } catch (...) {
        failure = varnel::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // busy is cleared even when the form now shows another agent, so that agent's save is not
    // turned away.
    setBusy(false);
    // Another agent's form by now: the answer is not about what it shows.
    if (agentId != m_agentId)
        co_return;
    if (!failure.isEmpty()) {
        setError(budget ? budgetSaveFailedText(failure) : budgetRemoveFailedText(failure));
        co_return;
    }
    // After a removal only the limit text is cleared; kind, period and prices stay for a next
    // budget.
    if (!budget)
        setLimitText({});
    setSaved(budget);
    if (budget)
        Q_EMIT saved();
    else
        Q_EMIT removed();
}

} // namespace varnel
