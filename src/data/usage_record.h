/*
 * Holds a usage_records row in two forms. UsageRecord is a full row read back from the table, and
 * UsageRecordsCompanion is a change set in which each absent slot leaves its column untouched.
 * Both use the same schema descriptor and column names. The row writes every column through value
 * or nullable, while the companion writes only its present slots. In the nullable fields model and
 * costUsd, std::nullopt is SQL NULL.
 */
#pragma once
// A row of `usage_records` (one usage report of an agent run), and its change set.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct UsageRecord {
    qint64 id = 0;
    QString providerId;
    Nullable<QString> model;
    qint64 at = 0;
    qint64 inputTokens = 0;
    qint64 cachedInputTokens = 0;
    qint64 outputTokens = 0;
    Nullable<double> costUsd;
    bool apiKey = false;

    static const TableDescriptor &table() { return schema::usageRecords(); }
    static QString className() { return QStringLiteral("UsageRecord"); }
    static UsageRecord fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // Braces fill the fields in declaration order, so these reads must follow id, provider_id,
        // model, at, the three token counts, cost_usd, api_key.
        return {in.integer(QStringLiteral("id")), in.text(QStringLiteral("provider_id")),
            in.optionalText(QStringLiteral("model")), in.time(QStringLiteral("at")),
            in.integer(QStringLiteral("input_tokens")), in.integer(QStringLiteral("cached_input_tokens")),
            in.integer(QStringLiteral("output_tokens")), in.optionalReal(QStringLiteral("cost_usd")),
            in.boolean(QStringLiteral("api_key"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("id"), id)
            .value(QStringLiteral("provider_id"), providerId)
            .nullable(QStringLiteral("model"), model)
            .value(QStringLiteral("at"), at)
            .value(QStringLiteral("input_tokens"), inputTokens)
            .value(QStringLiteral("cached_input_tokens"), cachedInputTokens)
            .value(QStringLiteral("output_tokens"), outputTokens)
            .nullable(QStringLiteral("cost_usd"), costUsd)
            .value(QStringLiteral("api_key"), apiKey)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const UsageRecord &) const = default;
    friend size_t qHash(const UsageRecord &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

// No rowid slot: the id column is the rowid.
struct UsageRecordsCompanion {
    // Every slot starts absent, so a default-made companion carries no column at all.
    Slot<qint64> id {};
    Slot<QString> providerId {};
    // Absent leaves model alone, while present holding std::nullopt writes NULL, as presentNull
    // builds it.
    Slot<Nullable<QString>> model {};
    Slot<qint64> at {};
    Slot<qint64> inputTokens {};
    Slot<qint64> cachedInputTokens {};
    Slot<qint64> outputTokens {};
    Slot<Nullable<double>> costUsd {};
    Slot<bool> apiKey {};

    // The six leading parameters are the ones every insert carries. id, model and costUsd default
    // to absent and are then left out of the insert entirely.
    static UsageRecordsCompanion insert(QString providerId, qint64 at, qint64 inputTokens, qint64 cachedInputTokens,
        qint64 outputTokens, bool apiKey, Slot<qint64> id = {}, Slot<Nullable<QString>> model = {},
        Slot<Nullable<double>> costUsd = {})
    {
        // Aggregate initialisation follows field order, which differs from the parameter order, so
        // any reordering of the fields must be matched here.
        return {id, std::move(providerId), std::move(model), at, inputTokens, cachedInputTokens, outputTokens, costUsd,
            apiKey};
    }

    static const TableDescriptor &table() { return schema::usageRecords(); }
    static QString className() { return QStringLiteral("UsageRecordsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        // Only present slots yield a column value, so a write built from this touches no other
        // column.
        return ColumnWriter()
            .slot(QStringLiteral("id"), id)
            .slot(QStringLiteral("provider_id"), providerId)
            .slot(QStringLiteral("model"), model)
            .slot(QStringLiteral("at"), at)
            .slot(QStringLiteral("input_tokens"), inputTokens)
            .slot(QStringLiteral("cached_input_tokens"), cachedInputTokens)
            .slot(QStringLiteral("output_tokens"), outputTokens)
            .slot(QStringLiteral("cost_usd"), costUsd)
            .slot(QStringLiteral("api_key"), apiKey)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
