#pragma once
// Install, sign-in and API-key advice for each built-in agent, compiled in. The connection dialog
// and the onboarding cards build their texts and copyable commands from it; a custom agent has
// no entry, and the views fall back to a general sentence.

#include <QLatin1StringView>
#include <QStringView>

#include <optional>

namespace varnel {

struct AgentHint {
    using Text = std::optional<QLatin1StringView>;

    // Whose agent it is, in one line.
    QLatin1StringView description;
    Text installCommand {};
    // Signs the CLI in with the user's plan.
    Text signInCommand {};
    // Shown under the sign-in command.
    Text signInHelp {};
    // When set, signing in with a plan does not work: shown instead of the sign-in command.
    Text planWarning {};
    // The environment variable the CLI takes an API key from.
    Text apiKeyEnv {};
    // Signs the CLI in with an API key or a developer account.
    Text apiKeyCommand {};
    // The https address of the page where the maker's keys are created.
    Text keyPage {};
    // The CLI reads a key on standard input ("login --with-api-key"), so the dialog can hand a
    // pasted key to it.
    bool keyViaStdin = false;
    // The PowerShell form of apiKeyCommand.
    Text apiKeyCommandWindows {};
};

// The hint of a built-in agent; null for any other id.
[[nodiscard]] const AgentHint *agentHint(QStringView agentId);

} // namespace varnel
