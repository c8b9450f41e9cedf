#pragma once
// Hands a pasted API key to an agent CLI's own login ("login --with-api-key"): the key goes on the
// child's standard input and nowhere else (not the command line, not the environment, not a log),
// and the answer is the CLI's complaint, with the key masked out of it.

#include "models/provider_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace varnel {

// How long the CLI may take before it is ended with everything it started.
inline constexpr std::chrono::milliseconds apiKeyLoginTimeout {30'000};

// The program the key goes to: the configured path when it is not blank, else the run command's
// first word; empty when there is neither.
[[nodiscard]] QString apiKeyLoginProgram(const ProviderConfig &config);

// The text with every occurrence of the key replaced by bullets, so that a CLI that echoes what it
// was given never puts the key on screen.
[[nodiscard]] QString maskApiKey(const QString &text, const QString &key);

// Runs the agent's login with the key on standard input, exactly as given. No text on success;
// otherwise what the user is told: the CLI's error and standard output, "The CLI exited with code
// <n>.", "The CLI did not finish in time." or "Could not run <program>: <reason>".
[[nodiscard]] QCoro::Task<std::optional<QString>> saveApiKeyWithCli(
    ProviderConfig config, QString key, std::chrono::milliseconds timeout = apiKeyLoginTimeout);

} // namespace varnel
