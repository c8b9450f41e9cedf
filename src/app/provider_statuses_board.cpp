/*
 * Adapts ProviderStatusesController to the ChatStatusBoard interface. Reads are copied out of the
 * controller's state into hashes, marks are passed on unchanged, and the controller's stateChanged
 * signal is re-emitted as this board's own.
 */
#include "app/provider_statuses_board.h"

#include "app/provider_statuses_controller.h"

namespace varnel {

ProviderStatusesBoard::ProviderStatusesBoard(std::shared_ptr<ProviderStatusesController> board)
    : m_board(std::move(board))
{
    connect(m_board.get(), &StateNotifier::stateChanged, this, &StateNotifier::stateChanged);
}

QHash<QString, ProviderStatus> ProviderStatusesBoard::statuses() const
{
    QHash<QString, ProviderStatus> byId;
    // The state keeps statuses as ordered id/status pairs. The hash loses that order, and if an id
    // appeared twice the later pair would win.
    for (const auto &[id, status] : m_board->state().statuses)
        byId.insert(id, status);
    return byId;
}

QHash<QString, qint64> ProviderStatusesBoard::modelLimits() const
{
    QHash<QString, qint64> limits;
    const auto &stored = m_board->state().modelLimits;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        limits.insert(it.key(), it.value());
    return limits;
}

void ProviderStatusesBoard::markLimited(const QString &agentId, qint64 resetAt)
{
    m_board->markLimited(agentId, resetAt);
}

void ProviderStatusesBoard::markModelLimited(const QString &agentId, const QString &model, qint64 resetAt)
{
    m_board->markModelLimited(agentId, model, resetAt);
}

void ProviderStatusesBoard::markSignInNeeded(const QString &agentId, const QString &detail)
{
    m_board->markSignInNeeded(agentId, detail);
}

QCoro::Task<std::optional<BudgetStatus>> ProviderStatusesBoard::budgetStatus(QString agentId)
{
    // A local copy of the shared pointer keeps the controller alive for the whole wait, even if
    // this board is destroyed meanwhile.
    auto board = m_board;
    co_return co_await board->budgetStatus(agentId);
}

QCoro::Task<std::optional<BudgetStatus>> ProviderStatusesBoard::recheckBudget(QString agentId)
{
    auto board = m_board;
    co_return co_await board->recheckBudget(agentId);
}

} // namespace varnel
