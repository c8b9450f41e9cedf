/*
 * Declares the database format as static table and index descriptors and turns them into SQL. Each
 * table function builds its descriptor on its first call and returns that same object after, and
 * tables() and indices() gather them in creation order. prepareFile runs on opening: it reads
 * user_version, refuses a file of another program, switches on foreign keys and the journal, then
 * in one transaction either creates everything for version 0 or runs the upgrade steps for the
 * stored version, and writes the new version. affectedTables follows cascadeRules to widen deletes
 * to every table they reach.
 */
#include "data/schema.h"

#include "data/connection.h"
#include "data/db_error.h"

#include <algorithm>

namespace varnel::schema {

using namespace Qt::StringLiterals;

namespace {
// The defaults describe the usual column: NOT NULL, required on insert and with no extra
// constraint text.
ColumnInfo col(QString name, ColumnType type, bool nullable = false, bool required = true, QString constraint = {})
{
    ColumnInfo c;
    c.name = std::move(name);
    c.type = type;
    c.nullable = nullable;
    c.requiredOnInsert = required;
    c.constraint = std::move(constraint);
    return c;
}

constexpr auto Text = ColumnType::Text;
constexpr auto Integer = ColumnType::Integer;
constexpr auto Real = ColumnType::Real;
constexpr auto Boolean = ColumnType::Boolean;
constexpr auto Time = ColumnType::Time;
// NotNull and Optional are both false, so the compiler cannot tell them apart; only their position
// in the col() call decides which flag they set.
constexpr bool Null = true;
constexpr bool NotNull = false;
constexpr bool Optional = false;
constexpr bool Required = true;
} // namespace

const TableDescriptor &projects()
{
    // UNIQUE on folder_path keeps two projects from sharing one folder.
    static const TableDescriptor table(u"projects"_s, u"ProjectRow"_s, u"ProjectsCompanion"_s,
        {
            col(u"id"_s, Text),
            col(u"name"_s, Text),
            col(u"folder_path"_s, Text, NotNull, Required, u"UNIQUE"_s),
            col(u"created_at"_s, Time),
            col(u"last_opened_at"_s, Time),
        },
        {u"id"_s});
    return table;
}

const TableDescriptor &sessions()
{
    // Both provider ids are nullable and may be left out of an insert; the project_id key removes
    // a project's sessions along with it.
    static const TableDescriptor table(u"sessions"_s, u"SessionRow"_s, u"SessionsCompanion"_s,
        {
            col(u"id"_s, Text),
            col(u"project_id"_s, Text, NotNull, Required, u"REFERENCES projects (id) ON DELETE CASCADE"_s),
            col(u"title"_s, Text),
            col(u"active_provider_id"_s, Text, Null, Optional),
            col(u"pinned_provider_id"_s, Text, Null, Optional),
            col(u"created_at"_s, Time),
            col(u"updated_at"_s, Time),
        },
        {u"id"_s});
    return table;
}

const TableDescriptor &messages()
{
    // A lambda because seq needs a default literal, which col() cannot set; SQLite's ALTER TABLE
    // only adds a NOT NULL column that has a non-null default, as the version-1 upgrade does with
    // seq.
    static const TableDescriptor table = [] {
        ColumnInfo seq = col(u"seq"_s, Integer, NotNull, Optional);
        seq.defaultLiteral = u"0"_s;
        return TableDescriptor(u"messages"_s, u"MessageRow"_s, u"MessagesCompanion"_s,
            {
                col(u"id"_s, Text),
                col(u"session_id"_s, Text, NotNull, Required, u"REFERENCES sessions (id) ON DELETE CASCADE"_s),
                col(u"role"_s, Text),
                col(u"provider_id"_s, Text, Null, Optional),
                col(u"content"_s, Text),
                col(u"created_at"_s, Time),
                seq,
                col(u"model"_s, Text, Null, Optional),
            },
            {u"id"_s});
    }();
    return table;
}

const TableDescriptor &toolOutputs()
{
    // A null companion name where every other table names one.
    static const TableDescriptor table(u"tool_outputs"_s, u"ToolOutput"_s, QString(),
        {
            col(u"id"_s, Text),
            col(u"message_id"_s, Text, NotNull, Required, u"REFERENCES messages (id) ON DELETE CASCADE"_s),
            col(u"tool_name"_s, Text),
            col(u"content"_s, Text),
            col(u"created_at"_s, Time),
        },
        {u"id"_s});
    return table;
}

const TableDescriptor &cooldowns()
{
    // Keyed by provider_id alone, so each provider holds at most one cooldown row.
    static const TableDescriptor table(u"cooldowns"_s, u"Cooldown"_s, u"CooldownsCompanion"_s,
        {
            col(u"provider_id"_s, Text),
            col(u"reset_at"_s, Time),
            col(u"reason"_s, Text, Null, Optional),
            col(u"updated_at"_s, Time),
        },
        {u"provider_id"_s});
    return table;
}

const TableDescriptor &appSettings()
{
    static const TableDescriptor table(u"settings"_s, u"AppSetting"_s, u"AppSettingsCompanion"_s,
        {
            col(u"key"_s, Text),
            col(u"value"_s, Text),
            col(u"updated_at"_s, Time),
        },
        {u"key"_s});
    return table;
}

const TableDescriptor &rollingSummaries()
{
    static const TableDescriptor table(u"rolling_summaries"_s, u"RollingSummary"_s, u"RollingSummariesCompanion"_s,
        {
            col(u"session_id"_s, Text, NotNull, Required, u"REFERENCES sessions (id) ON DELETE CASCADE"_s),
            col(u"summary"_s, Text),
            col(u"up_to_message_id"_s, Text, Null, Optional),
            col(u"updated_at"_s, Time),
        },
        {u"session_id"_s});
    return table;
}

const TableDescriptor &agentSessions()
{
    // The two-column key allows one row per chat and provider.
    static const TableDescriptor table(u"agent_sessions"_s, u"AgentSession"_s, u"AgentSessionsCompanion"_s,
        {
            col(u"session_id"_s, Text, NotNull, Required, u"REFERENCES sessions (id) ON DELETE CASCADE"_s),
            col(u"provider_id"_s, Text),
            col(u"cli_session_id"_s, Text),
            col(u"updated_at"_s, Time),
        },
        {u"session_id"_s, u"provider_id"_s});
    return table;
}

const TableDescriptor &chatModels()
{
    static const TableDescriptor table(u"chat_models"_s, u"ChatModel"_s, u"ChatModelsCompanion"_s,
        {
            col(u"session_id"_s, Text, NotNull, Required, u"REFERENCES sessions (id) ON DELETE CASCADE"_s),
            col(u"provider_id"_s, Text),
            col(u"model"_s, Text),
        },
        {u"session_id"_s, u"provider_id"_s});
    return table;
}

const TableDescriptor &usageRecords()
{
    static const TableDescriptor table = [] {
        // Optional on insert, so an insert may leave id out and SQLite assigns it.
        ColumnInfo id = col(u"id"_s, Integer, NotNull, Optional, u"PRIMARY KEY AUTOINCREMENT"_s);
        id.autoIncrement = true;
        return TableDescriptor(u"usage_records"_s, u"UsageRecord"_s, u"UsageRecordsCompanion"_s,
            {
                id,
                col(u"provider_id"_s, Text),
                col(u"model"_s, Text, Null, Optional),
                col(u"at"_s, Time),
                col(u"input_tokens"_s, Integer),
                col(u"cached_input_tokens"_s, Integer),
                col(u"output_tokens"_s, Integer),
                col(u"cost_usd"_s, Real, Null, Optional),
                col(u"api_key"_s, Boolean),
            },
            {u"id"_s});
    }();
    return table;
}

const std::vector<const TableDescriptor *> &tables()
{
    // firstTables takes the first seven entries of this list, so a new table goes at the end
    // rather than among them.
    static const std::vector<const TableDescriptor *> all {
        &projects(),
        &sessions(),
        &messages(),
        &toolOutputs(),
        &cooldowns(),
        &appSettings(),
        &rollingSummaries(),
        &agentSessions(),
        &chatModels(),
        &usageRecords(),
    };
    return all;
}

const Index &idxSessionsProject()
{
    // The same statements serve creation and the version-1 upgrade, which adds
    // idx_messages_session_seq.
    static const Index index {
        u"idx_sessions_project"_s, u"CREATE INDEX idx_sessions_project ON sessions (project_id, updated_at)"_s};
    return index;
}

const Index &idxMessagesSessionSeq()
{
    static const Index index {
        u"idx_messages_session_seq"_s, u"CREATE INDEX idx_messages_session_seq ON messages (session_id, seq)"_s};
    return index;
}

const Index &idxToolOutputsMessage()
{
    static const Index index {
        u"idx_tool_outputs_message"_s, u"CREATE INDEX idx_tool_outputs_message ON tool_outputs (message_id)"_s};
    return index;
}

const std::vector<const Index *> &indices()
{
    static const std::vector<const Index *> all {
        &idxSessionsProject(), &idxMessagesSessionSeq(), &idxToolOutputsMessage()};
    return all;
}

QString addColumnStatement(const TableDescriptor &table, const QString &column)
{
    // The column must exist in the descriptor; Q_ASSERT checks this only in debug builds.
    const ColumnInfo *c = table.column(column);
    Q_ASSERT(c);
    return u"ALTER TABLE \""_s + table.name() + u"\" ADD COLUMN "_s + c->definition() + u';';
}

QStringList creationStatements()
{
    QStringList statements;
    // Tables first, then indices, since each index statement names a table that must already
    // exist.
    for (const TableDescriptor *t : tables())
        statements << t->createStatement();
    for (const Index *i : indices())
        statements << i->statement;
    return statements;
}

// The steps add up: from version 2 the from < 3, < 4 and < 5 steps run in that order, adding
// agent_sessions, then the model column with chat_models, then usage_records. From version 1 the
// seq step runs before them.
QStringList upgradeStatements(int from)
{
    QStringList statements;
    if (from < 2) {
        // IF EXISTS lets the drop pass on a file that lacks the old index.
        statements << addColumnStatement(messages(), u"seq"_s) << u"DROP INDEX IF EXISTS idx_messages_session_created"_s
                   << idxMessagesSessionSeq().statement;
    }
    if (from < 3)
        statements << agentSessions().createStatement();
    if (from < 4)
        statements << addColumnStatement(messages(), u"model"_s) << chatModels().createStatement();
    if (from < 5)
        statements << usageRecords().createStatement();
    return statements;
}

const std::vector<CascadeRule> &cascadeRules()
{
    // Each pair matches an ON DELETE CASCADE key in the descriptors above; cooldowns, settings and
    // usage_records take part in none.
    static const std::vector<CascadeRule> rules {
        {u"projects"_s, u"sessions"_s},
        {u"sessions"_s, u"messages"_s},
        {u"messages"_s, u"tool_outputs"_s},
        {u"sessions"_s, u"rolling_summaries"_s},
        {u"sessions"_s, u"agent_sessions"_s},
        {u"sessions"_s, u"chat_models"_s},
    };
    return rules;
}

// A delete in projects records projects and pushes sessions; sessions pushes messages,
// rolling_summaries, agent_sessions and chat_models; messages pushes tool_outputs: seven tables.
// An insert or update adds only its own table.
QSet<QString> affectedTables(const std::vector<TableUpdate> &updates)
{
    std::vector<TableUpdate> work = updates;
    std::vector<TableUpdate> result;
    while (!work.empty()) {
        const TableUpdate entry = work.back();
        work.pop_back();
        // Entries match on table and kind, so an update and a delete of one table are both kept;
        // the QSet below merges them.
        if (std::find(result.begin(), result.end(), entry) == result.end())
            result.push_back(entry);
        if (entry.kind != TableUpdate::Kind::Delete)
            continue;
        for (const CascadeRule &rule : cascadeRules()) {
            const TableUpdate cascaded {rule.to, TableUpdate::Kind::Delete};
            // A cascade already recorded is not pushed again, and the rules hold no cycle, so the
            // loop ends.
            if (rule.from == entry.table && std::find(result.begin(), result.end(), cascaded) == result.end())
                work.push_back(cascaded);
        }
    }
    QSet<QString> tables;
    for (const TableUpdate &u : result)
        tables.insert(u.table);
    return tables;
}

QStringList firstTables()
{
    // Version 1 had the first seven; every later version kept them.
    QStringList names;
    for (const TableDescriptor *t : tables())
        names << t->name();
    // Seven entries: projects through rolling_summaries; agent_sessions, chat_models and
    // usage_records arrive through the version 3, 4 and 5 upgrade steps.
    return names.mid(0, 7);
}

std::optional<QString> foreignSchemaReason(Connection &connection, int stored)
{
    QSet<QString> present;
    // Lists the file's own tables only; the escape makes '_' match itself rather than any
    // character, so only names that start with "sqlite_" are left out.
    for (const ResultRow &row : connection.query(
             u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"_s))
        present.insert(row.text(0));
    if (stored <= 0) {
        // No version and no tables is a new, empty file, which prepareFile then creates.
        if (present.isEmpty())
            return std::nullopt;
        return u"The file is a database of another program: it holds tables but no version of this app's."_s;
    }
    QStringList missing;
    for (const QString &name : firstTables()) {
        if (!present.contains(name))
            missing << name;
    }
    // A file of version 2 that lacks settings gets "...lacks the tables settings.".
    if (missing.isEmpty())
        return std::nullopt;
    return u"The file is not this app's database: it lacks the tables %1."_s.arg(missing.join(u", "_s));
}

void prepareFile(Connection &connection)
{
    const std::optional<ResultRow> row = connection.queryOne(u"PRAGMA user_version;"_s);
    // A missing row reads as version 0, the same as a new file.
    const int stored = row ? int(row->integer(0)) : 0;
    // Checked before anything below writes to the file (the journal mode is kept in its header):
    // a file of another program is left as it is.
    if (const std::optional<QString> reason = foreignSchemaReason(connection, stored))
        throw DbError(0, *reason);
    // Both settings are ignored inside a transaction, so they come before the schema work.
    connection.exec(u"PRAGMA foreign_keys = ON"_s);
    // In write-ahead-log mode a commit need not wait for the disk to be safe from a crash of the
    // application; what must also outlast a crash of the system (a settled reply) is written
    // durably. Any other journal keeps every commit waiting for the disk.
    const std::optional<ResultRow> journal = connection.queryOne(u"PRAGMA journal_mode = WAL"_s);
    if (journal && journal->text(0).compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
        connection.exec(u"PRAGMA synchronous = NORMAL"_s);
        connection.relaxCommits();
    }
    // A file already at this version needs no transaction.
    if (stored == version)
        return;
    connection.transaction([&] {
        // Version 0 gets the full creation set; any other stored version gets only its upgrade
        // steps.
        for (const QString &statement : stored == 0 ? creationStatements() : upgradeStatements(stored))
            connection.exec(statement);
        // Written in the same transaction as the steps, so a failed step leaves the old number in
        // place.
        connection.exec(u"PRAGMA user_version = "_s + QString::number(version));
    });
}

} // namespace varnel::schema
