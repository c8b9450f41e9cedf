#pragma once
// One row of a query result: column names (shared by every row of the result) and raw values.
// RowReader turns the raw values into row fields by the storage rules of the file.

#include "data/sql_value.h"

#include <QStringList>

#include <memory>

namespace varnel {

class ResultRow
{
public:
    ResultRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values);

    // nullptr when the result has no such column.
    [[nodiscard]] const SqlValue *find(const QString &name) const;
    [[nodiscard]] const SqlValue &at(int index) const { return m_values.at(index); }
    [[nodiscard]] int size() const { return int(m_values.size()); }
    [[nodiscard]] const QStringList &names() const { return *m_names; }

    // The column as an integer, real or text; 0, 0.0 or empty for NULL.
    [[nodiscard]] qint64 integer(int index) const;
    [[nodiscard]] double real(int index) const;
    [[nodiscard]] QString text(int index) const;

private:
    std::shared_ptr<const QStringList> m_names;
    std::vector<SqlValue> m_values;
};

class TableDescriptor;

// Reads the columns of one table from a result row, optionally under "prefix.column". A NOT NULL
// column that is missing or NULL throws DbError; a nullable one reads as std::nullopt.
class RowReader
{
public:
    RowReader(const ResultRow &row, const TableDescriptor &table, QString prefix = {});

    [[nodiscard]] QString text(const QString &column) const;
    [[nodiscard]] qint64 integer(const QString &column) const;
    [[nodiscard]] double real(const QString &column) const;
    [[nodiscard]] bool boolean(const QString &column) const;
    [[nodiscard]] qint64 time(const QString &column) const { return integer(column); }

    [[nodiscard]] Nullable<QString> optionalText(const QString &column) const;
    [[nodiscard]] Nullable<double> optionalReal(const QString &column) const;

private:
    // nullptr for a missing or NULL value of a nullable column; throws for a NOT NULL one.
    const SqlValue *value(const QString &column, bool nullable) const;

    const ResultRow &m_row;
    const TableDescriptor &m_table;
    QString m_prefix;
};

} // namespace varnel
