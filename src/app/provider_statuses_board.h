/*
 * Declares ProviderStatusesBoard, which gives chat controllers the ChatStatusBoard interface over
 * a shared ProviderStatusesController. Every override forwards to that controller or copies from
 * it, and holding it by shared pointer keeps it alive as long as the board exists.
 */
#pragma once
// The application's status board as a chat controller sees it.

#include "app/chat/chat_status_board.h"

#include <memory>

namespace varnel {

class ProviderStatusesController;

class ProviderStatusesBoard : public ChatStatusBoard
{
    Q_OBJECT
public:
    explicit ProviderStatusesBoard(std::shared_ptr<ProviderStatusesController> board);

    QHash<QString, ProviderStatus> statuses() const override;
    QHash<QString, qint64> modelLimits() const override;
    void markLimited(const QString &agentId, qint64 resetAt) override;
    void markModelLimited(const QString &agentId, const QString &model, qint64 resetAt) override;
    void markSignInNeeded(const QString &agentId, const QString &detail) override;
    QCoro::Task<std::optional<BudgetStatus>> budgetStatus(QString agentId) override;
    QCoro::Task<std::optional<BudgetStatus>> recheckBudget(QString agentId) override;

private:
    std::shared_ptr<ProviderStatusesController> m_board;
};

} // namespace varnel
