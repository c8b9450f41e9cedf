/*
 * Exposes one agent's connection texts to QML as read-only properties that all share the
 * agentChanged signal. start(), the override of AgentViewModel's hook, watches the provider
 * registry. readAgent then rebuilds m_name and m_texts in one go and emits once, so QML rereads
 * every property together. The getters only copy fields out of m_texts, so the dialog's wording is
 * decided in agentConnectTexts, not here.
 */
#pragma once
// The connection dialog of one agent: its texts from the agent's hint, and "Done", which makes
// the environment checks read again and the agents be checked again. QML makes one per dialog:
//   AgentConnectModel { scope: App.scope; agentId: "codex" }

#include "ui/agents/agent_connect_texts.h"
#include "ui/shell/agent_view_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

// Only declared here, as the type that Watch holds; the source file includes its definition to
// read it.
class ProviderRegistry;

class AgentConnectModel : public varnel::AgentViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY agentChanged)
    Q_PROPERTY(QString agentName READ agentName NOTIFY agentChanged)
    Q_PROPERTY(bool hasHint READ hasHint NOTIFY agentChanged)
    Q_PROPERTY(QString noHintText READ noHintText NOTIFY agentChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY agentChanged)
    Q_PROPERTY(QString planWarning READ planWarning NOTIFY agentChanged)
    Q_PROPERTY(QString signInCommand READ signInCommand NOTIFY agentChanged)
    Q_PROPERTY(QString signInHelp READ signInHelp NOTIFY agentChanged)
    Q_PROPERTY(QString keyPage READ keyPage NOTIFY agentChanged)
    Q_PROPERTY(bool keyViaStdin READ keyViaStdin NOTIFY agentChanged)
    Q_PROPERTY(QString keyPipeIntro READ keyPipeIntro NOTIFY agentChanged)
    Q_PROPERTY(QString keyPipeCommand READ keyPipeCommand NOTIFY agentChanged)
    Q_PROPERTY(QString apiKeyCommand READ apiKeyCommand NOTIFY agentChanged)
    Q_PROPERTY(QString apiKeyCommandHelp READ apiKeyCommandHelp NOTIFY agentChanged)
    Q_PROPERTY(QString envName READ envName NOTIFY agentChanged)
    Q_PROPERTY(QString envIntro READ envIntro NOTIFY agentChanged)
    Q_PROPERTY(QString envCommand READ envCommand NOTIFY agentChanged)
    Q_PROPERTY(QString envNote READ envNote NOTIFY agentChanged)

public:
    explicit AgentConnectModel(QObject *parent = nullptr);
    ~AgentConnectModel() override;

    // Gives C++ callers the whole set at once; QML reads the single properties below.
    [[nodiscard]] const AgentConnectTexts &texts() const { return m_texts; }
    [[nodiscard]] QString title() const { return m_texts.title; }
    [[nodiscard]] QString agentName() const { return m_name; }
    // When false, of the texts only title and noHintText are filled; every other string stays
    // empty.
    [[nodiscard]] bool hasHint() const { return m_texts.hasHint; }
    [[nodiscard]] QString noHintText() const { return m_texts.noHintText; }
    [[nodiscard]] QString intro() const { return m_texts.intro; }
    [[nodiscard]] QString planWarning() const { return m_texts.planWarning; }
    [[nodiscard]] QString signInCommand() const { return m_texts.signInCommand; }
    [[nodiscard]] QString signInHelp() const { return m_texts.signInHelp; }
    [[nodiscard]] QString keyPage() const { return m_texts.keyPage; }
    // When true, apiKeyCommand and the environment block stay empty, and keyPipeIntro and
    // keyPipeCommand carry the command instead.
    [[nodiscard]] bool keyViaStdin() const { return m_texts.keyViaStdin; }
    [[nodiscard]] QString keyPipeIntro() const { return m_texts.keyPipeIntro; }
    [[nodiscard]] QString keyPipeCommand() const { return m_texts.keyPipeCommand; }
    [[nodiscard]] QString apiKeyCommand() const { return m_texts.apiKeyCommand; }
    [[nodiscard]] QString apiKeyCommandHelp() const { return m_texts.apiKeyCommandHelp; }
    [[nodiscard]] QString envName() const { return m_texts.envName; }
    [[nodiscard]] QString envIntro() const { return m_texts.envIntro; }
    [[nodiscard]] QString envCommand() const { return m_texts.envCommand; }
    [[nodiscard]] QString envNote() const { return m_texts.envNote; }

    // "Done": every environment check is read again next time, and the agents are checked again
    // (not awaited).
    Q_INVOKABLE void done();

Q_SIGNALS:
    // One signal for every property, since readAgent replaces them all together.
    void agentChanged();

private:
    // Subscribes to the registry and also reads the agent right away, so the properties are filled
    // before any registry change arrives.
    void start() override;
    void readAgent();

    // The current registry; get() may give null, which readAgent treats like an unknown agent.
    Watch<ProviderRegistry> m_registry;
    // The registry's name for the agent, or agentId when the registry does not have it.
    QString m_name;
    AgentConnectTexts m_texts;
};

} // namespace varnel
