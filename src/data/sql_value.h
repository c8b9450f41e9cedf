#pragma once
// A value as SQLite stores it (NULL, integer, real, text) and the named column values that rows
// and change sets hand to the statement builder. Booleans and times travel as integers.

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace varnel {

using SqlValue = std::variant<std::monostate, qint64, double, QString>;

[[nodiscard]] inline bool isNull(const SqlValue &value)
{
    return std::holds_alternative<std::monostate>(value);
}

inline SqlValue toSql(const QString &value)
{
    return value;
}
inline SqlValue toSql(qint64 value)
{
    return value;
}
inline SqlValue toSql(int value)
{
    return qint64(value);
}
inline SqlValue toSql(double value)
{
    return value;
}
inline SqlValue toSql(bool value)
{
    return qint64(value ? 1 : 0);
}
template<typename T>
SqlValue toSql(const std::optional<T> &value)
{
    return value ? toSql(*value) : SqlValue {};
}

// One column of an insert or update: its SQL name and the value bound for it.
struct ColumnValue {
    QString column;
    SqlValue value;
};
using ColumnValues = std::vector<ColumnValue>;

// A change-set slot: absent (std::nullopt) leaves the column alone, present writes the value.
template<typename T>
using Slot = std::optional<T>;

// The value of a nullable column: std::nullopt is SQL NULL.
template<typename T>
using Nullable = std::optional<T>;

// The slot of a nullable column that is present and writes NULL.
template<typename T>
Slot<Nullable<T>> presentNull()
{
    return Slot<Nullable<T>>(std::in_place, std::nullopt);
}

// A human-readable form of a value, used only inside error texts.
QString describeValue(const SqlValue &value);

} // namespace varnel
