/*
 * Builds every string of the connection dialog from the agent's hint, choosing each block by which
 * hint fields are present. Without a hint only the title and a one-sentence instruction are
 * filled. The plan block shows either the warning or the sign-in command. The key block either
 * takes the key on standard input, with a pipe command for the running system's shell, or offers
 * the developer-account command. The environment block appears only when the key is not taken on
 * standard input.
 */
#include "ui/agents/agent_connect_texts.h"

#include "support/product.h"

namespace varnel {

namespace {

QString text(const AgentHint::Text &value)
{
    // Hint fields are optional; an absent one becomes an empty QString.
    return value ? QString(*value) : QString();
}

} // namespace

AgentConnectTexts agentConnectTexts(const QString &agentId, const QString &agentName, platform::PathStyle system)
{
    const bool windows = system == platform::PathStyle::windows;
    AgentConnectTexts texts;
    texts.title = QStringLiteral("Connect %1").arg(agentName);
    const AgentHint *hint = agentHint(agentId);
    // A null hint stops here, with only title and noHintText set and hasHint left false.
    if (!hint) {
        texts.noHintText = QStringLiteral(
            "Sign in to %1 in a terminal the way its documentation describes. %2 uses whatever login the CLI has.")
                               .arg(agentName, productName());
        return texts;
    }
    texts.hasHint = true;
    texts.intro = QStringLiteral(
        "%1 uses the login you set up in the CLI. It never sees your password and never saves your keys.")
                      .arg(productName());
    // A warning takes the place of the sign-in command, so a hint with both shows only the
    // warning.
    if (hint->planWarning) {
        texts.planWarning = text(hint->planWarning);
    } else if (hint->signInCommand) {
        texts.signInCommand = text(hint->signInCommand);
        texts.signInHelp = text(hint->signInHelp);
    }

    texts.keyPage = QStringLiteral("Create a key at %1").arg(text(hint->keyPage));
    texts.keyViaStdin = hint->keyViaStdin;
    if (hint->keyViaStdin) {
        texts.stdinSaveLabel = QStringLiteral("Save in %1").arg(agentName);
        if (windows) {
            texts.keyPipeIntro = QStringLiteral("Or in PowerShell:");
            // Falls back to the sh command when the hint has no Windows form.
            texts.keyPipeCommand = text(hint->apiKeyCommandWindows ? hint->apiKeyCommandWindows : hint->apiKeyCommand);
        } else {
            // PowerShell's "$env:" means nothing to sh; the hint's own command is the sh form.
            texts.keyPipeIntro = QStringLiteral("Or in a terminal:");
            texts.keyPipeCommand = text(hint->apiKeyCommand);
        }
    } else if (hint->apiKeyCommand) {
        texts.apiKeyCommand = text(hint->apiKeyCommand);
        texts.apiKeyCommandHelp = QStringLiteral(
            "Signs in to your developer account in the browser; usage is billed to it instead of your plan.");
    }
    // Skipped whenever keyViaStdin is set, even when the hint names a variable.
    if (hint->apiKeyEnv && !hint->keyViaStdin) {
        // Example: a variable FOO gives setx FOO "your-key" on Windows and export FOO="your-key"
        // elsewhere.
        texts.envName = text(hint->apiKeyEnv);
        // When the hint also has a developer-account command, the profile line is worded as the
        // alternative to it.
        texts.envIntro = hint->apiKeyCommand
            ? QStringLiteral("Or add a key to your shell profile, then restart %1:").arg(productName())
            : QStringLiteral("Add your key to your shell profile, then restart %1:").arg(productName());
        // setx stores the variable for every later program on Windows; a POSIX shell reads it from
        // an export line in the profile.
        texts.envCommand = windows ? QStringLiteral("setx %1 \"your-key\"").arg(texts.envName)
                                   : QStringLiteral("export %1=\"your-key\"").arg(texts.envName);
        // Only the claude agent gets a note; for every other agent envNote stays empty.
        if (agentId == QLatin1String("claude"))
            texts.envNote
                = QStringLiteral("While %1 is set, Claude Code uses the key instead of your plan.").arg(texts.envName);
    }
    return texts;
}

} // namespace varnel
