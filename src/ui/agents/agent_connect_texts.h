#pragma once
// What the connection dialog of one agent says, made from its hint: which blocks it has and
// every text and command in them. An agent without a hint gets only one sentence. The commands
// are for the shell of the system the application runs on.

#include "platform/executable_search.h"
#include "ui/agents/agent_hint.h"

#include <QString>

namespace varnel {

struct AgentConnectTexts {
    QString title {};
    // False: only noHintText, no sections and no budget.
    bool hasHint = false;
    QString noHintText {};
    QString intro {};

    // "Use your plan": the warning instead of the command when there is one; either may be empty.
    QString planWarning {};
    QString signInCommand {};
    QString signInHelp {};

    // "Use an API key (pay per use)".
    QString keyPage {};
    // The key field, then the line above the command that pipes the key in from the environment
    // ("Or in PowerShell:") and that command.
    bool keyViaStdin = false;
    QString stdinSaveLabel {};
    QString keyPipeIntro {};
    QString keyPipeCommand {};
    // The developer-account command and its help (when the key is not taken on standard input).
    QString apiKeyCommand {};
    QString apiKeyCommandHelp {};
    // The environment variable block: its name, the line above the command, the command and the
    // note under the status line (may be empty).
    QString envName {};
    QString envIntro {};
    QString envCommand {};
    QString envNote {};
};

// system: whose shell the commands are written for (Windows: PowerShell and setx; POSIX: sh).
[[nodiscard]] AgentConnectTexts agentConnectTexts(
    const QString &agentId, const QString &agentName, platform::PathStyle system);

} // namespace varnel
