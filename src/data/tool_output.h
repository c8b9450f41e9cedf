/*
 * Maps one tool_outputs row to a plain struct and back. fromRow reads each column by its SQL name
 * through a RowReader, and toColumns writes the same five columns in the same order. toString and
 * qHash are both built on toColumns.
 */
#pragma once
// A row of `tool_outputs`. Nothing writes the table; it is reached only by cascading deletes.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct ToolOutput {
    QString id;
    QString messageId;
    QString toolName;
    QString content;
    qint64 createdAt = 0;

    static const TableDescriptor &table() { return schema::toolOutputs(); }
    static QString className() { return QStringLiteral("ToolOutput"); }
    static ToolOutput fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // The braces fill the fields in declaration order, so these reads must stay in the order
        // id, message_id, tool_name, content, created_at.
        return {in.text(QStringLiteral("id")), in.text(QStringLiteral("message_id")),
            in.text(QStringLiteral("tool_name")), in.text(QStringLiteral("content")),
            in.time(QStringLiteral("created_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("id"), id)
            .value(QStringLiteral("message_id"), messageId)
            .value(QStringLiteral("tool_name"), toolName)
            .value(QStringLiteral("content"), content)
            .value(QStringLiteral("created_at"), createdAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const ToolOutput &) const = default;
    // Hashing goes through the same column values that equality compares field by field, so equal
    // records hash alike.
    friend size_t qHash(const ToolOutput &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

} // namespace varnel
