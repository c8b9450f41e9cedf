/*
 * Reads typed values out of one query row. ResultRow holds the column names shared by the result
 * and this row's values; find looks a name up, and integer, real and text read by position.
 * RowReader builds the column name, with an optional prefix, throws DbError for a missing or NULL
 * value in a NOT NULL read and gives nullptr to the optional readers. Both paths convert through
 * the same three helpers, which coerce between integer, real and text and turn any other value,
 * NULL included, into 0, 0.0 or empty.
 */
#include "data/result_row.h"

#include "data/db_error.h"
#include "data/table_descriptor.h"
#include "support/saturating_count.h"

namespace varnel {

using namespace Qt::StringLiterals;

namespace {
// Text that is not a whole number reads as 0 through toLongLong, so "12abc" and "3.5" both give 0.
qint64 asInteger(const SqlValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    if (const auto *d = std::get_if<double>(&v))
        return saturatingInteger(*d); // a plain cast of a real past the integer range is undefined
    if (const auto *s = std::get_if<QString>(&v))
        return s->toLongLong();
    return 0;
}

double asReal(const SqlValue &v)
{
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<qint64>(&v))
        return double(*i);
    if (const auto *s = std::get_if<QString>(&v))
        return s->toDouble();
    return 0.0;
}

// Reals use 17 significant digits so the text reads back as the same double; 0.1 becomes
// "0.10000000000000001".
QString asText(const SqlValue &v)
{
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    if (const auto *i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&v))
        return QString::number(*d, 'g', 17);
    return {};
}
} // namespace

ResultRow::ResultRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values)
    : m_names(std::move(names))
    , m_values(std::move(values))
{ }

const SqlValue *ResultRow::find(const QString &name) const
{
    const qsizetype index = m_names->indexOf(name);
    // indexOf returns the first match, so a column name that appears twice resolves to its first
    // position.
    return index < 0 ? nullptr : &m_values[size_t(index)];
}

qint64 ResultRow::integer(int index) const
{
    return asInteger(at(index));
}

double ResultRow::real(int index) const
{
    return asReal(at(index));
}

QString ResultRow::text(int index) const
{
    return asText(at(index));
}

RowReader::RowReader(const ResultRow &row, const TableDescriptor &table, QString prefix)
    : m_row(row)
    , m_table(table)
    , m_prefix(std::move(prefix))
{ }

const SqlValue *RowReader::value(const QString &column, bool nullable) const
{
    // With prefix "s" and column "title" the key is "s.title"; the table descriptor is used only
    // for the name in the error text.
    const SqlValue *v = m_row.find(m_prefix.isEmpty() ? column : m_prefix + u'.' + column);
    if (v && !isNull(*v))
        return v;
    if (nullable)
        return nullptr;
    throw DbError(0, u"Row of "_s + m_table.name() + u" has no value in the column "_s + column + u'.');
}

QString RowReader::text(const QString &column) const
{
    return asText(*value(column, false));
}

qint64 RowReader::integer(const QString &column) const
{
    return asInteger(*value(column, false));
}

double RowReader::real(const QString &column) const
{
    return asReal(*value(column, false));
}

bool RowReader::boolean(const QString &column) const
{
    // Any nonzero integer, such as 2 or -1, reads as true; text goes through toLongLong, so "true"
    // reads as false.
    return asInteger(*value(column, false)) != 0;
}

Nullable<QString> RowReader::optionalText(const QString &column) const
{
    const SqlValue *v = value(column, true);
    return v ? Nullable<QString>(asText(*v)) : std::nullopt;
}

Nullable<double> RowReader::optionalReal(const QString &column) const
{
    const SqlValue *v = value(column, true);
    return v ? Nullable<double>(asReal(*v)) : std::nullopt;
}

} // namespace varnel
