/*
 * Checks the provider configuration against its JSON form, its patch copy, its auth-error
 * matching, its wire-value converters and its priority sort. Parsing goes through
 * ProviderConfig::fromJson on an nlohmann ordered_json, so key order survives for the tests that
 * check what toJson writes. Round trips dump to text and parse again before comparing. The
 * configuration has no equality operator, so every whole-value check goes through
 * expectSameFields. fullConfig supplies a value with each field off its default, so a dropped or
 * swapped field shows up as a mismatch.
 */
#include "models/provider_config.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnel;
using Json = nlohmann::ordered_json;

namespace {

// Lets each test give its fixture as a raw string literal. Every reject case below is well-formed
// JSON, so any throw comes from fromJson and not from the library parser.
Json parse(const char *text)
{
    return Json::parse(text);
}

// Configurations have no equality of their own: compare every field.
void expectSameFields(const ProviderConfig &a, const ProviderConfig &b)
{
    // Compares field by field so a failure names the field. A field added to ProviderConfig must
    // be added here too, or the round-trip and copy tests stop covering it.
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.detectCommand, b.detectCommand);
    EXPECT_EQ(a.authCheckCommand, b.authCheckCommand);
    EXPECT_EQ(a.runCommand, b.runCommand);
    EXPECT_EQ(a.outputFormat, b.outputFormat);
    EXPECT_EQ(a.limitPatterns, b.limitPatterns);
    EXPECT_EQ(a.resetRegex, b.resetRegex);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.customExecutablePath, b.customExecutablePath);
    EXPECT_EQ(a.permissionFlags, b.permissionFlags);
    EXPECT_EQ(a.isBuiltIn, b.isBuiltIn);
    EXPECT_EQ(a.resumeCommand, b.resumeCommand);
    EXPECT_EQ(a.newSessionArgs, b.newSessionArgs);
    EXPECT_EQ(a.authErrorPatterns, b.authErrorPatterns);
    EXPECT_EQ(a.modelArgs, b.modelArgs);
    EXPECT_EQ(a.defaultModel, b.defaultModel);
    EXPECT_EQ(a.modelSuggestions, b.modelSuggestions);
    EXPECT_EQ(a.modelListCommand, b.modelListCommand);
    EXPECT_EQ(a.fallbackModels, b.fallbackModels);
    EXPECT_EQ(a.apiKeyAuthPatterns, b.apiKeyAuthPatterns);
}

// Every field set to something other than its default.
ProviderConfig fullConfig()
{
    // Designated initializers must follow declaration order, and that order is also the key order
    // toJson is expected to write. A negative priority, enabled false, isBuiltIn true and a
    // permission map holding an empty flag list keep the defaults (priority 100, enabled true,
    // isBuiltIn false) from passing by accident.
    return ProviderConfig {
        .id = QStringLiteral("aider"),
        .name = QStringLiteral("Aider"),
        .detectCommand = {QStringLiteral("aider"), QStringLiteral("--version")},
        .authCheckCommand = {QStringLiteral("aider"), QStringLiteral("whoami")},
        .runCommand = {QStringLiteral("aider"), QStringLiteral("--message"), QStringLiteral("{prompt}")},
        .outputFormat = OutputFormat::codexJson,
        .limitPatterns = {QStringLiteral("rate limited")},
        .resetRegex = QStringLiteral("retry in (\\d+)"),
        .priority = -4,
        .enabled = false,
        .customExecutablePath = QStringLiteral("C:\\Tools\\aider.exe"),
        .permissionFlags = {{PermissionMode::plan, {QStringLiteral("--dry-run")}}, {PermissionMode::ask, {}},
            {PermissionMode::fullAuto, {QStringLiteral("--yes"), QStringLiteral("--auto")}}},
        .isBuiltIn = true,
        .resumeCommand = {QStringLiteral("aider"), QStringLiteral("--restore"), QStringLiteral("{session}")},
        .newSessionArgs = {QStringLiteral("--id"), QStringLiteral("{session}")},
        .authErrorPatterns = {QStringLiteral("no api key")},
        .modelArgs = {QStringLiteral("--model"), QStringLiteral("{model}")},
        .defaultModel = QStringLiteral("gpt-x"),
        .modelSuggestions = {QStringLiteral("gpt-x"), QStringLiteral("gpt-y")},
        .modelListCommand = {QStringLiteral("aider"), QStringLiteral("--list-models")},
        .fallbackModels = {QStringLiteral("gpt-y")},
        .apiKeyAuthPatterns = {QStringLiteral("key: \\w+")},
    };
}

} // namespace

// With every optional key absent, the result must equal a config that sets only id and name. The
// explicit checks then pin those defaults, so a changed default in the struct shows up here. With
// nothing set, the config reports that it can neither resume nor choose a model.
TEST(ProviderConfigJson, OnlyIdAndNameGiveEveryDefault)
{
    const ProviderConfig config = ProviderConfig::fromJson(parse(R"({"id":"x","name":"X"})"));
    const ProviderConfig expected {.id = QStringLiteral("x"), .name = QStringLiteral("X")};
    expectSameFields(config, expected);
    EXPECT_EQ(config.outputFormat, OutputFormat::plain);
    EXPECT_EQ(config.priority, 100);
    EXPECT_TRUE(config.enabled);
    EXPECT_FALSE(config.isBuiltIn);
    EXPECT_TRUE(config.permissionFlags.isEmpty());
    EXPECT_FALSE(config.canResume());
    EXPECT_FALSE(config.canChooseModel());
}

// A JSON null on an optional key reads as if the key were missing, not as a wrong kind for the
// reject table. id and name are left out because a null there throws, as the "null id" reject case
// shows.
TEST(ProviderConfigJson, NullMeansAbsentForEveryKeyButIdAndName)
{
    Json json = Json::object();
    json["id"] = "x";
    json["name"] = "X";
    // This list must name every optional key; a key left out would go untested for null.
    for (const char *key : {"detectCommand", "authCheckCommand", "runCommand", "outputFormat", "limitPatterns",
             "resetRegex", "priority", "enabled", "customExecutablePath", "permissionFlags", "isBuiltIn",
             "resumeCommand", "newSessionArgs", "authErrorPatterns", "modelArgs", "defaultModel", "modelSuggestions",
             "modelListCommand", "fallbackModels", "apiKeyAuthPatterns"})
        json[key] = nullptr;
    expectSameFields(
        ProviderConfig::fromJson(json), ProviderConfig {.id = QStringLiteral("x"), .name = QStringLiteral("X")});
}

// what is the label PrintTo shows for a failing case; json is the whole document handed to
// fromJson.
struct RejectCase {
    const char *what;
    const char *json;
};

// gtest finds this through argument-dependent lookup, so a failing parameter is shown by its label
// instead of its raw bytes.
void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.what;
}

class ProviderConfigRejects : public testing::TestWithParam<RejectCase>
{ };

// Each case must throw ConfigTypeError from fromJson itself. A wrong kind anywhere, even one
// element deep in a command list or in a permission map, fails the whole parse; it is not skipped
// or defaulted.
TEST_P(ProviderConfigRejects, TheWholeParse)
{
    EXPECT_THROW((void)ProviderConfig::fromJson(parse(GetParam().json)), ConfigTypeError);
}

// Priority is accepted only as an integer literal within int range. 2.0 and 1e2 are rejected
// although their values are whole, and 99999999999 is above 2147483647. A command must be an array
// of strings and is never split from one string.
INSTANTIATE_TEST_SUITE_P(WrongKinds, ProviderConfigRejects,
    testing::Values(RejectCase {"not an object", R"(["x","X"])"}, RejectCase {"no id", R"({"name":"X"})"},
        RejectCase {"null id", R"({"id":null,"name":"X"})"}, RejectCase {"numeric id", R"({"id":7,"name":"X"})"},
        RejectCase {"no name", R"({"id":"x"})"}, RejectCase {"name as a list", R"({"id":"x","name":["X"]})"},
        RejectCase {"a number inside a command", R"({"id":"x","name":"X","detectCommand":["x",1]})"},
        RejectCase {"a null inside a command", R"({"id":"x","name":"X","runCommand":["x",null]})"},
        RejectCase {"a command as one string", R"({"id":"x","name":"X","runCommand":"x --go"})"},
        RejectCase {"a pattern list as an object", R"({"id":"x","name":"X","limitPatterns":{}})"},
        RejectCase {"numeric output format", R"({"id":"x","name":"X","outputFormat":1})"},
        RejectCase {"numeric reset pattern", R"({"id":"x","name":"X","resetRegex":3})"},
        RejectCase {"boolean executable path", R"({"id":"x","name":"X","customExecutablePath":false})"},
        RejectCase {"default model as a list", R"({"id":"x","name":"X","defaultModel":["m"]})"},
        RejectCase {"fractional priority", R"({"id":"x","name":"X","priority":2.5})"},
        RejectCase {"priority with a decimal point", R"({"id":"x","name":"X","priority":2.0})"},
        RejectCase {"priority in exponent form", R"({"id":"x","name":"X","priority":1e2})"},
        RejectCase {"priority as text", R"({"id":"x","name":"X","priority":"2"})"},
        RejectCase {"priority beyond an int", R"({"id":"x","name":"X","priority":99999999999})"},
        RejectCase {"enabled as text", R"({"id":"x","name":"X","enabled":"true"})"},
        RejectCase {"built-in as a number", R"({"id":"x","name":"X","isBuiltIn":1})"},
        RejectCase {"permission flags as a list", R"({"id":"x","name":"X","permissionFlags":[]})"},
        RejectCase {"permission words as text", R"({"id":"x","name":"X","permissionFlags":{"ask":"-y"}})"},
        RejectCase {"a number among permission words", R"({"id":"x","name":"X","permissionFlags":{"plan":[1]}})"}));

// Only the exact lowercase wire values select a format. Any other string, including "Stream-JSON"
// and the empty string, falls back to plain without throwing. A non-string value still throws, as
// the reject table shows.
TEST(ProviderConfigJson, OutputFormatReadsItsWireValueAndFallsBackToPlain)
{
    const std::vector<std::pair<const char *, OutputFormat>> cases {{"stream-json", OutputFormat::streamJson},
        {"codex-json", OutputFormat::codexJson}, {"plain", OutputFormat::plain}, {"Stream-JSON", OutputFormat::plain},
        {"markdown", OutputFormat::plain}, {"", OutputFormat::plain}};
    for (const auto &[text, format] : cases) {
        // Each case gets a fresh document, so one case's value cannot leak into the next.
        Json json = parse(R"({"id":"x","name":"X"})");
        json["outputFormat"] = text;
        EXPECT_EQ(ProviderConfig::fromJson(json).outputFormat, format) << text;
    }
}

// 2147483647 is the upper edge of int and must still pass. The "priority beyond an int" reject
// case is its counterpart.
TEST(ProviderConfigJson, PriorityAcceptsAnyWholeNumber)
{
    for (int priority : {0, -7, 3, 2147483647}) {
        Json json = parse(R"({"id":"x","name":"X"})");
        json["priority"] = priority;
        EXPECT_EQ(ProviderConfig::fromJson(json).priority, priority);
    }
}

TEST(ProviderConfigJson, PermissionFlagsMapUnknownModesToAskAndTheLaterKeyWins)
{
    // "full-auto": null reads as an empty flag list, not as an error. The expected order,
    // full-auto, ask, plan, follows the order in which each mode first appears in the document.
    const ProviderConfig config = ProviderConfig::fromJson(parse(R"({"id":"x","name":"X","permissionFlags":{
        "full-auto": null, "bogus": ["--a"], "plan": ["--p"], "Ask": ["--b"], "auto_edit": ["--c"]}})"));
    // "bogus", "Ask" and "auto_edit" all land on ask; ask keeps the place it took first.
    const PermissionFlags expected {{PermissionMode::fullAuto, {}}, {PermissionMode::ask, {QStringLiteral("--c")}},
        {PermissionMode::plan, {QStringLiteral("--p")}}};
    EXPECT_EQ(config.permissionFlags, expected);
}

// toJson writes every key, absent optionals included, in struct declaration order, which
// ordered_json keeps. This key list must change whenever the struct does.
TEST(ProviderConfigJson, WritesEveryKeyInDeclarationOrder)
{
    const Json json = ProviderConfig {.id = QStringLiteral("x"), .name = QStringLiteral("X")}.toJson();
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    const std::vector<std::string> expected {"id", "name", "detectCommand", "authCheckCommand", "runCommand",
        "outputFormat", "limitPatterns", "resetRegex", "priority", "enabled", "customExecutablePath", "permissionFlags",
        "isBuiltIn", "resumeCommand", "newSessionArgs", "authErrorPatterns", "modelArgs", "defaultModel",
        "modelSuggestions", "modelListCommand", "fallbackModels", "apiKeyAuthPatterns"};
    EXPECT_EQ(keys, expected);
    // Unset optional strings are written as JSON null, and fromJson reads null back as absent, so
    // the round trip closes.
    EXPECT_TRUE(json["resetRegex"].is_null());
    EXPECT_TRUE(json["customExecutablePath"].is_null());
    EXPECT_TRUE(json["defaultModel"].is_null());
    EXPECT_EQ(json["outputFormat"], "plain");
    // Priority must be written as an integer, never as 2.0, because fromJson rejects a priority
    // with a decimal point.
    EXPECT_TRUE(json["priority"].is_number_integer());
    EXPECT_EQ(json["permissionFlags"], Json::object());
}

// Compared as exact text, so both key order and the empty ask list count. The modes come out plan,
// ask, full-auto, the order fullConfig inserted them, and fullAuto is written under its wire
// value.
TEST(ProviderConfigJson, PermissionFlagsAreWrittenInTheirOwnOrder)
{
    const Json flags = fullConfig().toJson()["permissionFlags"];
    EXPECT_EQ(flags.dump(), R"({"plan":["--dry-run"],"ask":[],"full-auto":["--yes","--auto"]})");
}

// Both the fully set config and the near-default one must survive toJson, a dump to text, a parse
// and fromJson unchanged. The near-default one exercises the null paths, and the full one covers
// every present value.
TEST(ProviderConfigJson, RoundTripKeepsEveryField)
{
    for (const ProviderConfig &config :
        {fullConfig(), ProviderConfig {.id = QStringLiteral("x"), .name = QStringLiteral("X")}}) {
        // Labels failures with aider or x, so the two passes of the loop can be told apart.
        SCOPED_TRACE(config.id.toStdString());
        // Through text as well, the way the stored setting travels.
        const Json stored = Json::parse(config.toJson().dump());
        expectSameFields(ProviderConfig::fromJson(stored), config);
    }
}

// An empty patch changes nothing: each patch member left unset means the original value is kept.
TEST(ProviderConfigCopy, ANothingPatchCopiesEveryField)
{
    const ProviderConfig config = fullConfig();
    expectSameFields(config.copyWith({}), config);
}

// Patch members are optionals, so an explicitly empty list, such as limitPatterns or
// fallbackModels, replaces the original instead of counting as not given. Booleans are flipped
// both ways: enabled goes to true and isBuiltIn to false.
TEST(ProviderConfigCopy, GivenReplacementsWinAndTheRestIsCarriedOver)
{
    const ProviderConfig config = fullConfig();
    const PermissionFlags flags {{PermissionMode::autoEdit, {QStringLiteral("--edit")}}};
    const ProviderConfig copy = config.copyWith({
        .name = QStringLiteral("Renamed"),
        .detectCommand = QStringList {QStringLiteral("which"), QStringLiteral("aider")},
        .runCommand = QStringList {QStringLiteral("aider2")},
        .limitPatterns = QStringList {},
        .resetRegex = QStringLiteral("later"),
        .priority = 9,
        .enabled = true,
        .customExecutablePath = QStringLiteral("/opt/aider"),
        .permissionFlags = flags,
        .isBuiltIn = false,
        .modelArgs = QStringList {QStringLiteral("-m={model}")},
        .defaultModel = QStringLiteral("gpt-z"),
        .fallbackModels = QStringList {},
    });
    // expected starts as a copy of the original and gets the same changes by hand. The fields the
    // patch does not name, such as id, authCheckCommand and resumeCommand, are thereby checked as
    // carried over.
    ProviderConfig expected = config;
    expected.name = QStringLiteral("Renamed");
    expected.detectCommand = {QStringLiteral("which"), QStringLiteral("aider")};
    expected.runCommand = {QStringLiteral("aider2")};
    expected.limitPatterns = {};
    expected.resetRegex = QStringLiteral("later");
    expected.priority = 9;
    expected.enabled = true;
    expected.customExecutablePath = QStringLiteral("/opt/aider");
    expected.permissionFlags = flags;
    expected.isBuiltIn = false;
    expected.modelArgs = {QStringLiteral("-m={model}")};
    expected.defaultModel = QStringLiteral("gpt-z");
    expected.fallbackModels = {};
    expectSameFields(copy, expected);
}

// The three optional string fields are emptied through separate clear flags. When a replacement
// and its clear flag are both given, the clear wins and the field ends as nullopt.
TEST(ProviderConfigCopy, AClearFlagBeatsAGivenReplacement)
{
    const ProviderConfig copy = fullConfig().copyWith({
        .resetRegex = QStringLiteral("new"),
        .customExecutablePath = QStringLiteral("/new"),
        .defaultModel = QStringLiteral("new"),
        .clearResetRegex = true,
        .clearCustomExecutablePath = true,
        .clearDefaultModel = true,
    });
    EXPECT_EQ(copy.resetRegex, std::nullopt);
    EXPECT_EQ(copy.customExecutablePath, std::nullopt);
    EXPECT_EQ(copy.defaultModel, std::nullopt);
}

// Clear flags act independently: clearing the executable path leaves resetRegex and defaultModel
// at fullConfig's values.
TEST(ProviderConfigCopy, EachClearFlagEmptiesOnlyItsOwnField)
{
    const ProviderConfig config = fullConfig();
    const ProviderConfig copy = config.copyWith({.clearCustomExecutablePath = true});
    EXPECT_EQ(copy.customExecutablePath, std::nullopt);
    EXPECT_EQ(copy.resetRegex, config.resetRegex);
    EXPECT_EQ(copy.defaultModel, config.defaultModel);
}

// Matching ignores case and looks for a pattern anywhere in the text. Blank or all-space patterns
// never match, so they cannot make every message look like an auth error. An empty text or an
// empty pattern list never matches.
TEST(ProviderConfigAuthError, MatchesNonBlankPatternsIgnoringCase)
{
    struct Case {
        QStringList patterns;
        QString text;
        bool matches;
    };
    // A blank pattern next to a real one does not stop the real one from matching, as the "401"
    // case shows.
    const std::vector<Case> cases {
        {{QStringLiteral("not logged in")}, QStringLiteral("Error: NOT LOGGED IN. Run login."), true},
        {{QStringLiteral("Please Run /login")}, QStringLiteral("please run /login first"), true},
        {{QStringLiteral("not logged in")}, QString(), false},
        {{}, QStringLiteral("not logged in"), false},
        {{QString(), QStringLiteral("   ")}, QStringLiteral("anything at all"), false},
        {{QStringLiteral("  "), QStringLiteral("401")}, QStringLiteral("HTTP 401"), true},
        // Patterns are not trimmed: the spaces around one are part of it.
        {{QStringLiteral(" 401 ")}, QStringLiteral("HTTP 401"), false},
        {{QStringLiteral("expired")}, QStringLiteral("the request failed"), false},
    };
    for (const Case &c : cases) {
        ProviderConfig config {.id = QStringLiteral("x"), .name = QStringLiteral("X")};
        config.authErrorPatterns = c.patterns;
        EXPECT_EQ(config.matchesAuthError(c.text), c.matches) << c.text.toStdString();
    }
}

// Every enum value must read back from its own wire value. Looping over the all* lists covers a
// new value as soon as it joins its list. The table below shows that the permission reader is
// exact: only the lowercase hyphenated spellings are recognised, and capitalised, underscored or
// camel-case spellings fall back to ask.
TEST(WireValues, ReadBackExactlyAndFallBack)
{
    for (OutputFormat format : allOutputFormats)
        EXPECT_EQ(outputFormatFromWireValue(outputFormatWireValue(format)), format);
    for (PermissionMode mode : allPermissionModes)
        EXPECT_EQ(permissionModeFromWireValue(permissionModeWireValue(mode)), mode);

    const std::vector<std::pair<QString, PermissionMode>> modes {
        {QStringLiteral("auto-edit"), PermissionMode::autoEdit},
        {QStringLiteral("full-auto"), PermissionMode::fullAuto}, {QStringLiteral("plan"), PermissionMode::plan},
        {QStringLiteral("Ask"), PermissionMode::ask}, {QStringLiteral("auto_edit"), PermissionMode::ask},
        {QStringLiteral("autoEdit"), PermissionMode::ask}, {QStringLiteral("PLAN"), PermissionMode::ask}};
    for (const auto &[text, mode] : modes)
        EXPECT_EQ(permissionModeFromWireValue(text), mode) << text.toStdString();
}

// sortByPriority sorts ascending by priority, keeps ties in their input order, and is offered for
// a list of values and for a list of shared pointers. In the ties case, x, y and z (priority 2)
// keep that order after a and b (priority 1). Negative priorities sort first.
TEST(ProviderConfigOrder, ByPriorityWithTiesInTheirGivenOrder)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, int>> given;
        QStringList order;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {{"a", 3}}, {"a"}},
        {"reversed", {{"c", 3}, {"b", 2}, {"a", 1}}, {"a", "b", "c"}},
        {"ties keep their order", {{"x", 2}, {"a", 1}, {"y", 2}, {"b", 1}, {"z", 2}}, {"a", "b", "x", "y", "z"}},
        {"negative", {{"p", 0}, {"n", -5}, {"q", 0}}, {"n", "p", "q"}},
    };
    for (const auto &each : cases) {
        QList<ProviderConfig> values;
        QList<ProviderConfigPtr> pointers;
        // The same configs go into both lists, so both results are checked against one expected
        // order.
        for (const auto &[id, priority] : each.given) {
            ProviderConfig config;
            config.id = QString::fromUtf8(id);
            config.priority = priority;
            values << config;
            pointers << std::make_shared<const ProviderConfig>(config);
        }
        sortByPriority(values);
        sortByPriority(pointers);
        QStringList byValue, byPointer;
        for (const auto &c : values)
            byValue << c.id;
        for (const auto &c : pointers)
            byPointer << c->id;
        EXPECT_EQ(byValue, each.order) << each.name;
        EXPECT_EQ(byPointer, each.order) << each.name;
    }
}
