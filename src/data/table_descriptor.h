#pragma once
// What the code knows about one table: its columns in order with their types, defaults and
// constraint texts, and its primary key. From it come the CREATE TABLE text, the check that a
// write supplies what the table needs, and the field names used in error texts.

#include "data/sql_value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace varnel {

// A table or column name in double quotes, as every statement of the code writes it.
QString quotedName(const QString &name);

enum class ColumnType { Text, Integer, Real, Boolean, Time };

struct ColumnInfo {
    QString name; // SQL name, snake_case
    ColumnType type = ColumnType::Text;
    bool nullable = false;
    QString defaultLiteral; // empty: no default
    QString constraint; // written after the definition, as given
    bool requiredOnInsert = true;
    bool autoIncrement = false;

    // The name of the row field: the column name in lowerCamelCase.
    [[nodiscard]] QString fieldName() const;
    // "name" TYPE NOT NULL|NULL [DEFAULT x] [constraint]
    [[nodiscard]] QString definition() const;
};

// One column whose value a write cannot take.
struct ColumnFailure {
    enum class Kind { NullInNotNull, RequiredMissing };
    QString field;
    Kind kind;
};

class TableDescriptor
{
public:
    TableDescriptor(QString name, QString rowClass, QString companionClass, std::vector<ColumnInfo> columns,
        QStringList primaryKey);

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] const QString &rowClass() const { return m_rowClass; }
    [[nodiscard]] const QString &companionClass() const { return m_companionClass; }
    [[nodiscard]] const std::vector<ColumnInfo> &columns() const { return m_columns; }
    [[nodiscard]] const QStringList &primaryKey() const { return m_primaryKey; }
    // nullptr when the table has no such column.
    [[nodiscard]] const ColumnInfo *column(const QString &name) const;

    // CREATE TABLE IF NOT EXISTS "name" (definitions[, PRIMARY KEY (...)]);
    [[nodiscard]] QString createStatement() const;

    // The columns of values that this write cannot take, in column order; empty when it may run.
    [[nodiscard]] std::vector<ColumnFailure> validate(const ColumnValues &values, bool isInsert) const;
    // Throws DbError naming the entity (its class and values) and every failed column, when
    // validate finds any.
    void requireValid(const ColumnValues &values, bool isInsert, const QString &className) const;

    // "Class(field: value, ...)" over the given values, in column order.
    [[nodiscard]] QString describe(const QString &className, const ColumnValues &values) const;

private:
    QString m_name;
    QString m_rowClass;
    QString m_companionClass;
    std::vector<ColumnInfo> m_columns;
    QStringList m_primaryKey;
};

} // namespace varnel
