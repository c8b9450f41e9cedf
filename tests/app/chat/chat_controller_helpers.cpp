/*
 * Implements the test doubles and the fixture declared in the header. FakeAdapter turns each send
 * into a FakeRun that is appended to the shared FakeAgents, and the test then drives that run's
 * stream; done, error and limit each add one final event and close it. FakeStatusBoard keeps
 * statuses and model limits in hashes, logs every mark as text and emits stateChanged on each
 * change. ChatFixture builds an AppScope whose database and chat controller providers are
 * overridden to use a temporary folder, the fake adapters, a registry over m_configs and whatever
 * replacements the test has set. A test creates a chat, opens its controller, sends, drives the
 * FakeRun and waits for idle; closeScope waits for the database to be released before a new scope
 * may open.
 */
#include "app/chat/chat_controller_helpers.h"

#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/provider_statuses_board.h"
#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "data/agent_session_repository.h"
#include "data/app_database.h"
#include "data/chat_model_repository.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "data/usage_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QProcess>

namespace chat_testing {

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

// Each of done, error and limit adds exactly one last event and then closes the stream, so the
// controller always sees the event before the end of the stream.
void FakeRun::done(std::optional<QString> sessionId, std::optional<QString> result) const
{
    stream->add(DoneEvent {sessionId, result});
    stream->close();
}

void FakeRun::error(const QString &message) const
{
    stream->add(ErrorEvent {message});
    stream->close();
}

void FakeRun::limit(const QString &message) const
{
    stream->add(LimitHitEvent {message});
    stream->close();
}

// adaptersMade counts every adapter built from any config, since all of them share one FakeAgents.
FakeAdapter::FakeAdapter(ProviderConfigPtr config, std::shared_ptr<FakeAgents> agents)
    : CliAdapter(std::move(config))
    , m_agents(std::move(agents))
{
    ++m_agents->adaptersMade;
}

// The run is appended to runs before onSend is called, so a script can already find it through
// last(). m_latest keeps only the newest run, and that is the one cancel acts on.
EventStreamPtr FakeAdapter::send(QString prompt, PermissionMode mode, SessionOptions options, QString folder)
{
    auto run = std::make_shared<FakeRun>();
    run->agentId = config().id;
    run->prompt = prompt;
    run->mode = mode;
    run->options = options;
    run->folder = folder;
    run->stream = EventStream::create();
    m_latest = run;
    m_agents->runs.push_back(run);
    if (m_agents->onSend)
        m_agents->onSend(*run);
    return run->stream;
}

// The run, the agents and the delay are copied into locals before the first co_await, so after the
// sleep the coroutine reads no member of an adapter that may have been destroyed in the meantime.
QCoro::Task<> FakeAdapter::cancel()
{
    const auto run = m_latest;
    const auto agents = m_agents;
    const auto delay = agents->cancelDelay;
    if (delay > std::chrono::milliseconds::zero()) {
        co_await QCoro::sleepFor(delay);
    }
    // A run whose stream was already closed by done, error or limit is left as it is, so cancelled
    // is true only when cancel itself cut the stream.
    if (run && !run->stream->isClosed()) {
        run->cancelled = true;
        run->stream->close();
    }
    // Only delayed cancels are counted. With a zero delay the counter stays unchanged, so a test
    // that waits for slowCancelsEnded == 1 is waiting for the slow kill alone.
    if (delay > std::chrono::milliseconds::zero())
        ++agents->slowCancelsEnded;
}

// Marks are plain strings such as "limited alpha", which the late tests look for exactly.
void FakeStatusBoard::markLimited(const QString &agentId, qint64 resetAt)
{
    marks.append(QStringLiteral("limited %1").arg(agentId));
    setStatus(agentId, ProviderState::limitReached, resetAt);
}

void FakeStatusBoard::markModelLimited(const QString &agentId, const QString &model, qint64 resetAt)
{
    marks.append(QStringLiteral("model limited %1#%2").arg(agentId, model));
    // The key joins agent and model with '#'. For agent "alpha" and model "m1" it is "alpha#m1",
    // and clearModelLimit must be given that whole key.
    m_modelLimits.insert(agentId + QLatin1Char('#') + model, resetAt);
    Q_EMIT stateChanged();
}

void FakeStatusBoard::markSignInNeeded(const QString &agentId, const QString &detail)
{
    marks.append(QStringLiteral("sign in %1: %2").arg(agentId, detail));
    setStatus(agentId, ProviderState::loginRequired);
}

// Returns nullopt when the agent has no budget or no usage repository is attached. Otherwise the
// spending is read from the stored API-key totals each time it is asked, with nothing cached.
QCoro::Task<std::optional<BudgetStatus>> FakeStatusBoard::budgetStatus(QString agentId)
{
    if (!budgets.contains(agentId) || !usage)
        co_return std::nullopt;
    const auto spent = co_await usage->apiKeyTotals(agentId, std::nullopt);
    co_return BudgetStatus {.budget = budgets.value(agentId), .used = spent.totalCostUsd};
}

// No state is kept between checks, so a recheck is the same fresh read.
QCoro::Task<std::optional<BudgetStatus>> FakeStatusBoard::recheckBudget(QString agentId)
{
    co_return co_await budgetStatus(agentId);
}

void FakeStatusBoard::setStatus(
    const QString &agentId, ProviderState state, std::optional<qint64> resetAt, Billing billing)
{
    // An agent seen for the first time starts from a status that holds only its id. Billing is
    // overwritten only when a known value is passed, so a later setStatus call without billing
    // keeps the earlier one.
    auto status = m_statuses.value(agentId, ProviderStatus {.id = agentId});
    status.state = state;
    status.resetAt = resetAt;
    if (billing != Billing::unknown)
        status.billing = billing;
    m_statuses.insert(agentId, status);
    Q_EMIT stateChanged();
}

void FakeStatusBoard::clearModelLimit(const QString &key)
{
    m_modelLimits.remove(key);
    Q_EMIT stateChanged();
}

// The commands use "{prompt}" and "{session}" placeholders. Because there is a resume command and
// there are new-session arguments, a controller can resume these agents and give them a session
// id. Plan mode adds "--plan".
ProviderConfig agentConfig(const QString &id, const QString &name, int priority)
{
    ProviderConfig config;
    config.id = id;
    config.name = name;
    config.runCommand = {id, QStringLiteral("{prompt}")};
    config.resumeCommand = {id, QStringLiteral("--resume"), QStringLiteral("{session}"), QStringLiteral("{prompt}")};
    config.newSessionArgs = {QStringLiteral("--session-id"), QStringLiteral("{session}")};
    config.authErrorPatterns = {QStringLiteral("please log in")};
    config.priority = priority;
    config.permissionFlags.set(PermissionMode::plan, {QStringLiteral("--plan")});
    return config;
}

// Alpha (priority 1) and Beta (priority 2) are the default agents. The scope opens at once, so
// every test starts with a usable scope.
ChatFixture::ChatFixture()
{
    m_projectFolder = m_root.filePath(QStringLiteral("project"));
    QDir().mkpath(m_projectFolder);
    QDir().mkpath(m_root.filePath(QStringLiteral("support")));
    setConfigs({agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1),
        agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2)});
    openScope();
}

ChatFixture::~ChatFixture()
{
    closeScope();
}

// The registry lambda reads m_configs each time it is called, so calling setConfigs before a chat
// is opened changes which agents that controller sees.
void ChatFixture::setConfigs(QList<ProviderConfig> configs)
{
    m_configs.clear();
    for (auto &config : configs)
        m_configs.append(std::make_shared<const ProviderConfig>(std::move(config)));
}

void ChatFixture::openScope()
{
    m_scope = std::make_unique<AppScope>();
    const QString support = m_root.filePath(QStringLiteral("support"));
    // Only a weak pointer is kept, so the fixture does not keep the database open itself;
    // closeScope relies on this when it waits for it to expire.
    m_scope->override(databaseProvider, [this, support](const Ref &ref) {
        auto database = openDatabase(ref, [support] { return support; });
        m_database = database;
        return database;
    });
    // Fixture members are read when a controller is created, so a test must set m_checkpoints,
    // m_adapterFactory, the limits and the board choice before it opens the chat.
    m_scope->override(chatControllerProvider, [this](const Ref &ref, const QString &chatId) {
        auto services = chatServices(ref);
        auto agents = m_agents;
        services.adapterFactory
            = m_adapterFactory ? m_adapterFactory : [agents](ProviderConfigPtr config) -> std::unique_ptr<CliAdapter> {
            return std::make_unique<FakeAdapter>(std::move(config), agents);
        };
        services.registry = [this] {
            return ProviderRegistry(m_configs);
        };
        if (m_checkpoints)
            services.checkpoints = m_checkpoints;
        if (m_projectInstructions)
            services.readProjectInstructions = m_projectInstructions;
        if (m_replyLimit)
            services.replyLimit = *m_replyLimit;
        if (m_replySaveInterval)
            services.replySaveInterval = *m_replySaveInterval;
        services.statusBoard = m_realBoard ? std::shared_ptr<ChatStatusBoard>(std::make_shared<ProviderStatusesBoard>(
                                                 ref.read(providerStatusesProvider)))
                                           : m_board;
        // Connecting the board to the chat's usage repository lets budgetStatus sum stored costs.
        // closeScope resets this pointer so the board no longer holds the repository.
        m_board->usage = services.usage;
        services.clock = [this] {
            return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
        };
        auto controller = std::make_shared<ChatController>(ref, chatId, std::move(services));
        // The controller is started before it is handed out, and open then waits for the load that
        // this starts.
        controller->start();
        return controller;
    });
}

void ChatFixture::closeScope()
{
    if (!m_scope)
        return;
    // First the scope is dropped, then the board's usage pointer. The wait then fails if anything
    // else still holds the database.
    m_scope.reset();
    m_board->usage.reset();
    EXPECT_TRUE(spinUntil([&] { return m_database.expired(); })) << "the database did not close";
}

std::shared_ptr<TranscriptRepository> ChatFixture::transcript()
{
    return repositoryOver<TranscriptRepository>(m_scope->read(databaseProvider));
}

std::shared_ptr<ProjectRepository> ChatFixture::projects()
{
    return repositoryOver<ProjectRepository>(m_scope->read(databaseProvider));
}

QString ChatFixture::createChat()
{
    const auto added = runTask(projects()->addProject(m_projectFolder));
    return runTask(projects()->createSession(added.project.id)).id;
}

Watch<ChatController> ChatFixture::open(const QString &chatId)
{
    auto watch = m_scope->watch(chatControllerProvider, chatId);
    EXPECT_TRUE(spinUntil([&] { return !watch->state().isLoading; })) << "the chat did not load";
    return watch;
}

void ChatFixture::run(QCoro::Task<> task)
{
    runTask(std::move(task));
}

std::shared_ptr<FakeRun> ChatFixture::sendAndWaitForRun(ChatController &controller, const QString &text)
{
    // Returns nullptr when the turn ended without a new run, for example when the chat is missing
    // or the message was refused. Comparing against the count taken before the send ignores runs
    // from earlier turns.
    const auto before = m_agents->runs.size();
    spawn(controller.sendMessage(text));
    EXPECT_TRUE(spinUntil([&] { return m_agents->runs.size() > before || !controller.state().isStreaming; }));
    return m_agents->runs.size() > before ? m_agents->last() : nullptr;
}

void ChatFixture::waitIdle(ChatController &controller)
{
    EXPECT_TRUE(spinUntil([&] { return !controller.state().isStreaming; })) << "the turn did not end";
}

QList<ChatMessage> ChatFixture::storedMessages(const QString &chatId)
{
    return runTask(transcript()->loadLatest(chatId));
}

// Notices are the stored rows with the handoff role, in the order loadLatest returns them.
QStringList ChatFixture::notices(const QString &chatId)
{
    QStringList list;
    for (const auto &message : storedMessages(chatId)) {
        if (message.role == MessageRole::handoff)
            list.append(message.content);
    }
    return list;
}

void ChatFixture::storeSetting(const QString &key, const QString &value)
{
    runTask(m_scope->read(settingsRepositoryProvider)->setString(key, value));
}

// Pointing HOME at the temporary root and turning off the system configuration keeps the machine's
// own git settings out of the repository. These environment changes last for the rest of the
// process.
void ChatFixture::initGitRepo()
{
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("HOME", m_root.path().toUtf8());
    const auto git = [&](const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(m_projectFolder);
        process.start(QStringLiteral("git"), arguments);
        // A fatal gtest assertion inside this lambda only leaves the lambda, so the remaining git
        // commands still run after a failure.
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("test@example.invalid")});
    git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test")});
}

} // namespace chat_testing
