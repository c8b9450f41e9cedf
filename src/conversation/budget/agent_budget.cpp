/*
 * Converts agent budgets to and from the stored JSON setting, checking every number on the way in.
 * fromJson reads kind and period by name and the limit and three prices through helpers that throw
 * on a non-number and treat NaN, infinities and negative prices as absent; it rejects a limit that
 * is absent or not above 0. encodeAll writes each budget with a usable limit through toJson under
 * its agent id, and decodeAll keeps the entries fromJson accepts, in the text's order, answering
 * no budgets on any exception.
 */
#include "conversation/budget/agent_budget.h"

#include "support/bounded_json.h"

#include <cmath>
#include <stdexcept>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

// A member that must be a number when present; NaN and infinities count as absent, like the
// negative prices and non-positive limits they would otherwise slip past.
std::optional<double> finiteNumber(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    // A string or boolean where a number belongs is an error, not an absence; decodeAll catches it
    // and drops every budget.
    if (!it->is_number())
        throw std::invalid_argument(std::string("budget member \"") + key + "\" is not a number");
    const double value = it->get<double>();
    // An infinite limit thus answers none, and fromJson then rejects the budget as if it had no
    // limit.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> price(const Json &object, const char *key)
{
    const auto value = finiteNumber(object, key);
    // A negative price answers none rather than an error: the budget stays, only without that
    // price.
    if (value && *value < 0)
        return std::nullopt;
    return value;
}

QString nameOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // A kind or period that is missing or not a string reads as empty text, which the FromName
    // functions map to usd and month.
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

bool storable(const std::optional<double> &price)
{
    // Guards toJson against prices set in code rather than read, such as NaN or a negative number,
    // which could not read back.
    return price && std::isfinite(*price) && *price >= 0;
}

} // namespace

Json AgentBudget::toJson() const
{
    Json json = Json::object();
    json["kind"] = budgetKindName(kind).toStdString();
    // The limit is written unchecked; encodeAll skips budgets whose limit would not read back, but
    // a direct toJson call does not.
    json["limit"] = limit;
    json["period"] = budgetPeriodName(period).toStdString();
    if (storable(inputPrice))
        json["inputPrice"] = *inputPrice;
    if (storable(cachedInputPrice))
        json["cachedInputPrice"] = *cachedInputPrice;
    if (storable(outputPrice))
        json["outputPrice"] = *outputPrice;
    return json;
}

std::optional<AgentBudget> AgentBudget::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto limit = finiteNumber(value, "limit");
    // The prices are read even when the limit already decided, so a malformed price anywhere
    // fails the whole setting as the stored format requires.
    AgentBudget budget {
        .kind = budgetKindFromName(nameOf(value, "kind")),
        .limit = limit.value_or(0),
        .period = budgetPeriodFromName(nameOf(value, "period")),
        .inputPrice = price(value, "inputPrice"),
        .cachedInputPrice = price(value, "cachedInputPrice"),
        .outputPrice = price(value, "outputPrice"),
    };
    // A limit of 0 or -5 answers none here, after the prices have had their chance to throw.
    if (!limit || *limit <= 0)
        return std::nullopt;
    return budget;
}

QString AgentBudget::encodeAll(const BudgetMap &budgets)
{
    Json json = Json::object();
    for (const auto &[agentId, budget] : budgets) {
        // The same test fromJson applies, so every written budget decodes again.
        if (!std::isfinite(budget.limit) || budget.limit <= 0)
            continue;
        // A repeated agent id overwrites the earlier entry in place, keeping the first position
        // and the last budget.
        json[agentId.toStdString()] = budget.toJson();
    }
    return QString::fromStdString(json.dump());
}

BudgetMap AgentBudget::decodeAll(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    try {
        // A parse failure and a throwing fromJson both land in the catch, so one malformed member
        // discards every budget, not only its own.
        const Json json = parseBoundedJson(text->toStdString());
        if (!json.is_object())
            return {};
        BudgetMap budgets;
        for (const auto &[agentId, value] : json.items()) {
            // Entries that are not objects or lack a usable limit are skipped one by one, unlike a
            // non-number member, which throws.
            if (auto budget = fromJson(value))
                budgets.emplace_back(QString::fromStdString(agentId), *budget);
        }
        return budgets;
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<AgentBudget> findBudget(const BudgetMap &budgets, const QString &agentId)
{
    // A linear scan; the first entry with the id wins.
    for (const auto &[id, budget] : budgets) {
        if (id == agentId)
            return budget;
    }
    return std::nullopt;
}

} // namespace varnel
