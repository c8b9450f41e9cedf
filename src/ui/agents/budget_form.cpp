/*
 * Stateless rules behind the budget form: which output formats allow budgets and need prices, the
 * sentences shown around the form, and the round trip between stored numbers and field text.
 * parseBudgetNumber reads what the user typed, and budgetNumberText writes stored numbers back
 * into the fields. buildBudget uses the parser and the price rule to turn the fields into an
 * AgentBudget or the message to show.
 */
#include "ui/agents/budget_form.h"

#include "support/product.h"

#include <QLocale>

#include <cmath>

namespace varnel {

namespace {

// True only for a present, finite value at or above floor; NaN fails std::isfinite, so it is
// refused too.
bool isFiniteAtLeast(std::optional<double> value, double floor)
{
    return value && std::isfinite(*value) && *value >= floor;
}

QString limitMessage(BudgetKind kind)
{
    return kind == BudgetKind::usd ? QStringLiteral("Enter an amount in US dollars, e.g. 100.")
                                   : QStringLiteral("Enter a number of tokens, e.g. 1000000000.");
}

QString priceMessage(const QString &agentName)
{
    return QStringLiteral("%1 does not report its cost, so enter your model's input and output price per 1M tokens.")
        .arg(agentName);
}

} // namespace

BudgetFields BudgetFields::of(const AgentBudget &budget)
{
    return {.kind = budget.kind,
        .period = budget.period,
        .limit = budgetNumberText(budget.limit),
        .inputPrice = budgetNumberText(budget.inputPrice),
        .cachedInputPrice = budgetNumberText(budget.cachedInputPrice),
        .outputPrice = budgetNumberText(budget.outputPrice)};
}

bool budgetsAvailable(OutputFormat format)
{
    return format == OutputFormat::streamJson || format == OutputFormat::codexJson;
}

bool budgetNeedsPrices(BudgetKind kind, OutputFormat format)
{
    // A token budget never needs prices. A US$ budget needs them for every format but streamJson,
    // so usd with codexJson gives true.
    return kind == BudgetKind::usd && format != OutputFormat::streamJson;
}

QString budgetUnavailableText(const QString &agentName)
{
    return QStringLiteral("Budgets are not available for %1 yet: %2 can't read its token usage in the mode it runs it.")
        .arg(agentName, productName());
}

QString budgetBillingText(const QString &agentName, std::optional<Billing> billing)
{
    // Comparing an empty optional with a value is false, so unknown billing falls through to the
    // last sentence.
    if (billing == Billing::apiKey)
        return {};
    if (billing == Billing::plan)
        return QStringLiteral("%1 uses your plan right now, so a budget has no effect until it uses an API key. Plan "
                              "limits are set by your plan.")
            .arg(agentName);
    return QStringLiteral("Budgets apply while %1 uses an API key.").arg(agentName);
}

QString budgetPricesText(const QString &agentName)
{
    return QStringLiteral("%1 reports tokens but not cost. Enter your model's price in US$ per 1M tokens (from the "
                          "provider's pricing page):")
        .arg(agentName);
}

QString budgetSaveFailedText(const QString &reason)
{
    return QStringLiteral("Could not save the budget: %1").arg(reason);
}

QString budgetRemoveFailedText(const QString &reason)
{
    return QStringLiteral("Could not remove the budget: %1").arg(reason);
}

QString budgetLimitCharacters()
{
    return QStringLiteral("[0-9.,$]");
}

std::optional<double> parseBudgetNumber(const QString &text)
{
    QString number = text.trimmed();
    // Commas are dropped as thousands separators: " $1,250.50 " becomes "1250.50" and reads as
    // 1250.5, while "1,5" reads as 15.
    number.remove(u',');
    number.remove(u'$');
    if (number.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale always reads "." as the decimal point, whatever the user's locale.
    const double value = QLocale::c().toDouble(number, &ok);
    // Qt answers a reading beyond the largest double with an infinity and ok false: keep the
    // infinity so the caller refuses it like any other number out of range.
    if (!ok && !std::isinf(value))
        return std::nullopt;
    // "-0" reads as 0, so it is never written back with its sign.
    return value + 0.0;
}

QString budgetNumberText(std::optional<double> value)
{
    if (!value)
        return {};
    // Whole finite numbers print with no fraction: 20.0 gives "20". Infinity and NaN fail the
    // isfinite test and go to the shortest form.
    if (std::isfinite(*value) && std::trunc(*value) == *value)
        return QString::number(*value, 'f', 0);
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

std::variant<AgentBudget, QString> buildBudget(
    const BudgetFields &fields, const QString &agentName, OutputFormat format)
{
    const std::optional<double> limit = parseBudgetNumber(fields.limit);
    // "0" reads as 0 and "1e400" as infinity; both are refused with the message for the kind.
    if (!limit || !std::isfinite(*limit) || *limit <= 0)
        return limitMessage(fields.kind);

    AgentBudget budget {.kind = fields.kind, .limit = *limit, .period = fields.period};
    // Prices are only stored when needed, so a token budget keeps none even if the price fields
    // hold text.
    if (!budgetNeedsPrices(fields.kind, format))
        return budget;

    const std::optional<double> input = parseBudgetNumber(fields.inputPrice);
    const std::optional<double> output = parseBudgetNumber(fields.outputPrice);
    std::optional<double> cached;
    // A blank cached field stays none. A non-blank, unreadable one also parses to none, passes the
    // check below, and is stored as no cached price.
    if (!fields.cachedInputPrice.trimmed().isEmpty())
        cached = parseBudgetNumber(fields.cachedInputPrice);
    // A cached price the user did give must be a price too; an unreadable one counts as none.
    if (!isFiniteAtLeast(input, 0) || !isFiniteAtLeast(output, 0) || (cached && !isFiniteAtLeast(cached, 0)))
        return priceMessage(agentName);
    budget.inputPrice = input;
    budget.cachedInputPrice = cached;
    budget.outputPrice = output;
    return budget;
}

} // namespace varnel
