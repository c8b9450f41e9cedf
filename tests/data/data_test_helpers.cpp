/*
 * Builds the fixtures the data tests share. TempDatabase points an AppDatabase at a temporary
 * folder through a lookup that counts its calls, and file() names the database file inside that
 * folder. rawExec and rawQuery open that file through the plain sqlite3 API, on a connection of
 * their own apart from the app's worker. writeOldFile lays out a file as a given release version
 * would have left it, holding one project, one chat and one message.
 */
#include "data_test_helpers.h"

#include "data/schema.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace data_testing {

using namespace Qt::StringLiterals;

// The lambda reads the folder and bumps the fixture's own counter, so a test can check that the
// database asked for its folder exactly once, and only when the first statement opened it.
TempDatabase::TempDatabase()
{
    const QString folder = dir.path();
    db = std::make_unique<varnel::AppDatabase>([this, folder] {
        ++folderLookups;
        return folder;
    });
}

QString TempDatabase::file() const
{
    // The app database test expects this name to be the only file left in the folder after a
    // refused opening.
    return dir.filePath(u"nobra/nobra.sqlite"_s);
}

namespace {
// Creating the parent folder first lets a raw write make a new file where the app has not opened
// one yet.
sqlite3 *openRaw(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    sqlite3 *db = nullptr;
    // A failed open only records a test failure; the handle is still returned and used.
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << file.toStdString();
    // Foreign keys are on for raw statements, so a raw delete of projects cascades to sessions and
    // their children.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}
} // namespace

void rawExec(const QString &file, const QString &sql)
{
    sqlite3 *db = openRaw(file);
    // Every call opens and closes its own connection, so no raw handle stays open between calls.
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << (error ? error : "") << "\n" << sql.toStdString();
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

QStringList rawQuery(const QString &file, const QString &sql)
{
    sqlite3 *db = openRaw(file);
    QStringList rows;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "query failed: " << sqlite3_errmsg(db) << "\n" << sql.toStdString();
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // A NULL column reads as an empty string, so it shows as nothing between the bars,
                // as in "claude|2000||500".
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                columns << (text ? QString::fromUtf8(text) : QString());
            }
            // Each row becomes its columns joined by '|', in select order.
            rows << columns.join(u'|');
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Version 1 has only the base tables. Version 2 adds messages.seq and swaps the created_at index
// for a seq index. Version 3 adds agent_sessions, and version 4 adds messages.model and
// chat_models. Version 5, for example, gets all of these plus usage_records.
void writeOldFile(const QString &file, int version)
{
    // The statements as each release wrote them: the tables a version-1 file already had, then
    // what versions 2 to 4 added to a new file of their own.
    QStringList sql {
        uR"(CREATE TABLE IF NOT EXISTS "projects" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "folder_path" TEXT NOT NULL UNIQUE, "created_at" INTEGER NOT NULL, "last_opened_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"_s,
        uR"(CREATE TABLE IF NOT EXISTS "sessions" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE, "title" TEXT NOT NULL, "active_provider_id" TEXT NULL, "pinned_provider_id" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"_s,
    };
    const QString messagesV1
        = uR"("id" TEXT NOT NULL, "session_id" TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE, "role" TEXT NOT NULL, "provider_id" TEXT NULL, "content" TEXT NOT NULL, "created_at" INTEGER NOT NULL)"_s;
    QString messages = messagesV1;
    if (version >= 2)
        messages += uR"(, "seq" INTEGER NOT NULL DEFAULT 0)"_s;
    if (version >= 4)
        messages += uR"(, "model" TEXT NULL)"_s;
    sql << uR"(CREATE TABLE IF NOT EXISTS "messages" ()"_s + messages + uR"(, PRIMARY KEY ("id"));)"_s;
    sql << uR"(CREATE TABLE IF NOT EXISTS "tool_outputs" ("id" TEXT NOT NULL, "message_id" TEXT NOT NULL REFERENCES messages (id) ON DELETE CASCADE, "tool_name" TEXT NOT NULL, "content" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"_s
        << uR"(CREATE TABLE IF NOT EXISTS "cooldowns" ("provider_id" TEXT NOT NULL, "reset_at" INTEGER NOT NULL, "reason" TEXT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("provider_id"));)"_s
        << uR"(CREATE TABLE IF NOT EXISTS "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("key"));)"_s
        << uR"(CREATE TABLE IF NOT EXISTS "rolling_summaries" ("session_id" TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE, "summary" TEXT NOT NULL, "up_to_message_id" TEXT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("session_id"));)"_s;
    if (version >= 3)
        sql << varnel::schema::agentSessions().createStatement();
    if (version >= 4)
        sql << varnel::schema::chatModels().createStatement();
    // usage_records is created from version 5 on, and also for a version below 1.
    if (version < 1 || version >= 5)
        sql << varnel::schema::usageRecords().createStatement();
    sql << u"CREATE INDEX idx_sessions_project ON sessions (project_id, updated_at);"_s
        << (version >= 2 ? u"CREATE INDEX idx_messages_session_seq ON messages (session_id, seq);"_s
                         : u"CREATE INDEX idx_messages_session_created ON messages (session_id, created_at);"_s)
        << u"CREATE INDEX idx_tool_outputs_message ON tool_outputs (message_id);"_s;
    // These rows are the fixture's only data, project p1 with chat s1 and message m1, and
    // user_version records the version asked for.
    sql << u"INSERT INTO projects VALUES ('p1', 'alpha', '/work/alpha', 100, 100);"_s
        << u"INSERT INTO sessions VALUES ('s1', 'p1', 'Old chat', NULL, NULL, 100, 100);"_s
        << u"INSERT INTO messages (id, session_id, role, provider_id, content, created_at) "
           u"VALUES ('m1', 's1', 'user', NULL, 'hello', 100);"_s
        << u"PRAGMA user_version = "_s + QString::number(version) + u';';
    // All statements run in one exec, in the order they were added.
    rawExec(file, sql.join(u'\n'));
}

} // namespace data_testing
