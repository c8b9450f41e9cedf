/*
 * Tests the budget form helpers. parseBudgetNumber and budgetNumberText convert between field text
 * and doubles. The text helpers explain when a budget applies, while budgetsAvailable and
 * budgetNeedsPrices decide by output format whether a form is shown and whether it needs prices.
 * BudgetFields::of turns a stored AgentBudget into field texts, and buildBudget turns the fields
 * back into either a budget or the message for the first wrong field. The last test checks that
 * these two round trip.
 */
#include "ui/agents/budget_form.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

namespace {

// Agent name shared by the text and build tests, so the expected messages can embed it.
const QString codexName = QStringLiteral("Codex");

} // namespace

TEST(BudgetNumbers, ParseReadsWhatTheFieldsHold)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Parsing trims spaces, drops a leading dollar sign and thousands commas, and reads exponents.
    // Empty text, a lone separator or trailing junk give nullopt. "1e999" overflows to infinity
    // instead of failing, which leaves range checks to buildBudget.
    const std::vector<std::pair<QString, std::optional<double>>> cases {{"100", 100}, {" 2.5 ", 2.5}, {"1,000", 1000},
        {"$50", 50}, {"$ 1,234.5", 1234.5}, {"0", 0}, {"-3", -3}, {"-0", 0}, {"1e3", 1000}, {"", std::nullopt},
        {"   ", std::nullopt}, {",", std::nullopt}, {"$", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
        {"12abc", std::nullopt}, {"1e999", inf}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseBudgetNumber(text), expected) << text.toStdString();

    // Both not-a-number spellings read as numbers, so that the form can refuse them by name.
    for (const QString &text : {QStringLiteral("nan"), QStringLiteral("NaN")}) {
        const auto value = parseBudgetNumber(text);
        // Either outcome is accepted: no value, or a NaN for buildBudget to refuse.
        EXPECT_TRUE(!value || std::isnan(*value)) << text.toStdString();
    }
    // "-0" reads as positive zero, so it never shows as "-0".
    EXPECT_EQ(std::signbit(*parseBudgetNumber("-0")), false);
}

TEST(BudgetNumbers, WrittenInTheirShortestForm)
{
    // Numbers are written in the shortest text that reads back exactly. Because 0.3 + 0.6 is not
    // exactly 0.9, it needs sixteen decimal digits. 1e-7 is written in fixed notation with no
    // exponent, and nullopt gives an empty field.
    const std::vector<std::pair<std::optional<double>, QString>> cases {{std::nullopt, ""}, {20.0, "20"}, {2.5, "2.5"},
        {100, "100"}, {0.1, "0.1"}, {1e9, "1000000000"}, {0.3 + 0.6, "0.8999999999999999"}, {1e-7, "0.0000001"},
        {3.96, "3.96"}, {0, "0"}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(budgetNumberText(value), expected) << (value ? *value : -1);

    // Every shown number reads back as the same number.
    for (const double value : {2.5, 0.1, 1e9, 0.3 + 0.6, 1e-7, 123456.789, 1.0 / 3})
        EXPECT_EQ(parseBudgetNumber(budgetNumberText(value)), value) << value;
}

TEST(BudgetForm, Texts)
{
    EXPECT_EQ(budgetUnavailableText("Gemini"),
        "Budgets are not available for Gemini yet: Varnel can't read its token usage in the mode it runs it.");
    EXPECT_EQ(budgetBillingText(codexName, Billing::plan),
        "Codex uses your plan right now, so a budget has no effect until it uses an API key. Plan limits are set by "
        "your plan.");
    // Unknown billing and no billing give the same text, and API-key billing gives none.
    EXPECT_EQ(budgetBillingText(codexName, Billing::unknown), "Budgets apply while Codex uses an API key.");
    EXPECT_EQ(budgetBillingText(codexName, std::nullopt), "Budgets apply while Codex uses an API key.");
    EXPECT_EQ(budgetBillingText(codexName, Billing::apiKey), "");
    EXPECT_EQ(budgetPricesText(codexName),
        "Codex reports tokens but not cost. Enter your model's price in US$ per 1M tokens (from the provider's "
        "pricing page):");
}

TEST(BudgetForm, WhichAgentsGetAFormAndWhichNeedPrices)
{
    // Plain output carries no usage to read, so no budget form is offered for it.
    EXPECT_TRUE(budgetsAvailable(OutputFormat::streamJson));
    EXPECT_TRUE(budgetsAvailable(OutputFormat::codexJson));
    EXPECT_FALSE(budgetsAvailable(OutputFormat::plain));

    // Only a US dollar budget on the codexJson format needs typed prices. The streamJson format
    // reports its own cost, and a token budget never needs prices.
    EXPECT_FALSE(budgetNeedsPrices(BudgetKind::usd, OutputFormat::streamJson));
    EXPECT_TRUE(budgetNeedsPrices(BudgetKind::usd, OutputFormat::codexJson));
    EXPECT_FALSE(budgetNeedsPrices(BudgetKind::tokens, OutputFormat::codexJson));
    EXPECT_FALSE(budgetNeedsPrices(BudgetKind::tokens, OutputFormat::streamJson));
}

TEST(BudgetForm, FieldsOfAStoredBudget)
{
    // No cached price is stored, so its field comes out empty. 2.5e6 is written as "2500000".
    const AgentBudget stored {.kind = BudgetKind::tokens,
        .limit = 2.5e6,
        .period = BudgetPeriod::total,
        .inputPrice = 3,
        .outputPrice = 15.25};
    EXPECT_EQ(BudgetFields::of(stored),
        (BudgetFields {.kind = BudgetKind::tokens,
            .period = BudgetPeriod::total,
            .limit = "2500000",
            .inputPrice = "3",
            .cachedInputPrice = "",
            .outputPrice = "15.25"}));
}

TEST(BudgetForm, BuildTakesTheFieldsOrNamesTheFirstWrongOne)
{
    const QString usdLimit = "Enter an amount in US dollars, e.g. 100.";
    const QString tokenLimit = "Enter a number of tokens, e.g. 1000000000.";
    const QString prices
        = "Codex does not report its cost, so enter your model's input and output price per 1M tokens.";
    // usd relies on the default kind and period. tokens holds an unreadable input price that must
    // not matter, since a token budget drops prices.
    const BudgetFields usd {.limit = "20", .inputPrice = "3", .outputPrice = "15"};
    const BudgetFields tokens {.kind = BudgetKind::tokens, .limit = "1,000,000", .inputPrice = "x"};
    // Takes the fields by value, applies the change and returns the copy, so each case changes
    // only its own fields.
    auto with = [](BudgetFields fields, auto change) {
        change(fields);
        return fields;
    };
    const AgentBudget priced {.limit = 20, .inputPrice = 3, .outputPrice = 15};

    struct Case {
        const char *name;
        BudgetFields fields;
        OutputFormat format;
        std::variant<AgentBudget, QString> expected;
    };
    // The limit must be a finite number above zero, or the message for its kind is returned.
    // Prices may be zero but must be finite and not negative. An unreadable cached price is
    // dropped, while a negative or NaN one is refused. The limit is checked before any price.
    const std::vector<Case> cases {
        {"an agent that reports its cost saves no prices", usd, OutputFormat::streamJson, AgentBudget {.limit = 20}},
        {"priced", usd, OutputFormat::codexJson, priced},
        {"a limit with a dollar sign and separators", with(usd, [](auto &f) { f.limit = "$1,000"; }),
            OutputFormat::streamJson, AgentBudget {.limit = 1000}},
        {"the period is kept", with(usd, [](auto &f) { f.period = BudgetPeriod::total; }), OutputFormat::streamJson,
            AgentBudget {.limit = 20, .period = BudgetPeriod::total}},
        {"tokens drop the prices typed before", tokens, OutputFormat::codexJson,
            AgentBudget {.kind = BudgetKind::tokens, .limit = 1e6}},
        {"a cached price", with(usd, [](auto &f) { f.cachedInputPrice = "0.3"; }), OutputFormat::codexJson,
            AgentBudget {.limit = 20, .inputPrice = 3, .cachedInputPrice = 0.3, .outputPrice = 15}},
        {"an unreadable cached price is none", with(usd, [](auto &f) { f.cachedInputPrice = "soon"; }),
            OutputFormat::codexJson, priced},
        {"free prices", with(usd, [](auto &f) { f.inputPrice = f.outputPrice = "0"; }), OutputFormat::codexJson,
            AgentBudget {.limit = 20, .inputPrice = 0, .outputPrice = 0}},
        {"a limit of 0", with(usd, [](auto &f) { f.limit = "0"; }), OutputFormat::streamJson, usdLimit},
        {"an empty limit", with(usd, [](auto &f) { f.limit = ""; }), OutputFormat::streamJson, usdLimit},
        {"a limit of only a comma", with(tokens, [](auto &f) { f.limit = ","; }), OutputFormat::streamJson, tokenLimit},
        {"a negative limit", with(usd, [](auto &f) { f.limit = "-5"; }), OutputFormat::streamJson, usdLimit},
        {"an endless limit", with(tokens, [](auto &f) { f.limit = "1e999"; }), OutputFormat::streamJson, tokenLimit},
        {"a limit that is not a number", with(usd, [](auto &f) { f.limit = "nan"; }), OutputFormat::streamJson,
            usdLimit},
        {"the limit is checked before the prices", with(usd, [](auto &f) { f.limit = f.inputPrice = ""; }),
            OutputFormat::codexJson, usdLimit},
        {"no input price", with(usd, [](auto &f) { f.inputPrice = ""; }), OutputFormat::codexJson, prices},
        {"no output price", with(usd, [](auto &f) { f.outputPrice = " "; }), OutputFormat::codexJson, prices},
        {"a negative input price", with(usd, [](auto &f) { f.inputPrice = "-1"; }), OutputFormat::codexJson, prices},
        {"a negative cached price", with(usd, [](auto &f) { f.cachedInputPrice = "-0.1"; }), OutputFormat::codexJson,
            prices},
        {"an endless output price", with(usd, [](auto &f) { f.outputPrice = "1e999"; }), OutputFormat::codexJson,
            prices},
        {"a cached price that is not a number", with(usd, [](auto &f) { f.cachedInputPrice = "nan"; }),
            OutputFormat::codexJson, prices},
    };
    // The variant comparison needs both the same alternative and an equal value, so a message
    // where a budget was expected fails.
    for (const Case &c : cases)
        EXPECT_EQ(buildBudget(c.fields, codexName, c.format), c.expected) << c.name;
}

TEST(BudgetForm, ABuiltBudgetShownAgainGivesTheSameBudget)
{
    // These values are exact binary fractions, so the budget read back equals the one built.
    const AgentBudget budget {.limit = 12.75, .inputPrice = 1.25, .cachedInputPrice = 0.125, .outputPrice = 10};
    EXPECT_EQ(buildBudget(BudgetFields::of(budget), codexName, OutputFormat::codexJson),
        (std::variant<AgentBudget, QString>(budget)));
}
