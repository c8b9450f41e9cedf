/*
 * Table-driven checks of the settings screen's pure rules. These cover committing a typed minutes
 * value, reordering ids by a drag, where a dragged row lands and how the others shift, the agent
 * detail and state lines, the instructions save button and the about lines. Each test walks a
 * table, labels failures with SCOPED_TRACE and compares whole result values.
 */
#include "ui/settings/settings_rules.h"

#include <gtest/gtest.h>

#include <array>

using namespace varnel;

TEST(SettingsRulesTest, MinutesFieldKeepsOnlyWholeMinutesInRange)
{
    struct Case {
        QString typed;
        int current;
        // The text the field is left showing and the value to store, where nullopt means nothing
        // is stored.
        MinutesCommit expected;
    };
    // Rejected input (zero, blank, letters, negative, too large to parse) puts back the current
    // 60. An over-range 5000 shows and stores 1440 unless 1440 is already current. Spaces and
    // leading zeros are trimmed, so "007" shows and stores 7.
    const Case cases[] = {
        {"0", 60, {"60", std::nullopt}},
        {"", 60, {"60", std::nullopt}},
        {"   ", 60, {"60", std::nullopt}},
        {"abc", 60, {"60", std::nullopt}},
        {"-5", 60, {"60", std::nullopt}},
        {"5000", 60, {"1440", 1440}},
        {"99999999999999999999", 60, {"60", std::nullopt}},
        {"1440", 1440, {"1440", std::nullopt}},
        {"5000", 1440, {"1440", std::nullopt}},
        {"60", 60, {"60", std::nullopt}},
        {" 15 ", 60, {"15", 15}},
        {"1", 60, {"1", 1}},
        {"007", 60, {"7", 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(commitMinutes(c.typed, c.current), c.expected);
    }
}

TEST(SettingsRulesTest, ReorderPutsTheRowAtItsDroppedIndex)
{
    const QStringList abcd {"A", "B", "C", "D"};
    struct Case {
        int from;
        int to;
        QStringList expected;
    };
    // Moving 0 to 2 takes A out and puts it where C stood, giving B C A D. A same index, a
    // negative from or a to equal to the size leaves the list as it is.
    const Case cases[] = {
        {0, 2, {"B", "C", "A", "D"}},
        {3, 0, {"D", "A", "B", "C"}},
        {1, 3, {"A", "C", "D", "B"}},
        {2, 2, abcd},
        {-1, 2, abcd},
        {0, 4, abcd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_EQ(reorderedIds(abcd, c.from, c.to), c.expected);
    }
}

TEST(SettingsRulesTest, ADraggedRowLandsAtTheNearestPlaceWithinTheList)
{
    // With 64-pixel rows the landing index is from plus the offset rounded to whole rows. 31 stays
    // at 0, 33 is past half a row and gives 1, 128 gives 2, and -70 from row 1 gives 0.
    const struct {
        int from;
        double offset;
        int expected;
    } cases[] = {
        {0, 0, 0},
        {0, 31, 0},
        {0, 33, 1},
        {0, 128, 2},
        {1, -70, 0},
        // Past either end: the end.
        {0, 1000, 3},
        {3, -1000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.offset);
        EXPECT_EQ(dragLandingIndex(c.from, c.offset, 64, 4), c.expected);
    }
    // With zero rows the index comes back as given.
    EXPECT_EQ(dragLandingIndex(2, 100, 64, 0), 2) << "no rows";
}

TEST(SettingsRulesTest, WhileARowIsDraggedTheRowsBetweenMakeRoom)
{
    // Row from, held over place to, stands at to; the rows between shift one place toward from,
    // and the rest stay. For "down two", row 0 is at 2 and rows 1 and 2 move up.
    const struct {
        const char *what;
        int from, to;
        // Where rows 0 to 3 stand.
        std::array<int, 4> positions;
    } cases[] = {
        {"no drag", -1, -1, {0, 1, 2, 3}},
        {"held in place", 1, 1, {0, 1, 2, 3}},
        {"down two", 0, 2, {2, 0, 1, 3}},
        {"up to the top", 3, 0, {1, 2, 3, 0}},
        {"up one", 2, 1, {0, 2, 1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(dragRowPosition(index, c.from, c.to), c.positions[size_t(index)]) << "row " << index;
    }
}

TEST(SettingsRulesTest, AgentDetailsJoinTheDetailsThatApply)
{
    ProviderConfig builtIn;
    builtIn.isBuiltIn = true;
    builtIn.runCommand = {"claude", "-p", "{prompt}"};
    ProviderConfig withModels = builtIn;
    withModels.defaultModel = "opus";
    withModels.fallbackModels = {"sonnet", "haiku"};
    ProviderConfig customPath = builtIn;
    customPath.customExecutablePath = "/opt/bin/claude";
    ProviderConfig custom;
    custom.runCommand = {"my-agent", "{prompt}"};
    ProviderConfig bare;
    bare.isBuiltIn = true;

    struct Case {
        const char *what;
        ProviderConfig config;
        std::optional<QString> version;
        QString expected;
    };
    // The parts are joined by three spaces: the program or a custom path in its place, the version
    // when known and not empty, the default model, the fallbacks after "then", and "custom" for an
    // agent not built in.
    const Case cases[] = {
        {"program only", builtIn, std::nullopt, "claude"},
        {"models", withModels, "2.0.1", "claude   2.0.1   model opus   then sonnet, haiku"},
        {"custom path", customPath, "2.0.1", "/opt/bin/claude   2.0.1"},
        {"custom agent", custom, "1.0", "my-agent   1.0   custom"},
        {"nothing", bare, QString(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(agentDetails(c.config, c.version), c.expected);
    }
}

TEST(SettingsRulesTest, StateTextOfOnAndOffAgents)
{
    EXPECT_EQ(agentStateText(false, ProviderState::connected), "Off");
    EXPECT_EQ(agentStateText(true, std::nullopt), "Checking\u2026");
    EXPECT_EQ(agentStateText(true, ProviderState::overBudget), "Budget reached");
    EXPECT_EQ(agentStateText(true, ProviderState::loginRequired), "Sign in needed");
}

TEST(SettingsRulesTest, SaveButtonFollowsLoadAndEdits)
{
    struct Case {
        bool loaded;
        QString typed;
        QString saved;
        SaveButton expected;
    };
    // Before loading, the button is disabled whatever is typed. Once loaded, it is live only when
    // the typed text differs from the saved text, even by a trailing space.
    const Case cases[] = {
        {false, "", "", {"Save", false}},
        {false, "x", "", {"Save", false}},
        {true, "", "", {"Saved", false}},
        {true, "rules", "rules", {"Saved", false}},
        {true, "rules ", "rules", {"Save", true}},
        {true, "", "rules", {"Save", true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(instructionsSaveButton(c.loaded, c.typed, c.saved), c.expected);
    }
}

TEST(SettingsRulesTest, AboutShowsALineOnlyForAnAddressThereIs)
{
    struct Case {
        const char *what;
        ProductAddresses addresses;
        QStringList lines;
    };
    // Each empty address drops its line, so a default-constructed set gives no lines.
    const Case cases[] = {
        {"none", {}, {}},
        {"all", {"https://example.org/terms", "https://example.org/privacy", "help@example.org"},
            {"Terms: https://example.org/terms", "Privacy: https://example.org/privacy", "Support: help@example.org"}},
        {"support only", {"", "", "help@example.org"}, {"Support: help@example.org"}},
        {"the product's own", productAddresses(),
            {"Terms: https://varnel.app/terms", "Privacy: https://varnel.app/privacy", "Support: support@varnel.app"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(aboutLines(c.addresses), c.lines);
    }
}
