/*
 * Builds a changed copy of a message: each field the patch gives replaces the original's value,
 * and an absent one keeps it.
 */
#include "models/chat_message.h"

namespace varnel {

ChatMessage ChatMessage::copyWith(const Patch &patch) const
{
    ChatMessage copy = *this;
    if (patch.content)
        copy.content = *patch.content;
    if (patch.isStreaming)
        copy.isStreaming = *patch.isStreaming;
    if (patch.model)
        copy.model = patch.model;
    return copy;
}

} // namespace varnel
