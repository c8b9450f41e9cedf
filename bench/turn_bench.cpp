// A whole turn through the chat controller of a real scope (database file, git project with a
// restore point, stored agent, the reply streamed, settled and stored) against the same fake
// agent run directly through its adapter, in the same iteration. The agent streams 200 KB of
// stream-JSON text over 2 seconds; a second benchmark streams 1, 10 and 100 MB as fast as it can,
// so the reply's size shows in the ratio. Counters: both times, the time the app adds per turn,
// their ratio, the peak memory (resident) the turn reached above where it started, and the
// processor time and page faults of the thread that reads the output, for both.

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "data/agent_settings.h"
#include "data/project_repository.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "harness/scope_database.h"
#include "runtime/process_cli_adapter.h"
#include "support/spawn.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace varnel;

namespace {

constexpr int deltaCount = 40;
constexpr int deltaChars = 5000;
constexpr int pauseMs = 2000 / deltaCount;

QString plainText(qsizetype chars)
{
    QString text;
    while (text.size() < chars)
        text += QStringLiteral("The reply goes on with one more plain sentence of text. ");
    text.truncate(chars);
    return text;
}

const QString initLine
    = QStringLiteral("out {\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"bench-1\",\"model\":\"m1\"}\n");
const QString resultLine
    = QStringLiteral("out {\"type\":\"result\",\"is_error\":false,\"result\":\"\",\"session_id\":\"bench-1\","
                     "\"total_cost_usd\":0.01,\"usage\":{\"input_tokens\":100,\"output_tokens\":50000}}\n");

QString deltaLine(const QString &text)
{
    return QStringLiteral("{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\","
                          "\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"%1\"}}}")
        .arg(text);
}

// What the agent prints, and how many characters of reply that makes.
struct Script {
    QString steps;
    qsizetype replyChars = 0;
};

Script streamingScript()
{
    const QString text = plainText(deltaChars);
    QString steps = initLine;
    for (int i = 0; i < deltaCount; ++i) {
        steps += QStringLiteral("out ") + deltaLine(text) + QLatin1Char('\n');
        steps += QStringLiteral("sleep %1\n").arg(pauseMs);
    }
    return {steps + resultLine, qsizetype(deltaCount) * deltaChars};
}

// About the given number of megabytes of reply, in deltas of 64 KB, without pauses.
Script sizedScript(int megabytes)
{
    constexpr int chunk = 64 * 1024;
    const int deltas = megabytes * 16;
    return {initLine + QStringLiteral("repeat %1 ").arg(deltas) + deltaLine(plainText(chunk)) + QLatin1Char('\n')
            + resultLine,
        qsizetype(deltas) * chunk};
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

void git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(60000);
}

// Resident memory now and its peak since the last reset, in kilobytes (Linux).
qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// What this thread (the one that reads the agent's output) has cost so far: its minor page
// faults and its processor time, in milliseconds, all of it and the part in the kernel. On a
// loaded machine these vary far less than the wall-clock times.
struct ThreadCost {
    double faults = 0;
    double cpuMs = 0;
    double systemMs = 0;

    ThreadCost &operator+=(const ThreadCost &other)
    {
        faults += other.faults;
        cpuMs += other.cpuMs;
        systemMs += other.systemMs;
        return *this;
    }
    ThreadCost operator-(const ThreadCost &other) const
    {
        return {faults - other.faults, cpuMs - other.cpuMs, systemMs - other.systemMs};
    }
};

double milliseconds(const timeval &time)
{
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

ThreadCost threadCost()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return {double(usage.ru_minflt), milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime),
        milliseconds(usage.ru_stime)};
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Runs the event loop until done() holds, woken by the given object's signal or by a timer.
template<typename Object, typename Signal>
void waitUntil(Object *sender, Signal signal, const std::function<bool()> &done)
{
    QEventLoop loop;
    const auto connection = QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    if (!done())
        loop.exec();
    QObject::disconnect(connection);
}

class TurnWorld
{
public:
    // withGit: the project is a git repository, so each turn first takes a restore point.
    TurnWorld(bool withGit, Script script)
        : m_replyChars(script.replyChars)
    {
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        QDir root(m_root.path());
        for (const char *folder : {"home", "project/src", "support"})
            root.mkpath(QString::fromLatin1(folder));
        m_project = m_root.filePath(QStringLiteral("project"));
        for (int i = 0; i < 50; ++i)
            write(m_project + QStringLiteral("/src/file%1.txt").arg(i), QByteArray(2000, 'a' + i % 26));
        if (withGit) {
            git(m_project, {QStringLiteral("init"), QStringLiteral("-q")});
            git(m_project, {QStringLiteral("add"), QStringLiteral("-A")});
            git(m_project,
                {QStringLiteral("-c"), QStringLiteral("user.name=Bench"), QStringLiteral("-c"),
                    QStringLiteral("user.email=bench@example.invalid"), QStringLiteral("commit"), QStringLiteral("-q"),
                    QStringLiteral("-m"), QStringLiteral("start")});
        }

        const QString scriptPath = m_root.filePath(QStringLiteral("agent.steps"));
        write(scriptPath, script.steps.toUtf8());
        ProviderConfig agent;
        agent.id = QStringLiteral("bench");
        agent.name = QStringLiteral("Bench");
        agent.outputFormat = OutputFormat::streamJson;
        agent.priority = 1;
        agent.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), scriptPath};
        // The status checks answer with a version line: were they to play the reply's script, they
        // would stream it beside the measured turn, and a check slowed past its limit would mark
        // the agent unavailable mid-benchmark.
        const QString versionPath = m_root.filePath(QStringLiteral("version.steps"));
        write(versionPath, "out bench-cli 1.0.0\n");
        agent.detectCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), versionPath};
        agent.limitPatterns = {QStringLiteral("usage limit")};
        m_agent = std::make_shared<const ProviderConfig>(agent);

        m_scope = std::make_unique<AppScope>();
        testing_support::openDatabaseIn(*m_scope, m_root.filePath(QStringLiteral("support")), &m_database);
        AgentSettings settings;
        const QList<ProviderConfig> &builtIns = AgentSettingsController::builtIns();
        for (const ProviderConfig &builtIn : builtIns)
            settings = settings.withConfig(builtIn.copyWith({.enabled = false}), builtIns);
        settings = settings.withConfig(agent, builtIns);
        await(m_scope->read(settingsRepositoryProvider)
                ->setString(QString::fromUtf16(settings_keys::agents), settings.encode()));
        const auto agentSettings = m_scope->read(agentSettingsProvider);
        waitUntil(agentSettings.get(), &StateNotifier::stateChanged, [&] { return agentSettings->isLoaded(); });
        m_projectId = await(m_scope->read(projectRepositoryProvider)->addProject(m_project)).project.id;
    }

    ~TurnWorld()
    {
        m_scope.reset();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_database.expired())
                loop.quit();
        });
        poll.start(10);
        loop.exec();
    }

    // One turn of the agent run through its adapter, nothing else, to its Done event; in milliseconds.
    double directRun()
    {
        const std::unique_ptr<CliAdapter> adapter = createAdapter(m_agent);
        QElapsedTimer timer;
        timer.start();
        const EventStreamPtr stream
            = adapter->send(QStringLiteral("Stream a long answer"), PermissionMode::ask, {}, m_project);
        QEventLoop loop;
        qsizetype received = 0;
        // Timed to its Done event, as the turn is: the turn ends there too, without waiting for
        // the stream to close after the child has gone.
        std::optional<double> ms;
        auto subscription = stream->listen(
            [&](AdapterEvent event) {
                if (const auto *chunk = std::get_if<TextChunkEvent>(&event))
                    received += chunk->text.size();
                else if (std::holds_alternative<DoneEvent>(event) && !ms)
                    ms = double(timer.nsecsElapsed()) / 1e6;
            },
            [&] { loop.quit(); });
        loop.exec();
        if (!ms)
            qFatal("the direct run ended without a Done event");
        if (received != m_replyChars)
            qFatal("the direct run received %lld characters", qlonglong(received));
        return *ms;
    }

    // One whole turn through the controller of a new chat; in milliseconds.
    double controllerTurn()
    {
        const QString chatId = await(m_scope->read(projectRepositoryProvider)->createSession(m_projectId)).id;
        auto watch = m_scope->watch(chatControllerProvider, chatId);
        const std::shared_ptr<ChatController> controller = watch.get();
        waitUntil(controller.get(), &StateNotifier::stateChanged, [&] { return !controller->state().isLoading; });
        QElapsedTimer timer;
        timer.start();
        spawn(controller->sendMessage(QStringLiteral("Stream a long answer")));
        waitUntil(controller.get(), &StateNotifier::stateChanged,
            [&] { return !controller->state().isStreaming && !controller->state().messages.isEmpty(); });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The reply is stored after the turn has ended (a long one comes back whole from what was
        // stored): that must not fall into the next direct run's time.
        waitUntil(controller.get(), &StateNotifier::stateChanged, [&] {
            const auto &messages = controller->state().messages;
            return !messages.isEmpty() && messages.last().content.size() == m_replyChars;
        });
        await(m_scope->read(databaseProvider)->run([](Connection &) { }));
        const auto &messages = controller->state().messages;
        if (messages.size() != 2 || messages.last().content.size() != m_replyChars)
            qFatal("the turn did not settle its reply: %lld messages, %lld chars, error %s", qlonglong(messages.size()),
                qlonglong(messages.isEmpty() ? -1 : messages.last().content.size()),
                qPrintable(controller->state().errorMessage.value_or(QString())));
        return ms;
    }

private:
    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        std::optional<T> value;
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<> {
            value.emplace(co_await std::move(task));
            loop.quit();
        };
        auto running = run();
        if (!value)
            loop.exec();
        return std::move(*value);
    }
    static void await(QCoro::Task<> task)
    {
        auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        await(wrap(std::move(task)));
    }

    qsizetype m_replyChars = 0;
    QTemporaryDir m_root;
    QString m_project;
    QString m_projectId;
    ProviderConfigPtr m_agent;
    std::unique_ptr<AppScope> m_scope;
    std::weak_ptr<AppDatabase> m_database;
};

// Runs the turns of the world against its direct runs and reports the counters.
void measure(benchmark::State &state, TurnWorld &world)
{
    // One turn each first, so process start-up caches and the database file are warm.
    world.directRun();
    world.controllerTurn();
    double direct = 0;
    double turn = 0;
    qint64 peakAbove = 0;
    qint64 peak = 0;
    ThreadCost directCost;
    ThreadCost turnCost;
    for (auto _ : state) {
        const ThreadCost startDirect = threadCost();
        direct += world.directRun();
        const ThreadCost startTurn = threadCost();
        directCost += startTurn - startDirect;
        const qint64 before = statusField("VmRSS:");
        resetPeakMemory();
        turn += world.controllerTurn();
        turnCost += threadCost() - startTurn;
        const qint64 high = statusField("VmHWM:");
        peak = std::max(peak, high);
        peakAbove = std::max(peakAbove, high - before);
    }
    const double n = double(state.iterations());
    state.counters["direct_ms"] = direct / n;
    state.counters["turn_ms"] = turn / n;
    state.counters["added_ms_per_turn"] = (turn - direct) / n;
    state.counters["turn_to_direct"] = direct > 0 ? turn / direct : 0.0;
    state.counters["turn_peak_rss_kb_above_start"] = double(peakAbove);
    state.counters["peak_rss_kb"] = double(peak);
    state.counters["direct_faults"] = directCost.faults / n;
    state.counters["turn_faults"] = turnCost.faults / n;
    state.counters["direct_cpu_ms"] = directCost.cpuMs / n;
    state.counters["turn_cpu_ms"] = turnCost.cpuMs / n;
    state.counters["direct_sys_ms"] = directCost.systemMs / n;
    state.counters["turn_sys_ms"] = turnCost.systemMs / n;
}

void BM_WholeTurnAgainstDirectRun(benchmark::State &state)
{
    TurnWorld world(state.range(0) != 0, streamingScript());
    measure(state, world);
}

// Argument: megabytes of reply, streamed as fast as the agent can write.
void BM_TurnByReplySize(benchmark::State &state)
{
    TurnWorld world(false, sizedScript(int(state.range(0))));
    measure(state, world);
}

} // namespace

// Argument 1: a git project (a restore point per turn); 0: a plain folder.
BENCHMARK(BM_WholeTurnAgainstDirectRun)
    ->ArgName("git")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseRealTime();

// The goal: a turn costs no more than 1.2 times the agent run alone, at every size.
BENCHMARK(BM_TurnByReplySize)
    ->ArgName("mb")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
