#include "data/usage_repository.h"

#include "data/app_database.h"
#include "data/usage_record.h"
#include "support/saturating_count.h"

namespace varnel {

using namespace Qt::StringLiterals;

UsageRepository::UsageRepository(AppDatabase &db, SecondsClock clock)
    : m_db(db)
    , m_clock(orSystemClock(std::move(clock)))
{ }

QCoro::Task<> UsageRepository::add(UsageEntry entry) const
{
    const qint64 now = m_clock();
    auto job = [entry, now](Connection &c) {
        c.insert(UsageRecordsCompanion::insert(entry.providerId, now, entry.inputTokens, entry.cachedInputTokens,
            entry.outputTokens, entry.apiKey, {}, Slot<Nullable<QString>>(entry.model),
            Slot<Nullable<double>>(entry.costUsd)));
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<UsageTotals> UsageRepository::apiKeyTotals(QString agentId, std::optional<qint64> periodStart) const
{
    auto job = [agentId, periodStart](Connection &c) {
        // Cached input tokens of priced rows count nowhere: only an unpriced row leaves them to
        // the budget to price. TOTAL adds up as a real number, which never overflows (SUM fails
        // with "integer overflow" on rows near the largest integer); the sums are brought back
        // into the integer range here.
        static const QString sql = u"SELECT "
                                   u"TOTAL(input_tokens), "
                                   u"TOTAL(output_tokens), "
                                   u"TOTAL(cost_usd), "
                                   u"TOTAL(CASE WHEN cost_usd IS NULL THEN input_tokens END), "
                                   u"TOTAL(CASE WHEN cost_usd IS NULL THEN cached_input_tokens END), "
                                   u"TOTAL(CASE WHEN cost_usd IS NULL THEN output_tokens END) "
                                   u"FROM usage_records "
                                   u"WHERE provider_id = ? AND api_key <> 0 AND (? IS NULL OR at >= ?)"_s;
        const SqlValue start = toSql(periodStart);
        const ResultRow row = *c.queryOne(sql, {agentId, start, start});
        auto count = [&row](int column) {
            return saturatingInteger(row.real(column));
        };
        return UsageTotals {count(0), count(1), row.real(2), count(3), count(4), count(5)};
    };
    co_return co_await m_db.run(std::move(job));
}

} // namespace varnel
