/*
 * Checks how AgentBudget is written to and read from JSON. toJson and fromJson handle a single
 * budget, and encodeAll and decodeAll turn an ordered map of named budgets into text and back.
 * Reading is lenient where a value can fall back to the struct's defaults or be dropped, such as
 * an unknown kind or a negative price. A wrong JSON type anywhere makes decodeAll return an empty
 * map. Non-finite numbers are refused when read and left out when stored.
 */
#include "conversation/budget/agent_budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;
using Json = nlohmann::ordered_json;

namespace {

// Has all three prices set, so its written form shows every optional member and the fixed order
// they come in.
const AgentBudget pricedBudget {
    .kind = BudgetKind::usd,
    .limit = 20,
    .period = BudgetPeriod::total,
    .inputPrice = 3,
    .cachedInputPrice = 0.3,
    .outputPrice = 15,
};

// Has no prices, so it round-trips with only kind, limit and period; the whole-number limit is
// still a double.
const AgentBudget tokenBudget {.kind = BudgetKind::tokens, .limit = 1e9, .period = BudgetPeriod::month};

} // namespace

TEST(AgentBudgetJson, WritesMembersInOrderWithTheLimitAsARealNumberAndOnlyThePricesPresent)
{
    // Only outputPrice is set, so the dump has no inputPrice or cachedInputPrice key. The limit 50
    // comes out as 50.0 because the field is a double.
    const AgentBudget budget {.kind = BudgetKind::usd, .limit = 50, .period = BudgetPeriod::month, .outputPrice = 15};
    EXPECT_EQ(budget.toJson().dump(), R"({"kind":"usd","limit":50.0,"period":"month","outputPrice":15.0})");
    EXPECT_EQ(pricedBudget.toJson().dump(),
        R"({"kind":"usd","limit":20.0,"period":"total","inputPrice":3.0,"cachedInputPrice":0.3,"outputPrice":15.0})");
}

TEST(AgentBudgetJson, EncodeAllThenDecodeAllGivesTheSameBudgetsInTheSameOrder)
{
    // BudgetMap keeps insertion order. The text must start with the first key given, and decodeAll
    // must return the pairs in that same sequence rather than sorted.
    const BudgetMap budgets {{"codex", pricedBudget}, {"claude", tokenBudget}};
    const QString text = AgentBudget::encodeAll(budgets);
    EXPECT_TRUE(text.startsWith(R"({"codex":)")) << text.toStdString();
    EXPECT_EQ(AgentBudget::decodeAll(text), budgets);
}

TEST(AgentBudgetJson, ReadsLenientlyWhereTheFormatAllows)
{
    struct Case {
        const char *name;
        const char *json;
        std::optional<AgentBudget> expected;
    };
    // Each case goes through fromJson. A kind or period that is unknown, absent or not text falls
    // back to the struct's defaults, and a negative price becomes absent. A limit that is absent,
    // zero or negative gives nullopt, and so does a root that is not an object.
    const Case cases[] = {
        {"an integer limit", R"({"kind":"tokens","limit":5,"period":"total"})",
            AgentBudget {.kind = BudgetKind::tokens, .limit = 5, .period = BudgetPeriod::total}},
        {"an unknown kind and period", R"({"kind":"eur","limit":5,"period":"week"})", AgentBudget {.limit = 5}},
        {"kind and period missing or not text", R"({"kind":1,"limit":5})", AgentBudget {.limit = 5}},
        {"a negative price is dropped", R"({"limit":5,"inputPrice":-1,"outputPrice":2})",
            AgentBudget {.limit = 5, .outputPrice = 2}},
        {"a limit of 0", R"({"limit":0})", std::nullopt},
        {"a negative limit", R"({"limit":-3})", std::nullopt},
        {"no limit", R"({"kind":"usd"})", std::nullopt},
        {"not an object", R"([1,2])", std::nullopt},
        {"a number", R"(5)", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AgentBudget::fromJson(Json::parse(c.json)), c.expected) << c.name;
}

TEST(AgentBudgetJson, AMalformedMemberAnywhereGivesNoBudgetsAtAll)
{
    // A well-formed member placed before each bad one, so a case passes only if one bad member
    // also discards the good ones.
    const char *valid = R"("claude":{"kind":"usd","limit":5.0,"period":"month"})";
    // Every entry must give an empty map: absent or empty text, invalid JSON, a non-object root,
    // truncated input, or a member whose limit or price has the wrong JSON type. The case with
    // limit 0 and a text price shows that the type error wins, since a zero limit alone would only
    // skip that member.
    const std::optional<QString> cases[] = {
        std::nullopt,
        QString(),
        QStringLiteral("not json"),
        QStringLiteral("[]"),
        QStringLiteral(R"({"claude":{"limit":5.0)"),
        QStringLiteral(R"({%1,"codex":{"limit":"10"}})").arg(valid),
        QStringLiteral(R"({%1,"codex":{"limit":null}})").arg(valid),
        QStringLiteral(R"({%1,"codex":{"limit":0,"outputPrice":"2"}})").arg(valid),
        QStringLiteral(R"({%1,"codex":{"limit":5,"inputPrice":true}})").arg(valid),
        // Too large for a double: refused by the parser rather than read as infinity.
        QStringLiteral(R"({%1,"codex":{"limit":1e400}})").arg(valid),
    };
    for (const auto &text : cases)
        EXPECT_TRUE(AgentBudget::decodeAll(text).empty()) << text.value_or("(absent)").toStdString();
}

TEST(AgentBudgetJson, MembersWithoutAPositiveLimitAreSkippedAndTheOthersKept)
{
    // a and d fail the positive-limit rule and c is not an object. These members are skipped
    // without voiding the map, so only b is left.
    const auto budgets = AgentBudget::decodeAll(
        QStringLiteral(R"({"a":{"limit":0},"b":{"limit":2},"c":"text","d":{"limit":-1,"outputPrice":1}})"));
    ASSERT_EQ(budgets.size(), 1u);
    EXPECT_EQ(budgets[0].first, "b");
    // A text whose only member is skipped gives an empty map, not a failure.
    EXPECT_EQ(AgentBudget::decodeAll(QStringLiteral(R"({"a":{"limit":0}})")), BudgetMap {});
}

TEST(AgentBudgetJson, NumbersThatAreNotFiniteAreRefusedOnReadingAndOnStoring)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // One number at a time is replaced in otherwise valid JSON. An infinite limit loses the whole
    // budget, while a NaN price loses only that price.
    Json json = pricedBudget.toJson();
    json["limit"] = inf;
    EXPECT_EQ(AgentBudget::fromJson(json), std::nullopt);
    json = pricedBudget.toJson();
    json["outputPrice"] = nan;
    const auto read = AgentBudget::fromJson(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->outputPrice, std::nullopt);

    // Written as they are, these would come back as null and wipe every budget on the next read.
    AgentBudget badPrice = pricedBudget;
    badPrice.inputPrice = nan;
    badPrice.cachedInputPrice = -inf;
    AgentBudget badLimit = tokenBudget;
    badLimit.limit = inf;
    // encodeAll removes the NaN and -inf prices and leaves out the budget with an infinite limit.
    // The round trip therefore keeps the token budget whole and the priced budget without its two
    // bad prices.
    const BudgetMap stored = AgentBudget::decodeAll(
        AgentBudget::encodeAll({{"claude", tokenBudget}, {"codex", badPrice}, {"gemini", badLimit}}));
    AgentBudget expectedCodex = pricedBudget;
    expectedCodex.inputPrice.reset();
    expectedCodex.cachedInputPrice.reset();
    EXPECT_EQ(stored, (BudgetMap {{"claude", tokenBudget}, {"codex", expectedCodex}}));
}
