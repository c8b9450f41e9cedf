#pragma once
// One user turn across all the attempts that answer it. Shared by the controller and the event
// handlers of its attempts, and compared by identity: a handler whose turn is no longer the
// controller's current one does nothing.

#include "app/chat/turn_kind.h"
#include "models/chat_message.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace varnel {

struct ChatTurn {
    ChatMessage message {};
    TurnKind kind = TurnKind::normal;
    // What the agent is asked; the message's content unless a command asks something else.
    QString request {};
    // The agent of the last real reply before this turn; after a usage limit, the limited agent.
    std::optional<QString> previousProviderId {};
    // What a limited agent wrote before its limit.
    std::optional<QString> partialReply {};
    // Limit keys of the agent/model pairs already attempted.
    QSet<QString> tried {};
    // Stopped by the user, or the controller went away.
    bool cancelled = false;
    std::optional<QString> resumeSessionId {};
    std::optional<QString> newSessionId {};
    // No further attempt of this turn may resume a session.
    bool fresh = false;
    // The latest attempt's model; absent: the agent's default.
    std::optional<QString> model {};
    // The model the latest attempt's agent said it runs, once it said so.
    std::optional<QString> reportedModel {};
    // The standing-instructions block computed for the latest attempt.
    std::optional<QString> instructionsBlock {};
};

using ChatTurnPtr = std::shared_ptr<ChatTurn>;

} // namespace varnel
