/*
 * Works out what a row of the chat's message list shows: its row kind from the message role, the
 * name of that kind, the agent's label from a provider id and a local "HH:mm" time. Each function
 * is a lookup on its argument alone, with no shared state.
 */
#include "ui/chat/message_rows.h"

#include "support/text_locale.h"

#include <QDateTime>

namespace varnel {

MessageRowKind rowKindOf(MessageRole role)
{
    switch (role) {
    case MessageRole::user:
        return MessageRowKind::user;
    case MessageRole::assistant:
        return MessageRowKind::agent;
    case MessageRole::handoff:
    case MessageRole::system:
        return MessageRowKind::notice;
    }
    // Reached only when role holds a value outside the enumerators, which then reads as a notice.
    return MessageRowKind::notice;
}

QString rowKindName(MessageRowKind kind)
{
    switch (kind) {
    case MessageRowKind::user:
        return QStringLiteral("user");
    case MessageRowKind::agent:
        return QStringLiteral("agent");
    case MessageRowKind::notice:
        return QStringLiteral("notice");
    case MessageRowKind::loading:
        return QStringLiteral("loading");
    }
    return QStringLiteral("notice");
}

QString agentLabel(const std::optional<QString> &providerId)
{
    if (!providerId)
        return QStringLiteral("Agent");
    if (*providerId == u"claude")
        return QStringLiteral("Claude Code");
    if (*providerId == u"codex")
        return QStringLiteral("Codex CLI");
    if (*providerId == u"gemini")
        return QStringLiteral("Gemini CLI");
    // An id not matched above is shown unchanged as the label.
    return *providerId;
}

QString messageTime(qint64 createdAt)
{
    static const QString pattern = QStringLiteral("HH:mm");
    // createdAt is seconds since the epoch; it is turned into local time before textLocale()
    // formats it.
    return textLocale().toString(QDateTime::fromSecsSinceEpoch(createdAt).toLocalTime(), pattern);
}

} // namespace varnel
