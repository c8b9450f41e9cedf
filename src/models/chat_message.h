#pragma once
// One message of a chat. Compared by identity only: two messages with equal fields are still two.

#include "models/message_role.h"

#include <QString>

#include <optional>

namespace varnel {

struct ChatMessage {
    QString id {};
    // The chat the message belongs to.
    QString sessionId {};
    MessageRole role = MessageRole::user;
    // The agent that wrote an assistant message.
    std::optional<QString> providerId {};
    QString content {};
    // Seconds since 1970; shown in local time.
    qint64 createdAt = 0;
    // 1 for a chat's first message, then each new one the chat's highest plus 1.
    qint64 seq = 0;
    // In memory only: the reply is still arriving. Never stored; false for every message read back.
    bool isStreaming = false;
    // The model the agent reported or was asked to use for this reply.
    std::optional<QString> model {};

    // The model can be replaced but not cleared.
    struct Patch {
        std::optional<QString> content {};
        std::optional<bool> isStreaming {};
        std::optional<QString> model {};
    };

    [[nodiscard]] ChatMessage copyWith(const Patch &patch) const;
};

} // namespace varnel
