#pragma once
// The failure of a database statement: SQLite's extended result code and its message, which is
// also what the user sees when an operation reports it ("Could not save message: <message>").

#include <QString>

#include <stdexcept>

namespace varnel {

class DbError : public std::runtime_error
{
public:
    // code is SQLite's extended result code; 0 for failures found before SQLite ran anything
    // (a change set that misses a required value, a result row without a needed column).
    DbError(int code, const QString &message);

    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

} // namespace varnel
