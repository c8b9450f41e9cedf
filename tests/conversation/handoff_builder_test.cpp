/*
 * Tests the handoff prompt builder, which turns a HandoffInput into one text for the agent that
 * takes over a conversation. Small helpers build chat messages. One test compares a complete
 * prompt literally. A parameterised suite checks, for each input, that given texts appear in
 * order, that others are absent, that the size is at most 24000, that the text ends with a line
 * feed and that no surrogate is left alone. Further tests cover cutting down to the budget,
 * overlong prompts that cannot be cut, and summarizeRequest's one-line summaries.
 */
#include "conversation/handoff_builder.h"

#include "harness/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Builds a message with just the fields the builder reads: its role, its content and an optional
// provider id.
ChatMessage message(MessageRole role, QString content, std::optional<QString> providerId = std::nullopt)
{
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    m.providerId = std::move(providerId);
    return m;
}

ChatMessage user(QString content)
{
    return message(MessageRole::user, std::move(content));
}

// Replies default to the provider id "claude", which agentNames in some inputs maps to a display
// name.
ChatMessage reply(QString content, QString providerId = QStringLiteral("claude"))
{
    return message(MessageRole::assistant, std::move(content), std::move(providerId));
}

// A high surrogate must be followed by a low one, and a low surrogate must be preceded by a high
// one. Any other case means a cut fell inside a pair.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return true;
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

// The expected text shows that the summary, the request, the replies and the unfinished reply are
// trimmed. It also shows that a reply's heading is the display name found for its provider id in
// agentNames.
TEST(HandoffBuilder, LaysOutEverySection)
{
    HandoffInput input;
    input.summary = QStringLiteral("  We set up the parser.  ");
    input.request = QStringLiteral("  Now add tests.\n");
    input.toName = QStringLiteral("Codex CLI");
    input.fromName = QStringLiteral("Claude Code");
    input.projectName = QStringLiteral("app");
    input.workingDir = QStringLiteral("/work/app");
    input.chatTitle = QStringLiteral("Parser");
    input.earlierRequests = {QStringLiteral("Set up the parser")};
    input.recent = {user(QStringLiteral("Fix the lexer")), reply(QStringLiteral(" Done. \n"))};
    input.partialReply = QStringLiteral("\nI was about to\n");
    input.git = GitSnapshot {.status = QStringLiteral("## main\n M lexer.c"), .diff = QStringLiteral("-a\n+b")};
    input.isGitRepo = true;
    input.agentNames = {{QStringLiteral("claude"), QStringLiteral("Claude Code")}};

    EXPECT_EQ(HandoffBuilder().build(input),
        QStringLiteral("You are continuing work started by another AI agent (Claude Code). Review the repo state, then "
                       "continue.\n"
                       "You are Codex CLI. The conversation so far is below for context only; act on the current "
                       "request at the end.\n"
                       "\n## Project\nProject: app\nFolder: /work/app\nChat: Parser\n"
                       "\n## Summary of the conversation before this point\nWe set up the parser.\n"
                       "\n## Earlier requests in this chat (oldest first)\n- Set up the parser\n"
                       "\n## Recent conversation (oldest first)\n"
                       "\n### User\nFix the lexer\n"
                       "\n### Claude Code\nDone.\n"
                       "\n## Unfinished reply from Claude Code (cut off by its usage limit)\nI was about to\n"
                       "\n## Repository state\ngit status:\n```\n## main\n M lexer.c\n```\n"
                       "git diff HEAD (may be truncated):\n```diff\n-a\n+b\n```\n"
                       "\n## Current request\nNow add tests.\n"));
}

// Holds one parameterised case. The label only names the case in test output.
struct HandoffCase {
    const char *label;
    HandoffInput input;
    std::vector<QString> inOrder; // texts that appear, in this order
    std::vector<QString> absent; // texts that do not appear
};

// Google Test calls PrintTo to show a parameter, so failures name the case by its label instead of
// dumping its bytes.
void PrintTo(const HandoffCase &c, std::ostream *os)
{
    *os << c.label;
}

class HandoffSections : public testing::TestWithParam<HandoffCase>
{ };

TEST_P(HandoffSections, ShowWhatTheInputHolds)
{
    const HandoffCase &c = GetParam();
    const QString prompt = HandoffBuilder().build(c.input);
    // 24000 is the prompt budget the builder cuts towards.
    EXPECT_LE(prompt.size(), 24000);
    EXPECT_TRUE(prompt.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(hasLoneSurrogate(prompt));
    // Each search starts just after the previous match, so the texts must appear in the listed
    // order, not merely somewhere.
    qsizetype at = 0;
    for (const QString &text : c.inOrder) {
        const qsizetype found = prompt.indexOf(text, at);
        EXPECT_NE(found, -1) << "missing or out of order: " << text.toStdString() << "\nin:\n" << prompt.toStdString();
        if (found >= 0)
            at = found + text.size();
    }
    for (const QString &text : c.absent)
        EXPECT_FALSE(prompt.contains(text)) << "unexpected: " << text.toStdString();
}

// A request and a target name are the least input a prompt needs. The other scenarios start from
// this.
HandoffInput withRequest(QString request = QStringLiteral("Go on."))
{
    HandoffInput input;
    input.request = std::move(request);
    input.toName = QStringLiteral("Gemini CLI");
    return input;
}

HandoffInput noHistory()
{
    return withRequest();
}

// The empty status and diff here are present but empty. They are shown as "(clean)", and no diff
// section is added.
HandoffInput afterCompaction()
{
    HandoffInput input = withRequest();
    input.summary = QStringLiteral("Summary text.");
    input.recent = {user(QStringLiteral("After the summary"))};
    input.isGitRepo = true;
    input.git = GitSnapshot {.status = QString(), .diff = QString()};
    return input;
}

// The unfinished reply is 'x', 4100 'p's and "END", 4104 units in all. The expected result keeps
// "…" plus the last 3999 units, 3996 'p's and "END", so the start is cut and "xp" never appears.
HandoffInput sameAgentAfterModelLimit()
{
    HandoffInput input = withRequest();
    input.sameAgent = true;
    input.toName = QStringLiteral("Claude Code");
    input.fromName = QStringLiteral("Claude Code");
    input.partialReply = QStringLiteral("x") + QString(4100, QLatin1Char('p')) + QStringLiteral("END");
    return input;
}

// One reply's provider id is missing from agentNames and another has none, and fromName is empty.
// These give the headings "old-agent" and "Assistant" and the phrase "the previous agent".
HandoffInput removedAgent()
{
    HandoffInput input = withRequest();
    input.recent = {user(QStringLiteral("Hi")), reply(QStringLiteral("Old answer"), QStringLiteral("old-agent")),
        message(MessageRole::assistant, QStringLiteral("Nameless"))};
    input.partialReply = QStringLiteral("half");
    return input;
}

// System and handoff messages, a whitespace-only reply and a blank unfinished reply all leave no
// trace. Only the user's question remains.
HandoffInput noiseInRecent()
{
    HandoffInput input = withRequest();
    input.recent = {message(MessageRole::system, QStringLiteral("SYSTEM NOTICE")),
        message(MessageRole::handoff, QStringLiteral("HANDOFF NOTICE")), reply(QStringLiteral("  \n ")),
        user(QStringLiteral("Real question"))};
    input.partialReply = QStringLiteral("   ");
    return input;
}

// git answered that this is a work tree, then timed out on the status and the diff.
HandoffInput gitReadsUnavailable()
{
    HandoffInput input = withRequest();
    input.isGitRepo = true;
    // A default GitSnapshot has both fields nullopt, which the prompt shows as "(git status
    // unavailable)", without a diff block.
    input.git = GitSnapshot {};
    return input;
}

// Over the budget by more than all earlier requests: they all go, then old turns, the diff's middle last.
HandoffInput manyRequestsAndALongDiff()
{
    HandoffInput input = withRequest();
    for (int i = 1; i <= 25; ++i)
        input.earlierRequests << QStringLiteral("request %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(80, 'r');
    for (int i = 1; i <= 4; ++i)
        input.recent << user(QStringLiteral("turn %1 ").arg(i) + QString(3500, QLatin1Char('t')));
    input.isGitRepo = true;
    input.git = GitSnapshot {.status = QStringLiteral("## main"),
        .diff = QStringLiteral("DIFF-START") + QString(20000, QLatin1Char('d')) + QStringLiteral("DIFF-END")};
    return input;
}

// Nothing left to drop but a long status and a long unfinished reply: both are cut.
HandoffInput longStatusAndPartial()
{
    // A 21000-unit request alone takes most of the 24000 budget. The case expects the unfinished
    // reply to lose its start, the status to be cut in its middle and no diff section at all.
    HandoffInput input = withRequest(QString(21000, QLatin1Char('q')));
    input.partialReply
        = QStringLiteral("PARTIAL-START") + QString(3000, QLatin1Char('p')) + QStringLiteral("PARTIAL-END");
    input.isGitRepo = true;
    input.git = GitSnapshot {.status = QStringLiteral("STATUS-START") + QString(3000, QLatin1Char('s')), .diff = "+x"};
    return input;
}

// Emoji everywhere a cut falls: the unfinished reply's start and a message's middle.
HandoffInput surrogatesAtTheCuts()
{
    // Every emoji is two units, so any cut position in these texts may fall inside a pair. The
    // suite's lone-surrogate check covers this.
    HandoffInput input = withRequest();
    QString emoji;
    for (int i = 0; i < 3000; ++i)
        emoji += QStringLiteral("😀");
    input.partialReply = emoji;
    input.recent = {user(QStringLiteral("a") + emoji)};
    return input;
}

// This is the section expected when isGitRepo is false.
const QString noRepo = QStringLiteral("\n## Repository state\nNot a git repository. Inspect the files directly.\n");

INSTANTIATE_TEST_SUITE_P(Inputs, HandoffSections,
    testing::Values(HandoffCase {"no history", noHistory(),
                        {"You are continuing work started by another AI agent. Review the repo state, then continue.\n",
                            "You are Gemini CLI.", noRepo, "\n## Current request\nGo on.\n"},
                        {"## Project", "## Summary", "## Earlier", "## Recent", "## Unfinished", "git status"}},
        HandoffCase {"after compaction", afterCompaction(),
            {"## Summary of the conversation before this point\nSummary text.\n", "## Recent conversation",
                "### User\nAfter the summary\n", "git status:\n```\n(clean)\n```\n\n## Current request"},
            {"git diff HEAD", "Not a git repository"}},
        HandoffCase {"git status and diff unavailable", gitReadsUnavailable(),
            {"git status:\n```\n(git status unavailable)\n```\n\n## Current request"},
            {"(clean)", "git diff HEAD", "Not a git repository"}},
        HandoffCase {"the same agent after a model limit", sameAgentAfterModelLimit(),
            {"You are continuing an earlier conversation with this user. Review the repo state, then continue.\n",
                "## Unfinished reply from Claude Code (cut off by its usage limit)\n…" + QString(3996, QLatin1Char('p'))
                    + "END\n"},
            {"(Claude Code). Review", "xp"}},
        HandoffCase {"an agent removed from the configuration", removedAgent(),
            {"another AI agent. Review", "### User\nHi\n", "### old-agent\nOld answer\n", "### Assistant\nNameless\n",
                "## Unfinished reply from the previous agent (cut off by its usage limit)\nhalf\n"},
            {}},
        HandoffCase {"notices and blank replies", noiseInRecent(), {"### User\nReal question\n"},
            {"NOTICE", "### Claude", "## Unfinished"}},
        HandoffCase {"25 earlier requests and a long diff", manyRequestsAndALongDiff(),
            {"## Recent conversation", "### User\nturn 3 ", "### User\nturn 4 ", "```diff\nDIFF-START",
                "\n… [truncated] …\n", "DIFF-END\n```\n"},
            {"## Earlier requests", "turn 1 ", "turn 2 "}},
        HandoffCase {"a long status and unfinished reply", longStatusAndPartial(),
            {"## Unfinished reply from the previous agent (cut off by its usage limit)\n…", "PARTIAL-END\n",
                "git status:\n```\nSTATUS-START", "\n… [truncated] …\n", "\n## Current request\nqqq"},
            {"PARTIAL-START", "git diff HEAD"}},
        HandoffCase {
            "surrogate pairs at the cuts", surrogatesAtTheCuts(), {"### User\na😀", "\n… [truncated] …\n"}, {}}));

// The diff's cut is computed to exactly fill the budget, not to overshoot below it.
TEST(HandoffBuilder, CutsTheDiffOnlyAsFarAsNeeded)
{
    const QString prompt = HandoffBuilder().build(manyRequestsAndALongDiff());
    // The diff's cut lands the prompt exactly on the limit.
    EXPECT_EQ(prompt.size(), 24000);
}

TEST(HandoffBuilder, AnswersAnOverlongPromptWhenNothingIsLeftToCut)
{
    // The request is over 24000 units by itself and is never cut, so the builder returns a prompt
    // over the budget rather than failing.
    HandoffInput input = withRequest(QString(30000, QLatin1Char('q')));
    input.summary = QString(7000, QLatin1Char('s'));
    const QString prompt = HandoffBuilder().build(input);
    EXPECT_GT(prompt.size(), 30000);
    EXPECT_TRUE(prompt.contains(QString(30000, QLatin1Char('q'))));
    // The summary is cut by its own limit only.
    EXPECT_TRUE(prompt.contains(QString(4188, QLatin1Char('s')) + "\n… [truncated] …\n" + QString(1795, 's') + "\n"));
}

TEST(SummarizeRequest, TakesTheFirstLineAndCutsIt)
{
    // The first non-blank line is taken and trimmed, and the rest of the text is ignored.
    EXPECT_EQ(summarizeRequest(QStringLiteral("\n  \n  fix the build  \nmore")), QStringLiteral("fix the build"));
    EXPECT_EQ(summarizeRequest(QStringLiteral(" \n\t")), QString());
    // The default limit is 160 units including the ellipsis, so 200 units become 159 plus "…",
    // while exactly 160 are left whole.
    EXPECT_EQ(summarizeRequest(QString(200, QLatin1Char('a'))), QString(159, QLatin1Char('a')) + "…");
    EXPECT_EQ(summarizeRequest(QString(160, QLatin1Char('a'))), QString(160, QLatin1Char('a')));
    EXPECT_EQ(summarizeRequest(QStringLiteral("abcdef"), 4), QStringLiteral("abc…"));
    // The cut would take only the first half of the emoji: it takes neither.
    EXPECT_EQ(summarizeRequest(QStringLiteral("ab😀cd"), 4), QStringLiteral("ab…"));
}

} // namespace
