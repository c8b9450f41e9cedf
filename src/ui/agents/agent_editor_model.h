#pragma once
// The agent editor: adds a custom agent, edits one, or adjusts a built-in one. QML makes one per
// dialog:
//   AgentEditorModel { scope: App.scope; agentId: ""; detectedExecutable: "aider" }
// (agentId "" adds an agent). load() fills the fields from the stored agent when the dialog
// opens, dismiss() when it closes ends a running test and drops what is still on its way.
// save(), remove() and resetToDefaults() announce closeRequested() once stored.

#include "app/scope/app_scope.h"
#include "ui/agents/agent_editor_form.h"
#include "ui/agents/agent_test_run.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace varnel {

class AgentSettingsController;

class AgentEditorModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    // The agent to edit; empty to add one.
    Q_PROPERTY(QString agentId READ agentId WRITE setAgentId NOTIFY inputsChanged)
    // The bare name of a program found on this computer, for a new agent.
    Q_PROPERTY(QString detectedExecutable READ detectedExecutable WRITE setDetectedExecutable NOTIFY inputsChanged)

    Q_PROPERTY(bool isNew READ isNew NOTIFY loaded)
    Q_PROPERTY(bool isBuiltIn READ isBuiltIn NOTIFY loaded)
    // "Add agent" or "Edit <name>".
    Q_PROPERTY(QString title READ title NOTIFY loaded)
    Q_PROPERTY(QString agentName READ agentName NOTIFY loaded)
    // A built-in agent's run command, shown read-only.
    Q_PROPERTY(QString builtInRunCommand READ builtInRunCommand NOTIFY loaded)
    Q_PROPERTY(QString runHelp READ runHelp NOTIFY inputsChanged)
    // "builtIn": the model field with chips and the fallback models; "custom": a plain default
    // model field; "none": neither.
    Q_PROPERTY(QString modelChoice READ modelChoice NOTIFY loaded)
    Q_PROPERTY(QString primaryText READ primaryText NOTIFY loaded)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY loaded)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY loaded)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString runCommand READ runCommand WRITE setRunCommand NOTIFY fieldsChanged)
    Q_PROPERTY(QString versionCommand READ versionCommand WRITE setVersionCommand NOTIFY fieldsChanged)
    Q_PROPERTY(QString programPath READ programPath WRITE setProgramPath NOTIFY fieldsChanged)
    Q_PROPERTY(QString limitPatterns READ limitPatterns WRITE setLimitPatterns NOTIFY fieldsChanged)
    Q_PROPERTY(QString resetPattern READ resetPattern WRITE setResetPattern NOTIFY fieldsChanged)
    Q_PROPERTY(QString defaultModel READ defaultModel WRITE setDefaultModel NOTIFY fieldsChanged)
    Q_PROPERTY(QString modelArguments READ modelArguments WRITE setModelArguments NOTIFY fieldsChanged)
    Q_PROPERTY(QString fallbackModels READ fallbackModels WRITE setFallbackModels NOTIFY fieldsChanged)
    Q_PROPERTY(QString askFlags READ askFlags WRITE setAskFlags NOTIFY fieldsChanged)
    Q_PROPERTY(QString autoEditFlags READ autoEditFlags WRITE setAutoEditFlags NOTIFY fieldsChanged)
    Q_PROPERTY(QString fullAutoFlags READ fullAutoFlags WRITE setFullAutoFlags NOTIFY fieldsChanged)
    Q_PROPERTY(QString planFlags READ planFlags WRITE setPlanFlags NOTIFY fieldsChanged)
    Q_PROPERTY(bool agentEnabled READ agentEnabled WRITE setAgentEnabled NOTIFY fieldsChanged)

    // The message under the form; empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(varnel::AgentTestRun *test READ test CONSTANT)

public:
    explicit AgentEditorModel(QObject *parent = nullptr);
    ~AgentEditorModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString agentId() const { return m_agentId; }
    void setAgentId(const QString &agentId);
    [[nodiscard]] QString detectedExecutable() const { return m_detected; }
    void setDetectedExecutable(const QString &executable);

    [[nodiscard]] bool isNew() const { return !m_original; }
    [[nodiscard]] bool isBuiltIn() const { return m_original && m_original->isBuiltIn; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString agentName() const { return m_original ? m_original->name : QString(); }
    [[nodiscard]] QString builtInRunCommand() const;
    [[nodiscard]] QString runHelp() const { return runCommandHelp(m_detected); }
    [[nodiscard]] QString modelChoice() const;
    [[nodiscard]] QString primaryText() const;
    [[nodiscard]] bool canRemove() const { return m_original && !m_original->isBuiltIn; }
    [[nodiscard]] QString removeTitle() const { return QStringLiteral("Remove %1?").arg(agentName()); }

    [[nodiscard]] const AgentEditorFields &fields() const { return m_fields; }
    [[nodiscard]] QString name() const { return m_fields.name; }
    void setName(const QString &text) { setField(&AgentEditorFields::name, text); }
    [[nodiscard]] QString runCommand() const { return m_fields.run; }
    void setRunCommand(const QString &text) { setField(&AgentEditorFields::run, text); }
    [[nodiscard]] QString versionCommand() const { return m_fields.version; }
    void setVersionCommand(const QString &text) { setField(&AgentEditorFields::version, text); }
    [[nodiscard]] QString programPath() const { return m_fields.path; }
    void setProgramPath(const QString &text) { setField(&AgentEditorFields::path, text); }
    [[nodiscard]] QString limitPatterns() const { return m_fields.patterns; }
    void setLimitPatterns(const QString &text) { setField(&AgentEditorFields::patterns, text); }
    [[nodiscard]] QString resetPattern() const { return m_fields.resetRegex; }
    void setResetPattern(const QString &text) { setField(&AgentEditorFields::resetRegex, text); }
    [[nodiscard]] QString defaultModel() const { return m_fields.model; }
    void setDefaultModel(const QString &text) { setField(&AgentEditorFields::model, text); }
    [[nodiscard]] QString modelArguments() const { return m_fields.modelArgs; }
    void setModelArguments(const QString &text) { setField(&AgentEditorFields::modelArgs, text); }
    [[nodiscard]] QString fallbackModels() const { return m_fields.fallbackModels; }
    void setFallbackModels(const QString &text) { setField(&AgentEditorFields::fallbackModels, text); }
    [[nodiscard]] QString askFlags() const { return m_fields.flags[0]; }
    void setAskFlags(const QString &text) { setFlags(0, text); }
    [[nodiscard]] QString autoEditFlags() const { return m_fields.flags[1]; }
    void setAutoEditFlags(const QString &text) { setFlags(1, text); }
    [[nodiscard]] QString fullAutoFlags() const { return m_fields.flags[2]; }
    void setFullAutoFlags(const QString &text) { setFlags(2, text); }
    [[nodiscard]] QString planFlags() const { return m_fields.flags[3]; }
    void setPlanFlags(const QString &text) { setFlags(3, text); }
    [[nodiscard]] bool agentEnabled() const { return m_fields.enabled; }
    void setAgentEnabled(bool enabled);

    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] AgentTestRun *test() const { return m_test; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

    // Fills the fields from the stored agent (once the stored agents are read) and opens the form.
    Q_INVOKABLE void load();
    // The dialog closed: a running test ends and whatever is still on its way is dropped.
    Q_INVOKABLE void dismiss();
    // "Add agent" / "Save": checks the fields and stores the agent.
    Q_INVOKABLE void save();
    // "Test": checks the fields and runs the configuration once, enabled, without storing it.
    Q_INVOKABLE void runTest();
    // "Remove", once confirmed: removes the custom agent (its program stays installed).
    Q_INVOKABLE void remove();
    // "Reset to defaults": the built-in agent without the user's changes.
    Q_INVOKABLE void resetToDefaults();
    // "Browse": a chosen program's full path replaces the path field.
    Q_INVOKABLE void browse();

Q_SIGNALS:
    void scopeChanged();
    void inputsChanged();
    void loaded();
    void fieldsChanged();
    void errorTextChanged();
    // Stored: the dialog closes.
    void closeRequested();

private:
    using Store = std::function<QCoro::Task<>(AgentSettingsController &)>;

    void loadWhenReady();
    void fill();
    void setField(QString AgentEditorFields::*field, const QString &text);
    void setFlags(std::size_t index, const QString &text);
    void setError(const QString &error);
    [[nodiscard]] std::optional<ProviderConfig> build();
    void store(Store operation);
    QCoro::Task<> _store(Store operation, quint64 opening);
    QCoro::Task<> _browse(quint64 opening);

    AppScope *m_scope = nullptr;
    QString m_agentId;
    QString m_detected;
    bool m_complete = true;
    // Counts openings, so that an answer for an editor closed meanwhile is dropped.
    quint64 m_opening = 0;
    bool m_open = false;
    bool m_storing = false;
    bool m_waitingForAgents = false;
    Watch<AgentSettingsController> m_settings;
    std::optional<ProviderConfig> m_original;
    AgentEditorFields m_fields;
    QString m_error;
    AgentTestRun *m_test;
};

} // namespace varnel
