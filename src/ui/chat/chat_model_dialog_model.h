#pragma once
// The chat-model dialog: which model one agent uses in the current chat. QML makes one per
// dialog:
//   ChatModelDialogModel { scope: App.scope; agentId: "codex"; currentModel: "gpt-5" }
// accept(text) checks the name; a good one is announced by chosen(name).

#include "ui/shell/agent_view_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class ProviderRegistry;

// What the field's text means: a name to use (trimmed; empty for the agent's default), or the
// error line.
struct ModelChoice {
    std::optional<QString> name {};
    QString error {};
};
[[nodiscard]] ModelChoice checkModelChoice(const QString &fieldText);

// "<agent name> model in this chat".
[[nodiscard]] QString chatModelDialogTitle(const QString &agentName);
// "Default: <default model>", or "The CLI's default" when the agent has none.
[[nodiscard]] QString chatModelFieldHint(const std::optional<QString> &defaultModel);
// The help line under the field, naming the default the empty field stands for.
[[nodiscard]] QString chatModelHelpText(const std::optional<QString> &defaultModel);

class ChatModelDialogModel : public varnel::AgentViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The chat's model for the agent; empty when the chat has none.
    Q_PROPERTY(QString currentModel READ currentModel WRITE setCurrentModel NOTIFY currentModelChanged)

    Q_PROPERTY(QString title READ title NOTIFY agentChanged)
    Q_PROPERTY(QString fieldHint READ fieldHint NOTIFY agentChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY agentChanged)
    // Set by a refused name, until the dialog closes.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit ChatModelDialogModel(QObject *parent = nullptr);
    ~ChatModelDialogModel() override;

    [[nodiscard]] QString currentModel() const { return m_currentModel; }
    void setCurrentModel(const QString &model);

    [[nodiscard]] QString agentName() const { return m_name; }
    [[nodiscard]] QString title() const { return chatModelDialogTitle(m_name); }
    [[nodiscard]] QString fieldHint() const { return chatModelFieldHint(m_defaultModel); }
    [[nodiscard]] QString helpText() const { return chatModelHelpText(m_defaultModel); }
    [[nodiscard]] QString errorText() const { return m_error; }

    // "Use model": true and chosen(name) for a good name, else false with the error line set.
    Q_INVOKABLE bool accept(const QString &fieldText);
    // Forgets the error line, for a dialog opened anew.
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void currentModelChanged();
    void agentChanged();
    void errorTextChanged();
    // The name to use in the chat, trimmed; empty for the agent's default.
    void chosen(const QString &name);

private:
    void start() override;
    void readAgent();

    QString m_currentModel;
    Watch<ProviderRegistry> m_registry;
    QString m_name;
    std::optional<QString> m_defaultModel;
    QString m_error;
};

} // namespace varnel
