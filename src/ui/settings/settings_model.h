#pragma once
// The settings screen's view of the run: the agents in priority order with their states, the
// behaviour preferences, analytics and the global instructions; every change goes through the
// controller that owns the value.
//   SettingsModel { id: settings; scope: App.scope }

#include "app/scope/app_scope.h"
#include "ui/kit/row_sync.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace varnel {

class AgentSettingsController;
class AnalyticsController;
class PreferencesController;
class ProviderRegistry;
class ProviderStatusesController;

// The agents section's rows, keyed by agent id so that a row keeps its delegate when it moves.
class SettingsAgentList : public varnel::RowSyncModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings model's agents")
public:
    enum Role {
        AgentIdRole = Qt::UserRole + 1,
        NameRole,
        DetailsRole,
        EnabledRole,
        StateTextRole,
        // The state's member name for Theme.statusColor; "" while the agent is off.
        StateRole,
        ToggleTooltipRole,
        EditTooltipRole,
    };
    Q_ENUM(Role)

    struct Row {
        QString agentId;
        QString name;
        QString details;
        bool enabled = true;
        QString stateText;
        QString state;

        bool operator==(const Row &) const = default;
    };

    using RowSyncModel::RowSyncModel;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void update(const QList<Row> &rows);
    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

class SettingsModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    Q_PROPERTY(varnel::SettingsAgentList *agents READ agents CONSTANT)
    Q_PROPERTY(QStringList detectedAgents READ detectedAgents NOTIFY agentsChanged)
    Q_PROPERTY(bool autoReturn READ autoReturn NOTIFY preferencesChanged)
    Q_PROPERTY(bool queueWhenLimited READ queueWhenLimited NOTIFY preferencesChanged)
    Q_PROPERTY(int cooldownMinutes READ cooldownMinutes NOTIFY preferencesChanged)
    // "ask", "autoEdit", "fullAuto" or "plan".
    Q_PROPERTY(QString permissionMode READ permissionMode NOTIFY preferencesChanged)
    Q_PROPERTY(QString permissionLine READ permissionLine NOTIFY preferencesChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled NOTIFY analyticsChanged)
    // The stored global instructions were read; the field stays disabled until then.
    Q_PROPERTY(bool instructionsLoaded READ instructionsLoaded NOTIFY instructionsChanged)
    Q_PROPERTY(QString savedInstructions READ savedInstructions NOTIFY instructionsChanged)
    // The instructions field's text as typed; the save button follows it.
    Q_PROPERTY(QString typedInstructions READ typedInstructions WRITE setTypedInstructions NOTIFY instructionsChanged)
    Q_PROPERTY(QString saveText READ saveText NOTIFY instructionsChanged)
    Q_PROPERTY(bool canSaveInstructions READ canSaveInstructions NOTIFY instructionsChanged)
    Q_PROPERTY(QStringList aboutLines READ aboutLines CONSTANT)

public:
    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] SettingsAgentList *agents() { return &m_agents; }
    [[nodiscard]] QStringList detectedAgents() const { return m_detected; }
    [[nodiscard]] bool autoReturn() const;
    [[nodiscard]] bool queueWhenLimited() const;
    [[nodiscard]] int cooldownMinutes() const;
    [[nodiscard]] QString permissionMode() const;
    [[nodiscard]] QString permissionLine() const;
    [[nodiscard]] bool analyticsEnabled() const;
    [[nodiscard]] bool instructionsLoaded() const { return m_instructionsLoaded; }
    [[nodiscard]] QString savedInstructions() const { return m_savedInstructions; }
    [[nodiscard]] QStringList aboutLines() const;
    [[nodiscard]] QString typedInstructions() const { return m_typedInstructions; }
    void setTypedInstructions(const QString &text);
    [[nodiscard]] QString saveText() const;
    [[nodiscard]] bool canSaveInstructions() const;

    Q_INVOKABLE void setAutoReturn(bool value);
    Q_INVOKABLE void setQueueWhenLimited(bool value);
    // The minutes field's text committed; answers what the field shows afterwards.
    Q_INVOKABLE QString commitMinutes(const QString &text);
    Q_INVOKABLE void setPermissionMode(const QString &mode);
    Q_INVOKABLE void setAnalyticsEnabled(bool value);
    // A dragged row dropped: `to` is its index after the move.
    Q_INVOKABLE void moveAgent(int from, int to);
    // The drag of an agent row (dragLandingIndex, dragRowPosition).
    [[nodiscard]] Q_INVOKABLE int dragLandingIndex(int from, double offset, double rowHeight) const;
    [[nodiscard]] Q_INVOKABLE int dragRowPosition(int index, int from, int to) const;
    Q_INVOKABLE void setAgentEnabled(const QString &agentId, bool enabled);
    // Stores the typed text exactly; the saved text follows once it is stored.
    Q_INVOKABLE void saveInstructions();
    [[nodiscard]] Q_INVOKABLE QString addAgentTooltip(const QString &executable) const;

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void agentsChanged();
    void preferencesChanged();
    void analyticsChanged();
    void instructionsChanged();

private:
    void start();
    void updateAgents();
    QCoro::Task<> _loadInstructions();
    QCoro::Task<> _saveInstructions(QString text);

    AppScope *m_scope = nullptr;
    bool m_complete = true;
    bool m_started = false;
    Watch<ProviderRegistry> m_registry;
    Watch<ProviderStatusesController> m_statuses;
    Watch<AgentSettingsController> m_agentSettings;
    Watch<PreferencesController> m_preferences;
    Watch<AnalyticsController> m_analytics;
    SettingsAgentList m_agents;
    QStringList m_detected;
    bool m_instructionsLoaded = false;
    QString m_savedInstructions;
    QString m_typedInstructions;
};

} // namespace varnel
