/*
 * Turns the budget preview container's async state into the status and text that the usage line
 * shows. show() replaces the watch, and the watch's callback runs update(). update() copies the
 * container's status and value into plain fields and emits changed once per reading.
 */
#include "ui/agents/budget_preview.h"

#include "app/budget_preview_provider.h"

namespace varnel {

BudgetPreview::BudgetPreview(QObject *parent)
    : QObject(parent)
{ }

void BudgetPreview::show(AppScope *scope, const QString &agentId, const std::optional<AgentBudget> &budget)
{
    // Released first: when nothing else watches the old reading it goes away with its pending
    // load, and the same budget watched anew is read again.
    m_watch.release();
    // Without a scope or a budget the watch stays empty, so update() settles on none.
    if (scope && budget)
        m_watch = scope->watch(budgetPreviewProvider, BudgetPreviewKey {agentId, *budget}, [this] { update(); });
    // Read at once, so the status matches the new watch without waiting for a callback.
    update();
}

QString BudgetPreview::text() const
{
    switch (m_status) {
    case Status::none:
        return {};
    case Status::loading:
        return QStringLiteral("Reading usage…");
    case Status::ready:
        // update() sets m_value exactly when the status is ready, so it is present here.
        return QStringLiteral("Used: %1").arg(m_value->describe());
    case Status::failed:
        return QStringLiteral("Could not read usage.");
    }
    return {};
}

void BudgetPreview::update()
{
    const auto preview = m_watch.get();
    Status status = Status::none;
    std::optional<BudgetStatus> value;
    if (preview) {
        switch (preview->status()) {
        case AsyncValueState::Status::loading:
            status = Status::loading;
            break;
        case AsyncValueState::Status::value:
            status = Status::ready;
            value = preview->value();
            break;
        case AsyncValueState::Status::error:
            status = Status::failed;
            break;
        }
    }
    m_status = status;
    m_value = std::move(value);
    Q_EMIT changed();
}

} // namespace varnel
