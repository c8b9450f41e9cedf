// A long reply through the whole road, its text in many blocks with characters of every width,
// some split between two of the agent's writes: what is shown and what is stored are exactly what
// the agent streamed.

#include "chat_view.h"
#include "integration_world.h"

#include "harness/qt_printers.h"
#include "models/message_role.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace integration_testing {
namespace {

using namespace varnel;

TEST(LongReply, IsShownAndStoredExactlyAsStreamed)
{
    World world;
    // About 1.5 million UTF-16 units, in deltas whose lengths share nothing with the blocks' size.
    const QString unit = QStringLiteral("Grüße, 中文 and \U0001F600 in one more sentence of the answer. ");
    QString reply;
    QByteArray output = R"({"type":"system","subtype":"init","session_id":"long-1","model":"m1"})"
                        "\n";
    for (int i = 0; i < 700; ++i) {
        QString delta;
        for (int j = 0; j < 30 + i % 7; ++j)
            delta += unit;
        reply += delta;
        const nlohmann::ordered_json line = {{"type", "stream_event"},
            {"event",
                {{"type", "content_block_delta"}, {"index", 0},
                    {"delta", {{"type", "text_delta"}, {"text", delta.toStdString()}}}}}};
        output += QByteArray::fromStdString(line.dump()) + '\n';
    }
    output += R"({"type":"result","is_error":false,"result":"","session_id":"long-1"})"
              "\n";
    const QString outputFile = world.scratch(QStringLiteral("long-reply.jsonl"));
    QFile file(outputFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(output);
    file.close();
    world.steps(streamScript, QStringLiteral("file %1\n").arg(outputFile));

    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    view.send(QStringLiteral("Write it all"));
    ASSERT_TRUE(view.waitIdle(60s));
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    // It settles as its first block and comes back whole once it is stored.
    EXPECT_TRUE(view.waitFor([&] {
        const QList<ChatMessage> &shown = view.state().messages;
        return !shown.isEmpty() && shown.last().content == reply;
    })) << "shown: "
        << view.state().messages.last().content.size() << " of " << reply.size();
    const QStringList stored = contentsOf(view.stored(), MessageRole::assistant);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first() == reply) << "stored: " << stored.first().size() << " of " << reply.size();
}

} // namespace
} // namespace integration_testing
