// Output no agent should print, through the whole road: the turn ends, nothing hangs or
// crashes, and the chat shows what could be read, or says what went wrong.

#include "chat_view.h"
#include "integration_world.h"

#include "harness/qt_printers.h"
#include "models/message_role.h"
#include "support/spawn.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace integration_testing {
namespace {

using namespace varnel;

struct MalformedTurn {
    const char *name;
    const QString *agent;
    const char *fixture;
    // Steps played after the script's own.
    const char *moreSteps = "";
    // A part of the settled reply; none when the turn must end with the error instead.
    std::optional<QString> replyPart {};
    qsizetype minimumReply = 0;
    std::optional<QString> error {};
    qsizetype maximumReply = std::numeric_limits<qsizetype>::max();
};

void PrintTo(const MalformedTurn &turn, std::ostream *os)
{
    *os << turn.name;
}

class MalformedOutputTest : public ::testing::TestWithParam<MalformedTurn>
{ };

// The script file the agent's next fresh run plays.
QString scriptFileOf(const QString &agent)
{
    return agent == streamAgent ? agent + QStringLiteral("-m1.steps") : agent + QStringLiteral(".steps");
}

TEST_P(MalformedOutputTest, TheTurnEndsWithWhatCouldBeReadOrTheError)
{
    const MalformedTurn &c = GetParam();
    World world;
    const bool json = *c.agent != plainAgent;
    ScriptValues values = world.baseValues(scriptFileOf(*c.agent));
    values.insert({
        {QStringLiteral("SESSION"), QStringLiteral("sess-bad")},
        {QStringLiteral("REPLY_HEAD"), QStringLiteral("Hello ")},
        {QStringLiteral("REPLY_TAIL"), QStringLiteral("world")},
        {QStringLiteral("LINE_HEAD"),
            json ? QStringLiteral(R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,)"
                                  R"("delta":{"type":"text_delta","text":")")
                 : QStringLiteral("start ")},
        {QStringLiteral("LINE_TAIL"), json ? QStringLiteral(R"("}}})") : QStringLiteral(" stop")},
        {QStringLiteral("DEEP_HEAD"),
            *c.agent == codexAgent ? QStringLiteral(R"({"type":"turn.failed","error":)")
                                   : QStringLiteral(R"({"type":"error","message":)")},
        {QStringLiteral("LAST_LINE"),
            json ? QStringLiteral(R"({"type":"result","is_error":false,"result":""})") : QStringLiteral("last line")},
    });
    world.steps(
        scriptFileOf(*c.agent), scriptText(QString::fromUtf8(c.fixture), values) + QString::fromUtf8(c.moreSteps));
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    spawn(view.controller().selectProvider(*c.agent));
    ASSERT_TRUE(view.waitFor([&] { return view.state().pinnedProviderId == *c.agent; }));

    view.send(QStringLiteral("Go"));
    ASSERT_TRUE(view.waitIdle(60s)) << "the turn did not end";
    // A long reply comes back whole once it is stored.
    QStringList stored;
    EXPECT_TRUE(view.waitFor([&] {
        stored = contentsOf(view.stored(), MessageRole::assistant);
        return view.shown(MessageRole::assistant) == stored;
    })) << "what the chat shows is what it keeps";
    if (c.error) {
        EXPECT_EQ(view.state().errorMessage, *c.error);
        return;
    }
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].contains(*c.replyPart)) << stored[0].left(300).toStdString();
    EXPECT_GE(stored[0].size(), c.minimumReply);
    EXPECT_LE(stored[0].size(), c.maximumReply);
}

const QString replacementCharacter(QChar::ReplacementCharacter);

const MalformedTurn malformedTurns[] = {
    {"InvalidUtf8Plain", &plainAgent, "malformed_invalid_utf8.steps", "",
        replacementCharacter + QStringLiteral(" end\nworld")},
    {"InvalidUtf8StreamJson", &streamAgent, "malformed_invalid_utf8_json.steps", "", QStringLiteral("caf\u00e9 world")},
    {"HugeLinePlain", &plainAgent, "malformed_huge_line.steps", "", QStringLiteral("xxxx stop\nlast line"),
        5 * 1024 * 1024},
    {"HugeLineStreamJson", &streamAgent, "malformed_huge_line.steps", "", QStringLiteral("xxxxxxxx"), 5 * 1024 * 1024},
    // Not a line of Codex events at all: the run ends without an answer.
    {"HugeLineCodexJson", &codexAgent, "malformed_huge_line.steps", "", QStringLiteral("(No output)")},
    {"WrongKindsStreamJson", &streamAgent, "malformed_wrong_kinds.steps", "", QStringLiteral("Hello ")},
    {"WrongKindsCodexJson", &codexAgent, "malformed_wrong_kinds_codex.steps", "", QStringLiteral("Hello ")},
    {"BinaryNoisePlain", &plainAgent, "malformed_binary_noise.steps", "", QStringLiteral("PNG")},
    {"BinaryNoiseStreamJson", &streamAgent, "malformed_binary_noise.steps", "", QStringLiteral("(No output)")},
    {"BinaryNoiseThenFailureCodexJson", &codexAgent, "malformed_binary_noise.steps", "exit 2\n", std::nullopt, 0,
        QStringLiteral("Coder exited with code 2.")},
    // Too deep to be read as JSON: an ordinary line that is not JSON, not a crash.
    {"DeepNestingCodexJson", &codexAgent, "malformed_deep_nesting.steps", "exit 1\n", std::nullopt, 0,
        QStringLiteral("Coder exited with code 1.")},
    {"DeepNestingStreamJson", &streamAgent, "malformed_deep_nesting.steps", "", QStringLiteral("(No output)")},
    // Left out with a mark that stays in the reply; what follows it is read.
    {"LineOverTheCapStreamJson", &streamAgent, "malformed_line_over_cap.steps", "",
        QStringLiteral("[An output line longer than 16777216 characters was left out here.]\n\nworld"), 0, std::nullopt,
        100},
    {"TitleInBytesPlain", &plainAgent, "malformed_title_in_bytes.steps", "", QStringLiteral("world"), 0, std::nullopt,
        5},
};

INSTANTIATE_TEST_SUITE_P(Turns, MalformedOutputTest, ::testing::ValuesIn(malformedTurns),
    [](const ::testing::TestParamInfo<MalformedTurn> &info) { return std::string(info.param.name); });

} // namespace
} // namespace integration_testing
