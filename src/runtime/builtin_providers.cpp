#include "runtime/builtin_providers.h"

namespace varnel {

namespace {

QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    result.reserve(static_cast<qsizetype>(list.size()));
    for (const char *word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

} // namespace

ProviderConfig claudeProvider()
{
    return ProviderConfig {
        .id = QStringLiteral("claude"),
        .name = QStringLiteral("Claude Code"),
        .detectCommand = words({"claude", "--version"}),
        .authCheckCommand = words({"claude", "auth", "status"}),
        .runCommand
        = words({"claude", "-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages"}),
        .outputFormat = OutputFormat::streamJson,
        .limitPatterns = words({"usage limit", "quota exceeded", "hit your limit", "limit reached"}),
        .resetRegex = QStringLiteral("resets?(?:\\s+at|\\s+in)?\\s+([^\\n·|]+)"),
        .priority = 1,
        .enabled = true,
        .customExecutablePath = std::nullopt,
        .permissionFlags = {{PermissionMode::ask, words({"--permission-mode", "default"})},
            {PermissionMode::autoEdit, words({"--permission-mode", "acceptEdits"})},
            {PermissionMode::fullAuto, words({"--permission-mode", "bypassPermissions"})},
            {PermissionMode::plan, words({"--permission-mode", "plan"})}},
        .isBuiltIn = true,
        .resumeCommand = words({"claude", "-p", "--output-format", "stream-json", "--verbose",
            "--include-partial-messages", "--resume", "{session}"}),
        .newSessionArgs = {},
        .authErrorPatterns = words({"not logged in", "please run /login"}),
        .modelArgs = words({"--model", "{model}"}),
        .defaultModel = std::nullopt,
        .modelSuggestions = words({"fable", "opus", "sonnet"}),
        .modelListCommand = {},
        .fallbackModels = {},
        // A named API-key source, or any sign-in method other than the subscription website "claude.ai"
        // and "none", which is no sign-in at all.
        .apiKeyAuthPatterns = {QStringLiteral("\"apiKeySource\""),
            QStringLiteral("\"authMethod\"\\s*:\\s*\"(?!claude\\.ai\"|none\")[^\"]+\"")},
    };
}

ProviderConfig codexProvider()
{
    return ProviderConfig {
        .id = QStringLiteral("codex"),
        .name = QStringLiteral("Codex CLI"),
        .detectCommand = words({"codex", "--version"}),
        .authCheckCommand = words({"codex", "login", "status"}),
        .runCommand = words({"codex", "exec", "--json", "--skip-git-repo-check"}),
        .outputFormat = OutputFormat::codexJson,
        .limitPatterns = words({"usage limit", "hit your limit", "quota exceeded"}),
        .resetRegex = QStringLiteral("try again (?:in|at) ([^\\n·|]+)"),
        .priority = 2,
        .enabled = true,
        .customExecutablePath = std::nullopt,
        .permissionFlags = {{PermissionMode::ask, words({"-c", "sandbox_mode=read-only"})},
            {PermissionMode::autoEdit, words({"-c", "sandbox_mode=workspace-write"})},
            {PermissionMode::fullAuto, words({"--dangerously-bypass-approvals-and-sandbox"})},
            {PermissionMode::plan, words({"-c", "sandbox_mode=read-only"})}},
        .isBuiltIn = true,
        .resumeCommand = words({"codex", "exec", "resume", "--json", "--skip-git-repo-check", "{session}", "-"}),
        .newSessionArgs = {},
        .authErrorPatterns = words({"401 unauthorized", "not logged in"}),
        .modelArgs = words({"-m", "{model}"}),
        .defaultModel = std::nullopt,
        .modelSuggestions = {},
        .modelListCommand = words({"codex", "debug", "models"}),
        .fallbackModels = {},
        .apiKeyAuthPatterns = words({"API key configured"}),
    };
}

ProviderConfig geminiProvider()
{
    return ProviderConfig {
        .id = QStringLiteral("gemini"),
        .name = QStringLiteral("Gemini CLI"),
        .detectCommand = words({"gemini", "--version"}),
        .authCheckCommand = {},
        // The user's adding the project folder is the decision to trust it: without this the CLI
        // refuses every headless run in a folder it was not told to trust, and the flag trusts the
        // run's own folder for that run only, leaving the CLI's saved trust list alone.
        .runCommand = words({"gemini", "--output-format", "text", "--skip-trust"}),
        .outputFormat = OutputFormat::plain,
        .limitPatterns = words({"quota exceeded", "usage limit", "daily limit"}),
        .resetRegex = std::nullopt,
        .priority = 3,
        .enabled = true,
        .customExecutablePath = std::nullopt,
        .permissionFlags = {{PermissionMode::ask, words({"--approval-mode", "default"})},
            {PermissionMode::autoEdit, words({"--approval-mode", "auto_edit"})},
            {PermissionMode::fullAuto, words({"--approval-mode", "yolo"})},
            {PermissionMode::plan, words({"--approval-mode", "plan"})}},
        .isBuiltIn = true,
        .resumeCommand = words({"gemini", "--output-format", "text", "--skip-trust", "--resume", "{session}"}),
        // Its plain output names no session, so a fresh run gets an id the application chose.
        .newSessionArgs = words({"--session-id", "{session}"}),
        .authErrorPatterns = words({"please set an auth method"}),
        .modelArgs = words({"-m", "{model}"}),
        .defaultModel = std::nullopt,
        .modelSuggestions = {},
        // The CLI has no command that only lists its models ("gemini models" is a headless turn
        // whose prompt is the word "models", spending quota), so its model field takes typed names.
        .modelListCommand = {},
        .fallbackModels = {},
        .apiKeyAuthPatterns = {},
    };
}

const QList<ProviderConfigPtr> &builtInProviders()
{
    static const QList<ProviderConfigPtr> providers {std::make_shared<const ProviderConfig>(claudeProvider()),
        std::make_shared<const ProviderConfig>(codexProvider()),
        std::make_shared<const ProviderConfig>(geminiProvider())};
    return providers;
}

} // namespace varnel
