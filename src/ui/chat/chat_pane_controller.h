#pragma once
// The right-hand side of one open chat: what its top bar, error banner and composer show, the
// slash menu's rows, and what the composer's text does when sent (a command, a skill or a
// message, see chat_pane_dispatch.h). One per pane; a pane is made anew for every chat it shows.
//   ChatPaneController { scope: App.scope; chatId: …; projectId: … }
// The composer, the list and the dialogs belong to the QML pane: the controller asks for them
// through signals and hears the dialogs' answers through invokables.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "conversation/skill.h"
#include "models/chat_session.h"
#include "ui/chat/chat_pane_dispatch.h"
#include "ui/chat/slash_menu_model.h"
#include "ui/shell/chat_view_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace varnel {

class ChatController;
class ProviderRegistry;
class WorkspaceController;
struct ViewClock;

class ChatPaneController : public varnel::ChatViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The chat's project, for its title in the project's list of chats.
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(varnel::SlashMenuModel *suggestions READ suggestions CONSTANT)

    // The top bar. The title is "" until the chat list has it.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The project folder is known: the project label and the instructions button show, the
    // composer takes input once the chat has loaded.
    Q_PROPERTY(bool hasFolder READ hasFolder NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // The project's name, or the folder when it has none.
    Q_PROPERTY(QString projectLabel READ projectLabel NOTIFY changed)
    // The folder is known not to be a git repository (not while that is still being found out).
    Q_PROPERTY(bool noRestorePoints READ noRestorePoints NOTIFY changed)

    // The error banner's text; "" for no banner.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // The chat is loading: the message area stays empty.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool streaming READ streaming NOTIFY changed)
    Q_PROPERTY(bool composerEnabled READ composerEnabled NOTIFY changed)
    Q_PROPERTY(QString agentId READ agentId NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    // The queued line while a message waits for an agent's reset; "" otherwise.
    Q_PROPERTY(QString queuedLine READ queuedLine NOTIFY changed)

public:
    explicit ChatPaneController(QObject *parent = nullptr);
    ~ChatPaneController() override;

    [[nodiscard]] QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    [[nodiscard]] SlashMenuModel *suggestions() { return &m_menu; }

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] bool hasFolder() const;
    [[nodiscard]] QString folder() const;
    [[nodiscard]] QString projectLabel() const;
    [[nodiscard]] bool noRestorePoints() const;
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool streaming() const;
    [[nodiscard]] bool composerEnabled() const;
    [[nodiscard]] QString agentId() const;
    [[nodiscard]] QString agentName() const;
    [[nodiscard]] QString queuedLine() const;

    // The composer's text was sent (Enter, the send button, a menu row that runs at once).
    Q_INVOKABLE void send(const QString &text);
    // The stop button.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void dismissError();
    // The top bar's instructions button.
    Q_INVOKABLE void openInstructions();
    // The composer's value changed: the slash menu starts over.
    Q_INVOKABLE void composerChanged(const QString &text);
    // The list scrolled (or its rows changed): offset from the newest end, and the largest one.
    Q_INVOKABLE void listScrolled(double offset, double maxOffset);
    // The user confirmed restoring the files to the message's restore point.
    Q_INVOKABLE void restore(const QString &messageId);
    // The chat-model dialog's answers to modelDialogRequested.
    Q_INVOKABLE void modelChosen(const QString &name);
    Q_INVOKABLE void modelDialogCancelled();

    // Carries out one decided step; public for the tests of the dispatch.
    QCoro::Task<> runStep(PaneStep step);
    [[nodiscard]] PaneContext context() const;
    // The controller of this chat; null before the scope is set.
    [[nodiscard]] std::shared_ptr<ChatController> chat() const;

Q_SIGNALS:
    void projectIdChanged();
    void changed();

    void clearComposer();
    void focusComposer();
    // After the next frame, animate the list to its newest message.
    void scrollToBottomRequested();
    void toastRequested(const QString &text);
    void usageDialogRequested();
    void skillsDialogRequested(const QString &projectDir);
    void instructionsDialogRequested(const QString &folder, const QString &projectName);
    void modelDialogRequested(const QString &agentId, const QString &currentModel);

private:
    void start() override;
    void followChat();
    void followModels(const QString &agentId);
    void followSkills(const std::optional<QString> &folder);
    void readAgents();
    void readModels();
    void readSkills();
    void readTitle();
    QCoro::Task<> call(PaneStep step);
    // Runs the step in the background: kept by the scope unless it lasts as long as a turn.
    void launch(PaneStep step);

    QString m_projectId;
    Watch<ChatController> m_chat;
    Watch<ProviderRegistry> m_registry;
    Watch<WorkspaceController> m_workspace;
    Watch<AsyncValue<QStringList>> m_models;
    Watch<AsyncValue<QList<Skill>>> m_skills;
    Watch<AsyncValue<QList<ChatSession>>> m_sessions;
    std::shared_ptr<ViewClock> m_clock;
    SlashMenuModel m_menu;

    QList<SlashAgent> m_agents;
    QList<Skill> m_skillList;
    QString m_modelsFor;
    std::optional<QString> m_skillsFor;
    bool m_skillsWatched = false;
    QString m_title;
    // The agent whose model the open chat-model dialog asks for.
    std::optional<SlashAgent> m_modelDialogAgent;
};

} // namespace varnel
