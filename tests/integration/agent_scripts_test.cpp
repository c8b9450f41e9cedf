// The agent scripts the end-to-end tests play, run through the real adapters: each imitation
// must give the events its format promises, or the end-to-end tests prove nothing.

#include "agent_scripts.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace integration_testing {
namespace {

using namespace varnel;

// One line per event; neighbouring text chunks are joined, since how output is cut into
// pieces is up to the pipe.
std::vector<std::string> described(const std::vector<AdapterEvent> &events)
{
    std::vector<std::string> lines;
    for (const AdapterEvent &event : events) {
        // A missing optional prints as -, which keeps each field in its place on the line.
        const auto opt = [](const std::optional<QString> &text) {
            return text ? text->toStdString() : "-";
        };
        std::string line;
        if (const auto *chunk = std::get_if<TextChunkEvent>(&event)) {
            // rfind at position 0 is a prefix test, so a chunk that follows a text line is
            // appended to it: Hello and world become text:Hello world.
            if (!lines.empty() && lines.back().rfind("text:", 0) == 0) {
                lines.back() += chunk->text.toStdString();
                continue;
            }
            line = "text:" + chunk->text.toStdString();
        } else if (const auto *tool = std::get_if<ToolActivityEvent>(&event)) {
            // The line reads kind:id:name:detail, for example tool:toolu_01:Write:- for a call
            // with no detail yet.
            line = (tool->isResult ? "result:" : "tool:") + opt(tool->id) + ":" + tool->name.toStdString() + ":"
                + opt(tool->detail);
        } else if (const auto *usage = std::get_if<UsageEvent>(&event)) {
            // The line gives input, cached input and output tokens, then the cost formatted by
            // QString::number, as in usage:4312/4000/250/0.0421. The cost is - when none is given.
            line = "usage:" + std::to_string(usage->inputTokens) + "/" + std::to_string(usage->cachedInputTokens) + "/"
                + std::to_string(usage->outputTokens) + "/"
                + (usage->costUsd ? QString::number(*usage->costUsd).toStdString() : "-");
        } else if (const auto *model = std::get_if<ModelInfoEvent>(&event)) {
            line = "model:" + model->model.toStdString();
        } else if (const auto *done = std::get_if<DoneEvent>(&event)) {
            line = "done:" + opt(done->sessionId) + ":" + opt(done->result);
        } else if (const auto *error = std::get_if<ErrorEvent>(&event)) {
            line = "error:" + error->message.toStdString();
        } else if (const auto *limit = std::get_if<LimitHitEvent>(&event)) {
            line = "limit:" + limit->message.toStdString();
        } else if (const auto *status = std::get_if<StatusEvent>(&event)) {
            line = "status:" + status->message.toStdString();
        }
        // An event of a kind not listed above still adds an empty line, so it shows up against the
        // expected list.
        lines.push_back(line);
    }
    return lines;
}

struct ScriptCase {
    const char *name;
    const char *fixture;
    OutputFormat format;
    std::vector<std::string> expected;
};

// Gives each test its own temporary folder, removed with the fixture, along with the values that
// every fixture placeholder needs.
class ScriptFolder : public ::testing::Test
{
protected:
    ScriptValues values() const
    {
        // The paths point into that folder. The fixed strings come back in the expected lines as
        // sess-0001, fable-9, and Hello followed by world.
        return {
            {QStringLiteral("ARGS_FILE"), m_dir.filePath(QStringLiteral("args.txt"))},
            {QStringLiteral("PROMPT_FILE"), m_dir.filePath(QStringLiteral("prompt.txt"))},
            {QStringLiteral("FOLDER"), m_dir.path()},
            {QStringLiteral("SESSION"), QStringLiteral("sess-0001")},
            {QStringLiteral("MODEL"), QStringLiteral("fable-9")},
            {QStringLiteral("REPLY_HEAD"), QStringLiteral("Hello ")},
            {QStringLiteral("REPLY_TAIL"), QStringLiteral("world")},
            {QStringLiteral("WRITTEN_FILE"), QStringLiteral("notes.txt")},
            {QStringLiteral("WRITTEN_TEXT"), QStringLiteral("written by the agent")},
            {QStringLiteral("PARTIAL"), QStringLiteral("Half an answer")},
            {QStringLiteral("RESET_EPOCH"), QStringLiteral("1900000000")},
            {QStringLiteral("RESET_IN"), QStringLiteral("2 hours")},
            {QStringLiteral("RESET_ISO"), QStringLiteral("2030-03-01T12:00:00Z")},
            {QStringLiteral("PID_FILE"), m_dir.filePath(QStringLiteral("agent.pid"))},
            {QStringLiteral("CHILD_PID_FILE"), m_dir.filePath(QStringLiteral("child.pid"))},
        };
    }

    QTemporaryDir m_dir;
};

class AgentScriptsTest
    : public ScriptFolder
    , public ::testing::WithParamInterface<ScriptCase>
{ };

TEST_P(AgentScriptsTest, GivesTheEventsOfItsFormat)
{
    // Each case writes its fixture as agent.steps, runs it once with the prompt do it, and
    // compares the described events in full, order included.
    const ScriptCase &c = GetParam();
    const QString script
        = writeScript(m_dir.path(), QStringLiteral("agent.steps"), QString::fromUtf8(c.fixture), values());
    const auto events
        = runOnce(fakeAgentConfig(QStringLiteral("fake"), c.format, script), QStringLiteral("do it"), m_dir.path());
    ASSERT_TRUE(events) << "the run did not end";
    EXPECT_EQ(described(*events), c.expected);
}

// RESET_EPOCH, RESET_IN and RESET_ISO reappear in the limit lines, and the stream JSON limit joins
// its message and the epoch with |.
const ScriptCase scriptCases[] = {
    {"StreamJsonTurn", "stream_json_turn.steps", OutputFormat::streamJson,
        {"model:fable-9", "text:Hello world", "tool:toolu_01:Write:-", "tool:toolu_01:Write:notes.txt",
            "result:-:tool_result:-", "usage:4312/4000/250/0.0421", "done:sess-0001:Hello world"}},
    {"StreamJsonLimit", "stream_json_limit.steps", OutputFormat::streamJson,
        {"model:fable-9", "text:Half an answer", "usage:8/0/11/0.002", "limit:Usage limit reached|1900000000"}},
    {"StreamJsonSignedOut", "stream_json_signed_out.steps", OutputFormat::streamJson,
        {"model:fable-9", "text:Checking", "error:Invalid API key \u00b7 Please sign in again"}},
    {"CodexJsonTurn", "codex_json_turn.steps", OutputFormat::codexJson,
        {"tool:item_0:shell:bash -lc 'ls -la'", "text:Hello ", "tool:item_3:file_change:-", "text:\n\nworld",
            "usage:24763/24448/122/-", "done:sess-0001:-"}},
    {"CodexJsonLimit", "codex_json_limit.steps", OutputFormat::codexJson,
        {"status:You've hit your usage limit. Try again in 2 hours.",
            "limit:You've hit your usage limit. Try again in 2 hours."}},
    {"CodexJsonLostSession", "codex_json_lost_session.steps", OutputFormat::codexJson,
        {"status:no rollout found for thread id sess-0001", "error:no rollout found for thread id sess-0001"}},
    {"PlainTurn", "plain_turn.steps", OutputFormat::plain, {"text:Hello \n\nworld\n", "done:-:-"}},
    {"PlainLimit", "plain_limit.steps", OutputFormat::plain,
        {"limit:Loaded cached credentials.\nError: daily quota exceeded for this account. It resets at "
         "2030-03-01T12:00:00Z (UTC)."}},
};

// Test names come from each case's name, so those names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, AgentScriptsTest, ::testing::ValuesIn(scriptCases),
    [](const ::testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

TEST_F(ScriptFolder, RecordsItsArgumentsAndPrompt)
{
    const QString script
        = writeScript(m_dir.path(), QStringLiteral("agent.steps"), QStringLiteral("plain_turn.steps"), values());
    ProviderConfig config = fakeAgentConfig(QStringLiteral("fake"), OutputFormat::plain, script);
    // Extra arguments go after the script path, and args.txt is expected to hold just these, one
    // per line.
    config.runCommand << QStringLiteral("--resume") << QStringLiteral("abc");
    ASSERT_TRUE(runOnce(config, QStringLiteral("line one\nline two"), m_dir.path()));
    // The prompt must reach the agent unchanged, newline included.
    EXPECT_EQ(readText(m_dir.filePath(QStringLiteral("prompt.txt"))), QStringLiteral("line one\nline two"));
    EXPECT_EQ(readText(m_dir.filePath(QStringLiteral("args.txt"))), QStringLiteral("--resume\nabc\n"));
}

// Output no agent should print: the run still ends, within its time, with the text that could
// be read and one ending.
struct MalformedCase {
    const char *name;
    const char *fixture;
    // The format also picks JSON or plain framing for LINE_HEAD, LINE_TAIL and LAST_LINE.
    OutputFormat format;
    // The text the run must show, in order, as parts of its joined text; empty: no text at all.
    std::vector<QString> textParts;
    // The length the joined text must reach at least.
    qsizetype minimumText = 0;
};

class MalformedScriptsTest
    : public ScriptFolder
    , public ::testing::WithParamInterface<MalformedCase>
{ };

// The opening of a stream JSON text delta. With LINE_TAIL closing the three objects, the fixture's
// long body becomes one huge but well-formed delta line.
const QString bigDeltaHead = QStringLiteral(
    R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")");

TEST_P(MalformedScriptsTest, EndsWithWhatCouldBeRead)
{
    const MalformedCase &c = GetParam();
    ScriptValues values = this->values();
    // Only stream JSON gets JSON framing. Codex JSON gets the plain head and tail, so its huge
    // line is not JSON.
    const bool json = c.format == OutputFormat::streamJson;
    values.insert(QStringLiteral("LINE_HEAD"), json ? bigDeltaHead : QStringLiteral("start "));
    values.insert(QStringLiteral("LINE_TAIL"), json ? QStringLiteral(R"("}}})") : QStringLiteral(" stop"));
    // For stream JSON the last line is a result event carrying the session id; for plain it is
    // ordinary text.
    values.insert(QStringLiteral("LAST_LINE"),
        json ? QStringLiteral(R"({"type":"result","is_error":false,"result":"","session_id":"sess-0001"})")
             : QStringLiteral("last line"));
    const QString script
        = writeScript(m_dir.path(), QStringLiteral("agent.steps"), QString::fromUtf8(c.fixture), values);
    // Thirty seconds instead of the default twenty, to allow for the multi-megabyte lines.
    const auto events = runOnce(fakeAgentConfig(QStringLiteral("fake"), c.format, script), QStringLiteral("do it"),
        m_dir.path(), std::chrono::seconds(30));
    ASSERT_TRUE(events) << "the run did not end";
    ASSERT_FALSE(events->empty());
    int endings = 0;
    // Done, error and limit events each count as an ending, and each bool adds as 0 or 1.
    for (const AdapterEvent &event : *events)
        endings += std::holds_alternative<DoneEvent>(event) || std::holds_alternative<ErrorEvent>(event)
            || std::holds_alternative<LimitHitEvent>(event);
    EXPECT_EQ(endings, 1) << "one ending, and it ends the run";
    const QString text = joinedText(*events);
    qsizetype from = 0;
    // Parts are found in order, each search starting after the previous match. A missing part
    // leaves the start where it was, so the later parts are still checked.
    for (const QString &part : c.textParts) {
        const qsizetype at = text.indexOf(part, from);
        EXPECT_GE(at, 0) << part.toStdString() << " missing from " << text.left(200).toStdString();
        from = at < 0 ? from : at + part.size();
    }
    // With no parts and no minimum the run must show no text at all, as for HugeLineCodexJson.
    if (c.textParts.empty() && c.minimumText == 0) {
        EXPECT_TRUE(text.isEmpty()) << text.left(200).toStdString();
    }
    EXPECT_GE(text.size(), c.minimumText);
}

// U+FFFD, the character invalid UTF-8 bytes are expected to decode to.
const QString replacement(QChar::ReplacementCharacter);

// The huge line cases need at least 5 x 1024 x 1024 = 5242880 characters of joined text.
const MalformedCase malformedCases[] = {
    {"InvalidUtf8Plain", "malformed_invalid_utf8.steps", OutputFormat::plain,
        {QStringLiteral("Hello "), replacement, QStringLiteral(" end\nworld")}},
    {"InvalidUtf8StreamJson", "malformed_invalid_utf8_json.steps", OutputFormat::streamJson,
        {QStringLiteral("Hello "), replacement, QStringLiteral("caf\u00e9 world")}},
    {"HugeLinePlain", "malformed_huge_line.steps", OutputFormat::plain,
        {QStringLiteral("start xxxx"), QStringLiteral("xxxx stop\nlast line")}, 5 * 1024 * 1024},
    {"HugeLineStreamJson", "malformed_huge_line.steps", OutputFormat::streamJson, {QStringLiteral("xxxx")},
        5 * 1024 * 1024},
    {"HugeLineCodexJson", "malformed_huge_line.steps", OutputFormat::codexJson, {}},
    {"WrongKindsStreamJson", "malformed_wrong_kinds.steps", OutputFormat::streamJson, {QStringLiteral("Hello ")}},
    {"WrongKindsCodexJson", "malformed_wrong_kinds_codex.steps", OutputFormat::codexJson, {QStringLiteral("Hello ")}},
    {"BinaryNoisePlain", "malformed_binary_noise.steps", OutputFormat::plain, {QStringLiteral("PNG")}},
    {"BinaryNoiseStreamJson", "malformed_binary_noise.steps", OutputFormat::streamJson, {}},
    {"BinaryNoiseCodexJson", "malformed_binary_noise.steps", OutputFormat::codexJson, {}},
};

// Named after each case's name, as for the scripts above.
INSTANTIATE_TEST_SUITE_P(Malformed, MalformedScriptsTest, ::testing::ValuesIn(malformedCases),
    [](const ::testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace integration_testing
