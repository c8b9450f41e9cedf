// Opening a long chat: loadLatest and loadBefore in a chat of 100,000 messages
// inside a table of 1,000,000, against the same calls in a chat of 1,000
// messages of the same table. The index on (session_id, seq) should make both
// cost the same. Also storing a message in the long chat.

#include "data/app_database.h"
#include "data/transcript_repository.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace varnel;

namespace {

constexpr qint64 totalMessages = 1'000'000;
constexpr qint64 largeChat = 100'000;
constexpr qint64 smallChat = 1'000;

// One database for every benchmark of the run: filling it is the slow part.
struct LongChats {
    LongChats()
        : db([path = dir.path()] { return path; })
        , repo(db)
    {
        QCoro::waitFor(db.run([](Connection &c) {
            c.transaction([&] {
                c.exec(u"INSERT INTO projects VALUES ('p', 'p', '/p', 1, 1)"_s);
                const QString chat = u"INSERT INTO sessions VALUES (?, 'p', 't', NULL, NULL, 1, 1)"_s;
                const QString message = u"INSERT INTO messages VALUES (?, ?, ?, NULL, ?, 1, ?, NULL)"_s;
                auto fill = [&](const QString &chatId, qint64 count, qint64 &serial) {
                    c.execute(chat, {chatId});
                    for (qint64 seq = 1; seq <= count; ++seq, ++serial) {
                        c.execute(message,
                            {u"m"_s + QString::number(serial), chatId, seq % 2 ? u"user"_s : u"assistant"_s,
                                u"a message of ordinary length, about one line of text"_s, seq});
                    }
                };
                qint64 serial = 0;
                fill(u"large"_s, largeChat, serial);
                fill(u"small"_s, smallChat, serial);
                // The rest of the table, in chats of their own.
                for (int other = 0; serial < totalMessages; ++other)
                    fill(u"other"_s + QString::number(other), std::min(largeChat, totalMessages - serial), serial);
            });
        }));
    }
    QTemporaryDir dir;
    AppDatabase db;
    TranscriptRepository repo;
};

LongChats &chats()
{
    static LongChats instance;
    return instance;
}

QString chatOf(const benchmark::State &state)
{
    return state.range(0) == largeChat ? u"large"_s : u"small"_s;
}

void BM_LoadLatest(benchmark::State &state)
{
    LongChats &c = chats();
    const QString chat = chatOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(c.repo.loadLatest(chat)));
}
BENCHMARK(BM_LoadLatest)->Arg(largeChat)->Arg(smallChat)->Unit(benchmark::kMicrosecond);

void BM_LoadBefore(benchmark::State &state)
{
    LongChats &c = chats();
    const QString chat = chatOf(state);
    const qint64 middle = state.range(0) / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(c.repo.loadBefore(chat, middle)));
}
BENCHMARK(BM_LoadBefore)->Arg(largeChat)->Arg(smallChat)->Unit(benchmark::kMicrosecond);

void BM_InsertMessageIntoLongChat(benchmark::State &state)
{
    LongChats &c = chats();
    // The benchmark function runs several times; ids must stay new across the runs.
    static qint64 serial = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(c.repo.insertMessage({.content = u"hello"_s,
            .id = u"new"_s + QString::number(serial++),
            .role = MessageRole::user,
            .sessionId = u"large"_s})));
    }
}
BENCHMARK(BM_InsertMessageIntoLongChat)->Unit(benchmark::kMicrosecond);

} // namespace
