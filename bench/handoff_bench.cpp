// The handoff prompt for a long chat: 10,000 messages and a 1 MB diff. "FromChat" hands the builder
// what the controller gathers (the last ten turns, the thirty newest requests shortened, the diff as
// the git snapshot cuts it); "AllMessages" hands it every message and the whole diff, its worst case.
// The baseline only joins the same texts once, the least any prompt over them can cost.

#include "conversation/git_helper.h"
#include "conversation/handoff_builder.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

// This is the chat length and the diff size in UTF-16 units (1 MiB).
constexpr int messageCount = 10000;
constexpr qsizetype diffBytes = 1024 * 1024;

struct Chat {
    QList<ChatMessage> messages;
    QString diff;
};

const Chat &chat()
{
    // The chat is built once and seeded with 7, so every run sees the same texts. Even indices are
    // user messages of 80–279 filler units. Odd indices are assistant messages from "claude" of
    // 400–3399 units.
    static const Chat chat = [] {
        Chat c;
        QRandomGenerator random(7);
        for (int i = 0; i < messageCount; ++i) {
            ChatMessage m;
            m.seq = i + 1;
            m.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
            m.providerId = i % 2 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("claude"));
            const int length = i % 2 == 0 ? 80 + int(random.bounded(200)) : 400 + int(random.bounded(3000));
            m.content = QStringLiteral("message %1 ").arg(i) + QString(length, QLatin1Char('x'));
            c.messages.append(std::move(m));
        }
        QString line = QStringLiteral("+    return parse(tokens, position + 1); // changed\n");
        // Whole lines are added until the diff reaches at least diffBytes, so it ends a little
        // over.
        while (c.diff.size() < diffBytes)
            c.diff += line;
        return c;
    }();
    return chat;
}

HandoffInput baseInput()
{
    HandoffInput input;
    input.request = QStringLiteral("Carry on with the parser.");
    input.toName = QStringLiteral("Codex CLI");
    input.fromName = QStringLiteral("Claude Code");
    input.projectName = QStringLiteral("app");
    input.workingDir = QStringLiteral("/work/app");
    input.chatTitle = QStringLiteral("Parser");
    input.partialReply = QString(6000, QLatin1Char('p'));
    input.isGitRepo = true;
    input.agentNames = {{QStringLiteral("claude"), QStringLiteral("Claude Code")}};
    return input;
}

void BM_HandoffFromChat(benchmark::State &state)
{
    const Chat &c = chat();
    // The builder is made once. Inside the loop, the gathering of the input is timed together with
    // build().
    const HandoffBuilder builder;
    for (auto _ : state) {
        HandoffInput input = baseInput();
        // firstRecent is 9990. The loop below walks indices 9930–9989, and the 30 even ones among
        // them are user messages, giving the thirty newest requests.
        const qsizetype firstRecent = c.messages.size() - 10;
        input.recent = c.messages.mid(firstRecent);
        for (qsizetype i = firstRecent - 60; i < firstRecent; ++i) {
            if (c.messages.at(i).role == MessageRole::user)
                input.earlierRequests << summarizeRequest(c.messages.at(i).content);
        }
        // Only 12000 units of the 1 MiB diff are kept, cut in the middle.
        input.git
            = GitSnapshot {.status = QStringLiteral("## main\n M parser.c"), .diff = truncateMiddle(c.diff, 12000)};
        benchmark::DoNotOptimize(builder.build(input));
    }
}
BENCHMARK(BM_HandoffFromChat)->Unit(benchmark::kMicrosecond);

void BM_HandoffAllMessages(benchmark::State &state)
{
    const Chat &c = chat();
    const HandoffBuilder builder;
    // The input is assembled once, before the loop, so only build() is timed here. Every message
    // is both recent and, for users, an earlier request.
    HandoffInput input = baseInput();
    input.recent = c.messages;
    for (const ChatMessage &m : c.messages) {
        if (m.role == MessageRole::user)
            input.earlierRequests << summarizeRequest(m.content);
    }
    input.git = GitSnapshot {.status = QStringLiteral("## main\n M parser.c"), .diff = c.diff};
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.build(input));
}
BENCHMARK(BM_HandoffAllMessages)->Unit(benchmark::kMillisecond);

// This concatenates every message and the diff once per iteration, with no formatting.
void BM_JoinTextsBaseline(benchmark::State &state)
{
    const Chat &c = chat();
    for (auto _ : state) {
        QString text;
        for (const ChatMessage &m : c.messages)
            text += m.content;
        text += c.diff;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_JoinTextsBaseline)->Unit(benchmark::kMillisecond);

} // namespace
