/*
 * Holds the compiled-in advice records for three built-in agents and picks one by exact id. The
 * records are constants with static storage, so the returned pointer stays valid for the whole
 * program. Any other id, including every custom agent's, gives null, and callers fall back to
 * general text.
 */
#include "ui/agents/agent_hint.h"

#include <QString>

namespace varnel {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr AgentHint claudeHint {
    .description = "Anthropic's coding agent"_L1,
    .installCommand = "npm install -g @anthropic-ai/claude-code"_L1,
    .signInCommand = "claude auth login"_L1,
    .signInHelp = "Opens your browser to sign in with your Claude Pro or Max plan."_L1,
    .apiKeyEnv = "ANTHROPIC_API_KEY"_L1,
    .apiKeyCommand = "claude auth login --console"_L1,
    .keyPage = "https://console.anthropic.com/settings/keys"_L1,
};

// This record gives a key on standard input, so it sets keyViaStdin and a separate PowerShell form
// of the key command, but no environment variable name.
constexpr AgentHint codexHint {
    .description = "OpenAI's coding agent (ChatGPT)"_L1,
    .installCommand = "npm install -g @openai/codex"_L1,
    .signInCommand = "codex login"_L1,
    .signInHelp = "Opens your browser to sign in with your ChatGPT plan."_L1,
    .apiKeyCommand = "printenv OPENAI_API_KEY | codex login --with-api-key"_L1,
    .keyPage = "https://platform.openai.com/api-keys"_L1,
    .keyViaStdin = true,
    .apiKeyCommandWindows = "$env:OPENAI_API_KEY | codex login --with-api-key"_L1,
};

// This record has a plan warning in place of a sign-in command, leaving the API key as the only
// route it offers.
constexpr AgentHint geminiHint {
    .description = "Google's coding agent"_L1,
    .installCommand = "npm install -g @google/gemini-cli"_L1,
    .planWarning = "Signing in with a personal Google account (Google AI Pro or Ultra) no longer works in Gemini "
                   "CLI, and Google may suspend accounts that use it through other apps. Use an API key instead."_L1,
    .apiKeyEnv = "GEMINI_API_KEY"_L1,
    .keyPage = "https://aistudio.google.com/apikey"_L1,
};

} // namespace

// Ids are compared exactly and case-sensitively.
const AgentHint *agentHint(QStringView agentId)
{
    if (agentId == u"claude")
        return &claudeHint;
    if (agentId == u"codex")
        return &codexHint;
    if (agentId == u"gemini")
        return &geminiHint;
    return nullptr;
}

} // namespace varnel
