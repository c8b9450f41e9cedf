// The stored agent configuration: reading it back whatever it holds, the
// differences kept for built-ins, resets, reorders, ids for new agents, and the
// trip through the settings table.

#include "data/agent_settings.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using Json = nlohmann::ordered_json;
using testing_support::runTask;

namespace {

// The display name is the id in capitals, so "ALPHA" in later checks is alpha's defined name and
// not an override.
ProviderConfig agent(const QString &id, int priority, bool builtIn)
{
    ProviderConfig config;
    config.id = id;
    config.name = id.toUpper();
    config.detectCommand = {id, u"--version"_s};
    config.runCommand = {id, u"run"_s, u"{prompt}"_s};
    config.priority = priority;
    config.isBuiltIn = builtIn;
    config.limitPatterns = {u"limit reached"_s};
    return config;
}

// Built-ins with priorities 1 to 3 in list order, which the order tests use as their own
// priorities.
const QList<ProviderConfig> builtIns {
    agent(u"alpha"_s, 1, true), agent(u"beta"_s, 2, true), agent(u"gamma"_s, 3, true)};

QStringList ids(const QList<ProviderConfig> &configs)
{
    QStringList out;
    for (const ProviderConfig &c : configs)
        out << c.id;
    return out;
}

// ordered_json keeps keys in insertion order, so comparing dumps checks key order as well as
// content.
std::string dump(const Json &json)
{
    return json.dump();
}

TEST(AgentSettings, DecodeNeverFailsAndDropsWhatItCannotUse)
{
    const std::string custom = agent(u"mine"_s, 5, false).toJson().dump();
    struct Case {
        const char *name;
        std::optional<QString> text;
        std::string overrides;
        QStringList customIds;
    };
    // Unusable text gives empty settings. Within overrides, keys that cannot be overridden (such
    // as name) and non-object entries are dropped. Custom entries that do not read as configs are
    // dropped, and readable ones are kept.
    const std::vector<Case> cases {
        {"no text", std::nullopt, "{}", {}},
        {"empty text", u""_s, "{}", {}},
        {"not JSON", u"{oops"_s, "{}", {}},
        {"an array", u"[1,2]"_s, "{}", {}},
        {"members of the wrong kind", uR"({"overrides":[1],"custom":{"a":1}})"_s, "{}", {}},
        {"keys outside the nine go", uR"({"overrides":{"alpha":{"name":"Renamed","enabled":false},"beta":"x"}})"_s,
            R"({"alpha":{"enabled":false}})", {}},
        {"unreadable custom agents go",
            QString::fromStdString(R"({"custom":[7,{"id":"bad","runCommand":5},)" + custom + "]}"), "{}", {u"mine"_s}},
    };
    for (const Case &c : cases) {
        const AgentSettings decoded = AgentSettings::decode(c.text);
        EXPECT_EQ(dump(decoded.overrides()), c.overrides) << c.name;
        EXPECT_EQ(ids(decoded.custom()), c.customIds) << c.name;
    }
    Json emptyRun = agent(u"empty"_s, 5, false).toJson();
    emptyRun["runCommand"] = Json::array();
    // A custom agent whose run command is an empty array is dropped by decode.
    EXPECT_TRUE(AgentSettings::decode(QString::fromStdString(Json {{"custom", {emptyRun}}}.dump())).custom().isEmpty());
}

TEST(AgentSettings, ResolveAppliesOverridesAndSortsByPriority)
{
    const AgentSettings settings = AgentSettings::decode(QString::fromStdString(
        Json {{"overrides", {{"alpha", {{"priority", 3}, {"enabled", false}}}, {"beta", {{"priority", "first"}}}}},
            {"custom",
                {agent(u"late"_s, 3, true).toJson(), agent(u"later"_s, 3, false).toJson(),
                    agent(u"gamma"_s, 0, false).toJson()}}}
            .dump()));
    // alpha gets priority 3 and beta keeps 2, because "first" is not a number. So beta comes
    // first, then alpha and gamma at 3 ahead of the custom "late" and "later" at 3, and the custom
    // gamma at 0 never appears.
    const QList<ProviderConfig> resolved = settings.resolve(builtIns);
    // beta's unreadable priority leaves it as defined; the custom "gamma" is
    // hidden by the built-in of that id; equal priorities keep built-ins first,
    // then the order of adding.
    EXPECT_EQ(ids(resolved), QStringList({u"beta"_s, u"alpha"_s, u"gamma"_s, u"late"_s, u"later"_s}));
    EXPECT_FALSE(resolved[1].enabled);
    EXPECT_TRUE(resolved[0].enabled);
    // "late" was built with isBuiltIn true, yet it resolves as not built in.
    EXPECT_FALSE(resolved[3].isBuiltIn);
    EXPECT_EQ(settings.custom().size(), 3); // the hidden entry stays stored
}

TEST(AgentSettings, WithConfigKeepsOnlyDifferencesOfBuiltIns)
{
    // For a built-in, withConfig keeps only the overridable fields that differ from the
    // definition; setting one back to the defined value removes it, and a built-in with no
    // differences leaves no entry.
    ProviderConfig edited = builtIns[0];
    edited.enabled = false;
    edited.name = u"Renamed"_s; // not overridable: dropped
    const AgentSettings off = AgentSettings().withConfig(edited, builtIns);
    EXPECT_EQ(dump(off.overrides()), R"({"alpha":{"enabled":false}})");
    EXPECT_EQ(off.resolve(builtIns)[0].name, u"ALPHA"_s);

    edited.enabled = true;
    EXPECT_EQ(dump(off.withConfig(edited, builtIns).overrides()), "{}");

    ProviderConfig more = builtIns[1];
    more.fallbackModels = {u"small"_s};
    more.defaultModel = u"big"_s;
    // alpha's existing entry stays first, and beta's differences are stored as defaultModel
    // followed by fallbackModels.
    EXPECT_EQ(dump(off.withConfig(more, builtIns).overrides()),
        R"({"alpha":{"enabled":false},"beta":{"defaultModel":"big","fallbackModels":["small"]}})");
}

TEST(AgentSettings, WithConfigStoresCustomAgentsWholeInPlace)
{
    // Custom agents are stored whole, with isBuiltIn cleared. A second withConfig with the same id
    // replaces the entry in place, keeping its position. withoutCustom of a built-in id leaves the
    // list unchanged.
    ProviderConfig mine = agent(u"mine"_s, 9, true);
    AgentSettings settings
        = AgentSettings().withConfig(mine, builtIns).withConfig(agent(u"other"_s, 9, false), builtIns);
    EXPECT_FALSE(settings.custom()[0].isBuiltIn);
    mine.name = u"Mine again"_s;
    settings = settings.withConfig(mine, builtIns);
    EXPECT_EQ(ids(settings.custom()), QStringList({u"mine"_s, u"other"_s}));
    EXPECT_EQ(settings.custom()[0].name, u"Mine again"_s);
    EXPECT_EQ(ids(settings.withoutCustom(u"mine"_s).withoutCustom(u"alpha"_s).custom()), QStringList {u"other"_s});
}

TEST(AgentSettings, ResetKeepsOnlyAStoredPriority)
{
    ProviderConfig movedAndEdited = builtIns[0];
    movedAndEdited.priority = 7;
    movedAndEdited.enabled = false;
    ProviderConfig edited = builtIns[1];
    edited.resetRegex = u"resets at (.*)"_s;
    const AgentSettings settings = AgentSettings().withConfig(movedAndEdited, builtIns).withConfig(edited, builtIns);
    // resetBuiltIn drops every stored difference except priority; an id with nothing stored, such
    // as "none", changes nothing.
    const AgentSettings reset = settings.resetBuiltIn(u"alpha"_s).resetBuiltIn(u"beta"_s).resetBuiltIn(u"none"_s);
    EXPECT_EQ(dump(reset.overrides()), R"({"alpha":{"priority":7}})");
}

TEST(AgentSettings, WithOrderNumbersByPosition)
{
    const AgentSettings settings = AgentSettings().withConfig(agent(u"mine"_s, 50, false), builtIns);
    struct Case {
        const char *name;
        QStringList order;
        QStringList resolved;
        std::string overrides;
    };
    // withOrder gives each listed id its 1-based position as priority, and a missing id still
    // takes up its number. In the first case the order gives mine 1, gamma 2, beta 3 and alpha 4.
    // In the second case alpha 1, mine 3 and beta 4 result, while gamma is unlisted and keeps 3,
    // sorting before mine at 3 as a built-in. A built-in whose position equals its defined
    // priority stores no override. In the third case the unlisted mine keeps its 50.
    const std::vector<Case> cases {
        {"all moved", {u"mine"_s, u"gamma"_s, u"beta"_s, u"alpha"_s}, {u"mine"_s, u"gamma"_s, u"beta"_s, u"alpha"_s},
            R"({"gamma":{"priority":2},"beta":{"priority":3},"alpha":{"priority":4}})"},
        // alpha 1 and beta 2 are their own priorities: no override is left.
        {"a missing id uses up its number", {u"alpha"_s, u"missing"_s, u"mine"_s, u"beta"_s},
            {u"alpha"_s, u"gamma"_s, u"mine"_s, u"beta"_s}, R"({"beta":{"priority":4}})"},
        {"the built-in order itself", {u"alpha"_s, u"beta"_s, u"gamma"_s},
            {u"alpha"_s, u"beta"_s, u"gamma"_s, u"mine"_s}, "{}"},
    };
    for (const Case &c : cases) {
        const AgentSettings ordered = settings.withOrder(c.order, builtIns);
        EXPECT_EQ(ids(ordered.resolve(builtIns)), c.resolved) << c.name;
        EXPECT_EQ(dump(ordered.overrides()), c.overrides) << c.name;
    }
    // A custom agent's priority is set directly from its position, here 3.
    EXPECT_EQ(settings.withOrder({u"alpha"_s, u"missing"_s, u"mine"_s}, builtIns).custom()[0].priority, 3);
}

TEST(AgentSettings, NewIdComesFromTheName)
{
    struct Case {
        QString name;
        QSet<QString> inUse;
        QString id;
    };
    // Letters are lowercased, and each run of other characters becomes one dash, trimmed at both
    // ends. So "Ünï Tool" becomes "-n-tool" and then "n-tool". Nothing left gives "agent", and ids
    // in use get "-2", then "-3".
    const std::vector<Case> cases {
        {u"My Agent!"_s, {}, u"my-agent"_s},
        {u"  --Local  LLM 2--"_s, {}, u"local-llm-2"_s},
        {u"!!!"_s, {}, u"agent"_s},
        {u"Ünï Tool"_s, {}, u"n-tool"_s},
        {u"Claude"_s, {u"claude"_s}, u"claude-2"_s},
        {u"Claude"_s, {u"claude"_s, u"claude-2"_s}, u"claude-3"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentSettings::newId(c.name, c.inUse), c.id) << c.name.toStdString();
}

TEST(AgentSettings, SurvivesTheSettingsTable)
{
    data_testing::TempDatabase t;
    const SettingsRepository repo(*t.db);
    ProviderConfig mine = agent(u"mine"_s, 4, false);
    mine.customExecutablePath = u"/opt/mine/bin/mine"_s;
    mine.resetRegex = u"try again at (.+)"_s;
    mine.modelSuggestions = {u"m1"_s, u"m2"_s};
    ProviderConfig alphaOff = builtIns[0];
    alphaOff.enabled = false;
    const AgentSettings stored = AgentSettings().withConfig(mine, builtIns).withConfig(alphaOff, builtIns);
    // The settings are written as text under the agents key and read back through the same
    // repository.
    runTask(repo.setString(QString::fromUtf16(settings_keys::agents), stored.encode()));

    const AgentSettings read
        = AgentSettings::decode(runTask(repo.getString(QString::fromUtf16(settings_keys::agents))));
    ASSERT_EQ(read.custom().size(), 1);
    // Comparing JSON dumps checks every field of the custom agent, including path, reset pattern
    // and model suggestions.
    EXPECT_EQ(read.custom()[0].toJson().dump(), mine.toJson().dump());
    EXPECT_EQ(read.encode(), stored.encode());
    // The encoding starts with version 1, then overrides, then custom, in that order.
    EXPECT_TRUE(stored.encode().startsWith(uR"({"version":1,"overrides":{"alpha":{"enabled":false}},"custom":[)"_s));
}

} // namespace
