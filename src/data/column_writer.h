#pragma once
// Collects the column values of a row or change set in column order: rows leave null nullable
// fields out, change sets leave absent slots out.

#include "data/sql_value.h"

#include <QHashFunctions>

namespace varnel {

class ColumnWriter
{
public:
    template<typename T>
    ColumnWriter &value(const QString &column, const T &v)
    {
        m_values.push_back({column, toSql(v)});
        return *this;
    }
    // A row's nullable field: left out when null, so the column gets NULL.
    template<typename T>
    ColumnWriter &nullable(const QString &column, const Nullable<T> &v)
    {
        if (v)
            m_values.push_back({column, toSql(*v)});
        return *this;
    }
    // A change-set slot: left out when absent; a present null writes NULL.
    template<typename T>
    ColumnWriter &slot(const QString &column, const Slot<T> &s)
    {
        if (s)
            m_values.push_back({column, toSql(*s)});
        return *this;
    }
    ColumnValues take() { return std::move(m_values); }

private:
    ColumnValues m_values;
};

// The hash of a row: all its values in column order.
inline size_t hashColumns(const ColumnValues &values, size_t seed = 0)
{
    for (const ColumnValue &v : values) {
        seed = qHashMulti(seed, v.column, v.value.index());
        if (const auto *i = std::get_if<qint64>(&v.value))
            seed = qHash(*i, seed);
        else if (const auto *d = std::get_if<double>(&v.value))
            seed = qHash(*d, seed);
        else if (const auto *s = std::get_if<QString>(&v.value))
            seed = qHash(*s, seed);
    }
    return seed;
}

} // namespace varnel
