// The running reply on its own, over a real transcript, with the clock its saves are timed by in
// the test's hand: when a save is due, what it writes, a failed one made good, a save that ends
// after its reply settled, and how the reply ends.

#include "app/chat/running_reply.h"

#include "app/chat/chat_controller_helpers.h"
#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "support/random_id.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using namespace std::chrono_literals;
using testing_support::DatabaseHold;
using testing_support::runTask;
using testing_support::spinUntil;

const QString interruptedEnd = QStringLiteral("\n\n(Interrupted)");

class RunningReplyTest : public ChatFixture
{
protected:
    RunningReplyTest()
        : m_chatId(createChat())
    { }

    // A reply over the transcript, its saves every 3 s of the test's clock.
    std::unique_ptr<RunningReply> makeReply(
        qsizetype limit = storedReplyLimit, qsizetype runningSaveLimit = runningReplySaveLimit)
    {
        return std::make_unique<RunningReply>(RunningReply::Options {.transcript = transcript(),
            .limit = limit,
            .saveInterval = 3s,
            .runningSaveLimit = runningSaveLimit,
            .clock = [this] {
                return m_now;
            }});
    }

    // A new empty reply row of the chat.
    QString addRow()
    {
        return runTask(
            transcript()->insertMessage(
                {.content = QString(), .id = newRandomId(), .role = MessageRole::assistant, .sessionId = m_chatId}))
            .id;
    }

    // The row's stored content; absent when there is no such row. Asked after the jobs issued so
    // far, so a save issued before is in it.
    std::optional<QString> stored(const QString &rowId)
    {
        for (const auto &message : storedMessages(m_chatId)) {
            if (message.id == rowId)
                return message.content;
        }
        return std::nullopt;
    }

    void execSql(const QString &sql)
    {
        runTask(scope().read(databaseProvider)->run([sql](Connection &connection) { connection.exec(sql); }));
    }

    QString m_chatId;
    std::chrono::milliseconds m_now {1000};
};

TEST_F(RunningReplyTest, aSaveFallsDueOnceItsIntervalHasPassedAndAddsWhatArrivedSinceTheLastOne)
{
    const auto reply = makeReply();
    const QString rowId = addRow();
    reply->begin(rowId);
    reply->append(QStringLiteral("The first part"));
    struct Step {
        const char *name;
        std::chrono::milliseconds at;
        QString arrives;
        QString stored;
    };
    const Step steps[] = {
        {"too early", 3999ms, {}, QString()},
        {"due", 4000ms, {}, QStringLiteral("The first part") + interruptedEnd},
        {"too early after a save", 6999ms, QStringLiteral(", then"), QStringLiteral("The first part") + interruptedEnd},
        {"due again", 7000ms, QStringLiteral(" more."), QStringLiteral("The first part, then more.") + interruptedEnd},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        reply->append(step.arrives);
        m_now = step.at;
        reply->tick();
        EXPECT_TRUE(spinUntil([&] { return stored(rowId) == step.stored; })) << stored(rowId)->toStdString();
        // What was due is saved, and nothing more is on its way.
        EXPECT_EQ(stored(rowId), step.stored) << stored(rowId)->toStdString();
    }
    EXPECT_EQ(reply->shown(), QStringLiteral("The first part, then more."));
}

// A save writes its row whole: past the most its saves keep, the row holds that head until the
// reply settles, and a pair of surrogates is never cut in two.
TEST_F(RunningReplyTest, theSavesOfALongRunningReplyStopAtTheirLimit)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const auto reply = makeReply(storedReplyLimit, 10);
    const QString rowId = addRow();
    reply->begin(rowId);
    struct Step {
        const char *name;
        QString arrives;
        QString stored;
    };
    const Step steps[] = {
        {"within the limit", QStringLiteral("012345"), QStringLiteral("012345")},
        {"up to the limit, a pair across it", QStringLiteral("678") + emoji + QStringLiteral("ab"),
            QStringLiteral("012345678")},
        {"past it", QStringLiteral("cdef"), QStringLiteral("012345678")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        reply->append(step.arrives);
        m_now += 3s;
        reply->tick();
        EXPECT_TRUE(spinUntil([&] { return stored(rowId) == step.stored + interruptedEnd; }))
            << stored(rowId)->toStdString();
    }
    const QString whole = QStringLiteral("012345678") + emoji + QStringLiteral("abcdef");
    EXPECT_EQ(reply->settle(rowId, std::nullopt), whole);
    EXPECT_TRUE(spinUntil([&] { return stored(rowId) == whole; })) << stored(rowId)->toStdString();
}

// A reply of several blocks would be held three times over while it is stored: it settles as its
// first block, is stored from its blocks, and comes back whole from what was stored; should the
// write fail, it still comes back whole and the failure is told.
TEST_F(RunningReplyTest, aReplyOfSeveralBlocksIsStoredFromThemAndComesBackWhole)
{
    const QString emoji = QStringLiteral("\U0001F600");
    // A pair where the first block would end: it goes whole to the second.
    const QString whole
        = QString(ReplyText::blockChars - 1, u'a') + emoji + QStringLiteral("é — ") + QString(1000, u'z');
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the write is refused" : "the write goes through");
        const auto reply = makeReply();
        QSignalSpy settled(reply.get(), &RunningReply::settledInFull);
        QSignalSpy failures(reply.get(), &RunningReply::saveFailed);
        const QString rowId = addRow();
        if (refused) {
            execSql(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF content ON messages BEGIN SELECT "
                                   "RAISE(ABORT, 'refused'); END"));
        }
        reply->begin(rowId);
        reply->append(whole.first(1000));
        reply->tick();
        reply->append(whole.sliced(1000));
        const std::optional<QString> head = reply->settle(rowId, std::nullopt);
        EXPECT_EQ(head, QString(ReplyText::blockChars - 1, u'a'));
        EXPECT_EQ(reply->shown(), head.value_or(QString()));
        ASSERT_TRUE(spinUntil([&] { return settled.size() == 1; }));
        EXPECT_EQ(settled.first().at(0).toString(), rowId);
        EXPECT_EQ(settled.first().at(1).toString(), whole);
        if (refused) {
            EXPECT_EQ(failures.size(), 1);
            EXPECT_EQ(stored(rowId), QString());
            execSql(QStringLiteral("DROP TRIGGER refuse"));
        } else {
            EXPECT_EQ(failures.size(), 0);
            EXPECT_EQ(stored(rowId), whole);
        }
    }
}

TEST_F(RunningReplyTest, aFailedSaveIsToldOnceAndTheNextOneWritesTheRowWhole)
{
    const auto reply = makeReply();
    QSignalSpy failures(reply.get(), &RunningReply::saveFailed);
    const QString rowId = addRow();
    reply->begin(rowId);
    execSql(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF content ON messages BEGIN SELECT "
                           "RAISE(ABORT, 'refused'); END"));
    reply->append(QStringLiteral("kept on screen"));
    m_now += 3s;
    reply->tick();
    ASSERT_TRUE(spinUntil([&] { return failures.size() == 1; }));
    EXPECT_TRUE(failures.first().first().toString().contains(QStringLiteral("refused")));

    // Failing again in the same attempt tells nothing new; once the database takes writes again,
    // the row is written whole, what the failed saves held included.
    reply->append(QStringLiteral(", and more"));
    m_now += 3s;
    reply->tick();
    const auto nextSave = [&] {
        m_now += 3s;
        reply->append(QStringLiteral("."));
        reply->tick();
    };
    // The second failed save has ended once a later tick can save again.
    execSql(QStringLiteral("DROP TRIGGER refuse"));
    ASSERT_TRUE(spinUntil([&] {
        nextSave();
        return stored(rowId).value_or(QString()).startsWith(QStringLiteral("kept on screen, and more."));
    }));
    EXPECT_TRUE(stored(rowId)->endsWith(interruptedEnd)) << stored(rowId)->toStdString();
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(RunningReplyTest, aSaveThatTookLongPutsTheNextOneFurtherOff)
{
    // A long reply's save writes its whole row again: the saves must not keep the database busy.
    const auto reply = makeReply();
    const QString rowId = addRow();
    reply->begin(rowId);
    reply->append(QStringLiteral("first"));
    {
        DatabaseHold hold(*scope().read(databaseProvider));
        m_now += 3s;
        reply->tick();
        // The save takes 10 s of the clock.
        m_now += 10s;
    }
    ASSERT_TRUE(spinUntil([&] { return stored(rowId) == QStringLiteral("first") + interruptedEnd; }));
    reply->append(QStringLiteral(", second"));
    struct Step {
        const char *name;
        std::chrono::milliseconds sinceTheSaveBegan;
        QString stored;
    };
    const Step steps[] = {
        {"the usual interval after its end is not enough", 13s, QStringLiteral("first")},
        {"nor just under four times its time", 39s, QStringLiteral("first")},
        {"four times its time is", 40s, QStringLiteral("first, second")},
    };
    const std::chrono::milliseconds began = m_now - 10s;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        m_now = began + step.sinceTheSaveBegan;
        reply->tick();
        EXPECT_TRUE(spinUntil([&] { return stored(rowId) == step.stored + interruptedEnd; }));
        EXPECT_EQ(stored(rowId), step.stored + interruptedEnd);
    }
}

TEST_F(RunningReplyTest, aSaveThatEndsAfterItsReplySettledLeavesTheNextReplysSavesAlone)
{
    const auto reply = makeReply();
    const QString first = addRow();
    const QString second = addRow();
    {
        DatabaseHold hold(*scope().read(databaseProvider));
        reply->begin(first);
        reply->append(QStringLiteral("ab"));
        m_now += 3s;
        reply->tick();
        // The save is held in the database while its reply settles and the next one begins.
        EXPECT_EQ(reply->settle(first, std::nullopt), QStringLiteral("ab"));
        reply->begin(second);
        reply->append(QStringLiteral("wxyz"));
    }
    EXPECT_EQ(stored(first), QStringLiteral("ab"));
    // Had the late save taken its length for the second reply's, this save would miss its row.
    m_now += 3s;
    reply->tick();
    EXPECT_TRUE(spinUntil([&] { return stored(second) == QStringLiteral("wxyz") + interruptedEnd; }))
        << stored(second)->toStdString();
}

TEST_F(RunningReplyTest, howAReplyEnds)
{
    const QString mark = QStringLiteral("\n\n[Reply cut here: only its first 12 characters could be kept.]");
    struct Case {
        const char *name;
        QString arrived;
        std::optional<QString> whenEmpty;
        // Absent: the row is deleted.
        std::optional<QString> kept;
    };
    const Case cases[] = {
        {"what arrived", QStringLiteral("an answer"), QStringLiteral("(No output)"), QStringLiteral("an answer")},
        {"nothing arrived", QString(), QStringLiteral("(No output)"), QStringLiteral("(No output)")},
        {"nothing arrived and nothing stands in", QString(), std::nullopt, std::nullopt},
        {"too big", QStringLiteral("0123456789abcdef"), std::nullopt, QStringLiteral("0123456789ab") + mark},
    };
    const auto reply = makeReply(12);
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QString rowId = addRow();
        reply->begin(rowId);
        // Not flushed yet: settling shows it all the same.
        reply->append(each.arrived);
        EXPECT_EQ(reply->settle(rowId, each.whenEmpty), each.kept);
        EXPECT_EQ(reply->shown(), each.kept.value_or(QString()));
        EXPECT_TRUE(spinUntil([&] { return stored(rowId) == each.kept; }))
            << stored(rowId).value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(RunningReplyTest, aDiscardedReplyTakesItsRowAlongAndAnInterruptedOneKeepsWhatWasRead)
{
    const auto reply = makeReply();
    const QString discarded = addRow();
    reply->begin(discarded);
    reply->append(QStringLiteral("thrown away"));
    reply->tick();
    reply->discard(discarded);
    EXPECT_TRUE(reply->shown().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !stored(discarded); }));

    // A short reply, and one of several blocks, which is written from its blocks.
    for (const QString &rest : {QStringLiteral(", and this"), QString(ReplyText::blockChars, u'x')}) {
        const QString interrupted = addRow();
        reply->begin(interrupted);
        reply->append(QStringLiteral("read so far"));
        reply->tick();
        reply->append(rest);
        reply->keepInterrupted(interrupted);
        EXPECT_TRUE(spinUntil([&] {
            return stored(interrupted) == QStringLiteral("read so far") + rest + interruptedEnd;
        })) << stored(interrupted)->size();
    }
}

} // namespace
