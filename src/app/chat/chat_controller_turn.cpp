// Sending a turn: the user's message, the restore point, and each attempt's prompt and run.

#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_texts.h"
#include "app/chat/streaming_sessions.h"
#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "conversation/instructions.h"
#include "conversation/provider_router.h"
#include "data/agent_session_repository.h"
#include "data/project_repository.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "runtime/cli_adapter.h"
#include "runtime/command_line.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/random_id.h"
#include "support/spawn.h"

#include <QDir>
#include <QPointer>

namespace varnel {

// A message is ignored when it trims to empty or the chat is streaming, loading or restoring, or
// has no folder. A missing folder shows an error instead. The user message is stored and the chat
// may take its title from it. Preferences are then loaded, normal turns get a checkpoint, and the
// turn is routed. request, when given, replaces the message text as what is sent.
QCoro::Task<> ChatController::sendMessage(QString text, TurnKind kind, std::optional<QString> request)
{
    const Guard guard(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    {
        const auto &current = state();
        if (current.isStreaming || current.isLoading || current.isRestoring || !current.workingDir)
            co_return;
        if (!QDir(*current.workingDir).exists()) {
            publish({.errorMessage = QStringLiteral("Project folder not found: ") + *current.workingDir});
            co_return;
        }
    }
    publish({.isStreaming = true, .activeTools = QList<ToolBadge> {}, .clearError = true});
    m_replySaveError.reset();
    _takeKeepAlive();
    m_services.streaming->add(m_sessionId);
    // The turn exists from here on, so a stop while the message is being stored marks it, and a
    // store that finishes late can tell whether it still belongs to the chat's turn.
    auto turn = std::make_shared<ChatTurn>();
    turn->kind = kind;
    m_currentTurn = turn;

    // A new chat takes its title from its first message even when it goes away while the message
    // is stored.
    const auto transcript = m_services.transcript;
    const auto projects = m_services.projects;
    const QString chatId = m_sessionId;
    ChatMessage stored;
    try {
        stored = co_await transcript->insertMessage(
            {.content = text, .id = newRandomId(), .role = MessageRole::user, .sessionId = chatId});
        co_await projects->autoTitleIfDefault(chatId, text);
    } catch (...) {
        const QString error = QStringLiteral("Could not save message: ") + errorText(std::current_exception());
        if (!guard)
            co_return;
        if (_isCurrent(turn))
            _endTurn(error);
        else if (!m_currentTurn)
            publish({.errorMessage = error});
        co_return;
    }
    if (!guard)
        co_return;

    // The last assistant's agent becomes the turn's previousProviderId, so the first attempt can
    // resume that agent's session or hand off from it.
    const auto previous = _lastAssistantProviderId();
    auto messages = state().messages;
    messages.append(stored);
    // Stopped while the message was being stored: it stays, and nothing is sent.
    if (!_isCurrent(turn)) {
        publish({.messages = messages});
        co_return;
    }
    turn->message = stored;
    turn->request = request.value_or(stored.content);
    turn->previousProviderId = previous;
    publish({.messages = messages});

    co_await _loadPreferences();
    if (!guard)
        co_return;
    if (!_isCurrent(turn))
        co_return;
    // Only normal turns save a restore point before they are routed.
    if (kind == TurnKind::normal) {
        co_await _saveCheckpoint(stored.id);
        if (!guard)
            co_return;
        if (!_isCurrent(turn))
            co_return;
    }
    co_await _route(turn);
}

// A null result means the folder is not a git repository. A created point adds the message to
// checkpointIds. A failure or left-out files only add a notice, and the reply still runs.
QCoro::Task<> ChatController::_saveCheckpoint(QString messageId)
{
    const Guard guard(this);
    const auto checkpoints = m_services.checkpoints;
    const auto folder = state().workingDir;
    if (!folder)
        co_return;
    std::optional<QString> failure;
    std::optional<QString> leftOut;
    try {
        const auto point = co_await checkpoints->create(*folder, messageId, m_sessionId);
        if (!guard)
            co_return;
        if (!point) {
            publish({.isGitRepo = false});
        } else {
            auto ids = state().checkpointIds;
            ids.insert(messageId);
            publish({.checkpointIds = ids, .isGitRepo = true});
            if (!point->leftOut.isEmpty())
                leftOut = leftOutNotice(point->leftOut);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A failure notice takes precedence over the left-out notice. Neither is added once the
    // controller is gone.
    if (failure && guard) {
        co_await _addNotice(
            QStringLiteral("Could not save a checkpoint (%1). The reply runs without one.").arg(*failure));
    } else if (leftOut && guard) {
        co_await _addNotice(*leftOut);
    }
}

// Combines the global instructions setting with the project folder's instructions. Any exception
// yields nullopt rather than failing the attempt.
QCoro::Task<std::optional<QString>> ChatController::_instructionsBlock()
{
    const Guard guard(this);
    const auto settings = m_services.settings;
    const auto readProjectInstructions = m_services.readProjectInstructions;
    try {
        const auto global = co_await settings->getString(QString::fromUtf16(settings_keys::globalInstructions));
        if (!guard)
            co_return std::nullopt;
        QString project;
        const auto folder = state().workingDir;
        if (folder && readProjectInstructions) {
            project = co_await readProjectInstructions(*folder);
        }
        co_return Instructions {global.value_or(QString()), project}.block();
    } catch (...) {
        co_return std::nullopt;
    }
}

// Normal turns use the user's permission mode. Other kinds use plan when the agent's flags support
// it, and ask otherwise.
PermissionMode ChatController::_permissionFor(const ChatTurn &turn, const ProviderConfig &config) const
{
    if (turn.kind == TurnKind::normal)
        return m_preferences.permissionMode;
    return config.permissionFlags.find(PermissionMode::plan) ? PermissionMode::plan : PermissionMode::ask;
}

// Adapters are cached per agent id and reused only while the config is the same shared object. A
// new config object builds a new adapter, which replaces both cache entries.
std::shared_ptr<CliAdapter> ChatController::_adapterFor(const ProviderConfigPtr &config)
{
    const auto cached = m_adapters.find(config->id);
    const auto cachedConfig = m_adapterConfigs.find(config->id);
    if (cached != m_adapters.end() && cachedConfig != m_adapterConfigs.end() && cachedConfig->second == config)
        return cached->second;
    std::shared_ptr<CliAdapter> adapter = m_services.adapterFactory(config);
    m_adapters[config->id] = adapter;
    m_adapterConfigs[config->id] = config;
    return adapter;
}

// Resumes the agent's stored session only when the agent can resume, the turn is not fresh and the
// previous agent is this one. A failed read or an unsafe id starts a new session. Switching agents
// builds a handoff prompt. The prompt gets instructions according to what this agent was last
// told, and the empty reply row is stored before the stream is attached.
QCoro::Task<> ChatController::_startAttempt(ChatTurnPtr turn, ProviderConfigPtr config, std::optional<QString> model)
{
    const Guard guard(this);
    const auto agentSessions = m_services.agentSessions;
    const auto projects = m_services.projects;
    const auto transcript = m_services.transcript;
    if (!_isCurrent(turn))
        co_return;
    // The limit key is marked tried before any await, so a limit on this agent and model makes the
    // router pass it over in this turn.
    turn->tried.insert(limitKey(config->id, model));
    turn->model = model;
    turn->reportedModel.reset();

    std::optional<QString> resumeId;
    if (config->canResume() && !turn->fresh && turn->previousProviderId == config->id) {
        try {
            resumeId = co_await agentSessions->get(m_sessionId, config->id);
        } catch (...) {
            resumeId.reset();
        }
        if (!guard)
            co_return;
        if (!isSafeSessionId(resumeId))
            resumeId.reset();
    }
    turn->resumeSessionId = resumeId;
    turn->newSessionId.reset();
    // A new session id is created only for agents whose config has arguments for starting a named
    // session.
    if (!resumeId && !config->newSessionArgs.isEmpty())
        turn->newSessionId = newRandomId();

    QString request = turn->request;
    if (!resumeId && turn->previousProviderId) {
        request = co_await _buildHandoffPrompt(turn, config);
        if (!guard)
            co_return;
    }
    turn->instructionsBlock = co_await _instructionsBlock();
    if (!guard)
        co_return;
    if (!_isCurrent(turn))
        co_return;

    const auto told = m_instructionsSent.find(config->id);
    // instructionsNeverTold stands for an agent that has not yet been given any instructions in
    // this controller.
    const std::optional<QString> lastDelivered
        = told == m_instructionsSent.end() ? std::optional<QString>(instructionsNeverTold) : told->second;
    const QString prompt = withInstructions(request, turn->instructionsBlock, lastDelivered, resumeId.has_value());

    // Publishes the agent only when it changes, for example after a limit moved the turn to
    // another agent.
    if (state().activeProviderId != config->id)
        publish({.activeProviderId = config->id, .activeProviderName = config->name});

    // The chat's agent and its reply row are stored together, even when the chat goes away in
    // between.
    const QString chatId = m_sessionId;
    // The assistant row starts empty and is filled as the stream delivers output.
    ChatMessage row;
    try {
        co_await projects->touchSession(chatId, config->id);
        row = co_await transcript->insertMessage({.content = QString(),
            .id = newRandomId(),
            .role = MessageRole::assistant,
            .sessionId = chatId,
            .providerId = config->id,
            .model = model});
    } catch (...) {
        const QString error = errorText(std::current_exception());
        // A late failure of a stopped attempt must not end the turn that replaced it.
        if (guard && _isCurrent(turn))
            _endTurn(QStringLiteral("Could not save message: ") + error);
        co_return;
    }
    if (!guard)
        co_return;
    if (!_isCurrent(turn))
        co_return;

    m_reply.begin(row.id);
    auto messages = state().messages;
    messages.append(row.copyWith({.isStreaming = true}));
    publish({.messages = messages, .streamingMessageId = row.id, .activeTools = QList<ToolBadge> {}});

    m_activeAdapter = _adapterFor(config);
    const QString rowId = row.id;
    auto stream = m_activeAdapter->send(prompt, _permissionFor(*turn, *config),
        SessionOptions {.model = model, .resumeSessionId = turn->resumeSessionId, .newSessionId = turn->newSessionId},
        *state().workingDir);
    const QPointer<ChatController> controller(this);
    // The previous attempt's subscription is cancelled before the new one is attached, so its
    // events cannot reach this row.
    _cancelSubscription();
    m_subscription = stream->listen(
        [controller, turn, config, rowId](AdapterEvent event) {
            if (controller) {
                try {
                    controller->_handleEvent(event, turn, config, rowId);
                } catch (...) {
                    reportUnhandled(std::current_exception());
                }
            }
        },
        [controller, rowId] {
            // A completion is ignored once another row streams, for example after a limit moved
            // the turn to a new attempt.
            if (!controller || !controller->alive() || controller->state().streamingMessageId != rowId)
                return;
            try {
                controller->_finishAttempt(rowId);
            } catch (...) {
                reportUnhandled(std::current_exception());
            }
        });
}

} // namespace varnel
