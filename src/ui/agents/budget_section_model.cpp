/*
 * Backs one agent's budget section. It follows the provider registry for the agent's name and
 * output format, and the provider statuses for its billing. It keeps the form's field texts and
 * stores budgets through the budgets controller. start() sets up both watches and loads the stored
 * budget into the fields. save() and remove() both go through _store(), which marks the section
 * busy, awaits the store and, on success, updates the saved budget and its usage preview.
 */
#include "ui/agents/budget_section_model.h"

#include "app/agent_settings_controller.h"
#include "app/budgets_controller.h"
#include "app/provider_statuses_controller.h"
#include "runtime/provider_registry.h"
#include "support/error_text.h"
#include "support/guard.h"

#include <variant>

namespace varnel {

BudgetSectionModel::BudgetSectionModel(QObject *parent)
    : AgentViewModel(parent)
    , m_usage(new BudgetPreview(this))
{ }

BudgetSectionModel::~BudgetSectionModel() = default;

void BudgetSectionModel::start()
{
    // The watches are set before the first reads, so later changes also reach readAgent and
    // readBilling.
    m_registry = scope()->watch(providerRegistryProvider, [this] { readAgent(); });
    m_statuses = scope()->watch(providerStatusesProvider, [this] { readBilling(); });
    readAgent();
    readBilling();

    // The budgets state is read only here; budgets changed elsewhere later are not followed.
    const std::optional<AgentBudget> stored = findBudget(scope()->read(budgetsProvider)->state(), agentId());
    setFields(stored ? BudgetFields::of(*stored) : BudgetFields {});
    setSaved(stored);
    setError({});
}

void BudgetSectionModel::readAgent()
{
    const auto registry = m_registry.get();
    const ProviderConfigPtr config = registry ? registry->byId(agentId()) : nullptr;
    // An agent gone from the registry keeps its id as its name and gets no form.
    const QString name = config ? config->name : agentId();
    const OutputFormat format = config ? config->outputFormat : OutputFormat::plain;
    if (name == m_name && format == m_format)
        return;
    m_name = name;
    m_format = format;
    Q_EMIT agentChanged();
    // needsPrices depends on the format as well as the kind and notifies through kindChanged, so a
    // format change emits it too.
    Q_EMIT kindChanged();
}

void BudgetSectionModel::readBilling()
{
    const auto statuses = m_statuses.get();
    const ProviderStatus *status = statuses ? statuses->state().status(agentId()) : nullptr;
    // An agent without a status has no billing, which budgetBillingText treats like an unknown
    // billing.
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
    setField(&BudgetFields::limit, text, &BudgetSectionModel::limitTextChanged);
}

void BudgetSectionModel::setInputPriceText(const QString &text)
{
    setField(&BudgetFields::inputPrice, text, &BudgetSectionModel::inputPriceTextChanged);
}

void BudgetSectionModel::setCachedPriceText(const QString &text)
{
    setField(&BudgetFields::cachedInputPrice, text, &BudgetSectionModel::cachedPriceTextChanged);
}

void BudgetSectionModel::setOutputPriceText(const QString &text)
{
    setField(&BudgetFields::outputPrice, text, &BudgetSectionModel::outputPriceTextChanged);
}

void BudgetSectionModel::setField(
    QString BudgetFields::*field, const QString &text, void (BudgetSectionModel::*changed)())
{
    // The member pointers let the four text setters share one compare, assign and emit; setting
    // "100" over "100" emits nothing.
    if (m_fields.*field == text)
        return;
    m_fields.*field = text;
    Q_EMIT(this->*changed)();
}

void BudgetSectionModel::setFields(const BudgetFields &fields)
{
    // std::exchange keeps the old fields, so a signal fires only for a field that differs.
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
    // Computed before the move, because m_saved is overwritten next.
    const bool changed = budget != m_saved;
    m_saved = std::move(budget);
    // Shown anew on every save, so the usage of a budget saved unchanged is read again.
    m_usage->show(scope(), agentId(), m_saved);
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
    // Unavailable formats cannot save, but remove() has no such check, so a saved budget can still
    // be removed after the format changes.
    if (m_busy || !scope() || !isAvailable())
        return;
    auto built = buildBudget(m_fields, m_name, m_format);
    // A wrong field is only shown; nothing is stored and busy stays false.
    if (const QString *error = std::get_if<QString>(&built)) {
        setError(*error);
        return;
    }
    setError({});
    scope()->keep(_store(std::get<AgentBudget>(std::move(built))));
}

void BudgetSectionModel::remove()
{
    if (m_busy || !scope() || !m_saved)
        return;
    scope()->keep(_store(std::nullopt));
}

QCoro::Task<> BudgetSectionModel::_store(std::optional<AgentBudget> budget)
{
    const Guard guard(this);
    const auto budgets = scope()->read(budgetsProvider);
    // The agent id is taken before the await so the answer can be matched against the agent shown
    // afterwards.
    const QString storedFor = agentId();
    // Busy from here until the answer, so save() and remove() refuse while the store runs.
    setBusy(true);
    QString failure;
    try {
        co_await budgets->setBudget(storedFor, budget);
    } catch (...) {
        failure = varnel::errorText(std::current_exception());
    }
    // If the object was destroyed during the await, return without touching members.
    if (!guard)
        co_return;
    // Cleared even when the answer belongs to another agent, so the form now shown is not left
    // waiting.
    setBusy(false);
    // Another agent's form by now: the answer is not about what it shows.
    if (storedFor != agentId())
        co_return;
    if (!failure.isEmpty()) {
        // The message depends on whether this was a save or a removal; the saved budget stays as
        // it was.
        setError(budget ? budgetSaveFailedText(failure) : budgetRemoveFailedText(failure));
        co_return;
    }
    // A removal empties only the limit field; the kind, period and price texts stay.
    if (!budget)
        setLimitText({});
    setSaved(budget);
    if (budget)
        Q_EMIT saved();
    else
        Q_EMIT removed();
}

} // namespace varnel
