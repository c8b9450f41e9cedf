/*
 * AppSetting maps one row both ways: fromRow reads its named columns through RowReader, and
 * toColumns writes all three back in column order through ColumnWriter. toString, the defaulted
 * equality and qHash are all built on those values. AppSettingsCompanion holds one slot per column
 * plus rowid, and only present slots become columns, so the one type serves for an insert or for a
 * partial update.
 */
#pragma once
// A row of `settings` (one key and its text value), and its change set.

#include "data/column_writer.h"
#include "data/result_row.h"
#include "data/schema.h"

namespace varnel {

struct AppSetting {
    QString key;
    QString value;
    qint64 updatedAt = 0;

    static const TableDescriptor &table() { return schema::appSettings(); }
    static QString className() { return QStringLiteral("AppSetting"); }
    static AppSetting fromRow(const ResultRow &row, const QString &prefix = {})
    {
        const RowReader in(row, table(), prefix);
        // Braced in field order: key, value, updatedAt.
        return {
            in.text(QStringLiteral("key")), in.text(QStringLiteral("value")), in.time(QStringLiteral("updated_at"))};
    }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .value(QStringLiteral("key"), key)
            .value(QStringLiteral("value"), value)
            .value(QStringLiteral("updated_at"), updatedAt)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
    bool operator==(const AppSetting &) const = default;
    // Hashes the same column values that equal rows share, so equal settings hash alike.
    friend size_t qHash(const AppSetting &r, size_t seed = 0) { return hashColumns(r.toColumns(), seed); }
};

struct AppSettingsCompanion {
    Slot<QString> key {};
    Slot<QString> value {};
    Slot<qint64> updatedAt {};
    Slot<qint64> rowid {};

    // Fills the three columns; rowid starts as std::nullopt, which ColumnWriter::slot leaves out,
    // so the insert names no rowid.
    static AppSettingsCompanion insert(QString key, QString value, qint64 updatedAt)
    {
        return {std::move(key), std::move(value), updatedAt, std::nullopt};
    }

    static const TableDescriptor &table() { return schema::appSettings(); }
    static QString className() { return QStringLiteral("AppSettingsCompanion"); }
    [[nodiscard]] ColumnValues toColumns() const
    {
        return ColumnWriter()
            .slot(QStringLiteral("key"), key)
            .slot(QStringLiteral("value"), value)
            .slot(QStringLiteral("updated_at"), updatedAt)
            .slot(QStringLiteral("rowid"), rowid)
            .take();
    }
    [[nodiscard]] QString toString() const { return table().describe(className(), toColumns()); }
};

} // namespace varnel
