/*
 * Keeps one reset time per limit key in the cooldowns table, where the key is stored in its
 * provider_id column. Every method copies its arguments into a job lambda and awaits it through
 * AppDatabase::run, so database errors reach the caller through that await. Write times come from
 * the injected clock.
 */
#include "data/cooldown_repository.h"

#include "data/app_database.h"
#include "data/cooldown.h"

namespace varnel {

using namespace Qt::StringLiterals;

CooldownRepository::CooldownRepository(AppDatabase &db, SecondsClock clock)
    : m_db(db)
    , m_clock(orSystemClock(std::move(clock)))
{ }

QCoro::Task<> CooldownRepository::setCooldown(QString limitKey, qint64 resetAt, std::optional<QString> reason) const
{
    // Read once before the job is queued, so the new row and the overwrite on conflict carry the
    // same updated time.
    const qint64 now = m_clock();
    auto job = [limitKey, resetAt, reason, now](Connection &c) {
        // The first change set is the row to insert; the second is what an existing row for the
        // key gets instead. It replaces only reset time, reason and updated time.
        c.upsert(CooldownsCompanion::insert(limitKey, resetAt, now, Slot<Nullable<QString>>(reason)),
            CooldownsCompanion {.resetAt = resetAt, .reason = Slot<Nullable<QString>>(reason), .updatedAt = now});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<QMap<QString, qint64>> CooldownRepository::getAll() const
{
    auto job = [](Connection &c) {
        QMap<QString, qint64> resets;
        for (const ResultRow &row : c.query(u"SELECT * FROM cooldowns"_s)) {
            const Cooldown cooldown = Cooldown::fromRow(row);
            resets.insert(cooldown.providerId, cooldown.resetAt);
        }
        return resets;
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<std::optional<qint64>> CooldownRepository::getResetAt(QString limitKey) const
{
    auto job = [limitKey](Connection &c) -> std::optional<qint64> {
        // No row, because the key was never set or was cleared, gives none. A reset time already
        // passed is returned as it is.
        const auto row = c.queryOne(u"SELECT * FROM cooldowns WHERE provider_id = ?"_s, {limitKey});
        if (!row)
            return std::nullopt;
        return Cooldown::fromRow(*row).resetAt;
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> CooldownRepository::clear(QString limitKey) const
{
    auto job = [limitKey](Connection &c) {
        c.deleteWhere(schema::cooldowns(), u"provider_id = ?"_s, {limitKey});
    };
    co_await m_db.run(std::move(job));
}

} // namespace varnel
