#pragma once
// The handoff prompt: a self-contained text that lets an agent take over a chat it cannot resume
// (the project, the conversation so far, an unfinished reply, the repository state and the current
// request), kept within a size budget by dropping and cutting its least important parts first.

#include "conversation/git_helper.h"
#include "models/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

struct HandoffInput {
    std::optional<QString> summary {}; // the chat's rolling summary
    bool sameAgent = false; // the receiving agent answered before
    QString request {}; // the current request
    QString toName {}; // the receiving agent's name
    std::optional<QString> fromName {}; // the name of the agent that answered before
    std::optional<QString> projectName {};
    std::optional<QString> workingDir {};
    std::optional<QString> chatTitle {};
    QStringList earlierRequests {}; // one-line forms of older requests, oldest first
    QList<ChatMessage> recent {}; // the latest messages before the turn, oldest first
    std::optional<QString> partialReply {}; // what a limited agent wrote before its limit
    std::optional<GitSnapshot> git {};
    bool isGitRepo = false;
    QHash<QString, QString> agentNames {}; // agent id -> display name, of every configured agent
};

class HandoffBuilder
{
public:
    int maxSummaryChars = 6000;
    int maxTotalChars = 24000;
    int maxMessageChars = 4000;
    int maxPartialChars = 4000;

    // The prompt; at most maxTotalChars long unless even the fully trimmed prompt is longer.
    [[nodiscard]] QString build(const HandoffInput &input) const;
};

// The first non-blank line of the text, trimmed, cut to max characters with "…" as its last one.
[[nodiscard]] QString summarizeRequest(const QString &text, int max = 160);

} // namespace varnel
