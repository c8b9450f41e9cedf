#pragma once
// Who a transcript entry is from. Stored by its member name; `system` and `handoff` entries are
// notices the application writes into the chat.

#include <QString>

#include <array>

namespace varnel {

enum class MessageRole { user, assistant, system, handoff };

inline constexpr std::array<MessageRole, 4> allMessageRoles {
    MessageRole::user, MessageRole::assistant, MessageRole::system, MessageRole::handoff};

// "user", "assistant", "system" or "handoff".
[[nodiscard]] QString messageRoleName(MessageRole role);
// The role of exactly that name; `system` for any other text.
[[nodiscard]] MessageRole messageRoleFromName(const QString &name);

} // namespace varnel
