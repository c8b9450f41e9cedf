/*
 * ChatModel maps one row both ways: fromRow reads session_id, provider_id and model through
 * RowReader, and toColumns writes all three in column order, the values that toString, the
 * defaulted equality and qHash build on. ChatModelsCompanion holds one slot per column plus rowid,
 * and only present slots become columns. So a companion with just model set, as the repository
 * passes on conflict, updates that one column.
 */
#pragma once
// A row of `chat_models` (the model chosen for one agent in one chat), and its change set.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct ChatModel {
    QString sessionId;
    QString providerId;
    QString model;

    static const TableDescriptor &table() { return schema::chatModels(); }
    static QString className() { return QStringLiteral("ChatModel"); }
    static ChatModel fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // Braced in field order, which must stay sessionId, providerId, model.
        return {in.text(QStringLiteral("session_id")), in.text(QStringLiteral("provider_id")),
            in.text(QStringLiteral("model"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("session_id"), sessionId)
            .value(QStringLiteral("provider_id"), providerId)
            .value(QStringLiteral("model"), model)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const ChatModel &) const = default;
    // Built on toColumns, so rows equal field by field hash alike.
    friend size_t qHash(const ChatModel &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct ChatModelsCompanion {
    Slot<QString> sessionId {};
    Slot<QString> providerId {};
    Slot<QString> model {};
    Slot<qint64> rowid {};

    // All three columns are present; rowid as std::nullopt is left out of the insert by
    // ColumnWriter::slot.
    static ChatModelsCompanion insert(QString sessionId, QString providerId, QString model)
    {
        return {std::move(sessionId), std::move(providerId), std::move(model), std::nullopt};
    }

    static const TableDescriptor &table() { return schema::chatModels(); }
    static QString className() { return QStringLiteral("ChatModelsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("session_id"), sessionId)
            .slot(QStringLiteral("provider_id"), providerId)
            .slot(QStringLiteral("model"), model)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
