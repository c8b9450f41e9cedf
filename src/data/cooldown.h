/*
 * Cooldown maps one row both ways: fromRow reads its columns through RowReader, with reason
 * through optionalText, and toColumns writes them in column order for toString, the defaulted
 * equality and qHash. CooldownsCompanion holds one slot per column plus rowid. Only present slots
 * become columns, so it serves for an insert or for a partial update.
 */
#pragma once
// A row of `cooldowns` (one limit key and when it resets), and its change set.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct Cooldown {
    QString providerId;
    qint64 resetAt = 0;
    // A null reason is left out of toColumns, so the column gets NULL.
    Nullable<QString> reason;
    qint64 updatedAt = 0;

    static const TableDescriptor &table() { return schema::cooldowns(); }
    static QString className() { return QStringLiteral("Cooldown"); }
    static Cooldown fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        return {in.text(QStringLiteral("provider_id")), in.time(QStringLiteral("reset_at")),
            in.optionalText(QStringLiteral("reason")), in.time(QStringLiteral("updated_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("provider_id"), providerId)
            .value(QStringLiteral("reset_at"), resetAt)
            .nullable(QStringLiteral("reason"), reason)
            .value(QStringLiteral("updated_at"), updatedAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const Cooldown &) const = default;
    friend size_t qHash(const Cooldown &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct CooldownsCompanion {
    Slot<QString> providerId {};
    Slot<qint64> resetAt {};
    // Absent leaves reason untouched; present but null writes NULL, which clears it.
    Slot<Nullable<QString>> reason {};
    Slot<qint64> updatedAt {};
    Slot<qint64> rowid {};

    // Takes reason last so it can default to absent; the braces below put it back in field order,
    // after resetAt.
    static CooldownsCompanion insert(
        QString providerId, qint64 resetAt, qint64 updatedAt, Slot<Nullable<QString>> reason = {})
    {
        // An absent reason and the absent rowid are left out by ColumnWriter::slot, so the insert
        // names neither.
        return {std::move(providerId), resetAt, std::move(reason), updatedAt, std::nullopt};
    }

    static const TableDescriptor &table() { return schema::cooldowns(); }
    static QString className() { return QStringLiteral("CooldownsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("provider_id"), providerId)
            .slot(QStringLiteral("reset_at"), resetAt)
            .slot(QStringLiteral("reason"), reason)
            .slot(QStringLiteral("updated_at"), updatedAt)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
