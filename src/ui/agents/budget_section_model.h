#pragma once
// The budget section of one agent: the form that sets, changes or removes the agent's API-key
// budget, and the usage line of the saved one. QML makes one per section:
//   BudgetSectionModel { scope: App.scope; agentId: "codex" }
// It reads the stored budget once, when it starts, and afterwards follows only its own saves and
// removals.

#include "conversation/budget/agent_budget.h"
#include "ui/agents/budget_form.h"
#include "ui/agents/budget_preview.h"
#include "ui/shell/agent_view_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class AppScope;
class ProviderRegistry;
class ProviderStatusesController;

class BudgetSectionModel : public varnel::AgentViewModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString agentName READ agentName NOTIFY agentChanged)
    // False: the section is only unavailableText.
    Q_PROPERTY(bool available READ isAvailable NOTIFY agentChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY agentChanged)
    // Empty while the agent runs on an API key.
    Q_PROPERTY(QString billingText READ billingText NOTIFY billingChanged)

    // "usd" or "tokens"; "month" or "total".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(QString limitText READ limitText WRITE setLimitText NOTIFY limitTextChanged)
    Q_PROPERTY(QString inputPriceText READ inputPriceText WRITE setInputPriceText NOTIFY inputPriceTextChanged)
    Q_PROPERTY(QString cachedPriceText READ cachedPriceText WRITE setCachedPriceText NOTIFY cachedPriceTextChanged)
    Q_PROPERTY(QString outputPriceText READ outputPriceText WRITE setOutputPriceText NOTIFY outputPriceTextChanged)

    // The limit field's hint, prefix and suffix follow the kind; it takes only these characters.
    Q_PROPERTY(QString limitHint READ limitHint NOTIFY kindChanged)
    Q_PROPERTY(QString limitPrefix READ limitPrefix NOTIFY kindChanged)
    Q_PROPERTY(QString limitSuffix READ limitSuffix NOTIFY kindChanged)
    Q_PROPERTY(QString limitCharacters READ limitCharacters CONSTANT)
    Q_PROPERTY(bool needsPrices READ needsPrices NOTIFY kindChanged)
    Q_PROPERTY(QString pricesText READ pricesText NOTIFY agentChanged)

    Q_PROPERTY(bool hasSavedBudget READ hasSavedBudget NOTIFY savedChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY savedChanged)
    Q_PROPERTY(varnel::BudgetPreview *usage READ usage CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // A save or removal is under way; the buttons wait for it.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    explicit BudgetSectionModel(QObject *parent = nullptr);
    ~BudgetSectionModel() override;

    [[nodiscard]] QString agentName() const;
    [[nodiscard]] bool isAvailable() const;
    [[nodiscard]] QString unavailableText() const;
    [[nodiscard]] QString billingText() const;

    [[nodiscard]] QString kind() const;
    void setKind(const QString &kind);
    [[nodiscard]] QString period() const;
    void setPeriod(const QString &period);
    [[nodiscard]] QString limitText() const { return m_fields.limit; }
    void setLimitText(const QString &text);
    [[nodiscard]] QString inputPriceText() const { return m_fields.inputPrice; }
    void setInputPriceText(const QString &text);
    [[nodiscard]] QString cachedPriceText() const { return m_fields.cachedInputPrice; }
    void setCachedPriceText(const QString &text);
    [[nodiscard]] QString outputPriceText() const { return m_fields.outputPrice; }
    void setOutputPriceText(const QString &text);

    [[nodiscard]] QString limitHint() const;
    [[nodiscard]] QString limitPrefix() const;
    [[nodiscard]] QString limitSuffix() const;
    [[nodiscard]] QString limitCharacters() const { return budgetLimitCharacters(); }
    [[nodiscard]] bool needsPrices() const;
    [[nodiscard]] QString pricesText() const;

    [[nodiscard]] bool hasSavedBudget() const { return m_saved.has_value(); }
    [[nodiscard]] const std::optional<AgentBudget> &savedBudget() const { return m_saved; }
    [[nodiscard]] QString saveLabel() const;
    [[nodiscard]] BudgetPreview *usage() const { return m_usage; }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // "Set budget" / "Update budget": builds the budget from the fields (a wrong field sets the
    // error text) and saves it. A failed save is shown in the error text.
    Q_INVOKABLE void save();
    // "Remove budget": removes the saved budget and empties the limit field.
    Q_INVOKABLE void remove();

Q_SIGNALS:
    void agentChanged();
    void billingChanged();
    void kindChanged();
    void periodChanged();
    void limitTextChanged();
    void inputPriceTextChanged();
    void cachedPriceTextChanged();
    void outputPriceTextChanged();
    void savedChanged();
    void errorTextChanged();
    void busyChanged();
    // A save or removal was stored.
    void saved();
    void removed();

private:
    void start() override;
    void readAgent();
    void readBilling();
    void setField(QString BudgetFields::*field, const QString &text, void (BudgetSectionModel::*changed)());
    void setFields(const BudgetFields &fields);
    void setSaved(std::optional<AgentBudget> budget);
    void setError(const QString &error);
    void setBusy(bool busy);
    QCoro::Task<> _store(std::optional<AgentBudget> budget);

    Watch<ProviderRegistry> m_registry;
    Watch<ProviderStatusesController> m_statuses;
    QString m_name;
    OutputFormat m_format = OutputFormat::plain;
    std::optional<Billing> m_billing;

    BudgetFields m_fields;
    std::optional<AgentBudget> m_saved;
    QString m_error;
    bool m_busy = false;
    BudgetPreview *m_usage;
};

} // namespace varnel
