// An attempt's events, and how attempts and turns end.

#include "ui/state/chat_controller.h"

#include "adapters/cli_adapter.h"
#include "core/command_line.h"
#include "core/spawn.h"
#include "data/agent_session_repository.h"
#include "data/transcript_repository.h"
#include "data/usage_repository.h"
#include "ui/state/chat_controller_support.h"
#include "ui/state/chat_status_board.h"
#include "ui/state/streaming_sessions.h"

#include <cmath>

namespace varnel {

// Applies one event of the running attempt to the chat. Text only goes into m_textBuffer and is
// marked dirty, while the other kinds publish state at once or start a task. Done, error and limit
// events end the attempt or hand the turn on.
void ChatController::_handleEvent(
    const AdapterEvent &event, const ChatTurnPtr &turn, const ProviderConfigPtr &config, const QString &rowId)
{
    // An event for a row that is no longer the streaming one comes from an attempt already settled
    // or abandoned. It is dropped so that it cannot write into a later attempt's row.
    if (!alive() || state().streamingMessageId != rowId)
        return;
    // Once the reply moves on, what the agent said while it got nowhere is stale.
    if (state().liveStatus
        && (std::holds_alternative<TextChunkEvent>(event) || std::holds_alternative<ToolActivityEvent>(event)))
        publish({.clearLiveStatus = true});
    if (const auto *text = std::get_if<TextChunkEvent>(&event)) {
        // The published text is not touched here; m_textDirty marks that the buffer has moved past
        // what was last shown.
        m_textBuffer.append(text->text);
        m_textDirty = true;
    } else if (const auto *status = std::get_if<StatusEvent>(&event)) {
        publish({.liveStatus = status->message});
    } else if (const auto *tool = std::get_if<ToolActivityEvent>(&event)) {
        // Only the start of a tool call shows a badge; its result event changes nothing.
        if (tool->isResult)
            return;
        ToolBadge badge {.id = tool->id, .name = tool->name, .detail = tool->detail};
        auto tools = state().activeTools;
        // A call with an id replaces the earlier badge with the same id, so repeated reports of
        // one call show once. A call without an id is always appended.
        const auto same = tool->id
            ? std::find_if(tools.begin(), tools.end(), [&](const ToolBadge &each) { return each.id == tool->id; })
            : tools.end();
        if (same != tools.end())
            *same = badge;
        else
            tools.append(badge);
        publish({.activeTools = tools});
    } else if (const auto *info = std::get_if<ModelInfoEvent>(&event)) {
        // Kept on the turn so that usage recorded later can fall back to it when the attempt chose
        // no model.
        turn->reportedModel = info->model;
        auto messages = state().messages;
        for (auto &message : messages) {
            if (message.id == rowId)
                message = message.copyWith({.model = info->model});
        }
        publish({.messages = messages});
        spawn(quietly(m_services.transcript->updateModel(rowId, info->model)));
    } else if (const auto *usage = std::get_if<UsageEvent>(&event)) {
        // Only queued here, with the model read at this moment; recording awaits the stores in
        // order.
        spawn(_recordUsage(config, turn, *usage));
    } else if (const auto *done = std::get_if<DoneEvent>(&event)) {
        // When nothing streamed, the done event's result becomes the reply. An empty or missing
        // result leaves the buffer empty, so _finishAttempt stores the no-output placeholder.
        if (m_textBuffer.isEmpty() && done->result && !done->result->isEmpty())
            m_textBuffer = *done->result;
        // A compaction keeps its trimmed reply as the summary, and it records neither an agent
        // session nor the instructions sent.
        if (turn->kind == TurnKind::compact) {
            const QString summary = m_textBuffer.trimmed();
            _finishAttempt(rowId);
            spawn(_saveCompaction(rowId, summary));
            return;
        }
        // The session to resume next time is the one the agent reported, else the one this attempt
        // resumed, else the one it started. _rememberSession clears the stored one when the chosen
        // id fails isSafeSessionId.
        const auto agentSession = done->sessionId ? done->sessionId
            : turn->resumeSessionId               ? turn->resumeSessionId
                                                  : turn->newSessionId;
        _rememberSession(*config, agentSession);
        // Records, per provider id, the instructions block this agent has now received.
        m_instructionsSent[config->id] = turn->instructionsBlock;
        _finishAttempt(rowId);
    } else if (const auto *error = std::get_if<ErrorEvent>(&event)) {
        // A sign-in error abandons the attempt and routes the turn onward. An error on a resumed
        // session, before any text or tool showed, retries with a fresh session. Any other error
        // ends the turn and shows its message.
        if (config->matchesAuthError(error->message)) {
            spawn(_handleSignInNeeded(turn, config, rowId));
        } else if (turn->resumeSessionId && m_textBuffer.isEmpty() && state().activeTools.isEmpty()) {
            spawn(_retryFresh(turn, config, rowId));
        } else {
            _finishAttempt(rowId, error->message);
        }
    } else if (const auto *limit = std::get_if<LimitHitEvent>(&event)) {
        spawn(_handleLimit(turn, config, rowId, limit->message));
    }
}

// With stopped set, the adapter is not cancelled here and an empty reply reads as "(Stopped)"
// rather than "(No output)".
void ChatController::_finishAttempt(const QString &rowId, std::optional<QString> errorMessage, bool stopped)
{
    _stopFlushTimer();
    _cancelSubscription();
    // The parser may report the end before the child has exited, and an error may arrive in the
    // middle of a run: the agent must not go on changing files while the chat shows it idle.
    if (m_activeAdapter && !stopped)
        spawn(cancelHolding(m_activeAdapter));
    // Text wins; with no text and no error a placeholder is stored; with no text but an error,
    // finalText stays empty, so the row is deleted and only the error shows.
    std::optional<QString> finalText;
    if (!m_textBuffer.isEmpty())
        finalText = m_textBuffer;
    else if (!errorMessage)
        finalText = stopped ? placeholderStopped : placeholderNoOutput;
    // The row settles before the turn ends, so the published state never shows the turn idle while
    // the row still streams.
    _settleAssistant(rowId, finalText);
    _endTurn(std::move(errorMessage));
}

void ChatController::_settleAssistant(const QString &rowId, const std::optional<QString> &finalText)
{
    setStreamingText(finalText.value_or(QString()));
    auto messages = state().messages;
    // Removed both from the transcript store and from the shown messages.
    if (!finalText) {
        spawn(quietly(m_services.transcript->deleteMessage(rowId)));
        messages.removeIf([&](const ChatMessage &message) { return message.id == rowId; });
    } else {
        spawn(quietly(m_services.transcript->updateContent(rowId, *finalText)));
        for (auto &message : messages) {
            if (message.id == rowId)
                message = message.copyWith({.content = *finalText, .isStreaming = false});
        }
    }
    publish({.messages = messages, .clearStreamingMessageId = true, .clearLiveStatus = true});
}

void ChatController::_endTurn(std::optional<QString> errorMessage)
{
    // Cleared even when the controller is no longer alive, so no later step sees a finished turn
    // as current.
    m_currentTurn.reset();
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

// Unlike _finishAttempt, this awaits the cancel, drops the reply row and leaves the turn running,
// so the caller can go on with another attempt or route the turn.
QCoro::Task<> ChatController::_abandonAttempt(QString rowId)
{
    // Holds the controller across the suspensions below.
    auto self = shared_from_this();
    _stopFlushTimer();
    _cancelSubscription();
    if (auto adapter = m_activeAdapter) {
        co_await adapter->cancel();
    }
    _settleAssistant(rowId, std::nullopt);
}

QCoro::Task<> ChatController::_retryFresh(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId)
{
    auto self = shared_from_this();
    co_await _abandonAttempt(rowId);
    // Forgets the stored session for this agent, so that the next attempt does not resume it
    // again.
    spawn(quietly(m_services.agentSessions->clear(m_sessionId, config->id)));
    // While the cancel was awaited the turn may have been stopped or replaced; then nothing more
    // is started.
    if (!_isCurrent(turn))
        co_return;
    turn->fresh = true;
    co_await _startAttempt(turn, config, turn->model);
}

QCoro::Task<> ChatController::_handleSignInNeeded(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId)
{
    auto self = shared_from_this();
    co_await _abandonAttempt(rowId);
    // Names the first word of the agent's run command, or the agent's name when the command is
    // empty.
    const QString command = config->runCommand.isEmpty() ? config->name : config->runCommand.first();
    if (m_services.statusBoard)
        m_services.statusBoard->markSignInNeeded(
            config->id, QStringLiteral("Run \"%1\" in a terminal and sign in, then press refresh.").arg(command));
    if (!_isCurrent(turn))
        co_return;
    co_await _route(turn, config->name + QStringLiteral(" is not signed in."));
}

void ChatController::_rememberSession(const ProviderConfig &config, const std::optional<QString> &agentSessionId)
{
    // A session id that fails isSafeSessionId is never stored; the stored one is cleared instead.
    if (isSafeSessionId(agentSessionId))
        spawn(quietly(m_services.agentSessions->set(m_sessionId, config.id, *agentSessionId)));
    else
        spawn(quietly(m_services.agentSessions->clear(m_sessionId, config.id)));
}

QCoro::Task<> ChatController::_recordUsage(ProviderConfigPtr config, ChatTurnPtr turn, UsageEvent usage)
{
    auto self = shared_from_this();
    // The model chosen for the attempt, else the one its agent said it runs; taken now, before a
    // later attempt of the turn changes either.
    std::optional<QString> model = turn->model ? turn->model : turn->reportedModel;
    m_pendingUsage.push_back(
        {std::move(config), std::move(turn), std::make_shared<UsageEvent>(usage), std::move(model)});
    // Only one drain runs at a time. Usage that arrives while a record is awaited joins the queue,
    // so it is added in arrival order.
    if (m_recordingUsage)
        co_return;
    co_await _recordPendingUsage();
}

QCoro::Task<> ChatController::_recordPendingUsage()
{
    auto self = shared_from_this();
    m_recordingUsage = true;
    while (!m_pendingUsage.empty()) {
        auto next = m_pendingUsage.front();
        m_pendingUsage.pop_front();
        co_await _recordOneUsage(next.config, *next.usage, next.model);
    }
    // The flag is reset only when the loop ends normally.
    m_recordingUsage = false;
}

QCoro::Task<> ChatController::_recordOneUsage(ProviderConfigPtr config, UsageEvent usage, std::optional<QString> model)
{
    auto self = shared_from_this();
    try {
        const auto status = _statusOf(config->id);
        // Budget checks and notices apply only to agents billed by API key.
        const bool apiKey = status && status->billing == Billing::apiKey;
        std::optional<BudgetStatus> before;
        if (apiKey && m_services.statusBoard) {
            // The budget as it stood before this usage, used to tell whether a threshold is newly
            // crossed.
            before = co_await m_services.statusBoard->budgetStatus(config->id);
        }
        co_await m_services.usage->add({.apiKey = apiKey,
            .cachedInputTokens = usage.cachedInputTokens,
            .costUsd = usage.costUsd,
            .inputTokens = usage.inputTokens,
            .model = model,
            .outputTokens = usage.outputTokens,
            .providerId = config->id});
        if (!apiKey || !alive() || !m_services.statusBoard)
            co_return;
        const auto after = co_await m_services.statusBoard->recheckBudget(config->id);
        if (!after || !after->known || !alive())
            co_return;
        const bool wasOver = before && before->known && before->used >= before->budget.limit;
        // For example, used 8 of a limit of 10 gives 0.8, so wasPast80 is true. A missing budget
        // or a zero limit gives 0.
        const double beforeShare = before && before->budget.limit > 0 ? before->used / before->budget.limit : 0.0;
        const bool wasPast80 = beforeShare >= 0.8;
        const double limit = after->budget.limit;
        // Each notice is added only when this usage crosses its threshold. For a limit of 10,
        // going from 7 to 8.5 reports "85%", and going from 9 to 10.2 reports the budget as
        // reached.
        if (after->used >= limit && !wasOver) {
            {
                co_await _addNotice(
                    QStringLiteral("%1 reached its Nobra budget (%2). New messages go to the next agent. "
                                   "This counts only what ran in Nobra; your provider's dashboard shows "
                                   "your full bill.")
                        .arg(config->name, after->describe()));
            }
        } else if (after->used < limit && limit > 0 && after->used / limit >= 0.8 && !wasPast80) {
            // Rounded down, so 0.899 of the limit reads "89%".
            const int percent = static_cast<int>(std::floor(after->used / limit * 100));
            co_await _addNotice(QStringLiteral("%1 has used %2% of its Nobra budget (%3).")
                                    .arg(config->name, QString::number(percent), after->describe()));
        }
    } catch (...) {
        // Usage that cannot be recorded does not disturb the reply.
    }
}

} // namespace varnel
