// The cost of the worker: a trivial statement through AppDatabase (post to the worker thread,
// run, resume on this thread) against the same statement on a connection of this thread.

#include "data/app_database.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace varnel;

namespace {

qint64 selectOne(Connection &c)
{
    return c.queryOne(u"SELECT 1"_s)->integer(0);
}

void BM_TrivialStatementThroughWorker(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db([path = dir.path()] { return path; });
    QCoro::waitFor(db.run(selectOne)); // the opening is not part of the round trip
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(db.run(selectOne)));
    QCoro::waitFor(db.close());
}
BENCHMARK(BM_TrivialStatementThroughWorker);

void BM_TrivialStatementDirect(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *handle = nullptr;
    sqlite3_open(dir.filePath(u"direct.sqlite"_s).toUtf8().constData(), &handle);
    {
        Connection connection(handle);
        for (auto _ : state)
            benchmark::DoNotOptimize(selectOne(connection));
    }
    sqlite3_close(handle);
}
BENCHMARK(BM_TrivialStatementDirect);

} // namespace
