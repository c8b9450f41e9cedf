// The budget check's read: apiKeyTotals over a usage table of 100,000 and of 1,000,000 rows
// (four agents, a third billed by plan, a quarter without a cost), with and without a period.

#include "data/app_database.h"
#include "data/usage_repository.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace varnel;

namespace {

void fillUsage(AppDatabase &db, qint64 rows)
{
    QCoro::waitFor(db.run([rows](Connection &c) {
        c.transaction([&] {
            static const QStringList agents {u"claude"_s, u"codex"_s, u"gemini"_s, u"custom"_s};
            const QString sql = u"INSERT INTO usage_records (provider_id, model, at, input_tokens, "
                                u"cached_input_tokens, output_tokens, cost_usd, api_key) "
                                u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s;
            for (qint64 i = 0; i < rows; ++i) {
                c.execute(sql,
                    {agents[int(i % 4)], u"model"_s, 1'700'000'000 + i, qint64(100 + i % 50), qint64(i % 20),
                        qint64(10 + i % 7), i % 4 == 0 ? SqlValue {} : SqlValue(0.01), qint64(i % 3 == 0 ? 0 : 1)});
            }
        });
    }));
}

void BM_ApiKeyTotals(benchmark::State &state)
{
    const qint64 rows = state.range(0);
    const bool withPeriod = state.range(1) != 0;
    QTemporaryDir dir;
    AppDatabase db([path = dir.path()] { return path; });
    fillUsage(db, rows);
    const UsageRepository repo(db);
    // A period that starts half-way through the rows.
    const std::optional<qint64> start = withPeriod ? std::optional<qint64>(1'700'000'000 + rows / 2) : std::nullopt;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(repo.apiKeyTotals(u"claude"_s, start)));
    state.SetLabel(withPeriod ? "month" : "all time");
    QCoro::waitFor(db.close());
}
BENCHMARK(BM_ApiKeyTotals)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
