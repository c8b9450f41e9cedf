#pragma once
// What a run is given besides the prompt, the permission mode and the folder.

#include <QString>

#include <optional>

namespace varnel {

struct SessionOptions {
    // Passed through the agent's model arguments; absent: the agent's own default.
    std::optional<QString> model {};
    // A stored agent session to continue with the resume command.
    std::optional<QString> resumeSessionId {};
    // A fresh id to start a session under through the new-session arguments.
    std::optional<QString> newSessionId {};
};

} // namespace varnel
