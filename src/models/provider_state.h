#pragma once
// An agent's availability as the status board knows it.

namespace varnel {

enum class ProviderState {
    // A check is running.
    checking,
    // Installed, signed in (or sign-in not checked) and not limited.
    connected,
    notInstalled,
    loginRequired,
    // A stored usage-limit reset time lies in the future.
    limitReached,
    // The application's own spending budget for the agent is used up.
    overBudget,
    disabled,
};

} // namespace varnel
