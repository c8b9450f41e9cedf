#pragma once
// The key/value settings store: one text value per key in the settings table. No cache, so a
// value written by anyone is what the next read sees; database errors reach the caller.

#include "data/repository_clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace varnel {

class AppDatabase;

class SettingsRepository
{
public:
    // clock gives "now" in seconds since 1970 for updated_at.
    explicit SettingsRepository(AppDatabase &db, SecondsClock clock = {});

    // The value of the key; std::nullopt when there is no row.
    QCoro::Task<std::optional<QString>> getString(QString key) const;
    // Inserts the row or overwrites its value; updated_at = now either way.
    QCoro::Task<> setString(QString key, QString value) const;
    // Exactly "true" is true, exactly "false" is false; anything else (no row, other case,
    // blanks) is the fallback.
    QCoro::Task<bool> getBool(QString key, bool fallback) const;
    QCoro::Task<> setBool(QString key, bool value) const;
    // Deletes the row; no row, nothing happens.
    QCoro::Task<> remove(QString key) const;

    // How getBool reads a stored text.
    [[nodiscard]] static bool parseBool(const std::optional<QString> &stored, bool fallback);

private:
    AppDatabase &m_db;
    SecondsClock m_clock;
};

} // namespace varnel
