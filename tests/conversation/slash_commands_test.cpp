/*
 * Tests the slash-command helpers against fixed lists of agents, models and skills. A labels
 * helper turns each suggestion into a short tagged word, so a whole suggestion list can be
 * compared in one check. Table tests cover which suggestions a typed text gets, what picking the
 * first row completes to and whether it runs at once, and how a full line parses into a command
 * and its arguments. The rest check which built-in commands may run while an answer streams, and
 * how an agent is found by id, name or unique prefix.
 */
#include "conversation/slash_commands.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Each suggestion as one short word: "c:new", "a:codex", "m:opus", "s:review".
QStringList labels(const QList<SlashSuggestion> &suggestions)
{
    QStringList out;
    // The fields are checked in the order command, agent, model, skill, and a suggestion is
    // labelled by the first one it holds; a suggestion holding none adds no label.
    for (const SlashSuggestion &s : suggestions) {
        if (s.command)
            out << "c:" + s.command->name;
        else if (s.agent)
            out << "a:" + s.agent->id;
        else if (s.model)
            out << "m:" + *s.model;
        else if (s.skill)
            out << "s:" + s.skill->name;
    }
    return out;
}

// Two ids begin with "code", so a prefix that fits both, such as "code", finds no single agent.
const QList<SlashAgent> agents {
    {"claude", "Claude Code"}, {"codex", "Codex CLI"}, {"code-llama", "Code Llama"}, {"gemini", "Gemini CLI"}};
// "son" matches both "sonnet-4.5" and "claude-sonnet-4", so model suggestions are not limited to
// prefixes; "default" is not in this list but is offered after it.
const QStringList models {"opus", "sonnet-4.5", "claude-sonnet-4", "haiku"};
const QList<SlashSkill> skills {{"review", "Review the diff"}, {"notes", "Write notes"}, {"refactor", "Tidy up"}};

// All ten built-ins in table order; "/" alone lists them, followed by every skill.
const QStringList allCommands {
    "c:plan", "c:compact", "c:usage", "c:new", "c:switch", "c:auto", "c:model", "c:instructions", "c:skills", "c:stop"};

TEST(SlashSuggestions, Table)
{
    // "/cl" suggests "new", and "/r" suggests "instructions", even though neither name starts with
    // those letters. This fits the parse table below, where "/Clear" gives newChat and "/RULES"
    // gives instructions. Matching ignores case ("/S", "/MODEL op"). A leading blank, a line
    // break, or text after a command that takes no listed values gives no suggestions.
    const struct {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"/", allCommands + QStringList {"s:review", "s:notes", "s:refactor"}},
        {"/n", {"c:new", "s:notes"}},
        {"/cl", {"c:new"}},
        {"/r", {"c:instructions", "s:review", "s:refactor"}},
        {"/S", {"c:switch", "c:skills", "c:stop"}},
        {"/model", {"c:model"}},
        {"/model ", {"m:opus", "m:sonnet-4.5", "m:claude-sonnet-4", "m:haiku", "m:default"}},
        {"/model son", {"m:sonnet-4.5", "m:claude-sonnet-4"}},
        {"/MODEL op", {"m:opus"}},
        {"/model def", {"m:default"}},
        {"/switch c", {"a:claude", "a:codex", "a:code-llama"}},
        {"/switch gem", {"a:gemini"}},
        {"/switch ", {"a:claude", "a:codex", "a:code-llama", "a:gemini"}},
        {"/Switch CODE", {"a:codex", "a:code-llama"}},
        {"/plan fix", {}},
        {"/plan\nfix", {}},
        {"/\n", {}},
        {"plan", {}},
        {" /plan", {}},
        {"/xyz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The raw text goes straight in, so leading blanks and line breaks are part of what is
        // matched.
        EXPECT_EQ(labels(slashSuggestions(c.text, agents, models, skills)), c.expected);
    }
}

TEST(SlashSuggestions, PickingARow)
{
    // Commands that need arguments complete with a trailing space and do not run, as "/pl" and
    // "/sw" show. A plain command, a picked model or agent, and a skill complete without the space
    // and run at once.
    const struct {
        const char *text;
        const char *completion;
        bool runs;
    } cases[] = {
        {"/pl", "/plan ", false},
        {"/us", "/usage", true},
        {"/model op", "/model opus", true},
        {"/switch gem", "/switch gemini", true},
        {"/rev", "/review", true},
        {"/sw", "/switch ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto rows = slashSuggestions(c.text, agents, models, skills);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first().completion(), c.completion);
        EXPECT_EQ(rows.first().runsImmediately(), c.runs);
    }
}

TEST(ParseSlashCommand, Table)
{
    // The whole text is trimmed first ("  /Clear", "\n\t/stop"), and names match regardless of
    // case, aliases included. Arguments are trimmed but keep inner line breaks. A skill name such
    // as "/review" is not a built-in command, and a blank right after the slash gives nothing.
    const struct {
        const char *text;
        std::optional<SlashCommandId> id;
        const char *args;
    } cases[] = {
        {"  /Clear", SlashCommandId::newChat, ""},
        {"/plan   write tests  ", SlashCommandId::plan, "write tests"},
        {"/plan first line\nsecond line\n", SlashCommandId::plan, "first line\nsecond line"},
        {"/RULES", SlashCommandId::instructions, ""},
        {"/switch codex", SlashCommandId::switchAgent, "codex"},
        {"\n\t/stop", SlashCommandId::stop, ""},
        {"/review", std::nullopt, ""},
        {"/", std::nullopt, ""},
        {"/ plan", std::nullopt, ""},
        {"plan", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseSlashCommand(c.text);
        // Presence is compared with ASSERT, so *c.id below is read only when both sides hold a
        // value.
        ASSERT_EQ(parsed.has_value(), c.id.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->command.id, *c.id);
            EXPECT_EQ(parsed->args, c.args);
        }
    }
}

TEST(SlashCommands, TheTableOfBuiltInCommands)
{
    const auto &table = slashCommands();
    // Exactly ten built-ins; five of them are marked as allowed while streaming, listed here in
    // table order.
    ASSERT_EQ(table.size(), 10);
    QStringList streaming;
    for (const SlashCommand &c : table) {
        if (c.allowedWhileStreaming)
            streaming << c.name;
    }
    EXPECT_EQ(streaming, (QStringList {"usage", "new", "instructions", "skills", "stop"}));
}

TEST(FindSlashAgent, Table)
{
    // A match is an exact id, or an exact name compared trimmed and regardless of case, or failing
    // both a prefix that exactly one agent has.
    const struct {
        const char *text;
        const char *expected; // agent id, or nullptr for none
    } cases[] = {
        {"code", nullptr}, // codex and Code Llama both start with it
        {"codex", "codex"}, // exact id
        {" Code Llama ", "code-llama"}, // exact name, trimmed, any case
        {"gem", "gemini"}, // the only one starting with it
        {"cl", "claude"},
        {"", nullptr},
        {"x", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = findSlashAgent(c.text, agents);
        if (c.expected) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->id, c.expected);
        } else {
            // The message is evaluated only on failure, that is only when an agent was found, so
            // found->id has a value there.
            EXPECT_FALSE(found.has_value()) << found->id.toStdString();
        }
    }
}

} // namespace
