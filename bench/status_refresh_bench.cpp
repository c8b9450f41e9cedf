// A full refresh of the status board (every agent checked at once, the search path scanned, the
// model limits read) against the slowest single check, in the same iteration. The agents are
// the fake agent program under scripts that answer their version check after 100, 250 and
// 400 ms. Counters: both times and their ratio; checks that run one after another would make
// it near 1.9, checks that run together near 1.

#include "app/agent_settings_controller.h"
#include "app/provider_statuses_controller.h"
#include "app/runtime_providers.h"
#include "data/agent_settings.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "harness/scope_database.h"
#include "runtime/status_checker.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace varnel;

namespace {

constexpr int checkDelaysMs[] = {100, 250, 400};

// Runs the event loop until the task has finished; fails the program after a minute.
template<typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto run = [](QCoro::Task<T> inner, std::optional<T> &out, QEventLoop &done) -> QCoro::Task<> {
        out.emplace(co_await std::move(inner));
        done.quit();
    };
    auto running = run(std::move(task), result, loop);
    QTimer::singleShot(60000, &loop, [] { qFatal("a status check did not finish within a minute"); });
    if (!result)
        loop.exec();
    return std::move(*result);
}

class BoardWorld
{
public:
    BoardWorld()
    {
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        QDir(m_root.path()).mkpath(QStringLiteral("home"));
        QDir(m_root.path()).mkpath(QStringLiteral("support"));

        AgentSettings settings;
        const QList<ProviderConfig> &builtIns = AgentSettingsController::builtIns();
        for (const ProviderConfig &builtIn : builtIns)
            settings = settings.withConfig(builtIn.copyWith({.enabled = false}), builtIns);
        int index = 0;
        for (const int delay : checkDelaysMs) {
            const QString script = m_root.filePath(QStringLiteral("agent%1.steps").arg(index));
            QFile file(script);
            file.open(QIODevice::WriteOnly);
            file.write(QStringLiteral("sleep %1\nout bench-agent 1.%2.0\n").arg(delay).arg(index).toUtf8());
            file.close();
            ProviderConfig agent;
            agent.id = QStringLiteral("bench%1").arg(index);
            agent.name = QStringLiteral("Bench %1").arg(index);
            agent.priority = 1 + index;
            agent.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), script};
            agent.detectCommand = agent.runCommand;
            settings = settings.withConfig(agent, builtIns);
            m_slowest = std::make_shared<const ProviderConfig>(agent);
            ++index;
        }

        m_scope = std::make_unique<AppScope>();
        testing_support::openDatabaseIn(*m_scope, m_root.filePath(QStringLiteral("support")), &m_database);
        finish([](std::shared_ptr<SettingsRepository> repository, QString text) -> QCoro::Task<bool> {
            co_await repository->setString(QString::fromUtf16(settings_keys::agents), text);
            co_return true;
        }(m_scope->read(settingsRepositoryProvider), settings.encode()));
        m_board = m_scope->read(providerStatusesProvider);
        waitForBoard();
    }

    ~BoardWorld()
    {
        m_board.reset();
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

    // One check of the slowest agent through the status checker; in milliseconds.
    double slowestCheck()
    {
        QElapsedTimer timer;
        timer.start();
        const ProviderStatus status = finish(m_scope->read(statusCheckerProvider)->check(m_slowest));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (status.state != ProviderState::connected)
            qFatal("the slowest agent was not found connected");
        return ms;
    }

    // One full refresh of the board, as the refresh button starts it; in milliseconds.
    double fullRefresh()
    {
        QElapsedTimer timer;
        timer.start();
        finish([](std::shared_ptr<ProviderStatusesController> board) -> QCoro::Task<bool> {
            co_await board->refresh(true);
            co_return true;
        }(m_board));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        for (const auto &[id, status] : m_board->state().statuses) {
            if (id.startsWith(QLatin1String("bench")) && status.state != ProviderState::connected)
                qFatal("an agent was not found connected");
        }
        return ms;
    }

private:
    // The board's own first refresh, started when the stored agents were read.
    void waitForBoard()
    {
        QEventLoop loop;
        const auto connection = QObject::connect(m_board.get(), &StateNotifier::stateChanged, &loop, [&] {
            if (!m_board->isRefreshing())
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, [] { qFatal("the board's first refresh did not finish"); });
        if (m_board->isRefreshing())
            loop.exec();
        QObject::disconnect(connection);
    }

    QTemporaryDir m_root;
    std::unique_ptr<AppScope> m_scope;
    std::weak_ptr<AppDatabase> m_database;
    std::shared_ptr<ProviderStatusesController> m_board;
    ProviderConfigPtr m_slowest;
};

void BM_FullRefreshAgainstSlowestCheck(benchmark::State &state)
{
    BoardWorld world;
    world.slowestCheck();
    double slowest = 0;
    double refresh = 0;
    for (auto _ : state) {
        slowest += world.slowestCheck();
        refresh += world.fullRefresh();
    }
    const double n = double(state.iterations());
    state.counters["slowest_check_ms"] = slowest / n;
    state.counters["refresh_ms"] = refresh / n;
    state.counters["refresh_over_slowest"] = refresh / slowest;
}

} // namespace

BENCHMARK(BM_FullRefreshAgainstSlowestCheck)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
