#pragma once
// Identifiers of projects, chats, messages and agent sessions: random version-4 UUIDs in their
// plain form, without braces.

#include <QString>

namespace varnel {

[[nodiscard]] QString newRandomId();

} // namespace varnel
