// The cost of the worker: a trivial statement through AppDatabase (post to the worker thread,
// run, resume on this thread) against the same statement on a connection of this thread. What a
// round trip adds is split up by the variants: the statements of one step awaited in turn on a
// running event loop (as the application issues them), a worker that has gone to sleep before
// each job, what waitFor itself costs, and the allocations of one round trip.

#include "data/app_database.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

using namespace Qt::StringLiterals;
using namespace varnel;

namespace {

// Every operator new of the program, from any thread (SQLite's own allocations are not counted).
std::atomic<long long> g_allocations {0};

} // namespace

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

qint64 selectOne(Connection &c)
{
    return c.queryOne(u"SELECT 1"_s)->integer(0);
}

void countAllocations(benchmark::State &state, long long before)
{
    state.counters["allocs"]
        = benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_TrivialStatementThroughWorker(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db([path = dir.path()] { return path; });
    QCoro::waitFor(db.run(selectOne)); // the opening is not part of the round trip
    const long long before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(db.run(selectOne)));
    countAllocations(state, before);
    QCoro::waitFor(db.close());
}
BENCHMARK(BM_TrivialStatementThroughWorker);

// The same round trips as a step of the application makes them: one coroutine awaiting its
// statements one after the other on a running event loop, with no loop made for each.
void BM_TrivialStatementsAwaitedInTurn(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db([path = dir.path()] { return path; });
    QCoro::waitFor(db.run(selectOne));
    long long before = 0;
    auto statements = [&]() -> QCoro::Task<> {
        before = g_allocations.load();
        for (auto _ : state)
            benchmark::DoNotOptimize(co_await db.run(selectOne));
    };
    QCoro::waitFor(statements());
    countAllocations(state, before);
    QCoro::waitFor(db.close());
}
BENCHMARK(BM_TrivialStatementsAwaitedInTurn);

// Statements further apart than the worker looks for the next one: each job wakes it.
void BM_TrivialStatementToASleepingWorker(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db([path = dir.path()] { return path; });
    QCoro::waitFor(db.run(selectOne));
    auto statements = [&]() -> QCoro::Task<> {
        for (auto _ : state) {
            state.PauseTiming();
            // Busy, as a step that computes between two statements is; long past the worker's look.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (std::chrono::steady_clock::now() < until) { }
            state.ResumeTiming();
            benchmark::DoNotOptimize(co_await db.run(selectOne));
        }
    };
    QCoro::waitFor(statements());
    QCoro::waitFor(db.close());
}
BENCHMARK(BM_TrivialStatementToASleepingWorker);

// What waitFor itself costs: a nested event loop for a task that has nothing to wait for.
void BM_WaitForAFinishedTask(benchmark::State &state)
{
    auto nothing = []() -> QCoro::Task<int> {
        co_return 1;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(nothing()));
}
BENCHMARK(BM_WaitForAFinishedTask);

void BM_TrivialStatementDirect(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *handle = nullptr;
    sqlite3_open(dir.filePath(u"direct.sqlite"_s).toUtf8().constData(), &handle);
    {
        Connection connection(handle);
        const long long before = g_allocations.load();
        for (auto _ : state)
            benchmark::DoNotOptimize(selectOne(connection));
        countAllocations(state, before);
    }
    sqlite3_close(handle);
}
BENCHMARK(BM_TrivialStatementDirect);

} // namespace
