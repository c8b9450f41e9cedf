// Rows and change sets through the generic writes: what reaches the file, what validation
// stops, what a result row maps to, and which writes re-run watched queries.

#include "data/agent_session.h"
#include "data/live_query.h"
#include "data/message_row.h"
#include "data/project_row.h"
#include "data/session_row.h"
#include "data/usage_record.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawExec;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// A database holding project p1 and chat s1.
struct RowsTest : ::testing::Test {
    // The rows are written through the worker's connection. Each test starts with project p1 and
    // chat s1 to hang rows on.
    void SetUp() override
    {
        runTask(t.db->run([](Connection &c) {
            c.insert(ProjectRow {u"p1"_s, u"alpha"_s, u"/work/alpha"_s, 1, 1});
            c.insert(SessionRow {u"s1"_s, u"p1"_s, u"Chat"_s, std::nullopt, std::nullopt, 1, 1});
        }));
    }
    // Unlike rawQuery, a NULL is shown as "NULL", so a stored null and an empty text can be told
    // apart.
    QStringList query(const QString &sql)
    {
        return runTask(t.db->run([sql](Connection &c) {
            QStringList rows;
            for (const ResultRow &r : c.query(sql)) {
                QStringList cols;
                for (int i = 0; i < r.size(); ++i)
                    cols << (isNull(r.at(i)) ? u"NULL"_s : r.text(i));
                rows << cols.join(u'|');
            }
            return rows;
        }));
    }
    TempDatabase t;
};

// Two of the seven fields are empty optionals, so only five columns are written. Reading back
// gives an equal row, so the left-out columns read as null.
TEST_F(RowsTest, ASessionRowLeavesItsNullFieldsOut)
{
    const SessionRow row {u"s2"_s, u"p1"_s, u"Other"_s, std::nullopt, std::nullopt, 5, 6};
    EXPECT_EQ(row.toColumns().size(), 5u);
    runTask(t.db->run([row](Connection &c) { c.insert(row); }));
    const auto read = runTask(t.db->run(
        [](Connection &c) { return SessionRow::fromRow(*c.queryOne(u"SELECT * FROM sessions WHERE id = 's2'"_s)); }));
    EXPECT_EQ(read, row);
}

// The insert factory takes trailing optional slots, and {} skips one. An absent seq lets the
// column default of 0 apply.
TEST_F(RowsTest, MessageSlotsWriteWhatIsPresentAndNothingElse)
{
    struct Case {
        const char *name;
        MessagesCompanion insert;
        QString expected; // seq|model
    };
    const std::vector<Case> cases {
        {"no seq: the default", MessagesCompanion::insert(u"a"_s, u"s1"_s, u"user"_s, u"x"_s, 1), u"0|NULL"_s},
        {"seq present", MessagesCompanion::insert(u"b"_s, u"s1"_s, u"user"_s, u"x"_s, 1, {}, 7), u"7|NULL"_s},
        {"model present", MessagesCompanion::insert(u"c"_s, u"s1"_s, u"user"_s, u"x"_s, 1, {}, {}, u"opus"_s),
            u"0|opus"_s},
    };
    for (const Case &c : cases) {
        runTask(t.db->run([m = c.insert](Connection &conn) { conn.insert(m); }));
        EXPECT_EQ(
            query(u"SELECT seq, model FROM messages WHERE id = '"_s + *c.insert.id + u"'"_s), QStringList {c.expected})
            << c.name;
    }
    // An absent model slot leaves the stored model alone; a present null clears it.
    runTask(t.db->run([](Connection &c) { c.update(MessagesCompanion {.content = u"y"_s}, u"id = ?"_s, {u"c"_s}); }));
    // Only content was present in the change set, so model keeps "opus".
    EXPECT_EQ(query(u"SELECT content, model FROM messages WHERE id = 'c'"_s), QStringList {u"y|opus"_s});
    // presentNull marks the slot as present with a null value. This differs from an absent slot:
    // it writes NULL.
    runTask(t.db->run(
        [](Connection &c) { c.update(MessagesCompanion {.model = presentNull<QString>()}, u"id = ?"_s, {u"c"_s}); }));
    EXPECT_EQ(query(u"SELECT content, model FROM messages WHERE id = 'c'"_s), QStringList {u"y|NULL"_s});
}

// The update returns the number of changed rows, here 1. Title and created_at keep the values from
// SetUp.
TEST_F(RowsTest, AnUpdateChangesOnlyItsPresentSlots)
{
    const int changed = runTask(
        t.db->run([](Connection &c) { return c.update(SessionsCompanion {.updatedAt = 99}, u"id = ?"_s, {u"s1"_s}); }));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(query(u"SELECT title, created_at, updated_at FROM sessions"_s), QStringList {u"Chat|1|99"_s});
}

// The insert lacks cliSessionId. Validation throws before any SQL runs, so the error code is 0.
// The message names the change-set type and the slot.
TEST_F(RowsTest, ValidationStopsWritesThatLackValues)
{
    const AgentSessionsCompanion missingCli {.sessionId = u"s1"_s, .providerId = u"claude"_s, .updatedAt = 1};
    try {
        runTask(t.db->run([missingCli](Connection &c) { c.insert(missingCli); }));
        ADD_FAILURE() << "inserted";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_THAT(e.what(), testing::HasSubstr("AgentSessionsCompanion("));
        EXPECT_THAT(e.what(), testing::HasSubstr("cliSessionId: a required value is missing"));
    }
    // Nothing reached the table after the failed validation.
    EXPECT_TRUE(query(u"SELECT * FROM agent_sessions"_s).isEmpty());
    // An update does not ask for the absent slot.
    EXPECT_EQ(runTask(t.db->run(
                  [missingCli](Connection &c) { return c.update(missingCli, u"session_id = ?"_s, {u"s1"_s}); })),
        0);
    // A present null in a NOT NULL column fails for both.
    try {
        // Three routes to a null in a NOT NULL column: a typed session update, a typed message
        // update, and the untyped updateColumns. The untyped form takes the table descriptor, the
        // column values and a type name for the message.
        runTask(t.db->run([](Connection &c) {
            c.update(SessionsCompanion {.title = QString()}, u"id = ?"_s, {u"s1"_s});
            c.update(MessagesCompanion {.content = std::nullopt, .model = presentNull<QString>()}, u"1"_s, {});
            c.updateColumns(
                schema::sessions(), {{u"title"_s, SqlValue {}}}, u"SessionsCompanion"_s, u"id = ?"_s, {u"s1"_s});
        }));
        ADD_FAILURE() << "updated";
    } catch (const DbError &e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("title: a null value in a column that takes none"));
    }
}

// The raw insert leaves seq and model to the file. Mapping reads seq 0 from the column default and
// model as empty.
TEST_F(RowsTest, MappingNeedsEveryNotNullColumn)
{
    rawExec(t.file(),
        u"INSERT INTO messages (id, session_id, role, content, created_at) "
        u"VALUES ('m', 's1', 'user', 'x', 3)"_s);
    const auto mapped = runTask(
        t.db->run([](Connection &c) { return MessageRow::fromRow(*c.queryOne(u"SELECT * FROM messages"_s)); }));
    EXPECT_EQ(mapped.model, std::nullopt);
    EXPECT_EQ(mapped.seq, 0);
    // A NULL in a NOT NULL column makes the mapping throw.
    EXPECT_THROW(runTask(t.db->run([](Connection &c) {
        return MessageRow::fromRow(*c.queryOne(u"SELECT id, session_id, role, NULL AS content, "
                                               u"created_at FROM messages"_s));
    })),
        DbError);
    // With a prefix, columns are looked up as prefix.column.
    const auto prefixed = runTask(t.db->run([](Connection &c) {
        // Each column is looked up under "m." followed by its name, as a join with aliased columns
        // would give.
        return MessageRow::fromRow(*c.queryOne(u"SELECT id AS \"m.id\", session_id AS \"m.session_id\", role AS "
                                               u"\"m.role\", content AS \"m.content\", created_at AS "
                                               u"\"m.created_at\", seq AS \"m.seq\" FROM messages"_s),
            u"m"_s);
    }));
    EXPECT_EQ(prefixed.id, u"m"_s);
}

TEST_F(RowsTest, StoredBooleansAndEqualRows)
{
    // A boolean column written by something else: anything but 0 reads as true.
    rawExec(t.file(),
        u"INSERT INTO usage_records (provider_id, at, input_tokens, cached_input_tokens, "
        u"output_tokens, api_key) VALUES ('a', 1, 1, 0, 1, 1)"_s);
    // The same result row is mapped twice, to check that equality and qHash agree.
    const auto [first, second] = runTask(t.db->run([](Connection &c) {
        const ResultRow row = *c.queryOne(u"SELECT * FROM usage_records"_s);
        return std::pair(UsageRecord::fromRow(row), UsageRecord::fromRow(row));
    }));
    EXPECT_TRUE(first.apiKey);
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // A hand-built row can hold 2, a value the file's CHECK would reject. It checks that the
    // mapping treats any value but 0 as true.
    const ResultRow two(std::make_shared<QStringList>(QStringList {u"provider_id"_s, u"at"_s, u"input_tokens"_s,
                            u"cached_input_tokens"_s, u"output_tokens"_s, u"api_key"_s, u"id"_s}),
        {u"a"_s, qint64(1), qint64(1), qint64(0), qint64(1), qint64(2), qint64(9)});
    EXPECT_TRUE(UsageRecord::fromRow(two).apiKey);
}

TEST_F(RowsTest, WatchedQueriesRunAgainOnlyAfterWritesThatReachTheirTables)
{
    std::vector<int> counts;
    // The watch names the tables it reads. Only writes whose affected tables meet that set re-run
    // it.
    auto watch = watchQuery<int>(
        *t.db, {u"messages"_s},
        [](Connection &c) { return int(c.queryOne(u"SELECT count(*) FROM messages"_s)->integer(0)); },
        [&](int n) { counts.push_back(n); });
    // The first count comes from the initial run.
    ASSERT_TRUE(spinUntil([&] { return counts.size() == 1; }));

    auto write = [&](std::function<void(Connection &)> job) {
        runTask(t.db->run([job](Connection &c) { job(c); }));
        // One more round trip, so that any announcement has landed, and the re-runs it started.
        runTask(t.db->run([](Connection &) { }));
        EXPECT_TRUE(testing_support::spawnedTasksEnd()) << "a re-run of the watched query did not end";
    };
    // One insert into messages gives one re-run, reading 1.
    write([](Connection &c) { c.insert(MessagesCompanion::insert(u"m"_s, u"s1"_s, u"user"_s, u"x"_s, 1)); });
    EXPECT_EQ(counts, (std::vector<int> {0, 1}));
    // Writes elsewhere, an update that changed nothing and an empty change set run nothing.
    write([](Connection &c) { c.update(SessionsCompanion {.title = u"T"_s}, u"id = ?"_s, {u"s1"_s}); });
    write([](Connection &c) { c.update(MessagesCompanion {.content = u"y"_s}, u"id = ?"_s, {u"nope"_s}); });
    write([](Connection &c) { c.update(MessagesCompanion {}, u"id = ?"_s, {u"m"_s}); });
    EXPECT_EQ(counts.size(), 2u);
    // A delete reaches the messages through the cascade.
    write([](Connection &c) { c.deleteWhere(schema::projects(), u"id = ?"_s, {u"p1"_s}); });
    EXPECT_EQ(counts, (std::vector<int> {0, 1, 0}));

    // After the reset the watch no longer reacts: the later writes to messages add no count.
    watch.reset();
    write([](Connection &c) {
        c.insert(ProjectRow {u"p2"_s, u"b"_s, u"/b"_s, 1, 1});
        c.insert(SessionRow {u"s2"_s, u"p2"_s, u"c"_s, std::nullopt, std::nullopt, 1, 1});
        c.insert(MessagesCompanion::insert(u"m2"_s, u"s2"_s, u"user"_s, u"x"_s, 1));
    });
    EXPECT_EQ(counts.size(), 3u);
}

} // namespace
