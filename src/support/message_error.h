#pragma once
// Base of the failures that carry one sentence for the user: message() is that sentence, what() the
// same text in UTF-8, so a last-resort handler that sees only std::exception still shows it.

#include <QByteArray>
#include <QString>

#include <exception>

namespace varnel {

class MessageError : public std::exception
{
public:
    explicit MessageError(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace varnel
