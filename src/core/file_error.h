#pragma once
// A failure of reading, writing or deleting one of the files the application keeps for the user
// (skill files, the project's instructions file), carrying the sentence shown to the user.

#include <QByteArray>
#include <QString>

#include <exception>

namespace varnel {

class FileError : public std::exception
{
public:
    explicit FileError(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace varnel
