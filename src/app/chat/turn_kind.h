#pragma once
// What a turn asks of the agent: an ordinary message, a plan only, or a summary of the chat.
// Never stored.

#include <QString>

namespace varnel {

enum class TurnKind { normal, plan, compact };

// "TurnKind." and the member name.
[[nodiscard]] QString turnKindText(TurnKind kind);

} // namespace varnel
