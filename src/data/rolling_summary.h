/*
 * Maps one `rolling_summaries` row, keyed by session_id, between typed fields and column lists.
 * RollingSummary is the whole row: fromRow reads it, with up_to_message_id as its one nullable
 * column, which comes back as nullopt when NULL, and toColumns writes all four fields for toString
 * and qHash. RollingSummariesCompanion wraps each column in a Slot; its insert helper fills the
 * session, the summary and the time, takes the message id as an optional last argument and gives
 * rowid no value.
 */
#pragma once
// A row of `rolling_summaries` (a chat's compacted summary), and its change set.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct RollingSummary {
    QString sessionId;
    QString summary;
    // Written through nullable() and read through optionalText, so a NULL column reads back as
    // nullopt.
    Nullable<QString> upToMessageId;
    qint64 updatedAt = 0;

    static const TableDescriptor &table() { return schema::rollingSummaries(); }
    static QString className() { return QStringLiteral("RollingSummary"); }
    static RollingSummary fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // The reads must follow the field order, since the braces fill the fields by position.
        return {in.text(QStringLiteral("session_id")), in.text(QStringLiteral("summary")),
            in.optionalText(QStringLiteral("up_to_message_id")), in.time(QStringLiteral("updated_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("session_id"), sessionId)
            .value(QStringLiteral("summary"), summary)
            .nullable(QStringLiteral("up_to_message_id"), upToMessageId)
            .value(QStringLiteral("updated_at"), updatedAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const RollingSummary &) const = default;
    // Hashes the same columns operator== compares, so equal summaries hash alike.
    friend size_t qHash(const RollingSummary &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct RollingSummariesCompanion {
    Slot<QString> sessionId {};
    Slot<QString> summary {};
    Slot<Nullable<QString>> upToMessageId {};
    Slot<qint64> updatedAt {};
    Slot<qint64> rowid {};

    // updatedAt is the third parameter but the fourth field, so the initializer below swaps it
    // with upToMessageId.
    static RollingSummariesCompanion insert(
        QString sessionId, QString summary, qint64 updatedAt, Slot<Nullable<QString>> upToMessageId = {})
    {
        // The braces follow field order: upToMessageId before updatedAt, and std::nullopt for
        // rowid.
        return {std::move(sessionId), std::move(summary), std::move(upToMessageId), updatedAt, std::nullopt};
    }

    static const TableDescriptor &table() { return schema::rollingSummaries(); }
    static QString className() { return QStringLiteral("RollingSummariesCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("session_id"), sessionId)
            .slot(QStringLiteral("summary"), summary)
            .slot(QStringLiteral("up_to_message_id"), upToMessageId)
            .slot(QStringLiteral("updated_at"), updatedAt)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
