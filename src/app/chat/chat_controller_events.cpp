// An attempt's events, and how attempts and turns end.

#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_status_board.h"
#include "app/chat/streaming_sessions.h"
#include "data/agent_session_repository.h"
#include "data/transcript_repository.h"
#include "runtime/cli_adapter.h"
#include "runtime/command_line.h"
#include "support/guard.h"
#include "support/spawn.h"

namespace varnel {

void ChatController::_handleEvent(
    const AdapterEvent &event, const ChatTurnPtr &turn, const ProviderConfigPtr &config, const QString &rowId)
{
    if (!alive() || state().streamingMessageId != rowId)
        return;
    // Once the reply moves on, what the agent said while it got nowhere is stale.
    if (state().liveStatus
        && (std::holds_alternative<TextChunkEvent>(event) || std::holds_alternative<ToolActivityEvent>(event)))
        publish({.clearLiveStatus = true});
    if (const auto *text = std::get_if<TextChunkEvent>(&event)) {
        m_reply.append(text->text);
    } else if (const auto *status = std::get_if<StatusEvent>(&event)) {
        publish({.liveStatus = status->message});
    } else if (const auto *tool = std::get_if<ToolActivityEvent>(&event)) {
        if (tool->isResult)
            return;
        ToolBadge badge {.id = tool->id, .name = tool->name, .detail = tool->detail};
        auto tools = state().activeTools;
        const auto same = tool->id
            ? std::find_if(tools.begin(), tools.end(), [&](const ToolBadge &each) { return each.id == tool->id; })
            : tools.end();
        if (same != tools.end())
            *same = badge;
        else
            tools.append(badge);
        publish({.activeTools = tools});
    } else if (const auto *info = std::get_if<ModelInfoEvent>(&event)) {
        turn->reportedModel = info->model;
        auto messages = state().messages;
        for (auto &message : messages) {
            if (message.id == rowId)
                message = message.copyWith({.model = info->model});
        }
        publish({.messages = messages});
        spawn(quietly(m_services.transcript->updateModel(rowId, info->model)));
    } else if (const auto *usage = std::get_if<UsageEvent>(&event)) {
        _recordUsage(config, *turn, *usage);
    } else if (const auto *done = std::get_if<DoneEvent>(&event)) {
        if (m_reply.isEmpty() && done->result)
            m_reply.append(*done->result);
        if (turn->kind == TurnKind::compact) {
            const QString summary = m_reply.text().trimmed();
            _finishAttempt(rowId);
            spawn(_saveCompaction(rowId, summary));
            return;
        }
        const auto agentSession = done->sessionId ? done->sessionId
            : turn->resumeSessionId               ? turn->resumeSessionId
                                                  : turn->newSessionId;
        _rememberSession(*config, agentSession);
        m_instructionsSent[config->id] = turn->instructionsBlock;
        _finishAttempt(rowId);
    } else if (const auto *error = std::get_if<ErrorEvent>(&event)) {
        if (config->matchesAuthError(error->message)) {
            spawn(_handleSignInNeeded(turn, config, rowId));
        } else if (turn->resumeSessionId && m_reply.isEmpty() && state().activeTools.isEmpty()) {
            spawn(_retryFresh(turn, config, rowId));
        } else {
            _finishAttempt(rowId, error->message);
        }
    } else if (const auto *limit = std::get_if<LimitHitEvent>(&event)) {
        spawn(_handleLimit(turn, config, rowId, limit->message));
    }
}

void ChatController::_finishAttempt(const QString &rowId, std::optional<QString> errorMessage, bool stopped)
{
    m_reply.stopFlushing();
    _cancelSubscription();
    // The parser may report the end before the child has exited, and an error may arrive in the
    // middle of a run: the agent must not go on changing files while the chat shows it idle.
    if (m_activeAdapter && !stopped)
        spawn(cancelHolding(m_activeAdapter));
    std::optional<QString> whenEmpty;
    if (!errorMessage)
        whenEmpty = stopped ? placeholderStopped : placeholderNoOutput;
    _settleAssistant(rowId, m_reply.settle(rowId, whenEmpty));
    _endTurn(std::move(errorMessage));
}

void ChatController::_settleAssistant(const QString &rowId, const std::optional<QString> &kept)
{
    auto messages = state().messages;
    if (!kept) {
        messages.removeIf([&](const ChatMessage &message) { return message.id == rowId; });
    } else {
        for (auto &message : messages) {
            if (message.id == rowId)
                message = message.copyWith({.content = *kept, .isStreaming = false});
        }
    }
    publish({.messages = messages, .clearStreamingMessageId = true, .clearLiveStatus = true});
}

void ChatController::_endTurn(std::optional<QString> errorMessage)
{
    m_currentTurn.reset();
    if (errorMessage && m_replySaveError && *errorMessage != *m_replySaveError)
        errorMessage = *errorMessage + QLatin1Char('\n') + *m_replySaveError;
    if (alive()) {
        publish({.isStreaming = false,
            .errorMessage = errorMessage,
            .clearStreamingMessageId = true,
            .clearWaiting = true,
            .clearLiveStatus = true});
        m_services.streaming->remove(m_sessionId);
    }
    // Last: releasing the link may let the container go.
    m_keepAliveLink.release();
}

QCoro::Task<> ChatController::_abandonAttempt(QString rowId)
{
    const Guard guard(this);
    m_reply.stopFlushing();
    _cancelSubscription();
    const auto transcript = m_services.transcript;
    if (auto adapter = m_activeAdapter) {
        co_await adapter->cancel();
    }
    if (!guard) {
        // Gone during the kill: the attempt is still thrown away, but nothing is published.
        spawn(quietly(transcript->deleteMessage(rowId)));
        co_return;
    }
    // A stop during the kill has settled this attempt already, and a new turn may be running:
    // its reply is not this one to throw away.
    if (state().streamingMessageId != rowId)
        co_return;
    m_reply.discard(rowId);
    _settleAssistant(rowId, std::nullopt);
}

QCoro::Task<> ChatController::_retryFresh(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId)
{
    const Guard guard(this);
    // The session that failed to resume is forgotten even when the chat goes away meanwhile.
    const auto agentSessions = m_services.agentSessions;
    const QString chatId = m_sessionId;
    co_await _abandonAttempt(rowId);
    spawn(quietly(agentSessions->clear(chatId, config->id)));
    if (!guard)
        co_return;
    if (!_isCurrent(turn))
        co_return;
    turn->fresh = true;
    co_await _startAttempt(turn, config, turn->model);
}

QCoro::Task<> ChatController::_handleSignInNeeded(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId)
{
    const Guard guard(this);
    // A fact about the agent: marked even when the chat goes away meanwhile.
    const auto statusBoard = m_services.statusBoard;
    co_await _abandonAttempt(rowId);
    const QString command = config->runCommand.isEmpty() ? config->name : config->runCommand.first();
    if (statusBoard)
        statusBoard->markSignInNeeded(
            config->id, QStringLiteral("Run \"%1\" in a terminal and sign in, then press refresh.").arg(command));
    if (!guard)
        co_return;
    if (!_isCurrent(turn))
        co_return;
    co_await _route(turn, config->name + QStringLiteral(" is not signed in."));
}

void ChatController::_rememberSession(const ProviderConfig &config, const std::optional<QString> &agentSessionId)
{
    if (isSafeSessionId(agentSessionId))
        spawn(quietly(m_services.agentSessions->set(m_sessionId, config.id, *agentSessionId)));
    else
        spawn(quietly(m_services.agentSessions->clear(m_sessionId, config.id)));
}

void ChatController::_recordUsage(const ProviderConfigPtr &config, const ChatTurn &turn, const UsageEvent &usage)
{
    // The model chosen for the attempt, else the one its agent said it runs, and the session it
    // resumed; taken now, before a later attempt of the turn changes them.
    m_usage.record(config, usage, turn.model ? turn.model : turn.reportedModel, turn.resumeSessionId);
}

} // namespace varnel
