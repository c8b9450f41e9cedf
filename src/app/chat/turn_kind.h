#pragma once
// What a turn asks of the agent: an ordinary message, a plan only, or a summary of the chat.
// Never stored.

namespace varnel {

enum class TurnKind { normal, plan, compact };

} // namespace varnel
