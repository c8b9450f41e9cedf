/*
 * Builds a new ChatState from this one and a Patch, field by field. take replaces a field only
 * when the patch gives a value. takeOptional first honours the field's clear flag, then a given
 * value.
 */
#include "app/chat/chat_state.h"

namespace varnel {

namespace {

template<typename T>
void take(T &field, const std::optional<T> &given)
{
    if (given)
        field = *given;
}

// Example: with waitingUntil=500 and a patch giving 700 together with clearWaiting, the result has
// no waitingUntil, because the clear flag wins.
template<typename T>
void takeOptional(std::optional<T> &field, const std::optional<T> &given, bool clear)
{
    if (clear)
        field.reset();
    else if (given)
        field = given;
}

} // namespace

ChatState ChatState::copyWith(const Patch &patch) const
{
    ChatState copy = *this;
    take(copy.chatModels, patch.chatModels);
    take(copy.activeProviderId, patch.activeProviderId);
    take(copy.activeProviderName, patch.activeProviderName);
    takeOptional(copy.pinnedProviderId, patch.pinnedProviderId, patch.clearPinned);
    // No clear flag exists for these fields, so once set they can only be replaced.
    takeOptional(copy.projectName, patch.projectName, false);
    takeOptional(copy.workingDir, patch.workingDir, false);
    take(copy.messages, patch.messages);
    take(copy.isLoading, patch.isLoading);
    take(copy.hasMoreOlder, patch.hasMoreOlder);
    take(copy.isLoadingOlder, patch.isLoadingOlder);
    take(copy.isStreaming, patch.isStreaming);
    takeOptional(copy.streamingMessageId, patch.streamingMessageId, patch.clearStreamingMessageId);
    take(copy.activeTools, patch.activeTools);
    takeOptional(copy.liveStatus, patch.liveStatus, patch.clearLiveStatus);
    takeOptional(copy.errorMessage, patch.errorMessage, patch.clearError);
    takeOptional(copy.waitingUntil, patch.waitingUntil, patch.clearWaiting);
    takeOptional(copy.waitingForName, patch.waitingForName, patch.clearWaiting);
    take(copy.checkpointIds, patch.checkpointIds);
    takeOptional(copy.isGitRepo, patch.isGitRepo, false);
    take(copy.isRestoring, patch.isRestoring);
    return copy;
}

} // namespace varnel
