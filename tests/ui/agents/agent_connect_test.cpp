/*
 * Tests three things: the connect dialog's text blocks for each agent and shell style, the line
 * that reports whether an environment variable is set, and the hand-over that passes a pasted API
 * key to an agent CLI's login. The text tests call agentConnectTexts directly for each PathStyle.
 * The status and hand-over tests run against a ViewWorld scope and wait on the event loop with
 * spinUntil, because their results arrive later. The hand-over fixture drives a fake agent whose
 * login follows a step script named through FAKE_AGENT_SCRIPT, so each test can choose what the
 * CLI prints, how it exits and what it receives.
 */
#include "ui/view_world.h"

#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "harness/async_helpers.h"
#include "ui/agents/agent_connect_model.h"
#include "ui/agents/agent_connect_texts.h"
#include "ui/agents/api_key_hand_over.h"
#include "ui/agents/env_var_status.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

TEST(AgentConnectTexts, EachAgentGetsTheBlocksOfItsHint)
{
    // Both path styles must give the same blocks here. Only the commands tied to a shell differ,
    // and the next test checks those.
    for (const platform::PathStyle system : {platform::PathStyle::windows, platform::PathStyle::posix}) {
        SCOPED_TRACE(system == platform::PathStyle::windows ? "Windows" : "POSIX");
        // An id with no hint gets hasHint false and only noHintText, which uses the display name
        // passed in. Every command field stays empty.
        const AgentConnectTexts custom = agentConnectTexts("aider", "Aider", system);
        EXPECT_EQ(custom.title, "Connect Aider");
        EXPECT_FALSE(custom.hasHint);
        EXPECT_EQ(custom.noHintText,
            "Sign in to Aider in a terminal the way its documentation describes. Varnel uses whatever login the CLI "
            "has.");
        EXPECT_EQ(custom.keyPipeCommand, "");
        EXPECT_EQ(custom.envCommand, "");

        // For this agent the key goes to the CLI on stdin, so keyViaStdin is set and the
        // environment-variable fields stay empty.
        const AgentConnectTexts codex = agentConnectTexts("codex", "Codex CLI", system);
        EXPECT_TRUE(codex.hasHint);
        EXPECT_EQ(codex.intro,
            "Varnel uses the login you set up in the CLI. It never sees your password and never saves your keys.");
        EXPECT_EQ(codex.signInCommand, "codex login");
        EXPECT_EQ(codex.signInHelp, "Opens your browser to sign in with your ChatGPT plan.");
        EXPECT_EQ(codex.planWarning, "");
        EXPECT_EQ(codex.keyPage, "Create a key at https://platform.openai.com/api-keys");
        EXPECT_TRUE(codex.keyViaStdin);
        EXPECT_EQ(codex.stdinSaveLabel, "Save in Codex CLI");
        EXPECT_EQ(codex.apiKeyCommand, "");
        EXPECT_EQ(codex.envName, "");

        // This agent takes a key through a console sign-in command and a profile variable instead
        // of stdin, so keyPipeCommand is empty on both systems.
        const AgentConnectTexts claude = agentConnectTexts("claude", "Claude Code", system);
        EXPECT_EQ(claude.signInCommand, "claude auth login");
        EXPECT_FALSE(claude.keyViaStdin);
        EXPECT_EQ(claude.keyPipeCommand, "");
        EXPECT_EQ(claude.apiKeyCommand, "claude auth login --console");
        EXPECT_EQ(claude.apiKeyCommandHelp,
            "Signs in to your developer account in the browser; usage is billed to it instead of your plan.");
        EXPECT_EQ(claude.envIntro, "Or add a key to your shell profile, then restart Varnel:");
        EXPECT_EQ(claude.envNote, "While ANTHROPIC_API_KEY is set, Claude Code uses the key instead of your plan.");

        // No sign-in or key command here: planWarning and the environment block are the texts it
        // gets, and envNote is empty.
        const AgentConnectTexts gemini = agentConnectTexts("gemini", "Gemini CLI", system);
        EXPECT_TRUE(gemini.planWarning.startsWith("Signing in with a personal Google account"));
        EXPECT_EQ(gemini.signInCommand, "");
        EXPECT_EQ(gemini.apiKeyCommand, "");
        EXPECT_EQ(gemini.envIntro, "Add your key to your shell profile, then restart Varnel:");
        EXPECT_EQ(gemini.envNote, "");
    }
}

TEST(AgentConnectTexts, CommandsAreForTheShellOfTheSystemItRunsOn)
{
    // Each row fixes the pipe intro, pipe command and environment command for one id on one
    // system. An empty string means that block is not shown.
    struct Case {
        const char *agent;
        platform::PathStyle system;
        const char *keyPipeIntro;
        const char *keyPipeCommand;
        const char *envCommand;
    };
    const Case cases[] = {
        // The printenv form is never shown on Windows: the key field and the PowerShell form take
        // its place.
        {"codex", platform::PathStyle::windows, "Or in PowerShell:", "$env:OPENAI_API_KEY | codex login --with-api-key",
            ""},
        {"codex", platform::PathStyle::posix,
            "Or in a terminal:", "printenv OPENAI_API_KEY | codex login --with-api-key", ""},
        {"claude", platform::PathStyle::windows, "", "", "setx ANTHROPIC_API_KEY \"your-key\""},
        {"claude", platform::PathStyle::posix, "", "", "export ANTHROPIC_API_KEY=\"your-key\""},
        {"gemini", platform::PathStyle::windows, "", "", "setx GEMINI_API_KEY \"your-key\""},
        {"gemini", platform::PathStyle::posix, "", "", "export GEMINI_API_KEY=\"your-key\""},
    };
    for (const Case &c : cases) {
        const AgentConnectTexts texts = agentConnectTexts(QString::fromLatin1(c.agent), "Agent", c.system);
        SCOPED_TRACE(
            testing::Message() << c.agent << (c.system == platform::PathStyle::windows ? " Windows" : " POSIX"));
        EXPECT_EQ(texts.keyPipeIntro, c.keyPipeIntro);
        EXPECT_EQ(texts.keyPipeCommand, c.keyPipeCommand);
        EXPECT_EQ(texts.envCommand, c.envCommand);
    }
}

TEST(EnvVarStatusLine, ShowsNothingUntilItKnowsThenWhetherTheVariableIsSet)
{
    ViewWorld world;
    // A value of only spaces counts as not set, so the blank case expects the same wording as the
    // missing one.
    qputenv("VARNEL_TEST_KEY_SET", "x");
    qputenv("VARNEL_TEST_KEY_BLANK", "   ");
    struct Case {
        const char *name;
        bool set;
        QString text;
    };
    for (const Case &c : {Case {"VARNEL_TEST_KEY_SET", true, "VARNEL_TEST_KEY_SET is set"},
             Case {"VARNEL_TEST_KEY_BLANK", false, "VARNEL_TEST_KEY_BLANK is not set"},
             Case {"VARNEL_TEST_KEY_MISSING", false, "VARNEL_TEST_KEY_MISSING is not set"}}) {
        EnvVarStatus status;
        status.setName(QString::fromLatin1(c.name));
        status.setScope(&world.scope());
        // isKnown is false until the check ends, and the line shows nothing until then, so the
        // test waits before it reads isSet.
        ASSERT_TRUE(spinUntil([&] { return status.isKnown(); })) << c.name;
        EXPECT_EQ(status.isSet(), c.set) << c.name;
        EXPECT_EQ(status.text(), c.text) << c.name;
    }

    // Remembered until "Done" makes every check read again.
    EnvVarStatus status;
    status.setName("VARNEL_TEST_KEY_MISSING");
    status.setScope(&world.scope());
    // The loop above already checked this name while it was missing. The new status still reports
    // it unset after the variable gets a value, so it reports the earlier result rather than
    // reading the variable again.
    qputenv("VARNEL_TEST_KEY_MISSING", "now");
    ASSERT_TRUE(spinUntil([&] { return status.isKnown(); }));
    EXPECT_FALSE(status.isSet());
    // done() on a connect model in the same scope makes every check read again. That reaches this
    // status too, although it has nothing to do with the model's agent id.
    AgentConnectModel connect;
    connect.setAgentId("claude");
    connect.setScope(&world.scope());
    connect.done();
    EXPECT_TRUE(spinUntil([&] { return status.isSet(); }));
    // Cleared so that later tests in the same process do not see these variables.
    qunsetenv("VARNEL_TEST_KEY_SET");
    qunsetenv("VARNEL_TEST_KEY_BLANK");
    qunsetenv("VARNEL_TEST_KEY_MISSING");
}

namespace {

// Each test gets a fresh ViewWorld and a hand-over bound to the fake agent. SetUp gives the
// hand-over its id and scope before any save call. world is declared before handOver, so it is
// built first and destroyed last, and the scope stays valid for the hand-over's lifetime.
class ApiKeyHandOverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        handOver.setAgentId(fakeAgentId);
        handOver.setScope(&world.scope());
    }
    // Cleared after each test so that a later fake agent does not play this test's steps.
    void TearDown() override { qunsetenv("FAKE_AGENT_SCRIPT"); }

    // The fake agent's login plays this script (its arguments are fixed, so it comes through the
    // environment).
    void loginPlays(const QByteArray &steps)
    {
        const QString path = world.path("login") + "/login.steps";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(steps);
        file.close();
        // The variable is set only after the file is written and closed, so the login finds the
        // whole script when it runs.
        qputenv("FAKE_AGENT_SCRIPT", path.toUtf8());
    }

    ViewWorld world;
    ApiKeyHandOver handOver;
};

} // namespace

TEST_F(ApiKeyHandOverTest, ASavedKeyIsReportedWithoutACopyAndTheAgentsAreCheckedAgain)
{
    const QString received = world.path("login") + "/received";
    // The save-stdin step writes whatever the CLI read on stdin to `received`, so the test can
    // compare it with the pasted key.
    loginPlays(("save-stdin " + received + "\n").toUtf8());
    QSignalSpy ended(&handOver, &ApiKeyHandOver::attemptEnded);
    // The spy is attached only after any refresh in flight has finished, so a stateChanged it sees
    // later comes from the save.
    const auto statuses = world.scope().read(providerStatusesProvider);
    spinUntil([&] { return !statuses->isRefreshing(); });
    QSignalSpy refreshed(statuses.get(), &ProviderStatusesController::stateChanged);

    EXPECT_EQ(handOver.saveLabel(), "Save in Fake Agent");
    // The key has spaces and a newline around it. The CLI must receive only "sk-pasted-key", which
    // is checked below.
    EXPECT_TRUE(handOver.save("  sk-pasted-key \n"));
    EXPECT_TRUE(handOver.isSaving());
    EXPECT_EQ(handOver.saveLabel(), "Saving\u2026");
    // Enter again while the CLI runs starts nothing.
    EXPECT_FALSE(handOver.save("sk-other"));

    // A real process runs, so the wait is 15 s rather than the default.
    ASSERT_TRUE(spinUntil([&] { return ended.count() == 1; }, 15s));
    EXPECT_FALSE(handOver.isSaving());
    EXPECT_TRUE(handOver.succeeded());
    EXPECT_EQ(handOver.message(), "Saved in Fake Agent. Varnel did not keep a copy.");
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == "sk-pasted-key") << "the CLI did not get the trimmed key";
    // After a successful save the provider statuses refresh, so the agents' sign-in state is read
    // again.
    EXPECT_TRUE(spinUntil([&] { return refreshed.count() > 0; }));
}

TEST_F(ApiKeyHandOverTest, ABlankKeyStartsNothing)
{
    // A null string and a string of only white space are both refused before any process starts.
    // isSaving stays false and no message is set.
    for (const QString &key : {QString(), QStringLiteral("   \t")}) {
        EXPECT_FALSE(handOver.save(key));
        EXPECT_FALSE(handOver.isSaving());
        EXPECT_EQ(handOver.message(), "");
    }
}

TEST_F(ApiKeyHandOverTest, AFailureIsTheMessageWithTheKeyMasked)
{
    // The script writes an error line to stderr, echoes the key it read from stdin, then exits
    // with 1.
    loginPlays("err Invalid key:\necho-stdin\nexit 1\n");
    QSignalSpy ended(&handOver, &ApiKeyHandOver::attemptEnded);
    ASSERT_TRUE(handOver.save("sk-secret-1"));
    ASSERT_TRUE(spinUntil([&] { return ended.count() == 1; }, 15s));
    EXPECT_FALSE(handOver.succeeded());
    EXPECT_FALSE(handOver.message().contains("sk-secret-1")) << "the key is shown back";
    // The message keeps the error line, then a blank line, then eight mask characters where the
    // eleven-character key was echoed.
    EXPECT_EQ(handOver.message(), "Invalid key:\n\n\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
}
