#pragma once
// What one chat controller shows: the chat's agent and model choices, its messages, the running
// or queued turn, the error banner and the restore points. Replaced whole on every change.

#include "app/chat/tool_badge.h"
#include "models/chat_message.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace varnel {

struct ChatState {
    QString sessionId {};
    // Agent id -> the model chosen for it in this chat.
    QMap<QString, QString> chatModels {};
    // The agent that answers next.
    QString activeProviderId {};
    QString activeProviderName {};
    // Absent: the agent is chosen automatically.
    std::optional<QString> pinnedProviderId {};
    std::optional<QString> projectName {};
    // The project folder; absent when the chat or its project is missing.
    std::optional<QString> workingDir {};
    // Oldest first.
    QList<ChatMessage> messages {};
    bool isLoading = false;
    bool hasMoreOlder = false;
    bool isLoadingOlder = false;
    // A turn runs or waits for a reset.
    bool isStreaming = false;
    std::optional<QString> streamingMessageId {};
    QList<ToolBadge> activeTools {};
    // What the running reply's agent last said while it got nowhere ("Reconnecting... 2/5 ...");
    // gone once the reply moves on or the attempt ends.
    std::optional<QString> liveStatus {};
    std::optional<QString> errorMessage {};
    // The queued turn waits for this reset time (seconds since 1970) of the named agent.
    std::optional<qint64> waitingUntil {};
    std::optional<QString> waitingForName {};
    // Messages that have a restore point.
    QSet<QString> checkpointIds {};
    // Absent: not known yet.
    std::optional<bool> isGitRepo {};
    bool isRestoring = false;

    // Given values replace, absent ones keep. A clear flag wins over a given value;
    // projectName, workingDir and isGitRepo cannot be made absent again.
    struct Patch {
        std::optional<QMap<QString, QString>> chatModels {};
        std::optional<QString> activeProviderId {};
        std::optional<QString> activeProviderName {};
        std::optional<QString> pinnedProviderId {};
        std::optional<QString> projectName {};
        std::optional<QString> workingDir {};
        std::optional<QList<ChatMessage>> messages {};
        std::optional<bool> isLoading {};
        std::optional<bool> hasMoreOlder {};
        std::optional<bool> isLoadingOlder {};
        std::optional<bool> isStreaming {};
        std::optional<QString> streamingMessageId {};
        std::optional<QList<ToolBadge>> activeTools {};
        std::optional<QString> liveStatus {};
        std::optional<QString> errorMessage {};
        std::optional<qint64> waitingUntil {};
        std::optional<QString> waitingForName {};
        std::optional<QSet<QString>> checkpointIds {};
        std::optional<bool> isGitRepo {};
        std::optional<bool> isRestoring {};
        bool clearPinned = false;
        bool clearStreamingMessageId = false;
        bool clearError = false;
        // Both waitingUntil and waitingForName.
        bool clearWaiting = false;
        bool clearLiveStatus = false;
    };

    [[nodiscard]] ChatState copyWith(const Patch &patch) const;
};

} // namespace varnel
