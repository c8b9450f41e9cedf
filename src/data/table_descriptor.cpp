/*
 * Turns a table's column list into SQL text, and checks the column values a write carries against
 * it. The constructor adds the boolean checks once, so every later definition and createStatement
 * includes them. validate matches the table's columns to the values by name, and requireValid
 * joins its failures into one DbError text that uses describe and fieldName for readable names.
 */
#include "data/table_descriptor.h"

#include "data/db_error.h"

#include <algorithm>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {

QString sqlType(ColumnType type)
{
    // Boolean and Time share INTEGER storage with Integer; breaking to the return after the switch
    // also covers any value outside the enum.
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::Real:
        return QStringLiteral("REAL");
    case ColumnType::Integer:
    case ColumnType::Boolean:
    case ColumnType::Time:
        break;
    }
    return QStringLiteral("INTEGER");
}

// A linear search by SQL name; if a name repeats, the first match wins.
const ColumnValue *find(const ColumnValues &values, const QString &column)
{
    auto it = std::find_if(values.begin(), values.end(), [&](const ColumnValue &v) { return v.column == column; });
    return it == values.end() ? nullptr : &*it;
}
} // namespace

QString quotedName(const QString &name)
{
    return u'"' + name + u'"';
}

QString describeValue(const SqlValue &value)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(qint64 v) const { return QString::number(v); }
        QString operator()(double v) const { return QString::number(v); }
        QString operator()(const QString &v) const { return v; }
    };
    return std::visit(Visitor {}, value);
}

QString ColumnInfo::fieldName() const
{
    // Each underscore is dropped and raises the next character, so created_at gives createdAt and
    // a__b gives aB; a trailing underscore is simply lost.
    QString field;
    bool upper = false;
    for (QChar c : name) {
        if (c == u'_') {
            upper = true;
            continue;
        }
        field += upper ? c.toUpper() : c;
        upper = false;
    }
    return field;
}

QString ColumnInfo::definition() const
{
    // For example, a nullable text column note with no default or constraint gives "note" TEXT
    // NULL.
    QString text = quotedName(name) + u' ' + sqlType(type) + (nullable ? u" NULL"_s : u" NOT NULL"_s);
    if (!defaultLiteral.isEmpty())
        text += u" DEFAULT "_s + defaultLiteral;
    if (!constraint.isEmpty())
        text += u' ' + constraint;
    return text;
}

TableDescriptor::TableDescriptor(
    QString name, QString rowClass, QString companionClass, std::vector<ColumnInfo> columns, QStringList primaryKey)
    : m_name(std::move(name))
    , m_rowClass(std::move(rowClass))
    , m_companionClass(std::move(companionClass))
    , m_columns(std::move(columns))
    , m_primaryKey(std::move(primaryKey))
{
    // A boolean column gets the check that keeps it to 0 and 1.
    for (ColumnInfo &c : m_columns) {
        // A boolean column that already has a constraint keeps it unchanged and gets no check
        // added.
        if (c.type == ColumnType::Boolean && c.constraint.isEmpty())
            c.constraint = u"CHECK ("_s + quotedName(c.name) + u" IN (0, 1))"_s;
    }
}

const ColumnInfo *TableDescriptor::column(const QString &name) const
{
    auto it = std::find_if(m_columns.begin(), m_columns.end(), [&](const ColumnInfo &c) { return c.name == name; });
    return it == m_columns.end() ? nullptr : &*it;
}

QString TableDescriptor::createStatement() const
{
    QStringList definitions;
    for (const ColumnInfo &c : m_columns)
        definitions << c.definition();
    QString text = u"CREATE TABLE IF NOT EXISTS "_s + quotedName(m_name) + u" ("_s + definitions.join(u", "_s);
    const bool autoIncrement
        = std::any_of(m_columns.begin(), m_columns.end(), [](const ColumnInfo &c) { return c.autoIncrement; });
    // When any column is auto-increment, the table-level PRIMARY KEY clause is left out even if
    // primaryKey names columns.
    if (!m_primaryKey.isEmpty() && !autoIncrement) {
        QStringList keys;
        for (const QString &k : m_primaryKey)
            keys << quotedName(k);
        text += u", PRIMARY KEY ("_s + keys.join(u", "_s) + u')';
    }
    return text + u");"_s;
}

std::vector<ColumnFailure> TableDescriptor::validate(const ColumnValues &values, bool isInsert) const
{
    std::vector<ColumnFailure> failures;
    for (const ColumnInfo &c : m_columns) {
        // A value that is present but NULL fails only on a NOT NULL column. A missing value fails
        // only on an insert, so an update may leave any column out. Values naming no column of
        // this table are never looked at.
        if (const ColumnValue *v = find(values, c.name)) {
            if (isNull(v->value) && !c.nullable)
                failures.push_back({c.fieldName(), ColumnFailure::Kind::NullInNotNull});
        } else if (isInsert && c.requiredOnInsert) {
            failures.push_back({c.fieldName(), ColumnFailure::Kind::RequiredMissing});
        }
    }
    return failures;
}

void TableDescriptor::requireValid(const ColumnValues &values, bool isInsert, const QString &className) const
{
    const std::vector<ColumnFailure> failures = validate(values, isInsert);
    if (failures.empty())
        return;
    QStringList parts;
    for (const ColumnFailure &f : failures) {
        parts << f.field + u": "_s
                + (f.kind == ColumnFailure::Kind::NullInNotNull ? u"a null value in a column that takes none"_s
                                                                : u"a required value is missing"_s);
    }
    // For example: Invalid data for Row(id: 5): name: a required value is missing.
    throw DbError(0, u"Invalid data for "_s + describe(className, values) + u": "_s + parts.join(u"; "_s));
}

QString TableDescriptor::describe(const QString &className, const ColumnValues &values) const
{
    QStringList parts;
    for (const ColumnValue &v : values) {
        const ColumnInfo *c = column(v.column);
        // Values come out in the order given, and a value naming no column keeps its SQL name
        // instead of a field name.
        parts << (c ? c->fieldName() : v.column) + u": "_s + describeValue(v.value);
    }
    return className + u'(' + parts.join(u", "_s) + u')';
}

} // namespace varnel
