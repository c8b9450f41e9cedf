/*
 * Checks the hint table that agentHint looks up by agent id. Only three exact built-in ids have an
 * entry, and any other id gives a null pointer. It then checks the sign-in, API key and install
 * texts each entry carries, including the optional fields that stay empty, and that every key page
 * is an https page ending at a fixed path.
 */
#include "ui/agents/agent_hint.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(AgentHints, OnlyTheBuiltInAgentsHaveOne)
{
    for (const char *id : {"claude", "codex", "gemini"})
        EXPECT_NE(agentHint(QString::fromLatin1(id)), nullptr) << id;
    // The lookup is exact: an empty id, another case or a trailing space finds nothing.
    for (const char *id : {"", "aider", "Claude", "claude "})
        EXPECT_EQ(agentHint(QString::fromLatin1(id)), nullptr) << id;
}

TEST(AgentHints, WhatEachAgentIsToldToDo)
{
    // The entries are dereferenced without a null check, which relies on the first test showing
    // that these ids have one.
    const AgentHint &claude = *agentHint(u"claude");
    EXPECT_EQ(claude.description, "Anthropic's coding agent");
    EXPECT_EQ(claude.signInCommand, "claude auth login");
    EXPECT_EQ(claude.planWarning, std::nullopt);
    EXPECT_EQ(claude.apiKeyEnv, "ANTHROPIC_API_KEY");
    EXPECT_EQ(claude.apiKeyCommand, "claude auth login --console");
    EXPECT_FALSE(claude.keyViaStdin);
    EXPECT_EQ(claude.apiKeyCommandWindows, std::nullopt);

    // The key goes to codex on standard input, so its printenv form has a PowerShell twin and
    // no environment variable to set.
    const AgentHint &codex = *agentHint(u"codex");
    EXPECT_TRUE(codex.keyViaStdin);
    EXPECT_EQ(codex.apiKeyEnv, std::nullopt);
    EXPECT_EQ(codex.apiKeyCommand, "printenv OPENAI_API_KEY | codex login --with-api-key");
    EXPECT_EQ(codex.apiKeyCommandWindows, "$env:OPENAI_API_KEY | codex login --with-api-key");

    // Gemini is signed in only by key: a warning instead of a sign-in command.
    const AgentHint &gemini = *agentHint(u"gemini");
    EXPECT_EQ(gemini.signInCommand, std::nullopt);
    EXPECT_EQ(gemini.signInHelp, std::nullopt);
    EXPECT_TRUE(gemini.planWarning
        && gemini.planWarning->startsWith(QLatin1StringView("Signing in with a personal Google account")));
    EXPECT_EQ(gemini.apiKeyCommand, std::nullopt);
    EXPECT_EQ(gemini.installCommand, "npm install -g @google/gemini-cli");
}

TEST(AgentHints, KeyPagesAreHttpsPagesAtTheirPaths)
{
    const std::vector<std::pair<const char *, const char *>> cases {
        {"claude", "/settings/keys"}, {"codex", "/api-keys"}, {"gemini", "/apikey"}};
    for (const auto &[id, path] : cases) {
        const AgentHint &hint = *agentHint(QString::fromLatin1(id));
        // keyPage is optional, so its presence is asserted before the pointer-like dereference.
        // Only the scheme and the path ending are checked, not the host.
        ASSERT_TRUE(hint.keyPage) << id;
        EXPECT_TRUE(hint.keyPage->startsWith(QLatin1StringView("https://"))) << id;
        EXPECT_TRUE(hint.keyPage->endsWith(QLatin1StringView(path))) << id;
    }
}
