/*
 * Builds the AgentStatesWorld before the status board exists. It puts two dummy programs first on
 * PATH, swaps in a status checker with longer time-outs, stores cooldowns, usage, a budget and six
 * agent configs, and creates a project with one chat. Relay's version check runs a script that
 * either sleeps or waits for a release file, so a test decides when relay answers. waitForChecks
 * and waitForAllChecks poll the board's state. The destructor releases relay, waits for the board
 * to stop refreshing and restores PATH.
 */
#include "ui/agent_states_world.h"

#include "harness/async_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/budgets_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "app/runtime_providers.h"
#include "app/workspace_controller.h"
#include "conversation/budget/agent_budget.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "data/usage_repository.h"
#include "models/chat_session.h"
#include "models/provider_config.h"
#include "runtime/command_runner.h"
#include "runtime/provider_registry.h"
#include "runtime/status_checker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace view_testing {

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Writes a shell script that only exits 0 and makes it owner-executable, so its name is found on
// the search path. A failed open or write is reported as a test failure, not thrown.
void writeProgram(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\nexit 0\n") < 0)
        ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An agent whose commands name its own program, run as the fake agent through the custom
// executable path, so that texts naming the program read like a real agent's.
ProviderConfig scriptedAgent(const QString &id, const QString &name, const QString &versionScript,
    const std::optional<QString> &signInScript = {})
{
    // Every command names id-cli, but customExecutablePath points at the fake agent program, which
    // is given the step script after --script.
    const QString program = id + QStringLiteral("-cli");
    ProviderConfig config;
    config.id = id;
    config.name = name;
    config.outputFormat = OutputFormat::plain;
    config.priority = 2;
    config.runCommand = {program};
    config.customExecutablePath = QStringLiteral(FAKE_AGENT_PATH);
    config.detectCommand = {program, QStringLiteral("--script"), versionScript};
    // Without a sign-in script the config gets no authCheckCommand.
    if (signInScript)
        config.authCheckCommand = {program, QStringLiteral("--script"), *signInScript};
    return config;
}

// Adapts the cooldown repository to the reset lookup that StatusChecker takes; the shared_ptr
// parameter keeps the repository alive across a suspended lookup.
QCoro::Task<std::optional<qint64>> storedReset(std::shared_ptr<CooldownRepository> cooldowns, QString key)
{
    co_return co_await cooldowns->getResetAt(std::move(key));
}

} // namespace

AgentStatesWorld::AgentStatesWorld(Options options)
{
    ViewWorld &world = m_world;
    AppScope &scope = world.scope();
    // Reset times are absolute seconds, 90, 45 and 150 minutes from now; for limited that is now +
    // 5400.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_states.limitedUntil = now + 90 * 60;
    m_states.fastModelUntil = now + 45 * 60;
    m_states.bigModelUntil = now + 150 * 60;

    const QString bin = world.path(QStringLiteral("bin"));
    writeProgram(bin, QStringLiteral("aider"));
    writeProgram(bin, QStringLiteral("goose"));
    // PATH is saved only if it is set, so the destructor can tell an unset PATH from an empty one
    // and restore either exactly.
    if (qEnvironmentVariableIsSet("PATH"))
        m_savedPath = qgetenv("PATH");
    // bin goes first; with PATH unset the value is just bin followed by a colon.
    qputenv("PATH", (bin + QLatin1Char(':')).toUtf8() + m_savedPath.value_or(QByteArray()));

    const QString version = world.writeScript(QStringLiteral("version.steps"), "out agent-cli 2.3.1\n");
    m_releaseCheck = QDir(world.path(QStringLiteral("relay"))).filePath(QStringLiteral("release"));
    // With slowCheck the script's first step is sleep followed by its millisecond count. Otherwise
    // relay waits for the release file that letRelayAnswer creates.
    const QByteArray wait = options.slowCheck
        ? QByteArray("sleep ") + QByteArray::number(qint64(options.slowCheck->count()))
        : QByteArray("wait-for ") + m_releaseCheck.toUtf8();
    const QString slow = world.writeScript(QStringLiteral("slow.steps"), wait + "\nout relay-cli 0.9.0\n");
    // The app gives a version check 10 s; a held check must not end by that limit in a slow test.
    EXPECT_FALSE(scope.exists(statusCheckerProvider)) << "the checker was made before the world";
    // The replacement keeps runCommand and the system clock, looks cooldowns up through
    // storedReset, and uses durations of 10 minutes and 15 seconds. The lambda captures cooldowns
    // and copies it into each lookup.
    scope.override(statusCheckerProvider, [](const Ref &ref) {
        auto cooldowns = ref.watch(cooldownRepositoryProvider);
        return std::make_shared<StatusChecker>(
            runCommand, [cooldowns](QString key) { return storedReset(cooldowns, std::move(key)); },
            StatusChecker::systemClock(), std::chrono::minutes(10), std::chrono::seconds(15));
    });
    const QString signedOut = world.writeScript(QStringLiteral("signed-out.steps"), "out {\"loggedIn\": false}\n");
    const QString apiKey = world.writeScript(QStringLiteral("api-key.steps"), "out Logged in: API key configured\n");

    ProviderConfig relay = scriptedAgent(QStringLiteral("relay"), QStringLiteral("Relay CLI"), slow);
    relay.modelArgs = {QStringLiteral("--model"), QStringLiteral("{model}")};
    ProviderConfig missing;
    missing.id = QStringLiteral("missing");
    missing.name = QStringLiteral("Missing CLI");
    missing.priority = 2;
    missing.runCommand = {QStringLiteral("varnel-missing-cli")};
    missing.detectCommand = {QStringLiteral("varnel-missing-cli"), QStringLiteral("--version")};
    ProviderConfig signIn = scriptedAgent(QStringLiteral("signin"), QStringLiteral("Sign-in CLI"), version, signedOut);
    ProviderConfig limited = scriptedAgent(QStringLiteral("limited"), QStringLiteral("Limited CLI"), version);
    ProviderConfig budget = scriptedAgent(QStringLiteral("budget"), QStringLiteral("Budget CLI"), version, apiKey);
    // Budget's sign-in script prints a line containing this pattern.
    budget.apiKeyAuthPatterns = {QStringLiteral("API key")};

    // Everything the checks read is stored before the board is made, so its first full check
    // finds it.
    const auto cooldowns = scope.read(cooldownRepositoryProvider);
    // Agent cooldowns are stored under the bare id, and model cooldowns under id#model.
    runTask(cooldowns->setCooldown(QStringLiteral("limited"), m_states.limitedUntil, QStringLiteral("usage limit")));
    runTask(cooldowns->setCooldown(QStringLiteral("fake#fast-model"), m_states.fastModelUntil, std::nullopt));
    runTask(cooldowns->setCooldown(QStringLiteral("limited#big-model"), m_states.bigModelUntil, std::nullopt));
    runTask(scope.read(usageRepositoryProvider)
            ->add({.apiKey = true,
                .costUsd = 5.0,
                .inputTokens = 1000,
                .outputTokens = 100,
                .providerId = QStringLiteral("budget")}));
    runTask(scope.read(budgetsProvider)
            ->setBudget(QStringLiteral("budget"), AgentBudget {.kind = BudgetKind::usd, .limit = 5}));
    const auto agents = scope.read(agentSettingsProvider);
    // fake starts from the registry's config; copyWith changes only the model arguments and the
    // default model.
    ProviderConfig fake = *scope.read(providerRegistryProvider)->byId(fakeAgentId);
    fake = fake.copyWith({.modelArgs = QStringList {QStringLiteral("--model"), QStringLiteral("{model}")},
        .defaultModel = QStringLiteral("fake-large")});
    // Each save finishes before the next, because runTask spins until its task is over.
    for (const ProviderConfig &config : {fake, relay, missing, signIn, limited, budget})
        runTask(agents->saveAgent(config));

    const auto projects = scope.read(projectRepositoryProvider);
    const Project project = runTask(projects->addProject(world.path(QStringLiteral("project")))).project;
    const ChatSession chat = runTask(projects->createSession(project.id));
    runTask(projects->setActiveProvider(chat.id, fakeAgentId));
    m_states.chatId = chat.id;

    // Reading the provider makes the board, after all the data above has been stored.
    scope.read(providerStatusesProvider);
    if (options.openChat) {
        scope.read(workspaceControllerProvider)->openChat(chat);
        const auto controller = scope.read(chatControllerProvider, chat.id);
        // spinUntil uses its default limit of 5 s here.
        EXPECT_TRUE(spinUntil([&] { return controller->state().activeProviderId == fakeAgentId; }))
            << "the chat did not take its agent";
    }
}

AgentStatesWorld::~AgentStatesWorld()
{
    // A held check is let go and waited for, so that no check is left running with the world.
    letRelayAnswer();
    if (m_savedPath)
        qputenv("PATH", *m_savedPath);
    else
        qunsetenv("PATH");
}

void AgentStatesWorld::waitForChecks()
{
    const auto board = scope().read(providerStatusesProvider);
    const auto checked = [&] {
        const auto &state = board->state();
        for (const auto &[id, status] : state.statuses) {
            // relay is skipped because its check may still be held.
            if (id != QLatin1String("relay") && status.state == ProviderState::checking)
                return false;
        }
        // Nine statuses are the six saved agents plus the three disabled built-ins; the two
        // detected agents are aider and goose; the two model limits are fast-model and big-model.
        return state.statuses.size() == 9 && state.detectedAgents.size() == 2 && state.modelLimits.size() == 2;
    };
    EXPECT_TRUE(spinUntil(checked, std::chrono::seconds(15))) << "the agents were not checked";
}

void AgentStatesWorld::waitForAllChecks()
{
    waitForChecks();
    letRelayAnswer();
}

void AgentStatesWorld::letRelayAnswer()
{
    // Creating the empty release file ends a relay check waiting on it; with slowCheck the file
    // changes nothing.
    QFile release(m_releaseCheck);
    if (!release.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << m_releaseCheck.toStdString();
    release.close();
    const auto board = scope().read(providerStatusesProvider);
    // Once relay's held check is released, the board's full check can end; this waits up to 20 s
    // for it.
    EXPECT_TRUE(spinUntil([&] { return !board->isRefreshing(); }, std::chrono::seconds(20)))
        << "the full check did not finish";
}

} // namespace view_testing
