// The file format: the statement texts, new and upgraded files, the rollback of a failed
// upgrade, constraints and cascades.

#include "data/schema.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawExec;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using testing_support::runTask;

namespace {

// The CREATE statements of version 5, written out in full.
const QStringList expectedTableStatements {
    uR"(CREATE TABLE IF NOT EXISTS "projects" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "folder_path" TEXT NOT NULL UNIQUE, "created_at" INTEGER NOT NULL, "last_opened_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "sessions" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE, "title" TEXT NOT NULL, "active_provider_id" TEXT NULL, "pinned_provider_id" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "messages" ("id" TEXT NOT NULL, "session_id" TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE, "role" TEXT NOT NULL, "provider_id" TEXT NULL, "content" TEXT NOT NULL, "created_at" INTEGER NOT NULL, "seq" INTEGER NOT NULL DEFAULT 0, "model" TEXT NULL, PRIMARY KEY ("id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "tool_outputs" ("id" TEXT NOT NULL, "message_id" TEXT NOT NULL REFERENCES messages (id) ON DELETE CASCADE, "tool_name" TEXT NOT NULL, "content" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "cooldowns" ("provider_id" TEXT NOT NULL, "reset_at" INTEGER NOT NULL, "reason" TEXT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("provider_id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("key"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "rolling_summaries" ("session_id" TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE, "summary" TEXT NOT NULL, "up_to_message_id" TEXT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("session_id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "agent_sessions" ("session_id" TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE, "provider_id" TEXT NOT NULL, "cli_session_id" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("session_id", "provider_id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "chat_models" ("session_id" TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE, "provider_id" TEXT NOT NULL, "model" TEXT NOT NULL, PRIMARY KEY ("session_id", "provider_id"));)"_s,
    uR"(CREATE TABLE IF NOT EXISTS "usage_records" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "provider_id" TEXT NOT NULL, "model" TEXT NULL, "at" INTEGER NOT NULL, "input_tokens" INTEGER NOT NULL, "cached_input_tokens" INTEGER NOT NULL, "output_tokens" INTEGER NOT NULL, "cost_usd" REAL NULL, "api_key" INTEGER NOT NULL CHECK ("api_key" IN (0, 1)));)"_s,
};

// Index texts carry no IF NOT EXISTS and no trailing semicolon, unlike the table texts.
const QStringList expectedIndexStatements {
    u"CREATE INDEX idx_sessions_project ON sessions (project_id, updated_at)"_s,
    u"CREATE INDEX idx_messages_session_seq ON messages (session_id, seq)"_s,
    u"CREATE INDEX idx_tool_outputs_message ON tool_outputs (message_id)"_s,
};

// How SQLite keeps a CREATE TABLE text in sqlite_master.
QString storedForm(QString statement)
{
    // For example, 'CREATE TABLE IF NOT EXISTS "x" (...);' becomes 'CREATE TABLE "x" (...)'.
    statement.replace(u"CREATE TABLE IF NOT EXISTS "_s, u"CREATE TABLE "_s);
    if (statement.endsWith(u';'))
        statement.chop(1);
    return statement;
}

TEST(SchemaStatements, AreTheLiteralTextsInEntityOrder)
{
    // Tables come first, in the order of schema::tables(), then the indexes. Later tests index the
    // expected texts by that same position.
    EXPECT_EQ(schema::creationStatements(), expectedTableStatements + expectedIndexStatements);
}

// Each list holds the steps for the versions above the stored one, oldest first. From 4, only the
// usage table is created. From 3, the model column and the chat model table come first. At 5 or
// above nothing runs, so a file from a newer release is not altered.
TEST(SchemaStatements, UpgradeStepsRunOnlyWhatEachVersionLacks)
{
    const QString addSeq = uR"(ALTER TABLE "messages" ADD COLUMN "seq" INTEGER NOT NULL DEFAULT 0;)"_s;
    const QString addModel = uR"(ALTER TABLE "messages" ADD COLUMN "model" TEXT NULL;)"_s;
    // Positions 7, 8 and 9 of the expected table list: agent_sessions, chat_models and
    // usage_records.
    const QString &agentSessions = expectedTableStatements[7];
    const QString &chatModels = expectedTableStatements[8];
    const QString &usage = expectedTableStatements[9];
    const QString dropOld = u"DROP INDEX IF EXISTS idx_messages_session_created"_s;
    const QString &seqIndex = expectedIndexStatements[1];
    EXPECT_EQ(schema::upgradeStatements(1),
        QStringList({addSeq, dropOld, seqIndex, agentSessions, addModel, chatModels, usage}));
    EXPECT_EQ(schema::upgradeStatements(3), QStringList({addModel, chatModels, usage}));
    EXPECT_EQ(schema::upgradeStatements(4), QStringList({usage}));
    EXPECT_TRUE(schema::upgradeStatements(5).isEmpty());
    EXPECT_TRUE(schema::upgradeStatements(9).isEmpty());
}

// A delete spreads along every ON DELETE CASCADE reference: projects to sessions, sessions to
// messages, summaries, agent sessions and chat models, and messages to tool outputs. Inserts and
// updates do not spread. Cooldowns, settings and usage records hang off no table.
TEST(SchemaCascades, DeletesExpandAlongTheRules)
{
    using Kind = TableUpdate::Kind;
    struct Case {
        const char *name;
        std::vector<TableUpdate> updates;
        QSet<QString> expected;
    };
    const std::vector<Case> cases {
        {"project delete reaches every chat table", {{u"projects"_s, Kind::Delete}},
            {u"projects"_s, u"sessions"_s, u"messages"_s, u"tool_outputs"_s, u"rolling_summaries"_s,
                u"agent_sessions"_s, u"chat_models"_s}},
        {"message delete reaches tool outputs", {{u"messages"_s, Kind::Delete}}, {u"messages"_s, u"tool_outputs"_s}},
        {"insert and update stay in their table", {{u"projects"_s, Kind::Insert}, {u"sessions"_s, Kind::Update}},
            {u"projects"_s, u"sessions"_s}},
        {"usage rows are tied to nothing", {{u"usage_records"_s, Kind::Delete}}, {u"usage_records"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(schema::affectedTables(c.updates), c.expected) << c.name;
}

// One file of each kind an installation can hold, opened through the database.
struct FixtureCase {
    const char *name;
    // When set, writeOldFile writes that version before the database opens.
    std::optional<int> storedVersion; // none: no file yet
    QString extraSql; // applied to the fixture before opening
    // Tables the file must still lack after opening, because no upgrade step recreates them.
    QStringList expectedMissingTables;
    // Read through rawQuery, so a NULL model shows as an empty last field.
    QString oldMessage; // id|seq|model of the fixture's message afterwards; empty: none
    bool oldIndexKept = false;
};

// Names starting with sqlite_ are left out, so the table that AUTOINCREMENT creates does not enter
// the comparison.
QStringList tableNames(const QString &file)
{
    return rawQuery(file,
        u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        u"ORDER BY name"_s);
}

TEST(SchemaFiles, EveryStoredVersionEndsAtVersionFive)
{
    const QString dropChatModels = u"DROP TABLE chat_models;"_s;
    const std::vector<FixtureCase> cases {
        {"a new file", std::nullopt, {}, {}, {}},
        {"version 1", 1, {}, {}, u"m1|0|"_s},
        {"version 2", 2, {}, {}, u"m1|0|"_s},
        {"version 3", 3, {}, {}, u"m1|0|"_s},
        {"version 4", 4, {}, {}, u"m1|0|"_s},
        // A file that says it is current is not touched, even when it lacks a table.
        {"version 5", 5, dropChatModels, {u"chat_models"_s}, u"m1|0|"_s},
        {"a newer version", 9, dropChatModels, {u"chat_models"_s}, u"m1|0|"_s},
    };
    // Sorted to match the ORDER BY name of tableNames.
    QStringList allTables;
    for (const TableDescriptor *t : schema::tables())
        allTables << t->name();
    allTables.sort();

    for (const FixtureCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase t;
        // With no stored version no file exists, so opening creates one from scratch.
        if (c.storedVersion) {
            data_testing::writeOldFile(t.file(), *c.storedVersion);
            if (!c.extraSql.isEmpty())
                rawExec(t.file(), c.extraSql);
        }
        const auto [foreignKeys, journal] = runTask(t.db->run([](Connection &conn) {
            return std::pair(
                conn.queryOne(u"PRAGMA foreign_keys"_s)->integer(0), conn.queryOne(u"PRAGMA journal_mode"_s)->text(0));
        }));
        EXPECT_EQ(foreignKeys, 1);
        EXPECT_EQ(journal, u"wal"_s);
        // Closing first lets the raw connections read the finished file.
        runTask(t.db->close());

        QStringList expectedTables = allTables;
        for (const QString &missing : c.expectedMissingTables)
            expectedTables.removeAll(missing);
        EXPECT_EQ(tableNames(t.file()), expectedTables);
        // Every case must read back version 5, the one stored as 9 included.
        EXPECT_EQ(rawQuery(t.file(), u"PRAGMA user_version"_s), QStringList {u"5"_s});
        // Automatic indexes for UNIQUE and primary keys have a NULL sql, so this lists only the
        // declared ones. The old created-at index must be gone after every upgrade.
        EXPECT_EQ(rawQuery(t.file(),
                      u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                      u"ORDER BY name"_s),
            QStringList({u"idx_messages_session_seq"_s, u"idx_sessions_project"_s, u"idx_tool_outputs_message"_s}));
        // The stored texts of every table equal those a new file is created with: added columns
        // land where a new file has them.
        for (int i = 0; i < int(schema::tables().size()); ++i) {
            // Position i of schema::tables() is matched to position i of the expected texts, so
            // the two lists must keep the same order.
            const QString name = schema::tables()[size_t(i)]->name();
            if (c.expectedMissingTables.contains(name))
                continue;
            EXPECT_EQ(rawQuery(t.file(), u"SELECT sql FROM sqlite_master WHERE name = '"_s + name + u"'"_s),
                QStringList {storedForm(expectedTableStatements[i])})
                << name.toStdString();
        }
        const QStringList messages = rawQuery(t.file(), u"SELECT id, seq, model FROM messages"_s);
        // The message written by each old release survives, with seq 0 from the column default and
        // no model.
        EXPECT_EQ(messages, c.oldMessage.isEmpty() ? QStringList() : QStringList {c.oldMessage});
    }
}

// The pre-added model column makes the model step fail after the steps before it ran. The test
// checks that those earlier steps are undone and that the failure sticks.
TEST(SchemaFiles, AFailedUpgradeLeavesTheFileAsItWasAndFailsEveryStatement)
{
    TempDatabase t;
    data_testing::writeOldFile(t.file(), 1);
    // A column that an interrupted upgrade of an older build already added: the step that adds
    // it fails after the earlier steps ran.
    rawExec(t.file(), uR"(ALTER TABLE "messages" ADD COLUMN "model" TEXT NULL;)"_s);
    // Snapshot of every table and index text, to compare after the failed opening.
    const QStringList schemaBefore = rawQuery(t.file(), u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s);

    // Any job triggers the opening. The error's code and message come back, or (0, empty) if the
    // job ran.
    auto failingCode = [&] {
        try {
            runTask(t.db->run([](Connection &c) { c.exec(u"SELECT 1"_s); }));
        } catch (const DbError &e) {
            return std::pair(e.code(), e.message());
        }
        return std::pair(0, QString());
    };
    const auto first = failingCode();
    EXPECT_EQ(first.first, SQLITE_ERROR);
    EXPECT_THAT(first.second.toStdString(), testing::HasSubstr("duplicate column name: model"));
    // The opening is not tried again: the same error, and the folder is not asked again.
    EXPECT_EQ(failingCode(), first);
    EXPECT_EQ(t.folderLookups, 1);

    // Destroying the database releases the file for the raw checks. Version 1 and the unchanged
    // schema show the earlier upgrade steps were rolled back.
    t.db.reset();
    EXPECT_EQ(rawQuery(t.file(), u"PRAGMA user_version"_s), QStringList {u"1"_s});
    EXPECT_EQ(rawQuery(t.file(), u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s), schemaBefore);
}

TEST(SchemaConstraints, FailuresCarryTheExtendedCode)
{
    struct Case {
        const char *name;
        QString sql;
        int code;
    };
    // The cases rely on the version 5 fixture: its project uses folder /work/alpha, and its chat
    // is s1.
    const std::vector<Case> cases {
        {"a second project for one folder", u"INSERT INTO projects VALUES ('p2', 'beta', '/work/alpha', 1, 1)"_s,
            SQLITE_CONSTRAINT_UNIQUE},
        {"a chat of a project that does not exist",
            u"INSERT INTO sessions VALUES ('s2', 'nope', 'x', NULL, NULL, 1, 1)"_s, SQLITE_CONSTRAINT_FOREIGNKEY},
        {"a boolean that is neither 0 nor 1",
            u"INSERT INTO usage_records (provider_id, at, input_tokens, cached_input_tokens, output_tokens, "
            u"api_key) VALUES ('claude', 1, 1, 1, 1, 2)"_s,
            SQLITE_CONSTRAINT_CHECK},
        {"a second resume id for one chat and agent", u"INSERT INTO agent_sessions VALUES ('s1', 'claude', 'b', 1)"_s,
            SQLITE_CONSTRAINT_PRIMARYKEY},
        {"a second model for one chat and agent", u"INSERT INTO chat_models VALUES ('s1', 'claude', 'b')"_s,
            SQLITE_CONSTRAINT_PRIMARYKEY},
    };
    TempDatabase t;
    data_testing::writeOldFile(t.file(), 5);
    // These first rows make the later inserts for s1 and claude collide on the two-column primary
    // key.
    rawExec(t.file(),
        u"INSERT INTO agent_sessions VALUES ('s1', 'claude', 'a', 1);"
        u"INSERT INTO chat_models VALUES ('s1', 'claude', 'a');"_s);
    // Each failure must carry SQLite's extended code, not just the primary one.
    for (const Case &c : cases) {
        try {
            runTask(t.db->run([sql = c.sql](Connection &conn) { conn.execute(sql); }));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
        }
    }
}

TEST(SchemaConstraints, DeletingAProjectRemovesItsChatsAndWhatHangsOffThem)
{
    TempDatabase t;
    data_testing::writeOldFile(t.file(), 5);
    rawExec(t.file(),
        u"INSERT INTO tool_outputs VALUES ('o1', 'm1', 'bash', 'ok', 1);"
        u"INSERT INTO rolling_summaries VALUES ('s1', 'sum', 'm1', 1);"
        u"INSERT INTO agent_sessions VALUES ('s1', 'claude', 'cli', 1);"
        u"INSERT INTO chat_models VALUES ('s1', 'claude', 'opus');"
        u"INSERT INTO cooldowns VALUES ('claude', 5, NULL, 1);"
        u"INSERT INTO usage_records (provider_id, at, input_tokens, cached_input_tokens, output_tokens, api_key) "
        u"VALUES ('claude', 1, 1, 0, 1, 1);"_s);
    // Only the project row is deleted directly. Everything else must go through the file's
    // cascades.
    runTask(t.db->run([](Connection &c) { c.deleteWhere(schema::projects(), u"id = ?"_s, {u"p1"_s}); }));
    runTask(t.db->close());
    const QString counts = u"SELECT (SELECT count(*) FROM projects), (SELECT count(*) FROM sessions), "
                           u"(SELECT count(*) FROM messages), (SELECT count(*) FROM tool_outputs), "
                           u"(SELECT count(*) FROM rolling_summaries), (SELECT count(*) FROM agent_sessions), "
                           u"(SELECT count(*) FROM chat_models), (SELECT count(*) FROM cooldowns), "
                           u"(SELECT count(*) FROM usage_records)"_s;
    // Everything under the project is gone. Cooldowns and usage records hang off no table, so each
    // keeps its one row.
    EXPECT_EQ(rawQuery(t.file(), counts), QStringList {u"0|0|0|0|0|0|0|1|1"_s});
}

} // namespace
