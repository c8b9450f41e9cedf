#pragma once
// A chat controller over a real database file and project folder, with agents that the test
// drives event by event and a status board the test sets.

#include "app/chat/chat_controller.h"
#include "app/chat/chat_status_board.h"
#include "app/scope/app_scope.h"
#include "conversation/budget/agent_budget.h"
#include "conversation/checkpoint_service.h"
#include "data/app_database.h"
#include "data/usage_repository.h"
#include "harness/qt_printers.h"
#include "models/provider_config.h"
#include "runtime/cli_adapter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace chat_testing {

// One run an agent was asked for, with the stream the test feeds.
struct FakeRun {
    QString agentId;
    QString prompt;
    varnel::PermissionMode mode = varnel::PermissionMode::ask;
    varnel::SessionOptions options;
    QString folder;
    varnel::EventStreamPtr stream;
    bool cancelled = false;

    void text(const QString &chunk) const { stream->add(varnel::TextChunkEvent {chunk}); }
    // A normal end with the agent's session id.
    void done(std::optional<QString> sessionId = std::nullopt, std::optional<QString> result = std::nullopt) const;
    void error(const QString &message) const;
    void limit(const QString &message) const;
};

// Every run of every fake adapter, in order.
struct FakeAgents {
    std::vector<std::shared_ptr<FakeRun>> runs;
    int adaptersMade = 0;
    // Called for each new run, before its stream is returned (to script a whole reply).
    std::function<void(FakeRun &)> onSend;
    // How long a cancel takes to kill the run (a real process takes a while to die).
    std::chrono::milliseconds cancelDelay {0};
    // Cancels that took cancelDelay and have returned, so a test can wait for a slow kill to be over.
    int slowCancelsEnded = 0;

    [[nodiscard]] std::shared_ptr<FakeRun> last() const { return runs.empty() ? nullptr : runs.back(); }
};

class FakeAdapter : public varnel::CliAdapter
{
    Q_OBJECT
public:
    FakeAdapter(varnel::ProviderConfigPtr config, std::shared_ptr<FakeAgents> agents);

    varnel::EventStreamPtr send(
        QString prompt, varnel::PermissionMode mode, varnel::SessionOptions options, QString folder) override;
    QCoro::Task<> cancel() override;

private:
    std::shared_ptr<FakeAgents> m_agents;
    std::shared_ptr<FakeRun> m_latest;
};

class FakeStatusBoard : public varnel::ChatStatusBoard
{
    Q_OBJECT
public:
    QHash<QString, varnel::ProviderStatus> statuses() const override { return m_statuses; }
    QHash<QString, qint64> modelLimits() const override { return m_modelLimits; }
    void markLimited(const QString &agentId, qint64 resetAt) override;
    void markModelLimited(const QString &agentId, const QString &model, qint64 resetAt) override;
    void markSignInNeeded(const QString &agentId, const QString &detail) override;
    QCoro::Task<std::optional<varnel::BudgetStatus>> budgetStatus(QString agentId) override;
    QCoro::Task<std::optional<varnel::BudgetStatus>> recheckBudget(QString agentId) override;

    void setStatus(const QString &agentId, varnel::ProviderState state, std::optional<qint64> resetAt = std::nullopt,
        varnel::Billing billing = varnel::Billing::unknown);
    void clearModelLimit(const QString &key);

    // Budgets by agent id, evaluated in dollars over the agent's stored API-key usage.
    QHash<QString, varnel::AgentBudget> budgets;
    std::shared_ptr<varnel::UsageRepository> usage;
    QStringList marks;

private:
    QHash<QString, varnel::ProviderStatus> m_statuses;
    QHash<QString, qint64> m_modelLimits;
};

// An agent config for tests: id and name, which can resume and take a new session id.
[[nodiscard]] varnel::ProviderConfig agentConfig(const QString &id, const QString &name, int priority);

class ChatFixture : public testing::Test
{
protected:
    ChatFixture();
    ~ChatFixture() override;

    // A new scope over the same database file (as after a restart of the application).
    void openScope();
    void closeScope();

    // A project over the project folder and one chat of it.
    QString createChat();
    // Watches the chat's controller and waits until it has loaded.
    varnel::Watch<varnel::ChatController> open(const QString &chatId);
    [[nodiscard]] varnel::AppScope &scope() { return *m_scope; }

    // Runs the task on the event loop and waits for it.
    void run(QCoro::Task<> task);
    // Starts sendMessage and waits until an attempt of the agents has started (or the turn ended).
    std::shared_ptr<FakeRun> sendAndWaitForRun(varnel::ChatController &controller, const QString &text);
    // Waits until the controller's turn has ended.
    void waitIdle(varnel::ChatController &controller);

    // Stored rows of the chat, oldest first, as a new load reads them.
    QList<varnel::ChatMessage> storedMessages(const QString &chatId);
    // The stored notices of the chat, oldest first.
    QStringList notices(const QString &chatId);
    [[nodiscard]] std::shared_ptr<varnel::TranscriptRepository> transcript();
    [[nodiscard]] std::shared_ptr<varnel::ProjectRepository> projects();
    void storeSetting(const QString &key, const QString &value);

    void initGitRepo();
    void setConfigs(QList<varnel::ProviderConfig> configs);

    QTemporaryDir m_root;
    QString m_projectFolder;
    QList<varnel::ProviderConfigPtr> m_configs;
    std::shared_ptr<FakeAgents> m_agents = std::make_shared<FakeAgents>();
    std::shared_ptr<FakeStatusBoard> m_board = std::make_shared<FakeStatusBoard>();
    // The controllers' clock; the wall clock unless a test sets it.
    std::function<qint64()> m_clock;
    // Replaces the application's restore points (a test whose git fails on purpose).
    std::shared_ptr<varnel::CheckpointService> m_checkpoints;
    // The chat controllers use the application's status board instead of the fake one.
    bool m_realBoard = false;
    // Replaces the fake adapters (a test with the real process adapter).
    std::function<std::unique_ptr<varnel::CliAdapter>(varnel::ProviderConfigPtr)> m_adapterFactory;
    // Replaces the reader of the project's instructions, which each attempt calls just before it
    // stores its reply row.
    std::function<QCoro::Task<QString>(QString)> m_projectInstructions;
    // The controllers' bound on a stored reply and their interval between saves of a running one.
    std::optional<qsizetype> m_replyLimit;
    std::optional<std::chrono::milliseconds> m_replySaveInterval;

private:
    std::unique_ptr<varnel::AppScope> m_scope;
    std::weak_ptr<varnel::AppDatabase> m_database;
};

} // namespace chat_testing
