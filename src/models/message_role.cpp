#include "models/message_role.h"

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
    case MessageRole::system:
        break;
    }
    return QStringLiteral("system");
}

MessageRole messageRoleFromName(const QString &name)
{
    for (MessageRole role : allMessageRoles) {
        if (messageRoleName(role) == name)
            return role;
    }
    return MessageRole::system;
}

} // namespace varnel
