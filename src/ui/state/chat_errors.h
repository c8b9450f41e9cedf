#pragma once
// Small shared pieces of the chat controller: the reply placeholders and the text of a caught
// failure.

#include <QString>

namespace varnel {

// Shown or stored as a reply's content, but never counted as a reply.
inline const QString placeholderInterrupted = QStringLiteral("(Interrupted)");
inline const QString placeholderNoOutput = QStringLiteral("(No output)");
inline const QString placeholderStopped = QStringLiteral("(Stopped)");

[[nodiscard]] inline bool isPlaceholder(const QString &content)
{
    return content == placeholderInterrupted || content == placeholderNoOutput || content == placeholderStopped;
}

// The text of the exception being handled: a restore failure's own message, any other
// exception's what(). Only inside a catch block.
[[nodiscard]] QString errorText();

} // namespace varnel
