#pragma once
// A chat of a project.

#include <QString>

#include <optional>

namespace varnel {

struct ChatSession {
    QString id {};
    QString projectId {};
    QString title {};
    // The agent that answered last or is answering.
    std::optional<QString> activeProviderId {};
    // The agent the user fixed for this chat; absent: chosen automatically.
    std::optional<QString> pinnedProviderId {};
};

} // namespace varnel
