/*
 * Checks the three built-in provider configurations as data: their ids and order, the argument
 * lists resolveRunCommand builds from them, the regular expressions that tell an API-key sign-in
 * from others and capture a usage limit's reset phrase, and a round trip through JSON text. The
 * helpers at the top apply patterns to sample output and gather every command word list, so the
 * tests probe the data without starting any CLI. One test takes the expected trust flag from a
 * recorded stderr fixture instead of assuming it.
 */
#include "runtime/builtin_providers.h"

#include "runtime/command_line.h"
#include "runtime/provider_registry.h"

#include "harness/qt_printers.h"
#include "runtime/parser_fixture_helpers.h"
#include "runtime/word_list_helpers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::words;

namespace {

// The way the status checker reads them: case-sensitive, anywhere in the output.
bool anyPatternFinds(const QStringList &patterns, const QString &output)
{
    // A pattern that does not compile is skipped rather than counted as a match; an empty list
    // finds nothing.
    for (const QString &pattern : patterns) {
        const QRegularExpression expression(pattern);
        if (expression.isValid() && expression.match(output).hasMatch())
            return true;
    }
    return false;
}

// Joins every command word list of a config; permission flags live in a map keyed by mode and are
// added by the caller.
QStringList allCommandWords(const ProviderConfig &config)
{
    return config.detectCommand + config.authCheckCommand + config.runCommand + config.resumeCommand
        + config.newSessionArgs + config.modelArgs + config.modelListCommand;
}

} // namespace

TEST(BuiltInProviders, AreTheThreeAgentsInTheirOrder)
{
    const QList<ProviderConfigPtr> &providers = builtInProviders();
    ASSERT_EQ(providers.size(), 3);
    QStringList ids;
    // User-set fields start empty for each built-in: no custom path, default model or fallback
    // models.
    for (const ProviderConfigPtr &config : providers) {
        ids.append(config->id);
        EXPECT_TRUE(config->isBuiltIn);
        EXPECT_TRUE(config->enabled);
        EXPECT_EQ(config->customExecutablePath, std::nullopt);
        EXPECT_EQ(config->defaultModel, std::nullopt);
        EXPECT_TRUE(config->fallbackModels.isEmpty());
    }
    EXPECT_EQ(ids, words({"claude", "codex", "gemini"}));
    // Made once: the same objects every time, so adapters made from them stay current.
    EXPECT_EQ(builtInProviders().first(), providers.first());
}

TEST(BuiltInProviders, NoCommandWordHoldsThePromptPlaceholder)
{
    for (const ProviderConfigPtr &config : builtInProviders()) {
        // The lambda, called at once, flattens the flags of every permission mode into one list,
        // so the same loop checks them along with the command words.
        for (const QString &word : allCommandWords(*config) + [&] {
                 QStringList flags;
                 for (const auto &[mode, list] : config->permissionFlags)
                     flags += list;
                 return flags;
             }())
            EXPECT_FALSE(word.contains(QStringLiteral("{prompt}"))) << config->id.toStdString();
        // With no {prompt} word anywhere, each built-in has the prompt sent on stdin; the mode and
        // empty options here only need to be valid.
        const ResolvedCommand command = resolveRunCommand(*config, QStringLiteral("hello"), PermissionMode::ask, {});
        EXPECT_TRUE(command.promptOnStdin) << config->id.toStdString();
    }
}

// Each row pairs a provider, a mode and session options with the exact argument list; the
// executable must equal the provider id, so each run command's first word is its id.
TEST(BuiltInProviders, CommandLinesForResumeAndFreshSessions)
{
    struct Case {
        ProviderConfig config;
        PermissionMode mode;
        SessionOptions options;
        QStringList args;
    };
    // Order in every row: the run or resume words, then session words, then model words, then
    // permission words. Where both ids are given, as in the last row, the resume id wins and the
    // new id is dropped; for the second provider, ask and plan give the same read-only sandbox
    // words.
    const std::vector<Case> cases {
        {claudeProvider(), PermissionMode::autoEdit,
            {.model = QStringLiteral("opus"), .resumeSessionId = QStringLiteral("0b1c-77")},
            words({"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages", "--resume",
                "0b1c-77", "--model", "opus", "--permission-mode", "acceptEdits"})},
        // Claude names its own session: a fresh id of ours is not passed.
        {claudeProvider(), PermissionMode::plan, {.newSessionId = QStringLiteral("ours")},
            words({"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages",
                "--permission-mode", "plan"})},
        {codexProvider(), PermissionMode::fullAuto, {.resumeSessionId = QStringLiteral("thread1")},
            words({"exec", "resume", "--json", "--skip-git-repo-check", "thread1", "-",
                "--dangerously-bypass-approvals-and-sandbox"})},
        {codexProvider(), PermissionMode::plan, {.model = QStringLiteral("gpt-5-codex")},
            words({"exec", "--json", "--skip-git-repo-check", "-m", "gpt-5-codex", "-c", "sandbox_mode=read-only"})},
        {codexProvider(), PermissionMode::ask, {.model = QStringLiteral("gpt-5-codex")},
            words({"exec", "--json", "--skip-git-repo-check", "-m", "gpt-5-codex", "-c", "sandbox_mode=read-only"})},
        {geminiProvider(), PermissionMode::fullAuto, {.newSessionId = QStringLiteral("5f0e2a")},
            words({"--output-format", "text", "--skip-trust", "--session-id", "5f0e2a", "--approval-mode", "yolo"})},
        {geminiProvider(), PermissionMode::ask,
            {.resumeSessionId = QStringLiteral("5f0e2a"), .newSessionId = QStringLiteral("other")},
            words({"--output-format", "text", "--skip-trust", "--resume", "5f0e2a", "--approval-mode", "default"})},
    };
    for (const Case &c : cases) {
        const ResolvedCommand command = resolveRunCommand(c.config, QStringLiteral("go"), c.mode, c.options);
        EXPECT_EQ(command.executable, c.config.id);
        EXPECT_EQ(command.args, c.args) << c.config.id.toStdString();
    }
}

// The rows probe the pattern's edges: an authMethod counts as a key unless its whole value is the
// subscription site's, none or empty; a value that only starts like one of those counts, spacing
// around the colon does not matter, and a field name in other case does not match.
TEST(BuiltInProviders, ClaudeApiKeyPatternsTellAKeyFromTheSubscription)
{
    const QStringList patterns = claudeProvider().apiKeyAuthPatterns;
    struct Case {
        const char *what;
        QString output;
        bool apiKey;
    };
    const std::vector<Case> cases {
        {"a named key source",
            QStringLiteral("{\n  \"loggedIn\": true,\n  \"authMethod\": \"api_key\",\n  \"apiKeySource\": "
                           "\"ANTHROPIC_API_KEY\"\n}"),
            true},
        {"the subscription website",
            QStringLiteral("{\"loggedIn\":true,\"authMethod\":\"claude.ai\",\"subscriptionType\":\"max\","
                           "\"email\":\"me@example.com\"}"),
            false},
        {"the subscription website, spaced out",
            QStringLiteral("{\n  \"authMethod\" :  \"claude.ai\",\n  \"loggedIn\": true\n}"), false},
        {"another sign-in method", QStringLiteral("{\"loggedIn\":true,\"authMethod\":\"oauth_token\"}"), true},
        {"no sign-in at all", QStringLiteral("{\n  \"loggedIn\": false,\n  \"authMethod\": \"none\",\n}"), false},
        {"a method that only starts like none", QStringLiteral("{\"authMethod\":\"nonesuch\"}"), true},
        {"a domain that only starts like the website",
            QStringLiteral("{\"loggedIn\":true,\"authMethod\":\"claude.ai.corp.example\"}"), true},
        {"an empty method", QStringLiteral("{\"loggedIn\":true,\"authMethod\":\"\"}"), false},
        {"the method's name in other case", QStringLiteral("{\"AuthMethod\":\"console\"}"), false},
        {"plain text", QStringLiteral("Logged in as me@example.com"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(anyPatternFinds(patterns, c.output), c.apiKey) << c.what;
}

// The second provider's pattern tells its API-key status line from an account sign-in; the third
// has no patterns, so anyPatternFinds can never match for it.
TEST(BuiltInProviders, CodexApiKeyPatternAndGeminiHasNone)
{
    const QStringList codex = codexProvider().apiKeyAuthPatterns;
    EXPECT_TRUE(anyPatternFinds(codex, QStringLiteral("Logged in using an API key - sk-proj-***\nAPI key configured")));
    EXPECT_FALSE(anyPatternFinds(codex, QStringLiteral("Logged in using ChatGPT")));
    EXPECT_TRUE(geminiProvider().apiKeyAuthPatterns.isEmpty());
}

// Group 1 holds the reset phrase as the message gives it: the first row runs to the end of the
// text, the second stops at the line break, and the third keeps the space before the separator, so
// the capture is not trimmed.
TEST(BuiltInProviders, ResetPatternsCaptureTheResetPhrase)
{
    const std::vector<std::pair<ProviderConfig, std::pair<QString, QString>>> cases {
        {claudeProvider(),
            {QStringLiteral("Claude AI usage limit reached · resets 3pm (Europe/Berlin)"),
                QStringLiteral("3pm (Europe/Berlin)")}},
        {claudeProvider(),
            {QStringLiteral("5-hour limit reached | resets at 10:30pm\nrun /upgrade"), QStringLiteral("10:30pm")}},
        {codexProvider(),
            {QStringLiteral("You've hit your usage limit. Upgrade to Pro or try again in 2 hours 14 minutes · ok"),
                QStringLiteral("2 hours 14 minutes ")}},
    };
    for (const auto &[config, io] : cases) {
        // Dereferenced without a check: every provider in these rows has a reset pattern.
        const QRegularExpression pattern(*config.resetRegex);
        ASSERT_TRUE(pattern.isValid()) << config.id.toStdString();
        const QRegularExpressionMatch match = pattern.match(io.first);
        ASSERT_TRUE(match.hasMatch()) << io.first.toStdString();
        EXPECT_EQ(match.captured(1), io.second);
    }
    EXPECT_EQ(geminiProvider().resetRegex, std::nullopt);
}

TEST(BuiltInProviders, SurviveTheStoredForm)
{
    for (const ProviderConfigPtr &config : builtInProviders()) {
        // Dumps each built-in to JSON text and parses it back, so both the writer and the reader
        // are exercised; the fields compared hold regex text, a pattern list and a map keyed by
        // mode.
        const ProviderConfig back = ProviderConfig::fromJson(nlohmann::ordered_json::parse(config->toJson().dump()));
        EXPECT_EQ(back.resetRegex, config->resetRegex);
        EXPECT_EQ(back.apiKeyAuthPatterns, config->apiKeyAuthPatterns);
        EXPECT_EQ(back.permissionFlags, config->permissionFlags);
    }
}

TEST(BuiltInProviders, GeminiRunsInTheProjectFolderItWasGivenAsTheCliItselfAdvises)
{
    // What Gemini CLI 0.61 printed when asked to run headless, in auto_edit mode, in a folder it
    // was never told to trust: it names its own ways of trusting the folder for one run.
    const QString refusal
        = parser_testing::readFixture(QStringLiteral("parsers/gemini_untrusted_folder_auto_edit.stderr"));
    // Confirms that the fixture is the refusal meant here, then takes the flag from the advice
    // sentence, so the expected flag comes from the recorded text.
    ASSERT_TRUE(refusal.contains(QStringLiteral("Approval mode overridden to \"default\"")));
    const QRegularExpression advice(QStringLiteral("either use `(--[a-z-]+)`"));
    const QRegularExpressionMatch match = advice.match(refusal);
    ASSERT_TRUE(match.hasMatch()) << refusal.toStdString();
    const QString trustFlag = match.captured(1);
    EXPECT_EQ(trustFlag, QStringLiteral("--skip-trust"));

    // Every run, fresh or resumed and in every mode, carries it; the other agents know no such
    // flag and would refuse it.
    for (const PermissionMode mode :
        {PermissionMode::ask, PermissionMode::autoEdit, PermissionMode::fullAuto, PermissionMode::plan}) {
        // Four modes by a fresh and a resumed session give eight command lines for the third
        // provider, and the same eight are checked for each of the other two.
        for (const SessionOptions &options : {SessionOptions {.newSessionId = QStringLiteral("n1")},
                 SessionOptions {.resumeSessionId = QStringLiteral("r1")}}) {
            EXPECT_TRUE(
                resolveRunCommand(geminiProvider(), QStringLiteral("go"), mode, options).args.contains(trustFlag));
            for (const ProviderConfig &other : {claudeProvider(), codexProvider()})
                EXPECT_FALSE(resolveRunCommand(other, QStringLiteral("go"), mode, options).args.contains(trustFlag));
        }
    }
    // Only runs get it: checking the version or listing models trusts no folder.
    EXPECT_FALSE(geminiProvider().detectCommand.contains(trustFlag));
}

TEST(BuiltInProviders, OnlyCodexListsItsModelsThroughACommand)
{
    // Only the second provider has a model-list command; the other two have an empty list.
    EXPECT_TRUE(claudeProvider().modelListCommand.isEmpty());
    EXPECT_EQ(codexProvider().modelListCommand, words({"codex", "debug", "models"}));
    // "gemini models -o json" is no command of Gemini CLI 0.61: it ran a headless turn whose
    // prompt was the word "models" (two requests to the model API), and printed that turn's answer.
    EXPECT_TRUE(geminiProvider().modelListCommand.isEmpty());
}
