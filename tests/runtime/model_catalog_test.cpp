/*
 * Checks how model names are read from a list command's printed output and how the catalog
 * combines them with a provider's configured suggestions. parseModelList is fed raw text cases
 * directly. ModelCatalog::list runs against a FakeRunner that answers one command line with a
 * chosen outcome, and runTask drives the returned task to its result. Each catalog case also
 * requires exactly one runner call with a 20-second timeout, and the cases without a usable list
 * command require none.
 */
#include "runtime/model_catalog.h"

#include "runtime/builtin_providers.h"

#include "harness/async_helpers.h"
#include "runtime/fake_command_runner.h"
#include "runtime/parser_fixture_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the names into std::strings so EXPECT_EQ can compare them with brace-initialised
// expectations and print both sides on failure. Order and duplicates are kept.
std::vector<std::string> plain(const QStringList &names)
{
    std::vector<std::string> out;
    for (const auto &name : names)
        out.push_back(name.toStdString());
    return out;
}

// One parse case: the raw text a list command printed and the names expected from it, in order.
struct ListCase {
    const char *output;
    std::vector<std::string> expected;
};

TEST(ParseModelList, ReadsTheShapesListCommandsPrint)
{
    // The first case keeps the repeated "gpt-x", so parsing itself does not remove duplicates. The
    // second shows "hide" dropping an entry while a missing visibility keeps it. The later cases
    // show that only a top-level array or an object's "models" array is read, and that any other
    // shape, plain lines, cut-off JSON or empty text give no names rather than an error.
    const ListCase cases[] = {
        {R"(  ["gpt-x", "gpt-y", "gpt-x"]  )", {"gpt-x", "gpt-y", "gpt-x"}},
        {R"({"models": [{"id": "a", "visibility": "list"}, {"id": "b", "visibility": "hide"}, {"id": "c"}]})",
            {"a", "c"}},
        // The first non-blank of id, slug, modelId and name, trimmed.
        {R"([{"slug": "s1", "name": "n1"}, {"id": "  ", "name": " n2 "}, {"modelId": "m3", "slug": 7},
             {"id": null, "name": "n4"}])",
            {"s1", "n2", "m3", "n4"}},
        // Elements that name nothing are skipped; a bare text is taken as it is.
        {R"([3, null, {"visibility": "list"}, {"id": ""}, [ "nested" ], " spaced "])", {" spaced "}},
        {R"({"models": "gpt-x"})", {}},
        {R"({"data": ["gpt-x"]})", {}},
        {R"("gpt-x")", {}},
        {"42", {}},
        {"gpt-x\ngpt-y", {}},
        {R"(["gpt-x", )", {}},
        {"", {}},
        // Colours meant for a terminal are not part of the list or its names.
        {"\x1b[1m[\"gpt-x\", \"\\u001b[32mgpt-y\\u001b[0m\"]\x1b[0m", {"gpt-x", "gpt-y"}},
    };
    // The cases carry no names, so the raw output is traced with any failing expectation.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(plain(varnel::parseModelList(QString::fromUtf8(c.output))), c.expected);
    }
}

// One catalog case: a label for the trace, the outcome the fake gives the list command, and the
// full list expected.
struct CatalogCase {
    const char *name;
    testing_support::Outcome listed;
    std::vector<std::string> expected;
};

TEST(ModelCatalog, ListsTheCommandsModelsThenTheSuggestions)
{
    using testing_support::Outcome;
    // "hidden" is marked hide and so never appears, and "beta" is both listed and a suggestion.
    const char *models = R"({"models": [{"slug": "big", "visibility": "list"}, {"slug": "hidden", "visibility": "hide"},
                                        {"slug": "small"}, {"slug": "beta"}]})";
    // On success the listed names come first, then the suggestions not already present, so "beta"
    // appears once, in its listed place, with "alpha" after it. Every failure, whether a nonzero
    // exit, time-out, start failure, unreadable output or text that is not JSON, falls back to the
    // suggestions alone.
    const CatalogCase cases[] = {
        {"listed", {Outcome::finishes, 0, models}, {"big", "small", "beta", "alpha"}},
        {"exit code 1", {Outcome::finishes, 1, models}, {"alpha", "beta"}},
        {"time-out", {Outcome::timesOut}, {"alpha", "beta"}},
        {"cannot start", {Outcome::cannotStart}, {"alpha", "beta"}},
        {"unreadable output", {Outcome::badOutput}, {"alpha", "beta"}},
        {"not JSON", {Outcome::finishes, 0, "big\nsmall"}, {"alpha", "beta"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FakeRunner fake;
        // The key uses "/opt/tool" in place of the "tool" that modelListCommand starts with, so
        // this entry matches only if the catalog puts customExecutablePath in front of the
        // command's arguments.
        fake.outcomes.insert(QStringLiteral("/opt/tool debug models"), c.listed);
        varnel::ProviderConfig config;
        config.id = QStringLiteral("tool");
        config.runCommand = {QStringLiteral("tool"), QStringLiteral("exec")};
        config.customExecutablePath = QStringLiteral("/opt/tool");
        config.modelListCommand = {QStringLiteral("tool"), QStringLiteral("debug"), QStringLiteral("models")};
        config.modelSuggestions = {QStringLiteral("alpha"), QStringLiteral("beta")};
        const varnel::ModelCatalog catalog(fake.runner());
        EXPECT_EQ(plain(testing_support::runTask(catalog.list(std::make_shared<const varnel::ProviderConfig>(config)))),
            c.expected);
        // One call per case, even after a failure, so the catalog does not retry.
        ASSERT_EQ(fake.calls->size(), 1u);
        EXPECT_EQ(fake.calls->front().timeout, std::chrono::seconds(20));
    }
}

TEST(ModelCatalog, WithoutAListCommandOffersTheSuggestionsAlone)
{
    testing_support::FakeRunner fake;
    varnel::ProviderConfig config;
    // The repeated "fable" checks that suggestions are deduplicated, each keeping its first place.
    config.modelSuggestions = {QStringLiteral("fable"), QStringLiteral("opus"), QStringLiteral("fable")};
    const varnel::ModelCatalog catalog(fake.runner());
    EXPECT_EQ(plain(testing_support::runTask(catalog.list(std::make_shared<const varnel::ProviderConfig>(config)))),
        (std::vector<std::string> {"fable", "opus"}));
    EXPECT_TRUE(fake.calls->empty());
}

TEST(ModelCatalog, GeminiIsNeverAskedForItsModels)
{
    // What "gemini models -o json" printed (Gemini CLI 0.61): the answer of a turn it ran with
    // "models" as the prompt, which names no model to offer.
    const QString printed = parser_testing::readFixture(QStringLiteral("parsers/gemini_models_command.json"));
    // Guards that the fixture really is the turn-style answer, so the emptiness check below does
    // not pass on an unrelated file.
    ASSERT_TRUE(printed.contains(QStringLiteral("\"response\"")));
    EXPECT_TRUE(varnel::parseModelList(printed).isEmpty());

    // So the catalog runs nothing for it: asking for the list sends no prompt and spends nothing.
    testing_support::FakeRunner fake;
    const varnel::ModelCatalog catalog(fake.runner());
    EXPECT_TRUE(
        testing_support::runTask(catalog.list(std::make_shared<const varnel::ProviderConfig>(varnel::geminiProvider())))
            .isEmpty());
    EXPECT_TRUE(fake.calls->empty());
}

} // namespace
