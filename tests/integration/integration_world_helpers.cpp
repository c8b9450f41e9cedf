/*
 * Builds and tears down the test world. The constructor keeps git away from the machine by
 * replacing environment variables, whose old values it saves, then makes a committed repository in
 * the project folder, configures the three fake agents, opens a scope over the support folder,
 * stores the agents in the settings and waits for them to be read. makeScope may swap in adapters
 * with a custom idle limit and a status controller driven by the fake timers. closeScope waits for
 * the database to be released, so reopenScope starts over the same file; the destructor closes the
 * scope and then restores every saved variable.
 */
#include "integration_world.h"

#include "app/agent_settings_controller.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "data/agent_settings.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "data/project_repository.h"
#include "data/result_row.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "harness/scope_database.h"
#include "runtime/claude_adapter.h"
#include "runtime/codex_adapter.h"
#include "runtime/generic_adapter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace integration_testing {

using namespace varnel;
using testing_support::runTask;

World::World(Options options)
    : m_options(options)
{
    // The fake clock starts at the real time, in whole seconds since the epoch.
    m_timers.now = QDateTime::currentSecsSinceEpoch();
    // Git of this machine and of its user stays out: no system or global configuration, no
    // templates or hooks from elsewhere.
    QDir(m_root.path()).mkpath(QStringLiteral("home/.config"));
    // With HOME and XDG_CONFIG_HOME inside the temporary folder, git finds no user configuration
    // files there.
    setEnv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
    setEnv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("home/.config")).toUtf8());
    setEnv("GIT_CONFIG_NOSYSTEM", "1");
    setEnv("GIT_CONFIG_GLOBAL", "/dev/null");
    setEnv("GIT_TERMINAL_PROMPT", "0");

    QDir(m_root.path()).mkpath(QStringLiteral("project"));
    QDir(m_root.path()).mkpath(QStringLiteral("scripts"));
    QDir(m_root.path()).mkpath(QStringLiteral("support"));
    QDir(m_root.path()).mkpath(QStringLiteral("scratch"));
    // Needs the project folder made just above; the local user name and email let the commit below
    // succeed without any global configuration.
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test User")});
    git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("test@example.invalid")});
    writeProjectFile(QStringLiteral("README.md"), "# A project\n");
    writeProjectFile(QStringLiteral("main.txt"), "first version\n");
    git({QStringLiteral("add"), QStringLiteral("-A")});
    // One commit holding both files, so tests start from a clean tree they can compare against.
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("start")});

    makeAgents();
    makeScope();
    // The agents go in through the settings store before anything reads them, as a user's
    // earlier session would have left them.
    AgentSettings settings;
    const QList<ProviderConfig> &builtIns = AgentSettingsController::builtIns();
    for (const ProviderConfig &builtIn : builtIns)
        settings = settings.withConfig(builtIn.copyWith({.enabled = false}), builtIns);
    for (const ProviderConfig &config : m_agents)
        settings = settings.withConfig(config, builtIns);
    // Blocks until the encoded settings are written under the agents key.
    runTask(m_scope->read(settingsRepositoryProvider)
            ->setString(QString::fromUtf16(settings_keys::agents), settings.encode()));
    waitForAgents();
}

void World::waitForAgents()
{
    // As in the app, whose chats open after the start-up read the stored agents.
    const auto settings = m_scope->read(agentSettingsProvider);
    // A timeout here is a non-fatal failure; the constructor still returns.
    EXPECT_TRUE(testing_support::spinUntil([&] { return settings->isLoaded(); }, std::chrono::seconds(10)))
        << "the stored agents were not read";
}

World::~World()
{
    closeScope();
    // A variable that had a value gets it back; one that was unset before is unset again.
    for (auto it = m_savedEnv.cbegin(); it != m_savedEnv.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void World::setEnv(const char *name, const QByteArray &value)
{
    // Only the first call for a name records its old value, so setting a name twice still restores
    // what it was before the world.
    if (!m_savedEnv.contains(name))
        m_savedEnv.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}

QString World::scratch(const QString &name) const
{
    return m_root.filePath(QStringLiteral("scratch/") + name);
}

void World::makeAgents()
{
    // Each agent runs the fake agent with a script named by its id: id.steps for a fresh run and
    // id-resume.steps, with --resume and the session placeholder, for a resumed one. Detection for
    // every agent plays the shared version.steps.
    const auto agentConfig = [this](const QString &id, const QString &name, OutputFormat format, int priority) {
        ProviderConfig config;
        config.id = id;
        config.name = name;
        config.outputFormat = format;
        config.priority = priority;
        const QString fake = QStringLiteral(FAKE_AGENT_PATH);
        const QString scripts = scriptsFolder() + QLatin1Char('/');
        config.detectCommand = {fake, QStringLiteral("--script"), scripts + QStringLiteral("version.steps")};
        config.runCommand = {fake, QStringLiteral("--script"), scripts + id + QStringLiteral(".steps")};
        config.resumeCommand = {fake, QStringLiteral("--script"), scripts + id + QStringLiteral("-resume.steps"),
            QStringLiteral("--resume"), QStringLiteral("{session}")};
        config.limitPatterns = {QStringLiteral("usage limit"), QStringLiteral("quota exceeded")};
        config.authErrorPatterns = {QStringLiteral("please sign in again")};
        config.permissionFlags = PermissionFlags {
            {PermissionMode::ask, {QStringLiteral("--ask")}}, {PermissionMode::plan, {QStringLiteral("--plan")}}};
        return config;
    };
    ProviderConfig stream = agentConfig(streamAgent, QStringLiteral("Streamer"), OutputFormat::streamJson, 1);
    // With the model m1 this names streamer-m1.steps, the same file as streamScript; m2 gives
    // streamSecondModelScript.
    stream.modelArgs = {QStringLiteral("--script"),
        scriptsFolder() + QLatin1Char('/') + streamAgent + QStringLiteral("-{model}.steps")};
    stream.defaultModel = QStringLiteral("m1");
    stream.fallbackModels = {QStringLiteral("m2")};
    ProviderConfig codex = agentConfig(codexAgent, QStringLiteral("Coder"), OutputFormat::codexJson, 2);
    ProviderConfig plain = agentConfig(plainAgent, QStringLiteral("Plainer"), OutputFormat::plain, 3);
    // The plain agent keeps no resume command.
    plain.resumeCommand.clear();
    m_agents = {stream, codex, plain};
    // The detect command plays this script, which prints a version line.
    steps(QStringLiteral("version.steps"), QStringLiteral("out fake-agent 1.0.0\n"));
}

ProviderConfig World::agent(const QString &id) const
{
    for (const ProviderConfig &config : m_agents) {
        if (config.id == id)
            return config;
    }
    // An unknown id is a non-fatal failure and yields a default configuration.
    ADD_FAILURE() << "no agent " << id.toStdString();
    return {};
}

void World::storeAgent(const ProviderConfig &config)
{
    // Only the local copy with the same id is replaced; the save below runs even when no local
    // copy matched.
    for (ProviderConfig &stored : m_agents) {
        if (stored.id == config.id)
            stored = config;
    }
    runTask(m_scope->read(agentSettingsProvider)->saveAgent(config));
}

void World::makeScope()
{
    m_scope = std::make_unique<AppScope>();
    testing_support::openDatabaseIn(*m_scope, m_root.filePath(QStringLiteral("support")), &m_database);
    // Only with an idle limit: the factory picks the adapter by output format, and plain output
    // falls through to the generic adapter.
    if (const auto idle = m_options.idleTimeout) {
        m_scope->override(cliAdapterFactoryProvider, [idle](const Ref &) {
            return std::make_shared<AdapterFactory>([idle](ProviderConfigPtr config) -> std::unique_ptr<CliAdapter> {
                switch (config->outputFormat) {
                case OutputFormat::streamJson:
                    return std::make_unique<ClaudeAdapter>(std::move(config), *idle);
                case OutputFormat::codexJson:
                    return std::make_unique<CodexAdapter>(std::move(config), *idle);
                case OutputFormat::plain:
                    break;
                }
                return std::make_unique<GenericAdapter>(std::move(config), *idle);
            });
        });
    }
    if (m_options.injectedClock) {
        // The controller captures this world's timers, so they must live as long as the scope; the
        // destructor closes the scope first.
        m_scope->override(providerStatusesProvider, [this](const Ref &ref) {
            return std::make_shared<ProviderStatusesController>(
                ref, ProviderStatusesController::statusCheckerProbe(ref), m_timers.clock(), m_timers.factory());
        });
    }
}

void World::closeScope()
{
    if (!m_scope)
        return;
    // Dropping the scope may leave the database closing later, so this spins until the weak
    // pointer expires, for at most ten seconds.
    m_scope.reset();
    EXPECT_TRUE(testing_support::spinUntil([&] { return m_database.expired(); }, std::chrono::seconds(10)))
        << "the database did not close";
}

void World::reopenScope()
{
    // The settings are not written again, so the new scope reads back the agents stored by the
    // earlier one.
    closeScope();
    makeScope();
    waitForAgents();
}

void World::script(const QString &file, const QString &fixture, const ScriptValues &values)
{
    // Values from the caller are inserted after the base ones, so a key in both takes the caller's
    // value.
    ScriptValues all = baseValues(file);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        all.insert(it.key(), it.value());
    writeScript(scriptsFolder(), file, fixture, all);
}

void World::steps(const QString &file, const QString &steps)
{
    writeSteps(scriptsFolder(), file, steps);
}

ScriptValues World::baseValues(const QString &file) const
{
    return {
        {QStringLiteral("ARGS_FILE"), scratch(file + QStringLiteral(".args"))},
        {QStringLiteral("PROMPT_FILE"), scratch(file + QStringLiteral(".prompt"))},
        {QStringLiteral("FOLDER"), projectFolder()},
    };
}

QString World::promptOf(const QString &file) const
{
    return readText(scratch(file + QStringLiteral(".prompt")));
}

QStringList World::argsOf(const QString &file) const
{
    // One argument per line of the saved file, with empty lines dropped.
    return readText(scratch(file + QStringLiteral(".args"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::shared_ptr<ProjectRepository> World::projects()
{
    return m_scope->read(projectRepositoryProvider);
}

std::shared_ptr<TranscriptRepository> World::transcript()
{
    return m_scope->read(transcriptRepositoryProvider);
}

QList<QStringList> World::query(const QString &sql)
{
    // Runs on the database's own connection and turns every column into text.
    return runTask(m_scope->read(databaseProvider)->run([sql](Connection &connection) {
        QList<QStringList> rows;
        for (const ResultRow &row : connection.query(sql)) {
            QStringList columns;
            for (int i = 0; i < row.size(); ++i)
                columns << row.text(i);
            rows << columns;
        }
        return rows;
    }));
}

ChatSession World::newChat()
{
    const auto repository = projects();
    // The project is added on the first call only and kept across scope reopens; each later call
    // just makes another session in it.
    if (!m_project)
        m_project = runTask(repository->addProject(projectFolder())).project;
    return runTask(repository->createSession(m_project->id));
}

QString World::git(const QStringList &arguments) const
{
    QProcess process;
    process.setWorkingDirectory(projectFolder());
    process.start(QStringLiteral("git"), arguments);
    // Fails after thirty seconds, on a crash or on a nonzero exit, and then answers an empty
    // string.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "git " << arguments.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void World::writeProjectFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(QDir(projectFolder()).filePath(name));
    // A file that cannot be opened, or a write shorter than the bytes, is a non-fatal failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << name.toStdString();
}

QByteArray World::projectFile(const QString &name) const
{
    QFile file(QDir(projectFolder()).filePath(name));
    // A missing or unreadable file gives empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool World::projectFileExists(const QString &name) const
{
    return QFile::exists(QDir(projectFolder()).filePath(name));
}

} // namespace integration_testing
