// The transcript: positions, pages, user-message pages, rolling summaries and
// the insert transaction.

#include "data/transcript_repository.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawExec;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using testing_support::runTask;

namespace {

// The fixture file: project p1 with chat s1, whose one message m1 predates
// positions (seq 0).
struct TranscriptTest : ::testing::Test {
    // Members are built before SetUp runs, so t.file() already names the temporary file written
    // here.
    void SetUp() override { data_testing::writeOldFile(t.file(), 5); }

    // Content is "text " followed by the id; the seq checked by the tests is the one the
    // repository assigned.
    ChatMessage add(const QString &id, MessageRole role = MessageRole::user, const QString &chat = u"s1"_s)
    {
        return runTask(repo.insertMessage({.content = u"text "_s + id, .id = id, .role = role, .sessionId = chat}));
    }
    static std::vector<qint64> seqs(const QList<ChatMessage> &messages)
    {
        std::vector<qint64> out;
        for (const ChatMessage &m : messages)
            out.push_back(m.seq);
        return out;
    }
    // Both ends are included: range(71, 120) holds 50 numbers.
    static std::vector<qint64> range(qint64 from, qint64 to)
    {
        std::vector<qint64> out;
        for (qint64 i = from; i <= to; ++i)
            out.push_back(i);
        return out;
    }

    TempDatabase t;
    qint64 now = 1000;
    TranscriptRepository repo {*t.db, [this] {
                                   return now;
                               }};
};

TEST_F(TranscriptTest, PositionsCountUpAndReuseOnlyTheNewest)
{
    // With every message gone, numbering starts again at 1.
    rawExec(t.file(), u"DELETE FROM messages"_s);
    EXPECT_EQ(add(u"a"_s).seq, 1);
    EXPECT_EQ(add(u"b"_s).seq, 2);
    runTask(repo.deleteMessage(u"b"_s));
    EXPECT_EQ(add(u"c"_s).seq, 2); // the newest went: its number comes back
    EXPECT_EQ(add(u"d"_s).seq, 3);
    runTask(repo.deleteMessage(u"a"_s));
    EXPECT_EQ(add(u"e"_s).seq, 4); // an older one went: the gap stays
    // The next position is one above the highest left: after a and b went, 2, 3 and 4 remain, in
    // order.
    EXPECT_EQ(seqs(runTask(repo.loadLatest(u"s1"_s))), (std::vector<qint64> {2, 3, 4}));
}

TEST_F(TranscriptTest, MessagesFromBeforePositionsComeFirst)
{
    const ChatMessage first = add(u"new"_s, MessageRole::assistant);
    EXPECT_EQ(first.seq, 1);
    const QList<ChatMessage> all = runTask(repo.loadLatest(u"s1"_s));
    ASSERT_EQ(all.size(), 2);
    // Positions sort ascending, so the message with seq 0 comes before the new one with seq 1.
    EXPECT_EQ(all[0].id, u"m1"_s);
    EXPECT_EQ(all[0].seq, 0);
}

TEST_F(TranscriptTest, PagesWalkBackFromTheNewest)
{
    rawExec(t.file(), u"DELETE FROM messages"_s);
    for (int i = 1; i <= 120; ++i)
        add(u"m"_s + QString::number(i), i % 3 == 0 ? MessageRole::assistant : MessageRole::user);

    const QList<ChatMessage> latest = runTask(repo.loadLatest(u"s1"_s));
    // A page holds 50 by default, so 120 messages make pages 71–120, 21–70 and a short 1–20.
    EXPECT_EQ(seqs(latest), range(71, 120));
    const QList<ChatMessage> second = runTask(repo.loadBefore(u"s1"_s, latest.first().seq));
    EXPECT_EQ(seqs(second), range(21, 70));
    const QList<ChatMessage> third = runTask(repo.loadBefore(u"s1"_s, second.first().seq));
    EXPECT_EQ(seqs(third), range(1, 20));
    EXPECT_TRUE(runTask(repo.loadBefore(u"s1"_s, third.first().seq)).isEmpty());
    // The bound is exclusive and the limit overrides 50: below 101 at most 30 gives 71 to 100.
    EXPECT_EQ(seqs(runTask(repo.loadBefore(u"s1"_s, 101, 30))), range(71, 100));

    // Only user messages, at most 30, oldest first: below 100 that is 99 down to
    // 55 without every third number.
    const QList<ChatMessage> users = runTask(repo.loadUserMessagesBefore(u"s1"_s, 100));
    // 55 to 99 are 45 numbers, 15 of them multiples of three, which leaves 30; 99 is an assistant
    // message, so the last is 98.
    ASSERT_EQ(users.size(), 30);
    EXPECT_EQ(users.first().seq, 55);
    EXPECT_EQ(users.last().seq, 98);
    for (const ChatMessage &m : users)
        EXPECT_EQ(m.role, MessageRole::user);
}

TEST_F(TranscriptTest, StoredFieldsReadBack)
{
    rawExec(t.file(), u"DELETE FROM messages"_s);
    const ChatMessage stored = runTask(repo.insertMessage({.content = u""_s,
        .id = u"r"_s,
        .role = MessageRole::assistant,
        .sessionId = u"s1"_s,
        .providerId = u"claude"_s,
        .model = u"opus"_s}));
    // createdAt comes from the fixture clock (1000), and a new message is not streaming.
    EXPECT_EQ(stored.createdAt, 1000);
    EXPECT_FALSE(stored.isStreaming);
    runTask(repo.updateContent(u"r"_s, u"the reply"_s));
    runTask(repo.updateModel(u"r"_s, std::nullopt));
    // Updating an id with no row does not throw.
    runTask(repo.updateContent(u"missing"_s, u"x"_s));
    // A row written directly, with a role name the enum does not hold, to show how loading reads
    // it.
    rawExec(t.file(), u"INSERT INTO messages VALUES ('odd', 's1', 'Narrator', NULL, 'x', 5, 9, NULL)"_s);
    const QList<ChatMessage> read = runTask(repo.loadLatest(u"s1"_s));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].content, u"the reply"_s);
    EXPECT_EQ(read[0].providerId, u"claude"_s);
    // Setting the model to nullopt clears the one stored before; the provider stays.
    EXPECT_EQ(read[0].model, std::nullopt);
    EXPECT_EQ(read[0].role, MessageRole::assistant);
    EXPECT_EQ(read[1].role,
        MessageRole::system); // a role name this build does not know
}

TEST_F(TranscriptTest, ATailIsReplacedOnlyWhereTheContentEndsWithIt)
{
    const QString end = u"\n\n(Interrupted)"_s;
    const QString pair = u"\U0001F600"_s;
    struct Case {
        const char *name;
        QString stored;
        QString oldTail;
        QStringList newTail;
        bool written;
        QString after;
    };
    const Case cases[] = {
        {"an empty row grows", u""_s, u""_s, {u"one "_s, u"two"_s, end}, true, u"one two"_s + end},
        {"the end gives way to what arrived", u"one"_s + end, end, {u" two"_s, end}, true, u"one two"_s + end},
        // Characters of several bytes before and in the tail: SQLite counts characters, not bytes.
        {"characters of several bytes", pair + u"é"_s + pair, u"é"_s + pair, {u"ü"_s}, true, pair + u"ü"_s},
        {"an end that is not there", u"one two"_s, end, {u" three"_s, end}, false, u"one two"_s},
        {"a row shorter than the end", u"x"_s, end, {u"y"_s}, false, u"x"_s},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        rawExec(t.file(), u"DELETE FROM messages"_s);
        runTask(repo.insertMessage(
            {.content = each.stored, .id = u"r"_s, .role = MessageRole::assistant, .sessionId = u"s1"_s}));
        EXPECT_EQ(runTask(repo.replaceContentTail(u"r"_s, each.oldTail, each.newTail)), each.written);
        const QList<ChatMessage> read = runTask(repo.loadLatest(u"s1"_s));
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].content, each.after);
    }
    // An id with no row answers false.
    EXPECT_FALSE(runTask(repo.replaceContentTail(u"missing"_s, QString(), {u"x"_s})));
}

TEST_F(TranscriptTest, AFailedInsertLeavesNoRowAndTheChatsTimeAlone)
{
    try {
        add(u"x"_s, MessageRole::user, u"no such chat"_s);
        ADD_FAILURE() << "stored";
    } catch (const DbError &e) {
        // A chat id with no session row fails the foreign key constraint, and the error keeps
        // SQLite's extended code.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // A duplicate id fails after the position was read: the whole transaction
    // goes.
    now = 2000;
    // m1 already exists, so the insert fails on the duplicate id; now is 2000 to show the chat's
    // time is not touched by the failed insert.
    EXPECT_THROW(add(u"m1"_s), DbError);
    runTask(t.db->run([](Connection &) { }));
    EXPECT_EQ(rawQuery(t.file(), u"SELECT count(*) FROM messages"_s), QStringList {u"1"_s});
    // Still the fixture's 100: neither failed insert changed the chat's time.
    EXPECT_EQ(rawQuery(t.file(), u"SELECT updated_at FROM sessions"_s), QStringList {u"100"_s});
    add(u"ok"_s);
    // A successful insert sets the chat's updated_at to the clock, 2000.
    EXPECT_EQ(rawQuery(t.file(), u"SELECT updated_at FROM sessions"_s), QStringList {u"2000"_s});
}

TEST_F(TranscriptTest, SummariesCountWhileTheirMessageExists)
{
    rawExec(t.file(), u"DELETE FROM messages"_s);
    add(u"a"_s);
    const ChatMessage b = add(u"b"_s, MessageRole::assistant);
    EXPECT_EQ(runTask(repo.loadSummary(u"s1"_s)), std::nullopt);

    runTask(repo.saveSummary(u"s1"_s, u"first"_s, u"a"_s));
    // A second save replaces the first: one row per chat, pointing at b.
    runTask(repo.saveSummary(u"s1"_s, u"second"_s, b.id));
    const auto summary = runTask(repo.loadSummary(u"s1"_s));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text, u"second"_s);
    // upToSeq is the seq of the anchor message, b, which is 2.
    EXPECT_EQ(summary->upToSeq, 2);
    EXPECT_EQ(rawQuery(t.file(), u"SELECT count(*) FROM rolling_summaries"_s), QStringList {u"1"_s});

    runTask(repo.deleteMessage(b.id));
    // Once the anchor message is deleted, the summary no longer counts and loads as nullopt.
    EXPECT_EQ(runTask(repo.loadSummary(u"s1"_s)), std::nullopt);
    runTask(repo.saveSummary(u"s1"_s, u"no anchor"_s, std::nullopt));
    // A summary saved with no anchor also loads as nullopt.
    EXPECT_EQ(runTask(repo.loadSummary(u"s1"_s)), std::nullopt);
}

// A text too long to hold twice is written from its pieces and comes back whole from what was
// written: as TEXT, like any content, whatever its characters and wherever the pieces were cut.
TEST_F(TranscriptTest, PiecesAreStoredAsOneContentAndComeBackWhole)
{
    const QString pair = QStringLiteral("\U0001F600");
    struct Case {
        const char *name;
        QStringList pieces;
    };
    const Case cases[] = {
        {"long plain pieces", {QString(100'000, u'a'), QString(70'000, u'b'), QStringLiteral("end")}},
        {"characters of every width, a pair cut between two pieces",
            {QString(50'000, u'x') + QStringLiteral("é — ") + pair.first(1), pair.sliced(1) + QString(60'000, u'ü'),
                QString(3, QChar(0x4E2D))}},
        {"nothing", {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QString whole = each.pieces.join(QString());
        // m1 is the fixture's one message; each case overwrites its content.
        const StoredContent stored = runTask(repo.storeContentPieces(u"m1"_s, each.pieces, true));
        EXPECT_EQ(stored.error, std::nullopt);
        EXPECT_EQ(stored.content, whole);
        EXPECT_EQ(rawQuery(t.file(), u"SELECT typeof(content), length(content) FROM messages WHERE id = 'm1'"_s),
            QStringList {u"text|"_s + QString::number(whole.size() - whole.count(pair))});
        EXPECT_EQ(runTask(repo.loadLatest(u"s1"_s)).constFirst().content, whole);
    }
}

// Only pieces nobody else holds are let go: a piece the caller still holds reads as before.
TEST_F(TranscriptTest, APieceStillHeldElsewhereIsLeftAsItWas)
{
    const QString held(200'000, u'h');
    const StoredContent stored
        = runTask(repo.storeContentPieces(u"m1"_s, {QString(10, u'a'), held, QString(10, u'z')}, false));
    EXPECT_EQ(stored.error, std::nullopt);
    // The caller's string still holds its 200000 characters after the call.
    EXPECT_EQ(held, QString(200'000, u'h'));
    EXPECT_EQ(runTask(repo.loadLatest(u"s1"_s)).constFirst().content, QString(10, u'a') + held + QString(10, u'z'));
}

// However the write goes, the text is not lost: a refused write and a database that never ran the
// job both answer the content, with why it was not stored.
TEST_F(TranscriptTest, PiecesThatCouldNotBeStoredAreStillAnswered)
{
    const QStringList pieces {QString(100'000, u'a'), QString(100'000, u'b')};
    const QString whole = pieces.join(QString());
    // The trigger makes SQLite abort every update of content, with the message "refused".
    rawExec(t.file(),
        u"CREATE TRIGGER refuse BEFORE UPDATE OF content ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    StoredContent stored = runTask(repo.storeContentPieces(u"m1"_s, pieces, true));
    ASSERT_TRUE(stored.error);
    EXPECT_TRUE(stored.error->contains(u"refused"_s)) << stored.error->toStdString();
    EXPECT_EQ(stored.content, whole);
    // The row keeps the fixture's content, since the refused update changed nothing.
    EXPECT_EQ(rawQuery(t.file(), u"SELECT content FROM messages WHERE id = 'm1'"_s), QStringList {u"hello"_s});

    // With the database closed, the job cannot run at all; the call still answers the whole text,
    // with an error.
    runTask(t.db->close());
    stored = runTask(repo.storeContentPieces(u"m1"_s, pieces, true));
    EXPECT_TRUE(stored.error);
    EXPECT_EQ(stored.content, whole);
}

} // namespace
