/*
 * Converts message roles to and from their stored names; reading a name back scans every role for
 * an exact match.
 */
#include "models/message_role.h"

#include "models/enum_text.h"

namespace varnel {

QString messageRoleName(MessageRole role)
{
    switch (role) {
    case MessageRole::user:
        return QStringLiteral("user");
    case MessageRole::assistant:
        return QStringLiteral("assistant");
    case MessageRole::handoff:
        return QStringLiteral("handoff");
    // system shares the fallback return below, so an out-of-range value also writes as "system".
    case MessageRole::system:
        break;
    }
    return QStringLiteral("system");
}

MessageRole messageRoleFromName(const QString &name)
{
    return enumFromText(allMessageRoles, messageRoleName, name, MessageRole::system);
}

} // namespace varnel
