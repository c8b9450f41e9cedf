#pragma once
// One row per usage report of an agent run, and the API-key sums that budgets are checked on.

#include "data/repository_clock.h"
#include "models/usage_totals.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace varnel {

class AppDatabase;

// What one usage report stores; `at` is set by the repository.
struct UsageEntry {
    bool apiKey = false;
    qint64 cachedInputTokens = 0;
    std::optional<double> costUsd {};
    qint64 inputTokens = 0;
    std::optional<QString> model {};
    qint64 outputTokens = 0;
    QString providerId {};
};

class UsageRepository
{
public:
    explicit UsageRepository(AppDatabase &db, SecondsClock clock = {});

    QCoro::Task<> add(UsageEntry entry) const;
    // The sums over the agent's API-key rows stored at or after periodStart (all of them
    // without one), in one aggregate select.
    QCoro::Task<UsageTotals> apiKeyTotals(QString agentId, std::optional<qint64> periodStart) const;

private:
    AppDatabase &m_db;
    SecondsClock m_clock;
};

} // namespace varnel
