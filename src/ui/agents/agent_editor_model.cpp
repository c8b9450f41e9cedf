/*
 * Drives the agent dialog from QML: it holds the form's text fields, fills them from the provider
 * registry, and turns them into a configuration that is stored or tested. Loading waits until QML
 * has set every property and a scope exists. m_opening numbers each opening and closing, so work
 * that ends later (a deferred fill, a store, a program pick) drops its result if the dialog was
 * reopened or closed meanwhile. Save, remove and reset all go through store, which runs one
 * operation at a time and asks to close only on success.
 */
#include "ui/agents/agent_editor_model.h"

#include "app/agent_settings_controller.h"
#include "app/service_providers.h"
#include "runtime/cli_adapter.h"
#include "runtime/command_line.h"
#include "runtime/provider_registry.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/shell/file_picker.h"

#include <QTimer>

namespace varnel {

AgentEditorModel::AgentEditorModel(QObject *parent)
    : QObject(parent)
    , m_test(new AgentTestRun(this))
{
    // Until a scope is set and load runs, the fields hold a new agent's defaults.
    m_fields = agentEditorFields(nullptr);
}

AgentEditorModel::~AgentEditorModel() = default;

void AgentEditorModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    // Each input setter reloads; classBegin clears m_complete, so properties set from QML load
    // only once, at componentComplete.
    loadWhenReady();
}

void AgentEditorModel::setAgentId(const QString &agentId)
{
    if (m_agentId == agentId)
        return;
    m_agentId = agentId;
    Q_EMIT inputsChanged();
    loadWhenReady();
}

void AgentEditorModel::setDetectedExecutable(const QString &executable)
{
    if (m_detected == executable)
        return;
    m_detected = executable;
    Q_EMIT inputsChanged();
    loadWhenReady();
}

void AgentEditorModel::componentComplete()
{
    m_complete = true;
    loadWhenReady();
}

void AgentEditorModel::loadWhenReady()
{
    if (m_complete && m_scope)
        load();
}

void AgentEditorModel::load()
{
    if (!m_scope)
        return;
    // A new opening number makes the pending fills, stores and picks of earlier openings drop
    // their results.
    ++m_opening;
    m_open = true;
    m_test->cancel();
    setError(QString());
    fill();
    // Until the stored agents are read a custom agent is not in the registry yet: fill again once
    // they are, after the registry has followed them.
    if (!m_scope->read(agentSettingsProvider)->isLoaded()) {
        m_waitingForAgents = true;
        // The watch may fire many times; m_waitingForAgents lets only the first loaded notice
        // schedule a fill.
        m_settings = m_scope->watch(agentSettingsProvider, [this] {
            if (!m_waitingForAgents || !m_settings.get() || !m_settings->isLoaded())
                return;
            m_waitingForAgents = false;
            // The opening is captured so a dismiss or reload before the timer fires cancels this
            // fill.
            QTimer::singleShot(0, this, [this, opening = m_opening] {
                if (m_opening == opening)
                    fill();
            });
        });
    }
}

void AgentEditorModel::fill()
{
    const auto registry = m_scope->read(providerRegistryProvider);
    // An empty id, or one the registry does not hold, leaves config null and the form shows a new
    // agent.
    const auto config = m_agentId.isEmpty() ? nullptr : registry->byId(m_agentId);
    m_original = config ? std::optional<ProviderConfig>(*config) : std::nullopt;
    // The detected program fills the fields only for a new agent.
    m_fields = agentEditorFields(config.get(), config ? QString() : m_detected);
    Q_EMIT loaded();
    Q_EMIT fieldsChanged();
}

void AgentEditorModel::dismiss()
{
    m_open = false;
    // Raising the number without reopening makes every answer still on its way stale.
    ++m_opening;
    m_waitingForAgents = false;
    m_test->cancel();
}

QString AgentEditorModel::title() const
{
    return m_original ? QStringLiteral("Edit %1").arg(m_original->name) : QStringLiteral("Add agent");
}

QString AgentEditorModel::builtInRunCommand() const
{
    // isBuiltIn is true only with m_original set, so dereferencing it here is sound.
    return isBuiltIn() ? joinArgs(m_original->runCommand) : QString();
}

QString AgentEditorModel::modelChoice() const
{
    if (!isBuiltIn())
        return QStringLiteral("custom");
    return m_original->modelArgs.isEmpty() ? QStringLiteral("none") : QStringLiteral("builtIn");
}

QString AgentEditorModel::primaryText() const
{
    return m_original ? QStringLiteral("Save") : QStringLiteral("Add agent");
}

// One setter for all text fields through a member pointer; fieldsChanged is emitted only when the
// text really changes.
void AgentEditorModel::setField(QString AgentEditorFields::*field, const QString &text)
{
    if (m_fields.*field == text)
        return;
    m_fields.*field = text;
    Q_EMIT fieldsChanged();
}

void AgentEditorModel::setFlags(std::size_t index, const QString &text)
{
    if (m_fields.flags[index] == text)
        return;
    m_fields.flags[index] = text;
    Q_EMIT fieldsChanged();
}

void AgentEditorModel::setAgentEnabled(bool enabled)
{
    if (m_fields.enabled == enabled)
        return;
    m_fields.enabled = enabled;
    Q_EMIT fieldsChanged();
}

void AgentEditorModel::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorTextChanged();
}

std::optional<ProviderConfig> AgentEditorModel::build()
{
    // buildAgentConfig takes configurations by value, so the shared ones are copied into a list.
    QList<ProviderConfig> registry;
    for (const ProviderConfigPtr &config : m_scope->read(providerRegistryProvider)->configs())
        registry.append(*config);
    AgentBuild result = buildAgentConfig(m_fields, m_original ? &*m_original : nullptr, registry);
    // The message is set only on failure; a success leaves an earlier message, which runTest then
    // clears.
    if (!result.config)
        setError(result.error);
    return std::move(result.config);
}

void AgentEditorModel::save()
{
    if (!m_open)
        return;
    if (auto config = build())
        store([config = *config](AgentSettingsController &settings) { return settings.saveAgent(config); });
}

void AgentEditorModel::remove()
{
    if (m_open && canRemove())
        store([id = m_original->id](AgentSettingsController &settings) { return settings.removeAgent(id); });
}

void AgentEditorModel::resetToDefaults()
{
    if (m_open && isBuiltIn())
        store([id = m_original->id](AgentSettingsController &settings) { return settings.resetAgent(id); });
}

void AgentEditorModel::store(Store operation)
{
    // A second press while the first is stored would, for a new agent, add it twice.
    if (m_storing)
        return;
    m_storing = true;
    // The opening is passed along so a store that finishes after the dialog was reopened does not
    // close it.
    keepIn(m_scope, _store(std::move(operation), m_opening));
}

QCoro::Task<> AgentEditorModel::_store(Store operation, quint64 opening)
{
    // The guard reports whether this model still exists after the await.
    const Guard guard(this);
    const auto settings = m_scope->read(agentSettingsProvider);
    std::exception_ptr failure;
    try {
        co_await operation(*settings);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Shown where the user looks, and still reported as a failure nobody expected.
        if (guard && m_opening == opening)
            setError(varnel::errorText(failure));
        // Reported even when the editor is gone or reopened, where no message can be shown.
        reportUnhandled(failure);
    }
    if (!guard)
        co_return;
    // Cleared whenever the model still exists, even for a stale opening, so later presses are not
    // blocked.
    m_storing = false;
    // A failure keeps the dialog open with its message.
    if (failure || m_opening != opening || !m_open)
        co_return;
    // Done: a press that comes before the dialog has closed must not store a new agent once more.
    m_open = false;
    Q_EMIT closeRequested();
}

void AgentEditorModel::runTest()
{
    if (!m_open || m_test->isRunning())
        return;
    const auto config = build();
    if (!config)
        return;
    setError(QString());
    const auto factory = m_scope->read(cliAdapterFactoryProvider);
    // Switched off in the form or not, the configuration is tried as it would run.
    std::shared_ptr<CliAdapter> adapter
        = (*factory)(std::make_shared<const ProviderConfig>(config->copyWith({.enabled = true})));
    // runTest returns early while a test runs, so start never replaces a running test here.
    m_test->start(std::move(adapter));
}

void AgentEditorModel::browse()
{
    if (m_open)
        spawn(_browse(m_opening));
}

QCoro::Task<> AgentEditorModel::_browse(quint64 opening)
{
    const Guard guard(this);
    const auto picker = m_scope->read(filePickerProvider);
    const std::optional<QString> chosen = co_await picker->pickProgram(
        QStringLiteral("Choose the agent's program"), QStringLiteral("Use this program"));
    // A cancelled pick gives no path and leaves the field as it is.
    if (!guard || m_opening != opening || !chosen)
        co_return;
    setProgramPath(*chosen);
}

} // namespace varnel
