#pragma once
// The SQLite connection as the jobs of the database worker see it. Every value is bound; the
// only SQL text is the code's own. Writes made through it are remembered as table updates so
// that, once they are committed, the watched queries of those tables run again.

#include "data/result_row.h"
#include "data/table_descriptor.h"
#include "data/table_update.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <optional>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace varnel {

using Binds = std::vector<SqlValue>;

class Connection
{
public:
    // Takes the handle but does not close it: the worker that opened it does.
    explicit Connection(sqlite3 *db);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    [[nodiscard]] sqlite3 *handle() const { return m_db; }

    // Runs SQL without values (DDL, PRAGMAs, BEGIN/COMMIT); may hold several statements.
    void exec(const QString &sql);
    // Runs one statement and returns every row it produced.
    std::vector<ResultRow> query(const QString &sql, const Binds &binds = {});
    std::optional<ResultRow> queryOne(const QString &sql, const Binds &binds = {});
    // Runs one statement that returns no rows; the number of rows it changed.
    int execute(const QString &sql, const Binds &binds = {});
    // The same with ?1 bound to text given as UTF-8, in place: a long text is not copied once
    // more on its way in. The binds are ?2 on.
    int executeWithText(const QString &sql, QByteArrayView utf8Text, const Binds &binds = {});

    // The generic writes. The values are checked against the table first (DbError with code 0
    // naming className and the failed fields); the write is then remembered for the watchers.
    qint64 insertColumns(const TableDescriptor &table, const ColumnValues &values, const QString &className);
    // No values: no statement, 0 rows.
    int updateColumns(const TableDescriptor &table, const ColumnValues &values, const QString &className,
        const QString &where, const Binds &whereBinds);
    // Inserts, or on a primary-key conflict writes updateValues into the existing row.
    void upsertColumns(const TableDescriptor &table, const ColumnValues &insertValues, const ColumnValues &updateValues,
        const QString &insertClass, const QString &updateClass);
    int deleteWhere(const TableDescriptor &table, const QString &where, const Binds &whereBinds);

    // The same, for rows and change sets (types with table(), className() and toColumns()).
    template<typename Entity>
    qint64 insert(const Entity &entity)
    {
        return insertColumns(Entity::table(), entity.toColumns(), Entity::className());
    }
    template<typename Entity>
    int update(const Entity &changes, const QString &where, const Binds &whereBinds)
    {
        return updateColumns(Entity::table(), changes.toColumns(), Entity::className(), where, whereBinds);
    }
    template<typename Entity, typename Changes>
    void upsert(const Entity &entity, const Changes &onConflict)
    {
        upsertColumns(
            Entity::table(), entity.toColumns(), onConflict.toColumns(), Entity::className(), Changes::className());
    }

    // BEGIN IMMEDIATE, fn, COMMIT; ROLLBACK and rethrow when anything throws. The updates made
    // inside are announced only when the commit succeeded.
    template<typename Fn>
    auto transaction(Fn &&fn) -> std::invoke_result_t<Fn &>
    {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Fn &>>) {
                fn();
                commit();
            } else {
                auto result = fn();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // From now on commits do not wait for the disk, but for durably(). Only for a file in
    // write-ahead-log mode: there a commit is safe from a crash of the application at once, and
    // from a crash of the system once the log is synced (at each checkpoint, or by durably()).
    void relaxCommits() { m_relaxedCommits = true; }
    // Runs fn (a transaction, or one statement) so that its changes, and every change committed
    // before them, are on the disk once it returns.
    template<typename Fn>
    auto durably(Fn &&fn) -> std::invoke_result_t<Fn &>
    {
        if (!m_relaxedCommits)
            return fn();
        waitForDisk(true);
        struct Relax {
            Connection &connection;
            ~Relax() { connection.waitForDisk(false); }
        } relax {*this};
        return fn();
    }

    // For custom SQL that writes: tells the watchers which table it touched.
    void noteUpdate(const QString &table, TableUpdate::Kind kind);
    // The updates since the last call, in the order they happened.
    std::vector<TableUpdate> takeUpdates();

    [[nodiscard]] qint64 lastInsertRowId() const;
    [[nodiscard]] int changes() const;

private:
    sqlite3_stmt *prepared(const QString &sql);
    // The texts' UTF-8 is bound in place and kept in texts, which must outlive the statement's use.
    void bindAll(sqlite3_stmt *stmt, const Binds &binds, std::vector<QByteArray> &texts, int firstIndex = 1);
    [[noreturn]] void fail(int code) const;
    // Whether commits sync the log; true fails (throws) when it cannot be set, false never does.
    void waitForDisk(bool wait);
    void begin();
    void commit();
    void rollback();

    sqlite3 *m_db;
    QHash<QString, sqlite3_stmt *> m_statements;
    std::vector<TableUpdate> m_updates;
    std::optional<size_t> m_transactionStart;
    bool m_relaxedCommits = false;
};

} // namespace varnel
