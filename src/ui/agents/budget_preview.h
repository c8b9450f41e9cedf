#pragma once
// One view's look at a saved budget's usage: watches the budget's preview container while a
// budget is set and tells the usage line what to show. A new budget replaces the watch, so a
// reading of an earlier budget that arrives late is never shown.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "conversation/budget/agent_budget.h"
#include "conversation/budget/budget_status.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class BudgetPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the view model that shows a budget")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool usedUp READ isUsedUp NOTIFY changed)
public:
    enum class Status {
        // No budget is shown.
        none,
        loading,
        ready,
        failed,
    };
    Q_ENUM(Status)

    explicit BudgetPreview(QObject *parent = nullptr);

    // Follows the agent's budget (none: nothing to show). Setting the same budget again reads
    // the usage again.
    void show(AppScope *scope, const QString &agentId, const std::optional<AgentBudget> &budget);

    [[nodiscard]] Status status() const { return m_status; }
    // The evaluated status once it is there.
    [[nodiscard]] const std::optional<BudgetStatus> &budgetStatus() const { return m_value; }
    // "Used: <description>", "Reading usage…", "Could not read usage.", or empty for none.
    [[nodiscard]] QString text() const;
    // Known and at or over the limit.
    [[nodiscard]] bool isUsedUp() const { return m_value && m_value->isUsedUp(); }

Q_SIGNALS:
    void changed();

private:
    void update();

    Watch<AsyncValue<BudgetStatus>> m_watch;
    Status m_status = Status::none;
    std::optional<BudgetStatus> m_value;
};

} // namespace varnel
