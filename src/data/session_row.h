/*
 * Maps one `sessions` row between typed fields and the column lists the data layer uses.
 * SessionRow is the whole row: fromRow reads it through RowReader, which throws DbError when id,
 * project_id, title or either time is missing or NULL, while the two provider ids read as nullopt.
 * toColumns writes all seven fields and so also drives toString and qHash. SessionsCompanion wraps
 * each column, and the rowid, in a Slot so a change set can name only the columns it changes.
 */
#pragma once
// A row of `sessions` (one chat), and the change set that writes some of its columns.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct SessionRow {
    QString id;
    QString projectId;
    QString title;
    // Nullable columns: read with optionalText, so a NULL reads back as nullopt rather than
    // throwing.
    Nullable<QString> activeProviderId;
    Nullable<QString> pinnedProviderId;
    // Both times are read with RowReader::time, the same integer read as integer().
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const TableDescriptor &table() { return schema::sessions(); }
    static QString className() { return QStringLiteral("SessionRow"); }
    static SessionRow fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // The braces fill the fields by position, so these reads must keep the order of the fields
        // above.
        return {in.text(QStringLiteral("id")), in.text(QStringLiteral("project_id")), in.text(QStringLiteral("title")),
            in.optionalText(QStringLiteral("active_provider_id")),
            in.optionalText(QStringLiteral("pinned_provider_id")), in.time(QStringLiteral("created_at")),
            in.time(QStringLiteral("updated_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("id"), id)
            .value(QStringLiteral("project_id"), projectId)
            .value(QStringLiteral("title"), title)
            .nullable(QStringLiteral("active_provider_id"), activeProviderId)
            .nullable(QStringLiteral("pinned_provider_id"), pinnedProviderId)
            .value(QStringLiteral("created_at"), createdAt)
            .value(QStringLiteral("updated_at"), updatedAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    // Compares all seven fields; qHash below hashes the same columns, so equal rows hash alike.
    bool operator==(const SessionRow &) const = default;
    friend size_t qHash(const SessionRow &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct SessionsCompanion {
    Slot<QString> id {};
    Slot<QString> projectId {};
    Slot<QString> title {};
    Slot<Nullable<QString>> activeProviderId {};
    Slot<Nullable<QString>> pinnedProviderId {};
    Slot<qint64> createdAt {};
    Slot<qint64> updatedAt {};
    // rowid is not one of the seven columns the schema declares for sessions; it names SQLite's
    // implicit row key.
    Slot<qint64> rowid {};

    static const TableDescriptor &table() { return schema::sessions(); }
    static QString className() { return QStringLiteral("SessionsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("id"), id)
            .slot(QStringLiteral("project_id"), projectId)
            .slot(QStringLiteral("title"), title)
            .slot(QStringLiteral("active_provider_id"), activeProviderId)
            .slot(QStringLiteral("pinned_provider_id"), pinnedProviderId)
            .slot(QStringLiteral("created_at"), createdAt)
            .slot(QStringLiteral("updated_at"), updatedAt)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
