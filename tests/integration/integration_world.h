#pragma once
// The whole application but its agents: a real AppScope over a database file in a temporary
// folder, a project folder that is a git repository of its own (git configuration of the
// machine and the user kept out), and custom agents stored in the settings whose commands run
// the fake agent with scripts the test writes.

#include "agent_scripts.h"

#include "harness/fake_timers.h"

#include "app/scope/app_scope.h"
#include "models/chat_session.h"
#include "models/project.h"
#include "models/provider_config.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel {
class AppDatabase;
class ProjectRepository;
class TranscriptRepository;
} // namespace varnel

namespace integration_testing {

// The agents of the world, in priority order.
inline const QString streamAgent = QStringLiteral("streamer"); // stream-JSON, models m1 then m2
inline const QString codexAgent = QStringLiteral("coder"); // Codex JSON
inline const QString plainAgent = QStringLiteral("plainer"); // plain text

// The script files their fresh runs play (the stream agent's per model).
inline const QString streamScript = streamAgent + QStringLiteral("-m1.steps");
inline const QString streamSecondModelScript = streamAgent + QStringLiteral("-m2.steps");
inline const QString codexScript = codexAgent + QStringLiteral(".steps");
inline const QString plainScript = plainAgent + QStringLiteral(".steps");

class World
{
public:
    struct Options {
        // The status board's clock and cooldown timers move only when the test says so.
        bool injectedClock = false;
        // The agents' idle limit, when not the application's own.
        std::optional<std::chrono::milliseconds> idleTimeout {};
    };

    explicit World(Options options);
    World()
        : World(Options {})
    { }
    // Closes the scope (waiting for its database) and puts the environment back.
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    [[nodiscard]] varnel::AppScope &scope() { return *m_scope; }
    // The board's clock, starting at the real time; only with Options::injectedClock.
    [[nodiscard]] testing_support::FakeTimers &timers() { return m_timers; }
    [[nodiscard]] QString projectFolder() const { return m_root.filePath(QStringLiteral("project")); }
    [[nodiscard]] QString scriptsFolder() const { return m_root.filePath(QStringLiteral("scripts")); }
    // Where the database file lives (the application-support folder).
    [[nodiscard]] QString supportFolder() const { return m_root.filePath(QStringLiteral("support")); }
    // A path for the test's own files (pid files, recorded prompts).
    [[nodiscard]] QString scratch(const QString &name) const;

    // The configurations stored; made before the scope first reads them.
    [[nodiscard]] const QList<varnel::ProviderConfig> &agents() const { return m_agents; }
    [[nodiscard]] varnel::ProviderConfig agent(const QString &id) const;
    // Replaces one stored agent (through the agent settings the app itself uses).
    void storeAgent(const varnel::ProviderConfig &config);

    // The script an agent plays on its next runs: <id>.steps for a fresh run, <id>-resume.steps
    // for a resumed one, <id>-<model>.steps when the run names a model (this one wins).
    void script(const QString &file, const QString &fixture, const ScriptValues &values);
    void steps(const QString &file, const QString &steps);
    // What the agent's last run of that script file received, as the script saved it.
    [[nodiscard]] QString promptOf(const QString &file) const;
    [[nodiscard]] QStringList argsOf(const QString &file) const;
    // The values every script gets: its own prompt and argument files, the folder.
    [[nodiscard]] ScriptValues baseValues(const QString &file) const;

    // A project over the git folder and a new chat in it.
    varnel::ChatSession newChat();
    [[nodiscard]] const varnel::Project &project() const { return *m_project; }

    [[nodiscard]] std::shared_ptr<varnel::ProjectRepository> projects();
    [[nodiscard]] std::shared_ptr<varnel::TranscriptRepository> transcript();

    // The rows of a query on the app's own connection, each column as text.
    [[nodiscard]] QList<QStringList> query(const QString &sql);

    // Closes the scope as the application does when it ends; then a new one over the same
    // database file, as the next start of the application.
    void closeScope();
    void reopenScope();

    // Runs git in the project folder; answers its standard output, or fails the test.
    QString git(const QStringList &arguments) const;
    void writeProjectFile(const QString &name, const QByteArray &bytes) const;
    [[nodiscard]] QByteArray projectFile(const QString &name) const;
    [[nodiscard]] bool projectFileExists(const QString &name) const;

private:
    void setEnv(const char *name, const QByteArray &value);
    void makeScope();
    void waitForAgents();
    void makeAgents();

    Options m_options;
    testing_support::FakeTimers m_timers;
    QTemporaryDir m_root;
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnv;
    QList<varnel::ProviderConfig> m_agents;
    std::unique_ptr<varnel::AppScope> m_scope;
    std::weak_ptr<varnel::AppDatabase> m_database;
    std::optional<varnel::Project> m_project;
};

} // namespace integration_testing
