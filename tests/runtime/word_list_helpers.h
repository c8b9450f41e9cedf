#pragma once
// Word lists written as plain string literals in tests.

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace testing_support {

inline QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

} // namespace testing_support
