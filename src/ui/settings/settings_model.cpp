/*
 * Backs the settings screen with a list model of agents, built from the provider registry and
 * statuses board, and with preference, permission, analytics and instruction values read from
 * watched controllers. Nothing is watched until the component is complete and a scope is set.
 * start then subscribes to each controller, produces the first values and loads the stored
 * instructions. Reads fall back to default Preferences, or to true for analytics, while a
 * controller is missing, and each write's task goes to keepIn with the scope. The instructions
 * editor keeps loaded, typed and saved text, and the save button is derived from all three.
 */
#include "ui/settings/settings_model.h"

#include "app/agent_settings_controller.h"
#include "app/analytics_controller.h"
#include "app/preferences_controller.h"
#include "app/provider_statuses_controller.h"
#include "runtime/provider_registry.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/settings/settings_rules.h"
#include "ui/status/provider_state_text.h"
#include "ui/status/status_rows.h"

namespace varnel {

QVariant SettingsAgentList::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and rows past the end give an empty QVariant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case AgentIdRole:
        return row.agentId;
    case NameRole:
        return row.name;
    case DetailsRole:
        return row.details;
    case EnabledRole:
        return row.enabled;
    case StateTextRole:
        return row.stateText;
    case StateRole:
        return row.state;
    case ToggleTooltipRole:
        // Tooltips are derived on each read rather than stored, which is why update marks them
        // together with the fields they come from.
        return row.enabled ? QStringLiteral("Turn off") : QStringLiteral("Turn on");
    case EditTooltipRole:
        return QStringLiteral("Edit ") + row.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsAgentList::roleNames() const
{
    // QML sees EnabledRole as agentEnabled and StateRole as stateName, not under the enum's names.
    return {{AgentIdRole, "agentId"}, {NameRole, "name"}, {DetailsRole, "details"}, {EnabledRole, "agentEnabled"},
        {StateTextRole, "stateText"}, {StateRole, "stateName"}, {ToggleTooltipRole, "toggleTooltip"},
        {EditTooltipRole, "editTooltip"}};
}

void SettingsAgentList::update(const QList<Row> &rows)
{
    // Rows are matched by agentId. For a matched pair, the lambda lists only the roles whose
    // fields differ, adding the derived tooltip roles when the name or enabled flag changes.
    sync(
        m_rows, rows, [](const Row &row) { return row.agentId; },
        [](const Row &before, const Row &after) {
            QList<int> roles;
            if (before.name != after.name)
                roles << NameRole << EditTooltipRole;
            if (before.details != after.details)
                roles << DetailsRole;
            if (before.enabled != after.enabled)
                roles << EnabledRole << ToggleTooltipRole;
            if (before.stateText != after.stateText)
                roles << StateTextRole;
            if (before.state != after.state)
                roles << StateRole;
            return roles;
        });
}

SettingsModel::SettingsModel(QObject *parent)
    : QObject(parent)
{ }

SettingsModel::~SettingsModel() = default;

void SettingsModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    // A new scope clears m_started so that start subscribes again against it, replacing the old
    // Watch members.
    m_started = false;
    Q_EMIT scopeChanged();
    start();
}

void SettingsModel::classBegin()
{
    // Until componentComplete, start does nothing, so a scope set during QML construction does not
    // subscribe early.
    m_complete = false;
}

void SettingsModel::componentComplete()
{
    m_complete = true;
    start();
}

void SettingsModel::start()
{
    // Needs a completed component and a scope, and runs once per scope.
    if (!m_complete || !m_scope || m_started)
        return;
    m_started = true;
    // Registry and statuses changes both rebuild the agent rows; agent settings are used only for
    // writes and get no callback.
    m_registry = m_scope->watch(providerRegistryProvider, [this] { updateAgents(); });
    m_statuses = m_scope->watch(providerStatusesProvider, [this] { updateAgents(); });
    m_agentSettings = m_scope->watch(agentSettingsProvider);
    m_preferences = m_scope->watch(preferencesProvider, [this] { Q_EMIT preferencesChanged(); });
    m_analytics = m_scope->watch(analyticsProvider, [this] { Q_EMIT analyticsChanged(); });
    // The rows and both change signals are produced right away, not left to the callbacks.
    updateAgents();
    Q_EMIT preferencesChanged();
    Q_EMIT analyticsChanged();
    // Loading runs as a spawned coroutine; m_instructionsLoaded is set only when it succeeds.
    spawn(_loadInstructions());
}

void SettingsModel::updateAgents()
{
    const auto registry = m_registry.get();
    const auto statuses = m_statuses.get();
    // Both sources are needed; with either missing, the previous rows stay.
    if (!registry || !statuses)
        return;
    // Statuses are indexed by id once, so each config costs one hash lookup.
    const QHash<QString, ProviderStatus> byId = statuses->state().statusesById();
    QList<SettingsAgentList::Row> rows;
    for (const ProviderConfigPtr &config : registry->configs()) {
        const auto status = byId.constFind(config->id);
        const bool known = status != byId.constEnd();
        // An agent absent from the board has no state and no version, and both are passed on as
        // nullopt.
        const std::optional<ProviderState> state = known ? std::optional(status->state) : std::nullopt;
        // Disabled agents get an empty state name; enabled agents without a status read as
        // checking.
        rows.append({config->id, config->name, agentDetails(*config, known ? status->version : std::nullopt),
            config->enabled, agentStateText(config->enabled, state),
            config->enabled ? providerStateName(state.value_or(ProviderState::checking)) : QString()});
    }
    m_agents.update(rows);
    m_detected = statuses->state().detectedAgents;
    Q_EMIT agentsChanged();
}

bool SettingsModel::autoReturn() const
{
    const auto preferences = m_preferences.get();
    // Without the controller, the default Preferences value is shown, as in the two readers below.
    return preferences ? preferences->autoReturn() : Preferences {}.autoReturn;
}

bool SettingsModel::queueWhenLimited() const
{
    const auto preferences = m_preferences.get();
    return preferences ? preferences->queueWhenLimited() : Preferences {}.queueWhenLimited;
}

int SettingsModel::cooldownMinutes() const
{
    const auto preferences = m_preferences.get();
    return preferences ? preferences->fallbackCooldownMinutes() : Preferences {}.fallbackCooldownMinutes;
}

namespace {

PermissionMode storedMode(const std::shared_ptr<PreferencesController> &preferences)
{
    // Takes the mode from the controller's state, or the default Preferences mode while the
    // controller is missing.
    return preferences ? preferences->state().permissionMode : Preferences {}.permissionMode;
}

} // namespace

QString SettingsModel::permissionMode() const
{
    switch (storedMode(m_preferences.get())) {
    case PermissionMode::ask:
        return QStringLiteral("ask");
    case PermissionMode::autoEdit:
        return QStringLiteral("autoEdit");
    case PermissionMode::fullAuto:
        return QStringLiteral("fullAuto");
    case PermissionMode::plan:
        return QStringLiteral("plan");
    }
    // Reached only for a value outside the enum, giving "".
    return {};
}

QString SettingsModel::permissionLine() const
{
    return varnel::permissionLine(storedMode(m_preferences.get()));
}

bool SettingsModel::analyticsEnabled() const
{
    const auto analytics = m_analytics.get();
    // Analytics read as on while the controller is missing.
    return analytics ? analytics->enabled() : true;
}

void SettingsModel::setAutoReturn(bool value)
{
    // Without preferences the toggle stores nothing, here and in setQueueWhenLimited.
    if (const auto preferences = m_preferences.get())
        keepIn(m_scope, preferences->setAutoReturn(value));
}

void SettingsModel::setQueueWhenLimited(bool value)
{
    if (const auto preferences = m_preferences.get())
        keepIn(m_scope, preferences->setQueueWhenLimited(value));
}

QString SettingsModel::commitMinutes(const QString &text)
{
    // The rule judges the typed text against the current minutes and returns the text to show,
    // plus the minutes to store only when something should be stored.
    const MinutesCommit commit = varnel::commitMinutes(text, cooldownMinutes());
    if (const auto preferences = m_preferences.get(); preferences && commit.store)
        keepIn(m_scope, preferences->setFallbackCooldownMinutes(*commit.store));
    return commit.shownText;
}

void SettingsModel::setPermissionMode(const QString &mode)
{
    // Any string other than the three, "plan" included, stores nothing.
    const auto preferences = m_preferences.get();
    if (!preferences)
        return;
    // The screen offers only these three; plan is never chosen here.
    if (mode == QLatin1String("ask"))
        keepIn(m_scope, preferences->setPermissionMode(PermissionMode::ask));
    else if (mode == QLatin1String("autoEdit"))
        keepIn(m_scope, preferences->setPermissionMode(PermissionMode::autoEdit));
    else if (mode == QLatin1String("fullAuto"))
        keepIn(m_scope, preferences->setPermissionMode(PermissionMode::fullAuto));
}

void SettingsModel::setAnalyticsEnabled(bool value)
{
    const auto analytics = m_analytics.get();
    // Nothing is written when the value already matches.
    if (!analytics || analytics->enabled() == value)
        return;
    keepIn(m_scope, analytics->setEnabled(value));
}

void SettingsModel::moveAgent(int from, int to)
{
    const auto controller = m_agentSettings.get();
    if (!controller || from == to)
        return;
    // The ids are taken from the list's rows, which follow registry order, so from and to are row
    // indexes.
    QStringList ids;
    for (const SettingsAgentList::Row &row : m_agents.rows())
        ids << row.agentId;
    const QStringList next = reorderedIds(ids, from, to);
    // reorder is called only when the order actually changes.
    if (next != ids)
        keepIn(m_scope, controller->reorder(next));
}

int SettingsModel::dragLandingIndex(int from, double offset, double rowHeight) const
{
    return varnel::dragLandingIndex(from, offset, rowHeight, m_agents.count());
}

int SettingsModel::dragRowPosition(int index, int from, int to) const
{
    return varnel::dragRowPosition(index, from, to);
}

void SettingsModel::setAgentEnabled(const QString &agentId, bool enabled)
{
    const auto controller = m_agentSettings.get();
    const auto registry = m_registry.get();
    if (!controller || !registry)
        return;
    // An unknown id or an unchanged flag stores nothing; otherwise a copy of the config, with only
    // enabled changed, is saved.
    const ProviderConfigPtr config = registry->byId(agentId);
    if (!config || config->enabled == enabled)
        return;
    keepIn(m_scope, controller->saveAgent(config->copyWith({.enabled = enabled})));
}

void SettingsModel::setTypedInstructions(const QString &text)
{
    // The same text emits nothing.
    if (text == m_typedInstructions)
        return;
    m_typedInstructions = text;
    Q_EMIT instructionsChanged();
}

QString SettingsModel::saveText() const
{
    // The button's text and its enabled state come from the same rule, fed the loaded flag, the
    // typed text and the saved text.
    return instructionsSaveButton(m_instructionsLoaded, m_typedInstructions, m_savedInstructions).text;
}

bool SettingsModel::canSaveInstructions() const
{
    return instructionsSaveButton(m_instructionsLoaded, m_typedInstructions, m_savedInstructions).enabled;
}

void SettingsModel::saveInstructions()
{
    // Refused when the rule disables the button or preferences are missing; _saveInstructions
    // relies on this check for a non-null controller.
    if (!canSaveInstructions() || !m_preferences.get())
        return;
    keepIn(m_scope, _saveInstructions(m_typedInstructions));
}

QStringList SettingsModel::aboutLines() const
{
    return varnel::aboutLines(productAddresses());
}

QString SettingsModel::addAgentTooltip(const QString &executable) const
{
    return varnel::addAgentTooltip(executable);
}

QCoro::Task<> SettingsModel::_loadInstructions()
{
    // The guard is taken before the await and checked after it, before any member is written.
    const Guard guard(this);
    const auto preferences = m_preferences.get();
    if (!preferences)
        co_return;
    QString stored;
    try {
        stored = co_await preferences->globalInstructions();
    } catch (...) {
        // Unreadable: the field stays disabled and empty, so nothing can overwrite the stored text.
        co_return;
    }
    if (!guard)
        co_return;
    m_savedInstructions = stored;
    // The typed text is reset to the stored text, replacing anything typed before loading
    // finished.
    m_typedInstructions = m_savedInstructions;
    m_instructionsLoaded = true;
    Q_EMIT instructionsChanged();
}

QCoro::Task<> SettingsModel::_saveInstructions(QString text)
{
    const Guard guard(this);
    const auto preferences = m_preferences.get();
    try {
        co_await preferences->setGlobalInstructions(text);
    } catch (...) {
        // Not stored: the saved text stays the old one, so the button keeps offering "Save".
        co_return;
    }
    if (!guard)
        co_return;
    // Only the saved text moves; the typed text is left as it is, and later edits are compared
    // against the new saved copy.
    m_savedInstructions = text;
    Q_EMIT instructionsChanged();
}

} // namespace varnel
