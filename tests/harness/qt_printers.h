#pragma once
// Readable failure messages for Qt texts and lists in GoogleTest.

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &words, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(words.at(i), os);
    }
    *os << ']';
}
