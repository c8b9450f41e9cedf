/*
 * MessageRow mirrors a full row: fromRow reads it through RowReader, and toColumns writes all
 * eight columns through ColumnWriter, which toString and qHash both build on. MessagesCompanion is
 * the partial form, with one Slot per column plus rowid, so a change set names only the columns it
 * sets. Its insert factory fills the required columns and takes the rest as optional slots.
 */
#pragma once
// A row of `messages`, and the change set that writes some of its columns.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct MessageRow {
    QString id;
    QString sessionId;
    QString role;
    Nullable<QString> providerId;
    QString content;
    qint64 createdAt = 0;
    qint64 seq = 0;
    Nullable<QString> model;

    static const TableDescriptor &table() { return schema::messages(); }
    static QString className() { return QStringLiteral("MessageRow"); }
    static MessageRow fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // The values follow the declaration order of the fields, because this is aggregate
        // initialization; reordering the fields without this list puts values in the wrong
        // members.
        return {in.text(QStringLiteral("id")), in.text(QStringLiteral("session_id")), in.text(QStringLiteral("role")),
            in.optionalText(QStringLiteral("provider_id")), in.text(QStringLiteral("content")),
            in.time(QStringLiteral("created_at")), in.integer(QStringLiteral("seq")),
            in.optionalText(QStringLiteral("model"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("id"), id)
            .value(QStringLiteral("session_id"), sessionId)
            .value(QStringLiteral("role"), role)
            .nullable(QStringLiteral("provider_id"), providerId)
            .value(QStringLiteral("content"), content)
            .value(QStringLiteral("created_at"), createdAt)
            .value(QStringLiteral("seq"), seq)
            .nullable(QStringLiteral("model"), model)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const MessageRow &) const = default;
    // Hashes the same column values that the defaulted == compares field by field, so equal rows
    // hash alike.
    friend size_t qHash(const MessageRow &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct MessagesCompanion {
    // A default slot holds nothing; the repositories' partial updates rely on that to leave the
    // columns they do not name alone.
    Slot<QString> id {};
    Slot<QString> sessionId {};
    Slot<QString> role {};
    Slot<Nullable<QString>> providerId {};
    Slot<QString> content {};
    Slot<qint64> createdAt {};
    Slot<qint64> seq {};
    Slot<Nullable<QString>> model {};
    // Not a column of MessageRow; it lets a change set carry the rowid.
    Slot<qint64> rowid {};

    // The insert form: the columns an insert must supply, and the others as optional slots.
    static MessagesCompanion insert(QString id, QString sessionId, QString role, QString content, qint64 createdAt,
        Slot<Nullable<QString>> providerId = {}, Slot<qint64> seq = {}, Slot<Nullable<QString>> model = {})
    {
        // This follows the field order, not the parameter order: providerId sits between role and
        // content, and rowid stays empty.
        return {std::move(id), std::move(sessionId), std::move(role), std::move(providerId), std::move(content),
            createdAt, seq, std::move(model), std::nullopt};
    }

    static const TableDescriptor &table() { return schema::messages(); }
    static QString className() { return QStringLiteral("MessagesCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("id"), id)
            .slot(QStringLiteral("session_id"), sessionId)
            .slot(QStringLiteral("role"), role)
            .slot(QStringLiteral("provider_id"), providerId)
            .slot(QStringLiteral("content"), content)
            .slot(QStringLiteral("created_at"), createdAt)
            .slot(QStringLiteral("seq"), seq)
            .slot(QStringLiteral("model"), model)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
