#pragma once
// The stored agent configuration as the application holds it, and whether it has been read.

#include "data/agent_settings.h"

namespace varnel {

struct AgentSettingsState {
    AgentSettings settings {};
    // The `agents` setting has been read, or reading it failed.
    bool loaded = false;
};

} // namespace varnel
