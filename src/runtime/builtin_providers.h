#pragma once
// The three agents the application ships with: Claude Code, Codex CLI and Gemini CLI. None of their
// commands holds {prompt}, so every one of them receives the prompt on standard input.

#include "models/provider_config.h"

#include <QList>

namespace varnel {

[[nodiscard]] ProviderConfig claudeProvider();
[[nodiscard]] ProviderConfig codexProvider();
[[nodiscard]] ProviderConfig geminiProvider();

// The three built-in configurations in the order claude, codex, gemini; made once and shared.
[[nodiscard]] const QList<ProviderConfigPtr> &builtInProviders();

} // namespace varnel
