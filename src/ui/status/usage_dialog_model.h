#pragma once
// The "Agents and limits" dialog's view of the run: one block per configured agent, in
// registry order, redrawn whenever the registry, the statuses, the budgets or a budget's usage
// reading changes. It reads budget usage only while active (the dialog is shown), so a closed
// dialog holds no readings.
//   UsageDialogModel { scope: App.scope; active: dialog.visible }
// blocks: [{agentId, name, state, stateText, budgetLine ("" for none), budgetWarning,
//           models: [{model, when}]}]

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "conversation/budget/agent_budget.h"
#include "conversation/budget/budget_status.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>

namespace varnel {

class BudgetsController;
class ProviderRegistry;
class ProviderStatusesController;
struct ViewClock;

class UsageDialogModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)

public:
    explicit UsageDialogModel(QObject *parent = nullptr);
    ~UsageDialogModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] QVariantList blocks() const { return m_blocks; }
    [[nodiscard]] static QString footnote();

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void activeChanged();
    void blocksChanged();

private:
    struct Preview {
        AgentBudget budget;
        Watch<AsyncValue<BudgetStatus>> watch;
    };

    void start();
    void stop();
    void followBudgets();
    void update();

    AppScope *m_scope = nullptr;
    bool m_complete = true;
    bool m_active = true;
    std::shared_ptr<ViewClock> m_clock;
    Watch<ProviderRegistry> m_registry;
    Watch<ProviderStatusesController> m_statuses;
    Watch<BudgetsController> m_budgets;
    // Agent id -> the reading of its budget's usage.
    std::map<QString, Preview> m_previews;
    QVariantList m_blocks;
};

} // namespace varnel
