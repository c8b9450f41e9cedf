#pragma once
// The reply placeholders of the chat controller.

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

} // namespace varnel
