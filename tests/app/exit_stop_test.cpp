// The close request: every running chat is stopped at once, a stop that hangs holds the window no
// longer than the limit, and no agent process is left once it is over.

#include "app/chat/chat_controller_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/budgets_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/exit_stop.h"
#include "app/provider_statuses_controller.h"
#include "app/state_test_helpers.h"
#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "harness/gate.h"
#include "harness/process_helpers.h"
#include "platform/child_process.h"
#include "runtime/process_cli_adapter.h"
#include "support/spawn.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

using namespace varnel;
using namespace chat_testing;
using namespace std::chrono_literals;
using testing_support::runQueuedEvents;
using testing_support::spinUntil;

// Runs the exit stop to its end and answers how long it took; endLeftovers counts its calls.
struct ExitRun {
    bool ended = false;
    qint64 elapsedMs = 0;
    int leftoverCalls = 0;
};

class ExitStopTest : public ChatFixture
{
protected:
    ExitRun stopAll(std::chrono::milliseconds limit, std::function<QCoro::Task<>()> endLeftovers = {})
    {
        auto result = std::make_shared<ExitRun>();
        QElapsedTimer clock;
        clock.start();
        auto counted = [result, endLeftovers]() -> QCoro::Task<> {
            ++result->leftoverCalls;
            return endLeftovers ? endLeftovers() : noWork();
        };
        spawn(runStop(scope(), limit, counted, result));
        EXPECT_TRUE(spinUntil([&] { return result->ended; }, 30s));
        result->elapsedMs = clock.elapsed();
        return *result;
    }

    static QCoro::Task<> noWork() { co_return; }

    static QCoro::Task<> runStop(AppScope &scope, std::chrono::milliseconds limit,
        std::function<QCoro::Task<>()> endLeftovers, std::shared_ptr<ExitRun> result)
    {
        co_await stopAgentsOnExit(scope, limit, std::move(endLeftovers));
        result->ended = true;
    }
};

// An agent whose stop takes far longer than the exit may wait; its runs are the fake ones.
class SlowToStopAdapter : public FakeAdapter
{
public:
    using FakeAdapter::FakeAdapter;
    QCoro::Task<> cancel() override
    {
        co_await QCoro::sleepFor(1500ms);
        co_await FakeAdapter::cancel();
    }
};

TEST_F(ExitStopTest, WithNothingRunningTheWindowMayCloseAtOnce)
{
    const ExitRun run = stopAll(5s);
    EXPECT_TRUE(run.ended);
    EXPECT_LT(run.elapsedMs, 1000);
    EXPECT_EQ(run.leftoverCalls, 1);
}

TEST_F(ExitStopTest, EveryRunningChatIsStoppedBeforeTheWindowCloses)
{
    const QString first = createChat();
    const QString second = createChat();
    auto firstChat = open(first);
    auto secondChat = open(second);
    auto firstRun = sendAndWaitForRun(*firstChat.get(), QStringLiteral("one"));
    auto secondRun = sendAndWaitForRun(*secondChat.get(), QStringLiteral("two"));
    ASSERT_TRUE(firstRun && secondRun);
    ASSERT_EQ(scope().read(streamingSessionsProvider)->state().size(), 2);

    const ExitRun run = stopAll(5s);
    EXPECT_TRUE(firstRun->cancelled);
    EXPECT_TRUE(secondRun->cancelled);
    EXPECT_FALSE(firstChat->state().isStreaming);
    EXPECT_FALSE(secondChat->state().isStreaming);
    EXPECT_EQ(run.leftoverCalls, 1);
}

TEST_F(ExitStopTest, AStopThatHangsHoldsTheWindowOnlyUntilTheLimit)
{
    auto agents = m_agents;
    m_adapterFactory = [agents](ProviderConfigPtr config) -> std::unique_ptr<CliAdapter> {
        return std::make_unique<SlowToStopAdapter>(std::move(config), agents);
    };
    closeScope();
    openScope();
    const QString chatId = createChat();
    auto chat = open(chatId);
    ASSERT_TRUE(sendAndWaitForRun(*chat.get(), QStringLiteral("hello")));

    const ExitRun run = stopAll(200ms);
    EXPECT_TRUE(run.ended);
    EXPECT_LT(run.elapsedMs, 1200) << "the window waited for the stop instead of the limit";
    EXPECT_EQ(run.leftoverCalls, 1) << "what the hanging stop left must still be ended";
    // The slow stop goes on past the limit, and the close's wait for the rest of the work counts it.
    EXPECT_TRUE(chat->state().isStreaming);
    testing_support::runTask(settleOnExit(scope(), 10s), 30s);
    EXPECT_FALSE(chat->state().isStreaming) << "the wait for the rest of the work left the stop under way";
}

// A real agent process that starts a child marked by an argument, whose stop never gets to it:
// after the exit stop neither the agent's process group nor the marked child is alive.
class NeverStopsAdapter : public CliAdapter
{
public:
    explicit NeverStopsAdapter(std::unique_ptr<CliAdapter> inner)
        : CliAdapter(inner->configPtr())
        , m_inner(std::move(inner))
    { }
    EventStreamPtr send(QString prompt, PermissionMode mode, SessionOptions options, QString folder) override
    {
        return m_inner->send(std::move(prompt), mode, std::move(options), std::move(folder));
    }
    QCoro::Task<> cancel() override
    {
        // Stands for a stop that does not get through in time.
        co_await QCoro::sleepFor(300ms);
    }

private:
    std::unique_ptr<CliAdapter> m_inner;
};

TEST_F(ExitStopTest, NoAgentProcessIsLeftAfterTheExit)
{
    const QString marker = QStringLiteral("varnel-exit-stop-marker-%1").arg(::getpid());
    const QString pidFile = m_root.filePath(QStringLiteral("agent.pid"));
    const QString childPidFile = m_root.filePath(QStringLiteral("child.pid"));
    const QString script = m_root.filePath(QStringLiteral("script.txt"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("pidfile %1\nchild 60000 %2\nout working\nsleep 60000\n").arg(pidFile, childPidFile).toUtf8());
    file.close();
    auto config = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    config.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), script, marker};
    config.resumeCommand.clear();
    config.newSessionArgs.clear();
    config.outputFormat = OutputFormat::plain;
    setConfigs({config});
    m_adapterFactory = [](ProviderConfigPtr agent) -> std::unique_ptr<CliAdapter> {
        return std::make_unique<NeverStopsAdapter>(createAdapter(std::move(agent)));
    };
    closeScope();
    openScope();

    const QString chatId = createChat();
    auto chat = open(chatId);
    spawn(chat->sendMessage(QStringLiteral("go")));
    ASSERT_TRUE(spinUntil([&] { return testing_support::readPid(childPidFile) > 0; }, 20s));
    const qint64 agentPid = testing_support::readPid(pidFile);
    const qint64 childPid = testing_support::readPid(childPidFile);
    ASSERT_GT(agentPid, 0);
    ASSERT_TRUE(testing_support::processAlive(childPid));

    const ExitRun run = stopAll(200ms, &platform::killAllTrees);
    EXPECT_TRUE(run.ended);
    // The agent leads its own process group; nothing of that group, and no process carrying the
    // agent's marker argument, may remain.
    EXPECT_TRUE(spinUntil([&] { return ::kill(static_cast<pid_t>(-agentPid), 0) != 0; }, 5s))
        << "the agent's process group is still alive";
    EXPECT_FALSE(testing_support::processAlive(childPid));
    EXPECT_TRUE(spinUntil([&] { return !testing_support::processCarries(marker); }, 5s));
    spinUntil([&] { return !chat->state().isStreaming; }, 5s);
}

} // namespace

namespace {

// Status checks that wait at the test's gate; the PATH scan answers at once.
struct GatedProbe {
    testing_support::Gate gate;
    int ended = 0;

    ProviderStatusesController::Probe probe()
    {
        return {[this](ProviderConfigPtr config) { return check(std::move(config)); },
            [](QSet<QString>) -> QCoro::Task<QStringList> {
                co_return QStringList();
            }};
    }

    QCoro::Task<ProviderStatus> check(ProviderConfigPtr config)
    {
        const QString id = config->id;
        co_await gate.pass();
        ++ended;
        co_return ProviderStatus {.id = id, .state = ProviderState::connected, .billing = Billing::plan};
    }
};

struct Settled {
    bool answered = false;
    qint64 afterMs = 0;
};

// Parameters, not captures: the frame keeps them for as long as it runs.
QCoro::Task<> settleInto(AppScope &scope, std::chrono::milliseconds limit, std::shared_ptr<Settled> settled)
{
    QElapsedTimer waited;
    waited.start();
    co_await settleOnExit(scope, limit);
    settled->afterMs = waited.elapsed();
    settled->answered = true;
}

} // namespace

// A close that comes before the stored agent settings are read: reading them starts the status
// checks, and the close waits for those too, answering once the last has ended, or at its limit.
TEST(ExitSettle, TheCloseWaitsForTheChecksALateSettingsReadStartsUntilTheyEndOrTheLimit)
{
    struct Case {
        const char *name;
        bool checksEnd;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        {"the checks end", true, 60s},
        {"the checks hang", false, 400ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state_testing::TestScope t;
        GatedProbe probe;
        t.scope().override(providerStatusesProvider,
            [&probe](const Ref &ref) { return std::make_shared<ProviderStatusesController>(ref, probe.probe()); });
        // The budgets are read first, so that the agent settings' read is the only work under way.
        t.scope().read(budgetsProvider);
        ASSERT_TRUE(spinUntil([&] { return t.scope().keptRunning() == 0; }, 10s));
        std::optional<testing_support::DatabaseHold> hold;
        hold.emplace(*t.scope().read(databaseProvider));
        const auto board = t.scope().read(providerStatusesProvider);
        const int agents = static_cast<int>(t.scope().read(providerRegistryProvider)->configs().size());
        ASSERT_GT(agents, 0);

        auto settled = std::make_shared<Settled>();
        spawn(settleInto(t.scope(), c.limit, settled));
        runQueuedEvents();
        EXPECT_FALSE(settled->answered) << "the agent settings are still being read";

        // The read ends and starts a full refresh, whose checks wait at the gate.
        hold.reset();
        ASSERT_TRUE(spinUntil([&] { return probe.gate.arrived() == agents || settled->answered; }, 10s));
        if (c.checksEnd) {
            runQueuedEvents();
            EXPECT_FALSE(settled->answered) << "the checks under way were not waited for";
            probe.gate.open();
            // Far below the limit: the answer comes from the last check's end.
            ASSERT_TRUE(spinUntil([&] { return settled->answered; }, 10s));
            EXPECT_EQ(probe.ended, agents);
            EXPECT_FALSE(board->isRefreshing()) << "the close answered before the refresh had ended";
        } else {
            ASSERT_TRUE(spinUntil([&] { return settled->answered; }, 10s));
            EXPECT_GE(settled->afterMs, c.limit.count());
            EXPECT_EQ(probe.ended, 0);
            EXPECT_GT(t.scope().keptRunning(), 0);
            // Let the checks end, so the scope closes over nothing suspended.
            probe.gate.open();
            EXPECT_TRUE(spinUntil([&] { return t.scope().keptRunning() == 0; }, 10s));
        }
    }
}
