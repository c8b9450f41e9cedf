/*
 * Each call captures its arguments by value in a job lambda and hands it to the database's run,
 * which supplies the Connection; the coroutine then waits on that result. getBool and setBool are
 * built on getString and setString, storing the texts true and false, so they run no queries of
 * their own.
 */
#include "data/settings_repository.h"

#include "data/app_database.h"
#include "data/app_setting.h"

namespace varnel {

using namespace Qt::StringLiterals;

SettingsRepository::SettingsRepository(AppDatabase &db, SecondsClock clock)
    : m_db(db)
    , m_clock(orSystemClock(std::move(clock)))
{ }

QCoro::Task<std::optional<QString>> SettingsRepository::getString(QString key) const
{
    auto job = [key](Connection &c) -> std::optional<QString> {
        const std::optional<ResultRow> row = c.queryOne(u"SELECT * FROM settings WHERE \"key\" = ?"_s, {key});
        if (!row)
            return std::nullopt;
        return AppSetting::fromRow(*row).value;
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> SettingsRepository::setString(QString key, QString value) const
{
    // The time is read before the job is queued, so updated_at records when the call was made, not
    // when the write ran.
    const qint64 now = m_clock();
    auto job = [key, value, now](Connection &c) {
        // The first companion is the row to insert; the second is what an existing row with the
        // same key gets instead, and since only value and updatedAt are present in it, every other
        // column stays as it was.
        c.upsert(
            AppSettingsCompanion::insert(key, value, now), AppSettingsCompanion {.value = value, .updatedAt = now});
    };
    co_await m_db.run(std::move(job));
}

bool SettingsRepository::parseBool(const std::optional<QString> &stored, bool fallback)
{
    // An empty optional equals no string, so a missing row falls through to the fallback.
    if (stored == u"true"_s)
        return true;
    if (stored == u"false"_s)
        return false;
    return fallback;
}

QCoro::Task<bool> SettingsRepository::getBool(QString key, bool fallback) const
{
    co_return parseBool(co_await getString(std::move(key)), fallback);
}

QCoro::Task<> SettingsRepository::setBool(QString key, bool value) const
{
    co_await setString(std::move(key), value ? u"true"_s : u"false"_s);
}

QCoro::Task<> SettingsRepository::remove(QString key) const
{
    auto job = [key](Connection &c) {
        c.deleteWhere(schema::appSettings(), u"\"key\" = ?"_s, {key});
    };
    co_await m_db.run(std::move(job));
}

} // namespace varnel
