// An attempt's events, and how attempts and turns end.

#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_status_board.h"
#include "app/chat/streaming_sessions.h"
#include "conversation/usage_share.h"
#include "data/agent_session_repository.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "data/usage_repository.h"
#include "runtime/cli_adapter.h"
#include "runtime/command_line.h"
#include "support/spawn.h"

#include <cmath>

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
        if (text->text.isEmpty())
            return;
        // Kept as the very strings that arrived until the next flush, which copies each piece
        // once, into the published text.
        m_pendingText.append(text->text);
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
        spawn(_recordUsage(config, turn, *usage));
    } else if (const auto *done = std::get_if<DoneEvent>(&event)) {
        if (_replyIsEmpty() && done->result && !done->result->isEmpty())
            m_pendingText = QStringList {*done->result};
        if (turn->kind == TurnKind::compact) {
            const QString summary = _replyText().trimmed();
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
        } else if (turn->resumeSessionId && _replyIsEmpty() && state().activeTools.isEmpty()) {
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
    _stopFlushTimer();
    _cancelSubscription();
    // The parser may report the end before the child has exited, and an error may arrive in the
    // middle of a run: the agent must not go on changing files while the chat shows it idle.
    if (m_activeAdapter && !stopped)
        spawn(cancelHolding(m_activeAdapter));
    // The last of the reply is published as any other, and the reply is then settled and stored as
    // the published text itself instead of as a copy.
    _flushText();
    std::optional<QString> finalText;
    if (!_replyIsEmpty())
        finalText = m_streamingText;
    else if (!errorMessage)
        finalText = stopped ? placeholderStopped : placeholderNoOutput;
    _settleAssistant(rowId, finalText);
    _endTurn(std::move(errorMessage));
}

void ChatController::_settleAssistant(const QString &rowId, const std::optional<QString> &finalText)
{
    m_pendingText.clear();
    // What is shown from here on is what is kept, the cut mark of an oversized reply included.
    const std::optional<QString> kept
        = finalText ? std::optional<QString>(storedReply(*finalText, m_services.replyLimit)) : std::nullopt;
    setStreamingText(kept.value_or(QString()));
    auto messages = state().messages;
    if (!kept) {
        spawn(quietly(m_services.transcript->deleteMessage(rowId)));
        messages.removeIf([&](const ChatMessage &message) { return message.id == rowId; });
    } else {
        spawn(_storeReply(rowId, *kept));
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
    auto self = shared_from_this();
    _stopFlushTimer();
    _cancelSubscription();
    if (auto adapter = m_activeAdapter) {
        co_await adapter->cancel();
    }
    if (!alive()) {
        // Gone during the kill: the attempt is still thrown away, but nothing is published.
        spawn(quietly(m_services.transcript->deleteMessage(rowId)));
        co_return;
    }
    _settleAssistant(rowId, std::nullopt);
}

QCoro::Task<> ChatController::_retryFresh(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId)
{
    auto self = shared_from_this();
    co_await _abandonAttempt(rowId);
    spawn(quietly(m_services.agentSessions->clear(m_sessionId, config->id)));
    if (!_isCurrent(turn))
        co_return;
    turn->fresh = true;
    co_await _startAttempt(turn, config, turn->model);
}

QCoro::Task<> ChatController::_handleSignInNeeded(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId)
{
    auto self = shared_from_this();
    co_await _abandonAttempt(rowId);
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
    if (isSafeSessionId(agentSessionId))
        spawn(quietly(m_services.agentSessions->set(m_sessionId, config.id, *agentSessionId)));
    else
        spawn(quietly(m_services.agentSessions->clear(m_sessionId, config.id)));
}

QCoro::Task<> ChatController::_recordUsage(ProviderConfigPtr config, ChatTurnPtr turn, UsageEvent usage)
{
    auto self = shared_from_this();
    // The model chosen for the attempt, else the one its agent said it runs, and the session it
    // resumed; taken now, before a later attempt of the turn changes them.
    std::optional<QString> model = turn->model ? turn->model : turn->reportedModel;
    auto resumed = turn->resumeSessionId;
    m_pendingUsage.push_back({std::move(config), std::move(turn), std::make_shared<UsageEvent>(usage), std::move(model),
        std::move(resumed)});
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
        co_await _recordOneUsage(next);
    }
    m_recordingUsage = false;
}

QCoro::Task<std::optional<UsageEvent>> ChatController::_turnShare(
    QString agentId, UsageEvent usage, std::optional<QString> resumed)
{
    auto self = shared_from_this();
    const QString key = settings_keys::agentSessionUsageKey(m_sessionId, agentId);
    std::optional<SessionUsage> last;
    if (usage.sessionTotals) {
        try {
            const auto stored = co_await m_services.settings->getString(key);
            if (stored)
                last = SessionUsage::decode(*stored);
        } catch (...) {
            // Nothing known of the session: the report counts whole.
        }
    }
    const UsageShare share = usageShare(usage, resumed, last);
    if (share.seen && share.seen != last) {
        try {
            co_await m_services.settings->setString(key, share.seen->encode());
        } catch (...) {
            // The next report of the session then counts whole.
        }
    }
    co_return share.share;
}

QCoro::Task<> ChatController::_recordOneUsage(PendingUsage pending)
{
    auto self = shared_from_this();
    const ProviderConfigPtr config = pending.config;
    const std::optional<QString> model = pending.model;
    try {
        const auto share = co_await _turnShare(config->id, *pending.usage, pending.resumed);
        if (!share)
            co_return;
        const UsageEvent &usage = *share;
        const auto status = _statusOf(config->id);
        const bool apiKey = status && status->billing == Billing::apiKey;
        std::optional<BudgetStatus> before;
        if (apiKey && m_services.statusBoard) {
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
        const double beforeShare = before && before->budget.limit > 0 ? before->used / before->budget.limit : 0.0;
        const bool wasPast80 = beforeShare >= 0.8;
        const double limit = after->budget.limit;
        if (after->used >= limit && !wasOver) {
            {
                co_await _addNotice(
                    QStringLiteral("%1 reached its Nobra budget (%2). New messages go to the next agent. "
                                   "This counts only what ran in Nobra; your provider's dashboard shows "
                                   "your full bill.")
                        .arg(config->name, after->describe()));
            }
        } else if (after->used < limit && limit > 0 && after->used / limit >= 0.8 && !wasPast80) {
            const int percent = static_cast<int>(std::floor(after->used / limit * 100));
            co_await _addNotice(QStringLiteral("%1 has used %2% of its Nobra budget (%3).")
                    .arg(config->name, QString::number(percent), after->describe()));
        }
    } catch (...) {
        // Usage that cannot be recorded does not disturb the reply.
    }
}

} // namespace varnel
