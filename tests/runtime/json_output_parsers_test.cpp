// The two JSON-lines parsers against recorded outputs: each fixture in tests/fixtures/parsers is
// a .jsonl output with a .events file beside it listing the expected events and, last, the flags.

#include "runtime/claude_stream_parser.h"
#include "runtime/codex_json_parser.h"
#include "runtime/provider_registry.h"
#include "support/bounded_json.h"

#include "runtime/parser_fixture_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <string>

using namespace varnel;
using namespace parser_testing;
using ::testing::ElementsAreArray;

namespace {

// Chooses both the parser makeParser builds and, through Fixture, the parser a recorded output is
// fed to.
enum class Format { claude, codex };

// Generic phrases for fixtures and cases that name none. Matching ignores case: the cases below
// match "usage limit" and "Rate limit reached" against them.
const QStringList limitPatterns {QStringLiteral("Usage limit"), QStringLiteral("rate limit")};
// The built-in agents' own, for the outputs of the real CLIs.
const QStringList claudePatterns = ProviderRegistry::builtIn().byId(QStringLiteral("claude"))->limitPatterns;
// Outputs of the real CLIs point at these two lists, so their limit lines are judged by the same
// phrases the registry gives those agents.
const QStringList codexPatterns = ProviderRegistry::builtIn().byId(QStringLiteral("codex"))->limitPatterns;

// The default means a test that names no agent gets the generic limitPatterns.
std::unique_ptr<OutputParser> makeParser(Format format, const QStringList &patterns = limitPatterns)
{
    // Any other value, which here is only codex, falls through to CodexJsonParser.
    if (format == Format::claude)
        return std::make_unique<ClaudeStreamParser>(patterns);
    return std::make_unique<CodexJsonParser>(patterns);
}

// One recorded output. Its name is the stem of both the .jsonl output and the .events expectations
// under parsers/.
struct Fixture {
    const char *name;
    Format format;
    // FixturesGiveTheirEvents requires these to be the only debug messages the run produces.
    int unhandledLines; // lines holding a value of the wrong kind
    // A pointer keeps the array a const aggregate with a default. Every target is a
    // namespace-scope list of static storage duration.
    const QStringList *patterns = &limitPatterns;
};

// Every entry is run whole, cut at each offset, and fed one character at a time.
// WindowsLineEndsAndBlankLines reuses fixtures[0], so the first entry must keep having line feeds
// to rewrite.
const Fixture fixtures[] = {
    {"claude_rate_limit", Format::claude, 0, &claudePatterns},
    {"claude_api_error", Format::claude, 0, &claudePatterns},
    {"claude_auth_failed", Format::claude, 0, &claudePatterns},
    {"claude_made_up_messages", Format::claude, 0, &claudePatterns},
    {"claude_made_up_failure_at_end", Format::claude, 0, &claudePatterns},
    {"claude_deltas_reset", Format::claude, 0},
    {"codex_reconnecting", Format::codex, 0, &codexPatterns},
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

// Each hand-written line goes through ordered_json and is dumped again. This keeps key order but
// normalises spacing, so the result compares equal to feed's output, whose last record is the
// flags.
std::vector<std::string> expectedEvents(const Fixture &fixture)
{
    // Written by hand, so compare the values, not the spacing.
    std::vector<std::string> lines;
    for (const std::string &line :
        readLines(QStringLiteral("parsers/") + QString::fromUtf8(fixture.name) + QStringLiteral(".events")))
        lines.push_back(nlohmann::ordered_json::parse(line).dump());
    return lines;
}

// Returns the output as one string; each test decides where to cut it.
QString output(const Fixture &fixture)
{
    return readFixture(QStringLiteral("parsers/") + QString::fromUtf8(fixture.name) + QStringLiteral(".jsonl"));
}

// Builds a fresh parser for every call, so the many cut runs of one output never share buffered
// text or flags.
std::vector<std::string> run(const Fixture &fixture, const QStringList &pieces)
{
    std::unique_ptr<OutputParser> parser = makeParser(fixture.format, *fixture.patterns);
    return feed(*parser, pieces);
}

} // namespace

// Events must match in order and count. The only debug output allowed is one "unhandled
// WrongJsonKind" message for each line that held a value of the wrong kind.
TEST(JsonOutputParsers, FixturesGiveTheirEvents)
{
    for (const Fixture &fixture : fixtures) {
        // Created inside the loop, so each fixture counts only the messages from its own run.
        DebugCapture debug;
        EXPECT_THAT(run(fixture, {output(fixture)}), ElementsAreArray(expectedEvents(fixture))) << fixture.name;
        const QString unhandled = QStringLiteral("Varnel: unhandled varnel::output_json::WrongJsonKind");
        EXPECT_EQ(debug.messages().count(unhandled), fixture.unhandledLines) << fixture.name;
        // Comparing the total as well as the count of that one message makes any other debug
        // message fail the fixture.
        EXPECT_EQ(debug.messages().size(), fixture.unhandledLines) << fixture.name;
    }
}

// The single cut runs from offset 0, which gives an empty first piece, to text.size(), which gives
// an empty last piece. Every split must give exactly the events of the unbroken run.
TEST(JsonOutputParsers, SameEventsWhereverTheOutputIsCut)
{
    for (const Fixture &fixture : fixtures) {
        // Only catches the debug messages of these repeated runs; nothing here checks them.
        DebugCapture quiet;
        const QString text = output(fixture);
        const std::vector<std::string> expected = expectedEvents(fixture);
        for (qsizetype offset = 0; offset <= text.size(); ++offset)
            ASSERT_EQ(run(fixture, cutAt(text, {offset})), expected) << fixture.name << " cut at " << offset;
        QStringList characters;
        // Iteration yields UTF-16 units, so a character outside the basic plane is split into its
        // two surrogates across pieces.
        for (const QChar c : text)
            characters.append(QString(c));
        ASSERT_EQ(run(fixture, characters), expected) << fixture.name << " one character at a time";
    }
}

TEST(JsonOutputParsers, WindowsLineEndsAndBlankLines)
{
    const Fixture &fixture = fixtures[0];
    QString text = output(fixture);
    // Every line feed becomes CR LF, an empty line and a line of two spaces. The expected events
    // stay the same, so the CR is stripped and blank or whitespace-only lines add nothing.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n\n  \n"));
    EXPECT_THAT(run(fixture, {text}), ElementsAreArray(expectedEvents(fixture)));
}

// With no trailing line feed, addChunk keeps the line buffered. Only close parses it, so done
// turns true after close, which returns exactly one event.
TEST(JsonOutputParsers, LastLineWithoutLineFeedIsReadAtTheEnd)
{
    for (const Format format : {Format::claude, Format::codex}) {
        std::unique_ptr<OutputParser> parser = makeParser(format);
        const QString line = format == Format::claude ? QStringLiteral(R"({"type":"result","result":"ok"})")
                                                      : QStringLiteral(R"({"type":"turn.completed"})");
        EXPECT_TRUE(parser->addChunk(line).empty());
        EXPECT_FALSE(parser->emittedDone());
        EXPECT_EQ(parser->close().size(), 1u);
        EXPECT_TRUE(parser->emittedDone());
    }
}

// Each turn.failed line gives exactly one event and sets done. The text comes from error.message,
// from a string error, or from a scalar written out (42 gives "42"). A missing, null or empty
// message falls back to "Codex turn failed.", and a message holding a limit phrase becomes a limit
// event instead.
TEST(CodexJsonParser, FailureMessages)
{
    struct Case {
        const char *line;
        std::string expected;
    };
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
        // Calls parseLine directly, bypassing the line buffering of addChunk and close.
        EXPECT_THAT(describeAll(parser.parseLine(QString::fromUtf8(c.line))), ElementsAreArray({c.expected})) << c.line;
        EXPECT_TRUE(parser.emittedDone()) << c.line;
    }
}

// With an empty pattern list, a bare non-JSON line containing "usage limit" gives no event. The
// same words in a JSON error stay a plain error event.
TEST(ClaudeStreamParser, WithoutLimitPatternsNothingIsALimit)
{
    ClaudeStreamParser parser({});
    EXPECT_TRUE(parser.parseLine(u"Claude AI usage limit reached").empty());
    EXPECT_THAT(describeAll(parser.parseLine(uR"({"type":"error","error":"usage limit"})")),
        ElementsAreArray({std::string(R"({"error":"usage limit"})")}));
}

namespace {

// Opening brackets followed by as many closing ones: nested(2) is "[[]]", a valid array of that
// depth.
QString nested(qsizetype depth)
{
    return QString(depth, u'[') + QString(depth, u']');
}

} // namespace

// Each line wraps the value in an outer object, so nested(n) reaches depth n + 1.
// nested(maxJsonDepth - 1) reaches exactly maxJsonDepth and is read; nested(maxJsonDepth) goes one
// past and makes the whole line not JSON, with no events and done left false.
TEST(JsonOutputParsers, NestingPastTheBoundIsNotJson)
{
    // 70,000 levels used to end the application when the value was written out as an error text.
    const QString deep = nested(70'000);
    const QString deepest = nested(maxJsonDepth);
    const QString tooDeep = nested(maxJsonDepth + 1);
    struct Case {
        const char *name;
        Format format;
        QString line;
        std::vector<std::string> expected;
        bool done;
    };
    // 70,000 '[' inside a string add no depth, so that message is read and done is set. The
    // readable nested message is written back as its compact text, the same brackets.
    const Case cases[] = {
        {"codex failure 70,000 deep", Format::codex, QStringLiteral(R"({"type":"turn.failed","error":%1})").arg(deep),
            {}, false},
        {"claude error 70,000 deep", Format::claude, QStringLiteral(R"({"type":"error","message":%1})").arg(deep), {},
            false},
        {"claude result 70,000 deep", Format::claude,
            QStringLiteral(R"({"type":"result","is_error":true,"result":"","errors":%1})").arg(deep), {}, false},
        {"as deep as allowed is read", Format::claude,
            QStringLiteral(R"({"type":"error","message":%1})").arg(nested(maxJsonDepth - 1)),
            {describe(ErrorEvent {nested(maxJsonDepth - 1)})}, false},
        {"one level deeper is not", Format::codex, QStringLiteral(R"({"type":"turn.failed","error":%1})").arg(deepest),
            {}, false},
        {"brackets inside a text do not count", Format::codex,
            QStringLiteral(R"({"type":"turn.failed","error":{"message":"%1 \"]"}})").arg(QString(70'000, u'[')),
            {describe(ErrorEvent {QString(70'000, u'[') + QStringLiteral(" \"]")})}, true},
        // Not JSON, so it is read as a bare line, which may name a limit.
        {"too deep but a limit phrase", Format::claude,
            QStringLiteral(R"({"type":"error","message":"usage limit","x":%1})").arg(tooDeep),
            {describe(
                LimitHitEvent {QStringLiteral(R"({"type":"error","message":"usage limit","x":%1})").arg(tooDeep)})},
            false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<OutputParser> parser = makeParser(c.format);
        // The trailing line feed makes addChunk hand the line on. feed then appends the flags
        // record, which is checked against describeFlags and popped before the events are
        // compared.
        std::vector<std::string> events = feed(*parser, {c.line + u'\n'});
        EXPECT_EQ(events.back(), describeFlags(*parser)) << c.name;
        EXPECT_EQ(parser->emittedDone(), c.done) << c.name;
        events.pop_back();
        EXPECT_THAT(events, ElementsAreArray(c.expected)) << c.name;
    }
}

// Counts are clamped into qint64. Values above the maximum (1e30, 1e300, 2^64−1) become the
// maximum and negatives become 0. The first Claude count adds the input parts with saturation:
// max−5 taken three times stops at max instead of wrapping.
TEST(JsonOutputParsers, HugeTokenCountsStopAtTheLargestInteger)
{
    const std::string most = std::to_string(std::numeric_limits<qint64>::max());
    const std::string near = std::to_string(std::numeric_limits<qint64>::max() - 5);
    struct Case {
        const char *name;
        Format format;
        std::string line;
        UsageEvent expected;
    };
    const Case cases[] = {
        {"claude input parts near the largest integer", Format::claude,
            R"({"type":"result","result":"ok","usage":{"input_tokens":)" + near + R"(,"cache_creation_input_tokens":)"
                + near + R"(,"cache_read_input_tokens":)" + near + R"(,"output_tokens":)" + most + "}}",
            {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() - 5,
                std::numeric_limits<qint64>::max(), std::nullopt, true}},
        {"claude counts past every integer", Format::claude,
            R"({"type":"result","result":"ok","usage":{"input_tokens":1e30,"cache_read_input_tokens":18446744073709551615,"output_tokens":-7}})",
            {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 0, std::nullopt, true}},
        {"codex counts past every integer", Format::codex,
            R"({"type":"turn.completed","usage":{"input_tokens":1e300,"cached_input_tokens":-1e300,"output_tokens":)"
                + most + "}}",
            {std::numeric_limits<qint64>::max(), 0, std::numeric_limits<qint64>::max(), std::nullopt, true}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<OutputParser> parser = makeParser(c.format);
        const std::vector<std::string> events = feed(*parser, {QString::fromStdString(c.line) + u'\n'});
        // Guards events[0]; only that first event, the usage one, is compared.
        ASSERT_GE(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0], describe(c.expected)) << c.name;
    }
}

// takeProgress says whether output since the last take moved the turn on, then clears. Retry
// notices, reconnect messages and item-level error records don't count. Turn and item starts,
// status records and even non-JSON text do.
TEST(JsonOutputParsers, OnlyOutputThatMovesTheTurnOnCountsAsProgress)
{
    struct Case {
        Format format;
        const char *line;
        bool progress;
    };
    const Case cases[] = {
        {Format::codex, R"x({"type":"error","message":"Reconnecting... 2/5 (stream disconnected)"})x", false},
        {Format::codex,
            R"({"type":"item.completed","item":{"id":"item_0","type":"error","message":"Falling back to HTTPS"}})",
            false},
        {Format::codex, R"({"type":"turn.started"})", true},
        {Format::codex, R"({"type":"item.started","item":{"id":"i1","type":"reasoning"}})", true},
        {Format::codex, R"({"type":"item.started","item":{"id":"i2","type":"command_execution","command":"ls"}})",
            true},
        {Format::codex, "not json at all", true},
        {Format::claude,
            R"({"type":"system","subtype":"api_retry","attempt":1,"max_retries":10,"error_status":529,"error":"overloaded"})",
            false},
        {Format::claude, R"({"type":"system","subtype":"status","status":"requesting"})", true},
    };
    for (const Case &c : cases) {
        std::unique_ptr<OutputParser> made
            = makeParser(c.format, c.format == Format::codex ? codexPatterns : claudePatterns);
        OutputParser &parser = *made;
        (void)parser.addChunk(QString::fromUtf8(c.line) + u'\n');
        EXPECT_EQ(parser.takeProgress(), c.progress) << c.line;
        // A second take with no new output must be false, showing that taking clears the flag.
        EXPECT_FALSE(parser.takeProgress()) << "taken once: " << c.line;
    }
    // A line still on its way counts: it may be a long record.
    CodexJsonParser parser(codexPatterns);
    (void)parser.addChunk(QStringLiteral(R"({"type":"item.completed","item":)"));
    // Only the start of a record has arrived, with no line feed, so nothing is parsed yet; the
    // partial input still counts as progress.
    EXPECT_TRUE(parser.takeProgress());
}

// api_retry records become a status event, not an error, and never set done. The text uses the
// parts present: "API error 529 (overloaded_error)", then "attempt 2 of 10". The code is dropped
// when null, "of M" when max_retries is absent, and retry_delay_ms never appears.
TEST(ClaudeStreamParser, RetriesOfTheModelApiAreTheReplysStatus)
{
    struct Case {
        const char *line;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"type":"system","subtype":"api_retry","attempt":2,"max_retries":10,"retry_delay_ms":1229,"error_status":529,"error":"overloaded_error"})",
            R"({"status":"Retrying after an API error 529 (overloaded_error): attempt 2 of 10"})"},
        {R"({"type":"system","subtype":"api_retry","attempt":3,"error_status":null,"error":"connection refused"})",
            R"({"status":"Retrying after an API error (connection refused): attempt 3"})"},
        // Fields of other kinds say nothing, and lose nothing else.
        {R"({"type":"system","subtype":"api_retry","attempt":"4","error_status":"500","error":{"type":"x"}})",
            R"({"status":"Retrying after an API error"})"},
    };
    for (const Case &c : cases) {
        ClaudeStreamParser parser(claudePatterns);
        EXPECT_THAT(describeAll(parser.parseLine(QString::fromUtf8(c.line))), ElementsAreArray({c.expected})) << c.line;
        EXPECT_FALSE(parser.emittedDone()) << c.line;
    }
}

// Terminal escapes are removed from message texts: CSI colour and bold codes, and an OSC title
// ended by BEL. A message made only of escapes counts as empty and takes the fallback "Codex turn
// failed.".
TEST(JsonOutputParsers, TerminalEscapesLeaveTheMessagesTheyShow)
{
    struct Case {
        Format format;
        const char *line;
        std::string expected;
    };
    const Case cases[] = {
        {Format::codex, "{\"type\":\"turn.failed\",\"error\":{\"message\":\"\\u001b[31mstream failed\\u001b[0m\"}}",
            R"({"error":"stream failed"})"},
        {Format::codex, "{\"type\":\"turn.failed\",\"error\":{\"message\":\"\\u001b[0m\"}}",
            R"({"error":"Codex turn failed."})"},
        {Format::codex, "{\"type\":\"error\",\"message\":\"\\u001b[33mReconnecting... 1/5\\u001b[0m\"}",
            R"({"status":"Reconnecting... 1/5"})"},
        {Format::claude, "{\"type\":\"error\",\"error\":\"\\u001b[1mOverloaded\\u001b[22m\"}",
            R"({"error":"Overloaded"})"},
        {Format::claude, "{\"type\":\"result\",\"is_error\":true,\"result\":\"\\u001b]0;t\\u0007Usage limit\"}",
            R"({"limit":"Usage limit"})"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<OutputParser> parser = makeParser(c.format);
        const std::vector<std::string> events = feed(*parser, {QString::fromUtf8(c.line) + u'\n'});
        ASSERT_GE(events.size(), 1u) << c.line;
        // The expected literal goes through ordered_json too, so its spacing is irrelevant.
        EXPECT_EQ(events[0], nlohmann::ordered_json::parse(c.expected).dump()) << c.line;
    }
}
