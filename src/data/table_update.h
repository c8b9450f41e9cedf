#pragma once
// A write's effect on one table, as watched queries are told of it.

#include <QString>

namespace varnel {

struct TableUpdate {
    enum class Kind { Insert, Update, Delete };
    QString table;
    Kind kind = Kind::Insert;

    bool operator==(const TableUpdate &) const = default;
};

} // namespace varnel
