/*
 * Maps one row of the agent_sessions table both ways. AgentSession is a whole row, read by column
 * name through RowReader and written back as named column values through ColumnWriter.
 * AgentSessionsCompanion is a change set whose Slot fields may each be left unset, so it can
 * describe either a new row or only the columns to overwrite. Both take their table from
 * schema::agentSessions(), so the column names used here must match that descriptor. toString and
 * qHash both go through toColumns.
 */
#pragma once
// A row of `agent_sessions` (an agent CLI's own session id for one chat), and its change set.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

// The field order matters: fromRow builds the struct by aggregate initialisation in this order.
struct AgentSession {
    QString sessionId;
    QString providerId;
    QString cliSessionId;
    qint64 updatedAt = 0;

    static const TableDescriptor &table() { return schema::agentSessions(); }
    static QString className() { return QStringLiteral("AgentSession"); }
    // Reads the four columns by name in field order; prefix is passed on to RowReader unchanged.
    static AgentSession fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        return {in.text(QStringLiteral("session_id")), in.text(QStringLiteral("provider_id")),
            in.text(QStringLiteral("cli_session_id")), in.time(QStringLiteral("updated_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("session_id"), sessionId)
            .value(QStringLiteral("provider_id"), providerId)
            .value(QStringLiteral("cli_session_id"), cliSessionId)
            .value(QStringLiteral("updated_at"), updatedAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const AgentSession &) const = default;
    // Hashes the column values while == compares the fields, so the two agree only as long as
    // toColumns covers every field.
    friend size_t qHash(const AgentSession &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

// A Slot left at {} marks a column that is not given; the repository's upsert passes one with only
// cliSessionId and updatedAt set as the change for an existing row.
struct AgentSessionsCompanion {
    Slot<QString> sessionId {};
    Slot<QString> providerId {};
    Slot<QString> cliSessionId {};
    Slot<qint64> updatedAt {};
    Slot<qint64> rowid {};

    // Sets the four columns of a new row and leaves rowid unset.
    static AgentSessionsCompanion insert(QString sessionId, QString providerId, QString cliSessionId, qint64 updatedAt)
    {
        return {std::move(sessionId), std::move(providerId), std::move(cliSessionId), updatedAt, std::nullopt};
    }

    static const TableDescriptor &table() { return schema::agentSessions(); }
    static QString className() { return QStringLiteral("AgentSessionsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("session_id"), sessionId)
            .slot(QStringLiteral("provider_id"), providerId)
            .slot(QStringLiteral("cli_session_id"), cliSessionId)
            .slot(QStringLiteral("updated_at"), updatedAt)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
