/*
 * Drives one chat pane. start() watches the chat's controller, the provider registry, the
 * workspace and, when there is a project id, the project's sessions; each watch's callback
 * re-reads its part into the slash menu, the title or the changed signal. Following the chat
 * re-targets the model and skill watches at its active agent and its folder. Sent text is turned
 * into a PaneStep by decideSend, and launch runs the step in the background: runStep does the
 * composer side around it and call does the chat side. Both check a Guard after each wait, in case
 * the pane went meanwhile.
 */
#include "ui/chat/chat_pane_controller.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/live_list_providers.h"
#include "app/runtime_providers.h"
#include "app/skill_providers.h"
#include "app/workspace_controller.h"
#include "runtime/provider_registry.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/chat/composer_status.h"
#include "ui/shell/view_clock.h"

namespace varnel {

namespace {

// Whether the call runs a turn of the agents, which lasts until its reply has settled.
bool paneCallStartsTurn(PaneCall call)
{
    // Every PaneCall is listed without a default, so a new call has to be placed in one of the two
    // groups; the second group falls through to false.
    switch (call) {
    case PaneCall::sendMessage:
    case PaneCall::runSkill:
    case PaneCall::sendPlan:
    case PaneCall::compact:
        return true;
    case PaneCall::none:
    case PaneCall::showUsage:
    case PaneCall::newChat:
    case PaneCall::selectAgent:
    case PaneCall::selectAuto:
    case PaneCall::askModel:
    case PaneCall::setModel:
    case PaneCall::openInstructions:
    case PaneCall::showSkills:
    case PaneCall::stop:
        break;
    }
    return false;
}

} // namespace

ChatPaneController::ChatPaneController(QObject *parent)
    : ChatViewModel(parent)
{ }

ChatPaneController::~ChatPaneController() = default;

void ChatPaneController::setProjectId(const QString &projectId)
{
    if (m_projectId == projectId)
        return;
    m_projectId = projectId;
    Q_EMIT projectIdChanged();
    // The project id only matters to start(), where it picks the sessions list, so a new id goes
    // through startWhenReady.
    startWhenReady();
}

void ChatPaneController::start()
{
    // The clock is read once, not watched: queuedLine asks it for the current time on each read.
    m_clock = scope()->read(viewClockProvider);
    m_chat = scope()->watch(chatControllerProvider, chatId(), [this] { followChat(); });
    m_registry = scope()->watch(providerRegistryProvider, [this] { readAgents(); });
    m_workspace = scope()->watch(workspaceControllerProvider);
    // The sessions watch and the title are reset before the new watch is made, so a restart
    // without a project keeps no title from an earlier one.
    m_sessions.release();
    m_title.clear();
    if (!m_projectId.isEmpty())
        m_sessions = scope()->watch(sessionsProvider, m_projectId, [this] { readTitle(); });
    // Reads everything once now so the menu, the title and the properties match the current values
    // without waiting for a callback.
    readAgents();
    readTitle();
    followChat();
}

std::shared_ptr<ChatController> ChatPaneController::chat() const
{
    return m_chat.get();
}

void ChatPaneController::followChat()
{
    const auto chat = m_chat.get();
    if (chat) {
        followModels(chat->state().activeProviderId);
        followSkills(chat->state().workingDir);
    }
    Q_EMIT changed();
}

void ChatPaneController::followModels(const QString &agentId)
{
    // Returns early for the same agent, unless that agent's watch has nothing to give; in that
    // case the watch is rebuilt. An empty agent id repeated returns at once.
    if (agentId == m_modelsFor && (agentId.isEmpty() || m_models.get()))
        return;
    m_modelsFor = agentId;
    m_models.release();
    if (!agentId.isEmpty())
        m_models = scope()->watch(agentModelsProvider, agentId, [this] { readModels(); });
    readModels();
}

void ChatPaneController::followSkills(const std::optional<QString> &folder)
{
    // Without a folder the chat has no project skills to offer.
    if (m_skillsWatched && folder == m_skillsFor)
        return;
    // Only a folder that is already being watched returns early when repeated. With no folder,
    // each call releases the watch and re-reads, which yields an empty skill list.
    m_skillsFor = folder;
    m_skills.release();
    m_skillsWatched = folder.has_value();
    if (folder)
        m_skills = scope()->watch(skillsProvider, folder, [this] { readSkills(); });
    readSkills();
}

void ChatPaneController::readAgents()
{
    QList<SlashAgent> agents;
    if (const auto registry = m_registry.get()) {
        for (const ProviderConfigPtr &config : registry->configs()) {
            // Disabled agents are left out of both the slash menu and the context used to decide a
            // send.
            if (config->enabled)
                agents.append({config->id, config->name});
        }
    }
    m_agents = agents;
    m_menu.setAgents(agents);
}

void ChatPaneController::readModels()
{
    const auto models = m_models.get();
    // Models that are not loaded yet, or failed to load, show as an empty list.
    m_menu.setModels(models && models->value() ? *models->value() : QStringList());
}

void ChatPaneController::readSkills()
{
    const auto skills = m_skills.get();
    // The full skills are kept in m_skillList for context(); the menu only gets their names and
    // descriptions.
    m_skillList = skills && skills->value() ? *skills->value() : QList<Skill>();
    QList<SlashSkill> rows;
    for (const Skill &skill : std::as_const(m_skillList))
        rows.append({skill.name, skill.description});
    m_menu.setSkills(rows);
}

void ChatPaneController::readTitle()
{
    const auto sessions = m_sessions.get();
    // The latest known list: a reload or a failed read keeps the title shown.
    if (!sessions || !sessions->value())
        return;
    for (const ChatSession &session : *sessions->value()) {
        // changed fires only when this chat's title actually differs from the one shown.
        if (session.id == chatId() && session.title != m_title) {
            m_title = session.title;
            Q_EMIT changed();
        }
    }
}

bool ChatPaneController::hasFolder() const
{
    const auto chat = m_chat.get();
    return chat && chat->state().workingDir.has_value();
}

QString ChatPaneController::folder() const
{
    const auto chat = m_chat.get();
    return chat ? chat->state().workingDir.value_or(QString()) : QString();
}

QString ChatPaneController::projectLabel() const
{
    const auto chat = m_chat.get();
    if (!chat)
        return {};
    const ChatState &state = chat->state();
    // Falls back from the project's name to the folder, then to "".
    return state.projectName.value_or(state.workingDir.value_or(QString()));
}

bool ChatPaneController::noRestorePoints() const
{
    const auto chat = m_chat.get();
    // Comparing with false keeps the still-unknown state from showing the no-restore-points note.
    return chat && chat->state().isGitRepo == false;
}

QString ChatPaneController::errorMessage() const
{
    const auto chat = m_chat.get();
    return chat ? chat->state().errorMessage.value_or(QString()) : QString();
}

bool ChatPaneController::loading() const
{
    const auto chat = m_chat.get();
    // A missing controller counts as loading, so the composer stays disabled until the chat
    // exists.
    return !chat || chat->state().isLoading;
}

bool ChatPaneController::streaming() const
{
    const auto chat = m_chat.get();
    return chat && chat->state().isStreaming;
}

bool ChatPaneController::composerEnabled() const
{
    return !loading() && hasFolder();
}

QString ChatPaneController::agentId() const
{
    const auto chat = m_chat.get();
    return chat ? chat->state().activeProviderId : QString();
}

QString ChatPaneController::agentName() const
{
    const auto chat = m_chat.get();
    return chat ? chat->state().activeProviderName : QString();
}

QString ChatPaneController::queuedLine() const
{
    const auto chat = m_chat.get();
    if (!chat || !chat->state().waitingUntil)
        return {};
    const ChatState &state = chat->state();
    return queuedStatusLine(state.waitingForName.value_or(QString()), *state.waitingUntil, m_clock->nowSecs());
}

PaneContext ChatPaneController::context() const
{
    // The context is built fresh for each send, from the current agents, skills, active agent, its
    // chat model and whether a chat is open.
    PaneContext context {.agents = m_agents, .skills = m_skillList};
    const auto chat = m_chat.get();
    if (chat) {
        const ChatState &state = chat->state();
        context.streaming = state.isStreaming;
        if (const auto registry = m_registry.get()) {
            if (const auto config = registry->byId(state.activeProviderId))
                context.currentAgent = SlashAgent {config->id, config->name};
        }
        // The chat's model for the active agent is optional; when there is none, currentModel
        // stays unset.
        const auto model = state.chatModels.constFind(state.activeProviderId);
        if (model != state.chatModels.constEnd())
            context.currentModel = *model;
    }
    const auto workspace = m_workspace.get();
    context.chatOpen = workspace && workspace->hasActiveChat();
    return context;
}

void ChatPaneController::send(const QString &text)
{
    // Without a chat controller, the sent text is dropped.
    if (!m_chat.get())
        return;
    launch(decideSend(text, context()));
}

void ChatPaneController::stop()
{
    if (const auto chat = m_chat.get())
        keepIn(scope(), chat->stopStreaming());
}

void ChatPaneController::dismissError()
{
    if (const auto chat = m_chat.get())
        chat->dismissError();
}

void ChatPaneController::openInstructions()
{
    launch({.call = PaneCall::openInstructions});
}

void ChatPaneController::composerChanged(const QString &text)
{
    m_menu.composerChanged(text);
}

void ChatPaneController::listScrolled(double offset, double maxOffset)
{
    const auto chat = m_chat.get();
    // The controller itself ignores the call while a page or the chat loads, or when no older
    // page exists.
    if (chat && shouldLoadOlder(offset, maxOffset))
        spawn(chat->loadOlder());
}

void ChatPaneController::restore(const QString &messageId)
{
    const auto chat = m_chat.get();
    if (!chat)
        return;
    // Looks the message up by id; an id that is not in the loaded messages does nothing.
    for (const ChatMessage &message : chat->state().messages) {
        if (message.id == messageId) {
            keepIn(scope(), chat->restoreCheckpoint(message));
            return;
        }
    }
}

void ChatPaneController::modelChosen(const QString &name)
{
    // An answer with no dialog pending is ignored.
    if (!m_modelDialogAgent)
        return;
    // std::exchange clears the pending agent before the step runs, so a second answer to the same
    // dialog is ignored.
    const SlashAgent agent = *std::exchange(m_modelDialogAgent, std::nullopt);
    launch(chosenModelStep(agent.id, agent.name, name));
}

void ChatPaneController::modelDialogCancelled()
{
    if (!m_modelDialogAgent)
        return;
    m_modelDialogAgent.reset();
    // A cancelled choice is a command that ran: nothing changed, the composer empties.
    Q_EMIT clearComposer();
    Q_EMIT focusComposer();
}

void ChatPaneController::launch(PaneStep step)
{
    // A step that starts a turn lasts as long as the turn, which may wait hours for an agent's
    // reset; the close stops a running turn itself, first of all. Every other step ends by itself
    // soon and may write (a new chat, the chosen agent or model): the run waits for it.
    if (paneCallStartsTurn(step.call))
        spawn(runStep(std::move(step)));
    else
        keepIn(scope(), runStep(std::move(step)));
}

QCoro::Task<> ChatPaneController::runStep(PaneStep step)
{
    // The guard is taken before any wait, so the checks after co_await can tell whether this pane
    // still exists.
    const Guard guard(this);
    if (step.clearBefore)
        Q_EMIT clearComposer();
    if (step.scrollToBottom)
        Q_EMIT scrollToBottomRequested();
    co_await call(step);
    // A pane that went meanwhile (another chat opened) has no composer left to touch.
    if (!guard)
        co_return;
    // setModel's own answer decides whether the composer empties.
    if (step.call == PaneCall::setModel)
        co_return;
    if (!step.toast.isEmpty())
        Q_EMIT toastRequested(step.toast);
    if (step.clearAfter)
        Q_EMIT clearComposer();
    if (step.focusAfter)
        Q_EMIT focusComposer();
}

QCoro::Task<> ChatPaneController::call(PaneStep step)
{
    // A separate guard, because setModel must touch the pane again after its own wait.
    const Guard guard(this);
    const auto chat = m_chat.get();
    // With no chat, no step runs, not even the dialog requests.
    if (!chat)
        co_return;
    switch (step.call) {
    case PaneCall::none:
        co_return;
    case PaneCall::sendMessage:
        co_await chat->sendMessage(step.argument);
        co_return;
    case PaneCall::runSkill:
        // A runSkill step without a skill does nothing.
        if (step.skill)
            co_await chat->runSkill(*step.skill, step.argument);
        co_return;
    case PaneCall::sendPlan:
        co_await chat->sendPlan(step.argument);
        co_return;
    case PaneCall::compact:
        co_await chat->compact();
        co_return;
    case PaneCall::showUsage:
        Q_EMIT usageDialogRequested();
        co_return;
    case PaneCall::newChat: {
        const auto workspace = m_workspace.get();
        // A new chat needs the workspace's state for the project id; without it, nothing happens.
        if (workspace && workspace->state())
            co_await workspace->newChat(workspace->state()->projectId);
        co_return;
    }
    case PaneCall::selectAgent:
        co_await chat->selectProvider(step.argument);
        co_return;
    case PaneCall::selectAuto:
        co_await chat->selectProvider(std::nullopt);
        co_return;
    case PaneCall::askModel:
        // Remembers which agent the dialog is for, since the dialog answers only with a name;
        // argument carries the current model to show.
        m_modelDialogAgent = SlashAgent {step.agentId, step.agentName};
        Q_EMIT modelDialogRequested(step.agentId, step.argument);
        co_return;
    case PaneCall::setModel: {
        const std::optional<QString> error = co_await chat->setModel(step.agentId, step.argument);
        if (!guard)
            co_return;
        // The toast is built after the wait from the error and the model the chat now reports for
        // that agent.
        Q_EMIT toastRequested(modelSetToast(step.agentName, error, chat->modelFor(step.agentId)));
        // The composer is cleared only on success; it is focused either way, so a refused name can
        // be corrected in place.
        if (!error)
            Q_EMIT clearComposer();
        Q_EMIT focusComposer();
        co_return;
    }
    case PaneCall::openInstructions: {
        const ChatState &state = chat->state();
        if (state.workingDir)
            Q_EMIT instructionsDialogRequested(*state.workingDir, state.projectName.value_or(*state.workingDir));
        co_return;
    }
    case PaneCall::showSkills:
        Q_EMIT skillsDialogRequested(chat->state().workingDir.value_or(QString()));
        co_return;
    case PaneCall::stop:
        co_await chat->stopStreaming();
        co_return;
    }
}

} // namespace varnel
