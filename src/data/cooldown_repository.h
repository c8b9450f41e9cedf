#pragma once
// When each limit key (an agent id, or agent id "#" model) comes out of its usage limit.

#include "data/repository_clock.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace varnel {

class AppDatabase;

class CooldownRepository
{
public:
    explicit CooldownRepository(AppDatabase &db, SecondsClock clock = {});

    // Inserts, or overwrites the reset time, reason (none writes NULL) and time of the key.
    QCoro::Task<> setCooldown(QString limitKey, qint64 resetAt, std::optional<QString> reason) const;
    // Every stored key with its reset time, passed ones included.
    QCoro::Task<QMap<QString, qint64>> getAll() const;
    QCoro::Task<std::optional<qint64>> getResetAt(QString limitKey) const;
    QCoro::Task<> clear(QString limitKey) const;

private:
    AppDatabase &m_db;
    SecondsClock m_clock;
};

} // namespace varnel
