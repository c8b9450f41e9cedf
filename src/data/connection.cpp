/*
 * Wraps one sqlite3 handle for the worker's jobs. Each distinct SQL text is prepared once and
 * cached until the connection is destroyed. query, execute and executeWithText bind their values,
 * step, and reset the statement through StatementUse, so a throw leaves the cached statement ready
 * for its next use. The generic writes build their SQL from ColumnValues, run it through execute
 * and note a TableUpdate, which takeUpdates hands out; begin, commit and rollback mark where a
 * transaction's updates start, so a rollback drops just those. Each SQLite failure throws DbError
 * with SQLite's message.
 */
#include "data/connection.h"

#include "data/db_error.h"

#include <sqlite3.h>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {

// Resets a cached statement whatever happens, so the next use starts clean.
struct StatementUse {
    // Not owned: the statement stays in the connection's cache and is finalized only by
    // ~Connection.
    sqlite3_stmt *stmt;
    ~StatementUse()
    {
        // Runs during unwinding too, so a statement that failed mid-step is reset before the next
        // caller binds to it.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

SqlValue columnValue(sqlite3_stmt *stmt, int index)
{
    // Chosen by the value's stored type in this row; text, and anything else such as a blob, takes
    // the default branch and is read as UTF-8.
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, index);
    case SQLITE_NULL:
        return {};
    default: {
        // The byte count, not a terminating zero, bounds the copy, so zero bytes inside the text
        // are kept.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, index));
    }
    }
}

QStringList columnList(const ColumnValues &values)
{
    QStringList names;
    for (const ColumnValue &v : values)
        names << quotedName(v.column);
    return names;
}
} // namespace

Connection::Connection(sqlite3 *db)
    : m_db(db)
{ }

Connection::~Connection()
{
    // Finalizes each statement prepared over the connection's life; the handle itself stays open.
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
}

void Connection::fail(int code) const
{
    throw DbError(code, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

sqlite3_stmt *Connection::prepared(const QString &sql)
{
    // Keyed by the exact SQL text: texts that differ only in spacing are prepared twice, and each
    // distinct column set built by the generic writes gets its own entry.
    if (sqlite3_stmt *stmt = m_statements.value(sql))
        return stmt;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc
        = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // A failed prepare throws before the insert, so no null statement enters the cache.
    if (rc != SQLITE_OK)
        fail(rc);
    m_statements.insert(sql, stmt);
    return stmt;
}

void Connection::bindAll(sqlite3_stmt *stmt, const Binds &binds, std::vector<QByteArray> &texts, int firstIndex)
{
    // At most one text per bind, so the vector does not reallocate while the loop binds.
    texts.reserve(binds.size());
    for (size_t i = 0; i < binds.size(); ++i) {
        // Parameters count from 1; executeWithText passes 2, so binds[0] goes to ?2.
        const int index = int(i) + firstIndex;
        int rc = SQLITE_OK;
        const SqlValue &v = binds[i];
        if (const auto *n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else if (const auto *d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (const auto *s = std::get_if<QString>(&v)) {
            // Bound in place: the caller keeps the UTF-8 until the statement is reset, so a long text
            // (a whole reply) is not copied once more.
            texts.push_back(s->toUtf8());
            const QByteArray &utf8 = texts.back();
            rc = sqlite3_bind_text64(
                stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

void Connection::exec(const QString &sql)
{
    // Neither prepared nor cached: each call compiles the text anew.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

std::vector<ResultRow> Connection::query(const QString &sql, const Binds &binds)
{
    sqlite3_stmt *stmt = prepared(sql);
    // Outlives the use of the statement, which lets go of the bound texts when it ends.
    std::vector<QByteArray> texts;
    StatementUse use {stmt};
    bindAll(stmt, binds, texts);
    const int count = sqlite3_column_count(stmt);
    // One list of column names, shared by every row this call returns.
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < count; ++i)
        names->append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    std::vector<ResultRow> rows;
    for (;;) {
        // A step error throws out of the loop; the rows gathered so far are dropped and
        // StatementUse resets the statement.
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
        std::vector<SqlValue> values;
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(columnValue(stmt, i));
        rows.emplace_back(names, std::move(values));
    }
    return rows;
}

std::optional<ResultRow> Connection::queryOne(const QString &sql, const Binds &binds)
{
    // Reads every row the statement yields, then keeps only the first; no rows gives nullopt.
    std::vector<ResultRow> rows = query(sql, binds);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

int Connection::execute(const QString &sql, const Binds &binds)
{
    sqlite3_stmt *stmt = prepared(sql);
    // Outlives the use of the statement, which lets go of the bound texts when it ends.
    std::vector<QByteArray> texts;
    StatementUse use {stmt};
    bindAll(stmt, binds, texts);
    int rc;
    // Steps past any rows the statement yields until it is done.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        fail(rc);
    // sqlite3_changes counts the rows of the most recent INSERT, UPDATE or DELETE on this handle.
    return sqlite3_changes(m_db);
}

int Connection::executeWithText(const QString &sql, QByteArrayView utf8Text, const Binds &binds)
{
    sqlite3_stmt *stmt = prepared(sql);
    // Declared before use, so it is destroyed after the statement is reset, as the texts bound
    // from it require.
    std::vector<QByteArray> texts;
    StatementUse use {stmt};
    // An empty view may point nowhere; SQLite takes a null pointer as NULL, not as "".
    static const char empty[] = "";
    const int rc = sqlite3_bind_text64(stmt, 1, utf8Text.isEmpty() ? empty : utf8Text.data(),
        sqlite3_uint64(utf8Text.size()), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(rc);
    // ?1 is taken by the text, so the other binds start at index 2.
    bindAll(stmt, binds, texts, 2);
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) { }
    if (step != SQLITE_DONE)
        fail(step);
    return sqlite3_changes(m_db);
}

namespace {
// INSERT INTO "t" ("a", ...) VALUES (?, ...), with the values appended to binds.
QString insertClause(const TableDescriptor &table, const ColumnValues &values, Binds &binds)
{
    if (values.empty())
        return u"INSERT INTO "_s + quotedName(table.name()) + u" DEFAULT VALUES"_s;
    QStringList marks;
    for (const ColumnValue &v : values) {
        binds.push_back(v.value);
        marks << u"?"_s;
    }
    // For values a = 1 and b = "x" this builds INSERT INTO "t" ("a", "b") VALUES (?, ?) and has
    // appended 1, then "x", to binds.
    return u"INSERT INTO "_s + quotedName(table.name()) + u" ("_s + columnList(values).join(u", "_s) + u") VALUES ("_s
        + marks.join(u", "_s) + u')';
}

// "a" = ?, ... with the values appended to binds.
QString setClause(const ColumnValues &values, Binds &binds)
{
    QStringList sets;
    for (const ColumnValue &v : values) {
        sets << quotedName(v.column) + u" = ?"_s;
        // Binds are appended in the order of the marks, so they line up with the SET list.
        binds.push_back(v.value);
    }
    return sets.join(u", "_s);
}
} // namespace

qint64 Connection::insertColumns(const TableDescriptor &table, const ColumnValues &values, const QString &className)
{
    // Checked before any SQL is built, so rejected values run no statement.
    table.requireValid(values, true, className);
    Binds binds;
    execute(insertClause(table, values, binds), binds);
    // Reached only when execute did not throw; the rowid comes from the insert just run.
    noteUpdate(table.name(), TableUpdate::Kind::Insert);
    return lastInsertRowId();
}

int Connection::updateColumns(const TableDescriptor &table, const ColumnValues &values, const QString &className,
    const QString &where, const Binds &whereBinds)
{
    table.requireValid(values, false, className);
    // Validation still runs on an empty change set, but no UPDATE is issued.
    if (values.empty())
        return 0;
    Binds binds;
    QString sql = u"UPDATE "_s + quotedName(table.name()) + u" SET "_s + setClause(values, binds);
    // An empty where updates every row.
    if (!where.isEmpty())
        sql += u" WHERE "_s + where;
    // The where binds follow the SET binds because their marks come later in the text: SET "a" = ?
    // WHERE id = ? binds the new a first, then the id.
    binds.insert(binds.end(), whereBinds.begin(), whereBinds.end());
    const int changed = execute(sql, binds);
    // Only a statement that changed rows is noted.
    if (changed > 0)
        noteUpdate(table.name(), TableUpdate::Kind::Update);
    return changed;
}

void Connection::upsertColumns(const TableDescriptor &table, const ColumnValues &insertValues,
    const ColumnValues &updateValues, const QString &insertClass, const QString &updateClass)
{
    table.requireValid(insertValues, true, insertClass);
    table.requireValid(updateValues, false, updateClass);
    Binds binds;
    QString sql = insertClause(table, insertValues, binds);
    QStringList keys;
    // The conflict target is the table's whole primary key.
    for (const QString &k : table.primaryKey())
        keys << quotedName(k);
    sql += u" ON CONFLICT ("_s + keys.join(u", "_s) + u") DO "_s;
    // Insert binds come first and SET binds after, matching their order in the text; an empty
    // change set turns a conflict into a no-op.
    sql += updateValues.empty() ? u"NOTHING"_s : u"UPDATE SET "_s + setClause(updateValues, binds);
    // Noted as an insert whether the row was inserted or the existing one updated; a DO NOTHING
    // conflict changes no rows and is not noted.
    if (execute(sql, binds) > 0)
        noteUpdate(table.name(), TableUpdate::Kind::Insert);
}

int Connection::deleteWhere(const TableDescriptor &table, const QString &where, const Binds &whereBinds)
{
    // An empty where deletes every row of the table.
    const QString sql
        = u"DELETE FROM "_s + quotedName(table.name()) + (where.isEmpty() ? QString() : u" WHERE "_s + where);
    const int changed = execute(sql, whereBinds);
    if (changed > 0)
        noteUpdate(table.name(), TableUpdate::Kind::Delete);
    return changed;
}

void Connection::noteUpdate(const QString &table, TableUpdate::Kind kind)
{
    m_updates.push_back({table, kind});
}

std::vector<TableUpdate> Connection::takeUpdates()
{
    // Leaves the list empty, so each update is handed out once.
    return std::exchange(m_updates, {});
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

void Connection::waitForDisk(bool wait)
{
    const int rc = sqlite3_exec(
        m_db, wait ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    // Only turning the wait on can throw; turning it off runs from Relax's destructor in
    // durably(), where a throw would call std::terminate.
    if (wait && rc != SQLITE_OK)
        fail(rc);
}

void Connection::begin()
{
    // A nested begin is refused before BEGIN runs, leaving the open transaction intact.
    if (m_transactionStart)
        throw DbError(SQLITE_MISUSE, u"A transaction is already open."_s);
    // IMMEDIATE takes the write lock at once, so a busy file fails here rather than at the first
    // write inside.
    exec(u"BEGIN IMMEDIATE"_s);
    // Set only after BEGIN succeeded; it records how many updates came before the transaction.
    m_transactionStart = m_updates.size();
}

void Connection::commit()
{
    exec(u"COMMIT"_s);
    // Cleared only after COMMIT succeeded: a failed COMMIT leaves it set, so transaction()'s
    // rollback still trims the updates.
    m_transactionStart.reset();
}

void Connection::rollback()
{
    // No transaction was opened, so there is nothing to drop.
    if (!m_transactionStart)
        return;
    // Keeps the updates from before the transaction: 3 noted before begin and 2 inside leaves 3.
    // ROLLBACK's own result is then ignored, since this runs while another error is being
    // rethrown.
    m_updates.resize(*m_transactionStart);
    m_transactionStart.reset();
    // A failed COMMIT may already have ended the transaction; then there is nothing to undo.
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace varnel
