/*
 * Maps one `projects` row between typed fields and the column lists the data layer reads and
 * writes. ProjectRow is the whole row: fromRow reads it through RowReader, which throws DbError
 * when any of its five NOT NULL columns is missing or NULL, and toColumns writes every field,
 * which also feeds toString and qHash. ProjectsCompanion wraps each column in a Slot, so a change
 * set can name only the columns it touches, plus the rowid.
 */
#pragma once
// A row of `projects`, and the change set that writes some of its columns.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct ProjectRow {
    QString id;
    QString name;
    QString folderPath;
    qint64 createdAt = 0;
    qint64 lastOpenedAt = 0;

    static const TableDescriptor &table() { return schema::projects(); }
    static QString className() { return QStringLiteral("ProjectRow"); }
    // A non-empty prefix reads columns named "prefix.column", as in a joined result; the default
    // reads the bare names.
    static ProjectRow fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // The braces fill fields by position, so the reads must follow the field order id, name,
        // folderPath, createdAt, lastOpenedAt.
        return {in.text(QStringLiteral("id")), in.text(QStringLiteral("name")), in.text(QStringLiteral("folder_path")),
            in.time(QStringLiteral("created_at")), in.time(QStringLiteral("last_opened_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("id"), id)
            .value(QStringLiteral("name"), name)
            .value(QStringLiteral("folder_path"), folderPath)
            .value(QStringLiteral("created_at"), createdAt)
            .value(QStringLiteral("last_opened_at"), lastOpenedAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    // Compares all five fields, and qHash hashes the same five columns, so rows that compare equal
    // also hash alike.
    bool operator==(const ProjectRow &) const = default;
    friend size_t qHash(const ProjectRow &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct ProjectsCompanion {
    Slot<QString> id {};
    Slot<QString> name {};
    Slot<QString> folderPath {};
    Slot<qint64> createdAt {};
    Slot<qint64> lastOpenedAt {};
    // rowid is not among the five columns the schema declares for projects; it names SQLite's
    // implicit row key.
    Slot<qint64> rowid {};

    static const TableDescriptor &table() { return schema::projects(); }
    static QString className() { return QStringLiteral("ProjectsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("id"), id)
            .slot(QStringLiteral("name"), name)
            .slot(QStringLiteral("folder_path"), folderPath)
            .slot(QStringLiteral("created_at"), createdAt)
            .slot(QStringLiteral("last_opened_at"), lastOpenedAt)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
