#pragma once
// The chat open in the workspace: its project and its own id.

#include <QString>

namespace varnel {

struct ActiveChat {
    QString projectId {};
    QString sessionId {};

    friend bool operator==(const ActiveChat &, const ActiveChat &) = default;
};

} // namespace varnel
