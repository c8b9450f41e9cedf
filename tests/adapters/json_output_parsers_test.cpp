// The two JSON-lines parsers against recorded outputs: each fixture in tests/fixtures/parsers is
// a .jsonl output with a .events file beside it listing the expected events and, last, the flags.

#include "adapters/claude_stream_parser.h"
#include "adapters/codex_json_parser.h"

#include "parser_fixture_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

using namespace varnel;
using namespace parser_testing;
using ::testing::ElementsAreArray;

namespace {

// Chooses which parser makeParser builds, so a fixture's format must match the output it recorded.
enum class Format { claude, codex };

// Every parser built here gets the same two patterns; the last FailureMessages case expects a
// message holding "Rate limit" to become a limit event.
const QStringList limitPatterns {QStringLiteral("Usage limit"), QStringLiteral("rate limit")};

// Anything other than claude gets the Codex parser.
std::unique_ptr<OutputParser> makeParser(Format format)
{
    if (format == Format::claude)
        return std::make_unique<ClaudeStreamParser>(limitPatterns);
    return std::make_unique<CodexJsonParser>(limitPatterns);
}

// Names a pair of files under parsers/, the parser that reads them, and how many debug messages
// the run must log.
struct Fixture {
    const char *name;
    Format format;
    int unhandledLines; // lines holding a value of the wrong kind
};

// Order matters: WindowsLineEndsAndBlankLines uses the first entry, so it must stay a Claude
// fixture whose lines end with "\n".
const Fixture fixtures[] = {
    {"claude_deltas_then_message", Format::claude, 0},
    {"claude_whole_messages", Format::claude, 0},
    {"claude_tool_summaries", Format::claude, 0},
    {"claude_error_texts", Format::claude, 0},
    {"claude_usage", Format::claude, 0},
    {"claude_usage_since_last_result", Format::claude, 1},
    {"claude_not_json", Format::claude, 0},
    {"claude_wrong_kind", Format::claude, 4},
    {"codex_turn", Format::codex, 0},
    {"codex_no_thread", Format::codex, 0},
    {"codex_limit", Format::codex, 0},
    {"codex_wrong_kind", Format::codex, 3},
};

std::vector<std::string> expectedEvents(const Fixture &fixture)
{
    // Written by hand, so compare the values, not the spacing.
    std::vector<std::string> lines;
    // Reading through ordered_json keeps the keys in the order written, so only whitespace is
    // normalised and key order in the .events file still counts.
    for (const std::string &line :
        readLines(QStringLiteral("parsers/") + QString::fromUtf8(fixture.name) + QStringLiteral(".events")))
        lines.push_back(nlohmann::ordered_json::parse(line).dump());
    return lines;
}

QString output(const Fixture &fixture)
{
    return readFixture(QStringLiteral("parsers/") + QString::fromUtf8(fixture.name) + QStringLiteral(".jsonl"));
}

std::vector<std::string> run(const Fixture &fixture, const QStringList &pieces)
{
    // A fresh parser for every call, so no buffered partial line or done flag carries over between
    // runs.
    std::unique_ptr<OutputParser> parser = makeParser(fixture.format);
    return feed(*parser, pieces);
}

} // namespace

TEST(JsonOutputParsers, FixturesGiveTheirEvents)
{
    for (const Fixture &fixture : fixtures) {
        // Both checks below require every captured message to be the unhandled WrongJsonKind line,
        // exactly unhandledLines times.
        DebugCapture debug;
        EXPECT_THAT(run(fixture, {output(fixture)}), ElementsAreArray(expectedEvents(fixture))) << fixture.name;
        const QString unhandled = QStringLiteral("Nobra: unhandled varnel::output_json::WrongJsonKind");
        EXPECT_EQ(debug.messages().count(unhandled), fixture.unhandledLines) << fixture.name;
        // With count equal to size, no other debug message may have been logged.
        EXPECT_EQ(debug.messages().size(), fixture.unhandledLines) << fixture.name;
    }
}

TEST(JsonOutputParsers, SameEventsWhereverTheOutputIsCut)
{
    for (const Fixture &fixture : fixtures) {
        // Captured only to keep the output quiet; these messages are not checked.
        DebugCapture quiet;
        const QString text = output(fixture);
        const std::vector<std::string> expected = expectedEvents(fixture);
        // Offsets run from 0 to text.size() inclusive, so an empty first piece and an empty last
        // piece are both tried; a 10-character output gives 11 runs.
        for (qsizetype offset = 0; offset <= text.size(); ++offset)
            ASSERT_EQ(run(fixture, cutAt(text, {offset})), expected) << fixture.name << " cut at " << offset;
        QStringList characters;
        // Iteration is by UTF-16 unit, so a character outside the BMP arrives as two separate
        // pieces that the parser must join.
        for (const QChar c : text)
            characters.append(QString(c));
        ASSERT_EQ(run(fixture, characters), expected) << fixture.name << " one character at a time";
    }
}

TEST(JsonOutputParsers, WindowsLineEndsAndBlankLines)
{
    const Fixture &fixture = fixtures[0];
    QString text = output(fixture);
    // Each "\n" becomes CRLF, an empty line and a line of two spaces, so "\r" must be stripped and
    // blank or space-only lines skipped to give the same events.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n\n  \n"));
    EXPECT_THAT(run(fixture, {text}), ElementsAreArray(expectedEvents(fixture)));
}

TEST(JsonOutputParsers, LastLineWithoutLineFeedIsReadAtTheEnd)
{
    for (const Format format : {Format::claude, Format::codex}) {
        std::unique_ptr<OutputParser> parser = makeParser(format);
        const QString line = format == Format::claude ? QStringLiteral(R"({"type":"result","result":"ok"})")
                                                      : QStringLiteral(R"({"type":"turn.completed"})");
        // Without a line feed the text stays buffered, giving no events and no done flag until
        // close() reads it as a final line.
        EXPECT_TRUE(parser->addChunk(line).empty());
        EXPECT_FALSE(parser->emittedDone());
        EXPECT_EQ(parser->close().size(), 1u);
        EXPECT_TRUE(parser->emittedDone());
    }
}

TEST(CodexJsonParser, FailureMessages)
{
    struct Case {
        const char *line;
        std::string expected;
    };
    // Covers a nested message, a plain string, a number turned into text, missing, null or empty
    // messages falling back to fixed text, and a message matching a limit pattern becoming a limit
    // event.
    const Case cases[] = {
        {R"({"type":"turn.failed","error":{"message":"stream disconnected"}})", R"({"error":"stream disconnected"})"},
        {R"({"type":"turn.failed","error":"plain text"})", R"({"error":"plain text"})"},
        {R"({"type":"turn.failed","error":42})", R"({"error":"42"})"},
        {R"({"type":"turn.failed","error":{"code":"x"}})", R"({"error":"Codex turn failed."})"},
        {R"({"type":"turn.failed","error":{"message":null}})", R"({"error":"Codex turn failed."})"},
        {R"({"type":"turn.failed","error":{"message":""}})", R"({"error":"Codex turn failed."})"},
        {R"({"type":"turn.failed","error":null})", R"({"error":"Codex turn failed."})"},
        {R"({"type":"turn.failed"})", R"({"error":"Codex turn failed."})"},
        {R"({"type":"turn.failed","error":{"message":"Rate limit reached for gpt-5"}})",
            R"({"limit":"Rate limit reached for gpt-5"})"},
    };
    for (const Case &c : cases) {
        CodexJsonParser parser(limitPatterns);
        EXPECT_THAT(describeAll(parser.parseLine(QString::fromUtf8(c.line))), ElementsAreArray({c.expected})) << c.line;
        // Every turn.failed line, limit or not, must set the done flag.
        EXPECT_TRUE(parser.emittedDone()) << c.line;
    }
}

TEST(ClaudeStreamParser, WithoutLimitPatternsNothingIsALimit)
{
    // With no patterns, a non-JSON line matching nothing yields no events and an error line stays
    // an error instead of becoming a limit.
    ClaudeStreamParser parser({});
    EXPECT_TRUE(parser.parseLine(u"Claude AI usage limit reached").empty());
    EXPECT_THAT(describeAll(parser.parseLine(uR"({"type":"error","error":"usage limit"})")),
        ElementsAreArray({std::string(R"({"error":"usage limit"})")}));
}
