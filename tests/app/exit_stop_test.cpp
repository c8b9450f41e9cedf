// The close request: every running chat is stopped at once, a stop that hangs holds the window no
// longer than the limit, and no agent process is left once it is over.

#include "app/chat/chat_controller_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/exit_stop.h"
#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "platform/child_process.h"
#include "runtime/process_cli_adapter.h"
#include "support/spawn.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

using namespace varnel;
using namespace chat_testing;
using namespace std::chrono_literals;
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
    // The slow stop finishes on its own later; let it, so the chat is not torn down under it.
    EXPECT_TRUE(spinUntil([&] { return !chat->state().isStreaming; }, 10s));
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

// Parameters, not captures: the frame keeps them for as long as it runs.
QCoro::Task<> takeAWhile(std::chrono::milliseconds takes, bool *ended)
{
    co_await QCoro::sleepFor(takes);
    *ended = true;
}

} // namespace

TEST_F(ExitStopTest, SettlingWaitsForTheOtherWorkEvenWhenItBeginsLateButNotPastTheLimit)
{
    const auto agents = scope().read(agentSettingsProvider);
    ASSERT_TRUE(spinUntil([&] { return agents->isLoaded(); }, 10s));
    struct Case {
        const char *name;
        std::optional<std::chrono::milliseconds> startsAfter; // no other work without one
        std::chrono::milliseconds takes;
        std::chrono::milliseconds limit;
        bool waitedForIt;
    };
    const Case cases[] = {
        {"nothing else runs", std::nullopt, 0ms, 5s, false},
        {"work under way", 0ms, 400ms, 5s, true},
        {"work that begins once the settling has begun", 100ms, 300ms, 5s, true},
        {"work that outlasts the limit", 0ms, 3s, 500ms, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int others = runningSpawnedTasks();
        bool ended = false;
        if (c.startsAfter == 0ms)
            spawn(takeAWhile(c.takes, &ended));
        else if (c.startsAfter)
            QTimer::singleShot(*c.startsAfter, [&c, &ended] { spawn(takeAWhile(c.takes, &ended)); });
        QElapsedTimer waited;
        waited.start();
        testing_support::runTask(settleOnExit(scope(), others, c.limit), 30s);
        EXPECT_EQ(ended, c.waitedForIt);
        if (!c.startsAfter) {
            EXPECT_LT(waited.elapsed(), 2000);
        } else if (c.waitedForIt) {
            EXPECT_GE(waited.elapsed(), (*c.startsAfter + c.takes).count() * 9 / 10);
        } else {
            EXPECT_GE(waited.elapsed(), c.limit.count() * 9 / 10);
            EXPECT_LT(waited.elapsed(), c.takes.count());
        }
        testing_support::letSpawnedTasksFinish();
    }
}
