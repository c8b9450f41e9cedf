#pragma once
// How the rows of a chat's message list read: which view a message takes, the agent's label and
// the time under which a reply stands.

#include "models/chat_message.h"

#include <QString>

#include <optional>

namespace varnel {

// The view a row of the message list takes.
enum class MessageRowKind { user, agent, notice, loading };

[[nodiscard]] MessageRowKind rowKindOf(MessageRole role);
// "user", "agent", "notice" or "loading", as the delegates tell them apart.
[[nodiscard]] QString rowKindName(MessageRowKind kind);

// "Claude Code", "Codex CLI", "Gemini CLI", "Agent" without an id, else the id itself.
[[nodiscard]] QString agentLabel(const std::optional<QString> &providerId);

// The time of a message, "HH:mm" in local time.
[[nodiscard]] QString messageTime(qint64 createdAt);

} // namespace varnel
