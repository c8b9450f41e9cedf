// The user's chat commands: stop, compact, plan, skills, agent and model choice, restore.

#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_texts.h"
#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "conversation/prompt_variables.h"
#include "conversation/skill.h"
#include "data/agent_session_repository.h"
#include "data/chat_model_repository.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "runtime/cli_adapter.h"
#include "runtime/command_line.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/random_id.h"
#include "support/spawn.h"

namespace varnel {

namespace {

// The request a compact turn sends to the agent while the chat row shows only "/compact". With
// TurnKind::compact, the agent's reply is handed to _saveCompaction as the summary instead of
// being kept as a session.
const QString compactRequest = QStringLiteral(
    "Summarize our conversation so far so that a new session can continue it without the full history. Include: "
    "the goal, decisions made, files created or changed, the current state, and open next steps. Be concise (under "
    "300 words). Do not change any files.");

// The restore notice's last sentence when nested repositories kept their own files, so a restore
// never passes for complete when it was not.
QString untouchedRepositoriesNote(const QStringList &repositories)
{
    // Names at most this many repositories. For seven, the note lists the first five and then "
    // and 2 more".
    constexpr qsizetype named = 5;
    // Without untouched repositories the note is empty, so the restore notice stays as it was.
    if (repositories.isEmpty())
        return {};
    QString list = repositories.mid(0, named).join(QStringLiteral(", "));
    if (repositories.size() > named)
        list += QStringLiteral(" and %1 more").arg(repositories.size() - named);
    return QStringLiteral(" Nested git repositories were left as they are: %1.").arg(list);
}

} // namespace

QCoro::Task<> ChatController::stopStreaming()
{
    const Guard guard(this);
    if (!state().isStreaming)
        co_return;
    // The turn is flagged before anything is awaited, so the flag is set even if the controller
    // goes away during the kill.
    if (m_currentTurn)
        m_currentTurn->cancelled = true;
    // A turn queued behind a usage limit has no running attempt to kill. It only ends, and the
    // notice says nothing was sent.
    if (state().waitingUntil) {
        _endTurn();
        co_await _addNotice(QStringLiteral("Queued message cancelled. It was not sent."));
        co_return;
    }
    // The row is read before the kill is awaited: while the cancel runs, the attempt may settle on
    // its own or another one may start.
    const auto rowId = state().streamingMessageId;
    _cancelSubscription();
    if (auto adapter = m_activeAdapter) {
        co_await adapter->cancel();
    }
    // The guard is false once the controller was disposed while the adapter was cancelled.
    if (!guard)
        co_return;
    if (!state().isStreaming)
        co_return;
    // A row that is gone or different means this attempt was settled or replaced meanwhile, so
    // only the turn ends. Otherwise the attempt finishes as stopped: an empty reply keeps the
    // stopped placeholder, and no second kill is spawned.
    if (!rowId || state().streamingMessageId != rowId)
        _endTurn();
    else
        _finishAttempt(*rowId, std::nullopt, true);
}

QCoro::Task<> ChatController::compact()
{
    // Without any earlier assistant reply there is nothing to summarise, so only an error is
    // shown.
    if (!_lastAssistantProviderId()) {
        publish({.errorMessage = QStringLiteral("Nothing to compact yet.")});
        co_return;
    }
    co_await sendMessage(QStringLiteral("/compact"), TurnKind::compact, compactRequest);
}

QCoro::Task<> ChatController::_saveCompaction(QString rowId, QString summary)
{
    const Guard guard(this);
    // An empty summary saves nothing and keeps the agents' sessions. The error is shown only while
    // the controller is alive.
    if (summary.isEmpty()) {
        if (alive())
            publish({.errorMessage = QStringLiteral("The agent returned no summary. Nothing was compacted.")});
        co_return;
    }
    // The summary and the sessions it replaces change together, even when the chat goes away
    // meanwhile (the turn is over: nothing keeps the controller any more).
    const auto transcript = m_services.transcript;
    const auto agentSessions = m_services.agentSessions;
    const QString chatId = m_sessionId;
    std::optional<QString> failure;
    // The summary is saved first. If that throws, clearChat never runs and the sessions stay as
    // they were.
    try {
        co_await transcript->saveSummary(chatId, summary, rowId);
        co_await agentSessions->clearChat(chatId);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A chat gone meanwhile still has its summary stored, but nothing is published.
    if (!guard)
        co_return;
    if (failure) {
        publish({.errorMessage = QStringLiteral("Could not save the summary: ") + *failure});
        co_return;
    }
    co_await _addNotice(
        QStringLiteral("Chat compacted. From here on, agents get the summary above instead of the earlier messages."));
}

// The fixed plan-only preamble, then a blank line and "Task: " with the trimmed task.
QString ChatController::planRequest(const QString &task)
{
    return QStringLiteral("Plan only: do not change any files and do not run commands that change anything. Look at "
                          "the project as needed, then reply with a short, numbered plan for this task.")
        + QStringLiteral("\n\nTask: ") + task;
}

QCoro::Task<> ChatController::sendPlan(QString task)
{
    // Whitespace-only input counts as empty: the hint is shown and nothing is sent.
    task = task.trimmed();
    if (task.isEmpty()) {
        publish({.errorMessage = QStringLiteral("Type the task after /plan, e.g. \"/plan add login\".")});
        co_return;
    }
    // For "/plan add login", the row shows "/plan add login" and the agent gets planRequest("add
    // login").
    co_await sendMessage(QStringLiteral("/plan ") + task, TurnKind::plan, planRequest(task));
}

QCoro::Task<> ChatController::runSkill(Skill skill, QString arguments)
{
    const Guard guard(this);
    const auto git = m_services.git;
    const auto folder = state().workingDir;
    // Skills need a project folder and an idle chat; otherwise the call does nothing.
    if (!folder || state().isStreaming)
        co_return;
    QString body = skill.body;
    // Prompt variables are filled against the folder, with the folder path standing in for a
    // missing project name. Any failure sends the body unfilled.
    try {
        body = co_await fillPromptVariables(skill.body, *git, *folder, state().projectName.value_or(*folder));
    } catch (...) {
        body = skill.body;
    }
    if (!guard)
        co_return;
    arguments = arguments.trimmed();
    // For skill "review" with arguments " src ", the row shows "/review src".
    QString shown = QStringLiteral("/") + skill.name;
    if (!arguments.isEmpty())
        shown += QLatin1Char(' ') + arguments;
    co_await sendMessage(shown, TurnKind::normal, skillPrompt(skill, body, arguments));
}

QCoro::Task<> ChatController::selectProvider(std::optional<QString> agentId)
{
    // The choice cannot change mid-turn.
    if (state().isStreaming)
        co_return;
    // The flag keeps the load, which read the stored chat before this pick, from overwriting it.
    if (state().isLoading)
        m_agentPickedWhileLoading = true;
    // The pin and the agent shown are stored together, even when the chat goes away in between.
    const auto projects = m_services.projects;
    const QString chatId = m_sessionId;
    try {
        // An absent id means Auto: the pin is cleared in the state first, then in storage.
        if (!agentId) {
            publish({.clearPinned = true, .clearError = true});
            co_await projects->setPinnedProvider(chatId, std::nullopt);
            co_return;
        }
        const auto config = _configFor(agentId);
        // An unknown agent id changes nothing.
        if (!config)
            co_return;
        // The state changes before the writes, so the pick shows at once. The pin and the active
        // agent both become this agent.
        publish({.activeProviderId = config->id,
            .activeProviderName = config->name,
            .pinnedProviderId = config->id,
            .clearError = true});
        co_await projects->setPinnedProvider(chatId, config->id);
        co_await projects->setActiveProvider(chatId, config->id);
    } catch (...) {
        // The choice is shown already; it is stored again with the next change.
    }
}

QCoro::Task<std::optional<QString>> ChatController::setModel(QString agentId, QString model)
{
    const auto config = _configFor(agentId);
    // Each refusal comes back as text for the caller to show, and the state stays unchanged.
    if (!config)
        co_return QStringLiteral("Unknown agent.");
    if (!config->canChooseModel())
        co_return modelNotChoosable(config->name);
    model = model.trimmed();
    // An empty model is allowed and means the agent's default.
    if (!model.isEmpty() && !isSafeModelName(model))
        co_return QStringLiteral("Model names can only use letters, digits and . _ - : / @ [ ].");
    // Removing before inserting means an empty model drops the chat's choice. It is stored as
    // absent.
    auto models = state().chatModels;
    models.remove(agentId);
    if (!model.isEmpty())
        models.insert(agentId, model);
    publish({.chatModels = models, .clearError = true});
    const auto chatModels = m_services.chatModels;
    try {
        co_await chatModels->set(m_sessionId, agentId, model.isEmpty() ? std::nullopt : std::optional<QString>(model));
    } catch (...) {
        // The choice is shown already.
    }
    // The pick counts as accepted even when storing it failed.
    co_return std::nullopt;
}

std::optional<QString> ChatController::modelFor(const QString &agentId) const
{
    const auto config = _configFor(agentId);
    // Agents that are unknown or cannot choose a model have no model here. Otherwise the chat's
    // own choice wins over the agent's default.
    if (!config || !config->canChooseModel())
        return std::nullopt;
    const auto it = state().chatModels.constFind(agentId);
    if (it != state().chatModels.constEnd())
        return *it;
    return config->defaultModel;
}

QCoro::Task<> ChatController::restoreCheckpoint(ChatMessage message)
{
    const Guard guard(this);
    const auto checkpoints = m_services.checkpoints;
    const auto folder = state().workingDir;
    // A restore needs a folder, an idle chat, no restore already running, and a message that is a
    // known checkpoint.
    if (!folder || state().isStreaming || state().isRestoring || !state().checkpointIds.contains(message.id))
        co_return;
    // isRestoring turns away a second restore until this one publishes it false.
    publish({.isRestoring = true, .clearError = true});
    // One id names both the checkpoint of the files this restore replaces and the notice row.
    // Restoring that notice later undoes this restore.
    const QString undoId = newRandomId();
    // A user message is quoted by its request, shortened to 60 characters. Any other row is the
    // note of an earlier restore, which this one undoes.
    QString notice = message.role == MessageRole::user
        ? QStringLiteral("Files restored to before \"%1\". Restore this note to undo.")
              .arg(summarizeRequest(message.content, 60))
        : QStringLiteral("Files restored to how they were before the last restore. Restore this note to undo.");
    std::optional<QString> failure;
    bool undoSaved = true;
    try {
        const RestoreResult restored = co_await checkpoints->restore(*folder, message.id, undoId, m_sessionId);
        notice += untouchedRepositoriesNote(restored.untouchedRepositories);
    } catch (const CheckpointException &error) {
        failure = error.message();
        undoSaved = error.undoSaved();
    } catch (...) {
        failure = errorText(std::current_exception());
        undoSaved = false;
    }
    if (!guard)
        co_return;
    // The notice and the clearing of sessions happen only when an undo point exists to offer back.
    if (undoSaved) {
        // The agents' sessions describe files that are no longer there: they are forgotten even
        // when the chat goes away while the notice is stored.
        const auto agentSessions = m_services.agentSessions;
        const QString chatId = m_sessionId;
        // Even a restore that failed half-way has recorded the files it was about to replace:
        // the notice offers them back.
        co_await _addNotice(notice, undoId);
        // Run in the background with its errors ignored, after the notice is stored.
        spawn(quietly(agentSessions->clearChat(chatId)));
        if (!guard)
            co_return;
    }
    // On failure, the undo id joins the checkpoints only if it was saved, and the full list is
    // reloaded in the background.
    if (failure) {
        auto patch
            = Patch {.errorMessage = QStringLiteral("Could not restore files: ") + *failure, .isRestoring = false};
        if (undoSaved) {
            auto ids = state().checkpointIds;
            ids.insert(undoId);
            patch.checkpointIds = ids;
        }
        publish(patch);
        spawn(_loadCheckpoints());
        co_return;
    }
    // The undo id is added at once, so the new notice can be restored before _loadCheckpoints
    // finishes.
    auto ids = state().checkpointIds;
    ids.insert(undoId);
    publish({.checkpointIds = ids, .isRestoring = false});
    co_await _loadCheckpoints();
}

ChatState ChatController::dismissError()
{
    // Returns the state as it is after the error was cleared.
    publish({.clearError = true});
    return state();
}

} // namespace varnel
