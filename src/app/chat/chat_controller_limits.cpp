// Routing a turn to an agent, usage limits in the middle of an attempt, and queued turns.

#include "app/chat/chat_controller.h"
#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_texts.h"

#include "app/chat/chat_status_board.h"
#include "app/chat/streaming_sessions.h"
#include "conversation/provider_router.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "runtime/cli_adapter.h"
#include "runtime/limit_detector.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "support/text_cut.h"

namespace varnel {

namespace {

// A reported reset no more than this many seconds after now is replaced by the fallback cooldown
// in _handleLimit.
constexpr qint64 unreliableResetSeconds = 30;
// The limit message is cut to this many leading characters before it is stored as the cooldown's
// reason.
constexpr int reasonChars = 500;

} // namespace

// Asks the router for a decision from the active agent, the autoReturn preference, the pinned
// agent and the limit keys this turn has already tried. A UseProvider decision starts an attempt.
// PinnedUnavailable and NoneAvailable either end the turn or queue it until a known reset.
// limitNotice comes from _handleLimit and leads every notice. quiet drops the "unavailable" and
// "available again" notices, which _resumeWaiting uses because it has already announced the
// resume.
QCoro::Task<> ChatController::_route(ChatTurnPtr turn, std::optional<QString> limitNotice, bool quiet)
{
    const Guard guard(this);
    // A turn that was stopped or replaced is not routed any further.
    if (!_isCurrent(turn))
        co_return;
    const auto current = state();
    const auto decision
        = _router().decide(current.activeProviderId, m_preferences.autoReturn, current.pinnedProviderId, turn->tried);

    // Only one notice is added: a limit notice comes first, then an unavailable preferred agent,
    // then a return to an earlier agent.
    if (const auto *use = std::get_if<UseProvider>(&decision)) {
        if (limitNotice) {
            co_await _addNotice(
                QStringLiteral("%1 Switched to %2.").arg(*limitNotice, agentLabel(*use->config, use->model)));
        } else if (!quiet && use->unavailable) {
            co_await _addNotice(QStringLiteral("%1 is %2. Using %3.")
                    .arg(use->unavailable->name,
                        describeUnavailable(*use->unavailable, _statusOf(use->unavailable->id), m_services.clock()),
                        use->config->name));
        } else if (!quiet && use->returnedFrom) {
            co_await _addNotice(QStringLiteral("%1 is available again. Switched back from %2.")
                    .arg(use->config->name, use->returnedFrom->name));
        }
        // The controller can go away while the notice is stored, so every await is followed by a
        // guard check before state is touched.
        if (!guard)
            co_return;
        co_await _startAttempt(turn, use->config, use->model);
        co_return;
    }

    if (const auto *pinned = std::get_if<PinnedUnavailable>(&decision)) {
        const QString name = pinned->config->name;
        // The status in the decision is used when given; otherwise the one on the board is used.
        const QString reason = limitNotice
            ? *limitNotice
            : QStringLiteral("%1 is %2.")
                  .arg(name,
                      describeUnavailable(*pinned->config,
                          pinned->status ? pinned->status : _statusOf(pinned->config->id), m_services.clock()));
        // A turn is queued only when the preference allows it and a reset time is known; otherwise
        // the turn ends with the reason as its error.
        if (!m_preferences.queueWhenLimited || !pinned->resetAt) {
            co_await _addNotice(
                QStringLiteral("%1 This chat is pinned to %2. Choose Auto or another agent to continue.")
                    .arg(reason, name));
            if (!guard)
                co_return;
            // A stop during the notice may have replaced the turn, so only a turn that is still
            // current is ended.
            if (_isCurrent(turn))
                _endTurn(reason);
            co_return;
        }
        co_await _addNotice(
            QStringLiteral("%1 This chat is pinned to %2. Your message will be sent when it resets (%3).")
                .arg(reason, name, formatReset(*pinned->resetAt, m_services.clock())));
        if (!guard)
            co_return;
        _wait(turn, *pinned->resetAt, name);
        co_return;
    }

    const auto &none = std::get<NoneAvailable>(decision);
    // The prefix carries its trailing space itself, so without a limit notice the queued message
    // below begins directly with "All agents".
    const QString prefix = limitNotice ? *limitNotice + QLatin1Char(' ') : QString();
    // Queuing also needs the agent that resets first, because its name goes into the waiting
    // notice and the waiting state.
    if (!m_preferences.queueWhenLimited || !none.resetAt || !none.config) {
        QString message = QStringLiteral("All agents are at their limit or unavailable. ");
        if (!none.resetAt)
            message += QStringLiteral("No reset time is known. Check the agents panel.");
        else
            message += QStringLiteral("Earliest reset: %1 (%2).")
                           .arg(formatReset(*none.resetAt, m_services.clock()),
                               none.config ? none.config->name : QString());
        co_await _addNotice(prefix + message);
        if (!guard)
            co_return;
        if (_isCurrent(turn))
            _endTurn(message);
        co_return;
    }
    co_await _addNotice(
        QStringLiteral("%1All agents are at their limit. Your message will be sent when %2 resets (%3).")
            .arg(prefix, none.config->name, formatReset(*none.resetAt, m_services.clock())));
    if (!guard)
        co_return;
    _wait(turn, *none.resetAt, none.config->name);
}

// Leaves m_currentTurn in place and does not reset isStreaming, so the turn stays open and
// _onStatusesChanged can resume it later. Only the tool badges and the streaming row are cleared,
// and the waiting time and agent are shown.
void ChatController::_wait(const ChatTurnPtr &turn, qint64 resetAt, const QString &name)
{
    if (!_isCurrent(turn))
        return;
    publish({.activeTools = QList<ToolBadge> {},
        .waitingUntil = resetAt,
        .waitingForName = name,
        .clearStreamingMessageId = true});
    // While it waits, the chat stops counting as a streaming session; _onStatusesChanged adds it
    // back before it resumes.
    m_services.streaming->remove(m_sessionId);
    // A change of the statuses may have come while the queued notice was being stored: look once
    // more, so it cannot leave the turn waiting for ever.
    _onStatusesChanged();
}

// The order matters. Flushing and the event subscription stop first, so the limited attempt
// delivers no more output. Services and chat models are copied before the cancel await, so the
// limit is still recorded if the controller dies. The limit is then analysed and recorded. Only
// with the controller alive is the partial reply settled, kept on the turn and routed onwards with
// a limit notice.
QCoro::Task<> ChatController::_handleLimit(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId, QString message)
{
    const Guard guard(this);
    m_reply.stopFlushing();
    _cancelSubscription();
    // The limit is a fact about the agent: it is recorded even when the chat goes away during the
    // kill, with what the chat knew when the limit came.
    const ChatServices services = m_services;
    auto chatModels = state().chatModels;
    const auto fallback = std::chrono::duration_cast<std::chrono::seconds>(m_preferences.fallbackCooldown());
    if (auto adapter = m_activeAdapter) {
        co_await adapter->cancel();
    }
    if (guard)
        chatModels = state().chatModels;

    const auto clock = services.clock;
    const LimitDetector detector = LimitDetector::forConfig(*config, fallback, clock);
    LimitInfo info = detector.analyze(message);
    const qint64 now = clock();
    // Example: with now=1000 and a detected resetAt of 1020, 1020 ≤ 1030, so resetAt becomes 1000
    // plus the fallback seconds and is marked estimated.
    if (info.resetAt <= now + unreliableResetSeconds) {
        // A reset in the past or within half a minute says nothing reliable.
        info.resetAt = now + fallback.count();
        info.estimated = true;
    }
    _recordLimit(services, chatModels, *config, turn->model, info.resetAt, message);
    if (!guard)
        co_return;

    const QString partial = m_reply.text();
    // The row is settled only if it is still the streaming one; another attempt may already own
    // the stream.
    if (state().streamingMessageId == rowId)
        _settleAssistant(rowId, m_reply.settle(rowId, std::nullopt));
    // The partial text is kept for the next attempt only if it has non-whitespace content.
    // previousProviderId names the limited agent, so an attempt on another agent builds a handoff
    // prompt instead of resuming.
    turn->partialReply = partial.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(partial);
    turn->previousProviderId = config->id;

    const QString resetText = info.estimated
        ? QStringLiteral("resets ~%1, estimated").arg(formatReset(info.resetAt, m_services.clock()))
        : QStringLiteral("resets %1").arg(formatReset(info.resetAt, m_services.clock()));
    if (_isCurrent(turn)) {
        co_await _route(
            turn, QStringLiteral("%1 hit its usage limit (%2).").arg(agentLabel(*config, turn->model), resetText));
    }
}

// Without a model, the agent itself is marked limited until resetAt. With a model, only that
// model's limit key is marked and stored. The agent as a whole is then marked only if a router
// over these services reports an agent-wide reset, and then with that reset time rather than
// resetAt. Both stores are spawned through quietly, so their failures do not reach the chat.
void ChatController::_recordLimit(const ChatServices &services, const QMap<QString, QString> &chatModels,
    const ProviderConfig &config, const std::optional<QString> &model, qint64 resetAt, const QString &text)
{
    const QString reason = headOf(text, reasonChars);
    qint64 agentReset = resetAt;
    if (model) {
        if (services.statusBoard)
            services.statusBoard->markModelLimited(config.id, *model, resetAt);
        spawn(quietly(services.cooldowns->setCooldown(limitKey(config.id, model), resetAt, reason)));
        const auto reset = _routerOver(services, chatModels).resetFor(config);
        if (!reset)
            return;
        agentReset = *reset;
    }
    if (services.statusBoard)
        services.statusBoard->markLimited(config.id, agentReset);
    spawn(quietly(services.cooldowns->setCooldown(config.id, agentReset, reason)));
}

// This has two jobs. When a turn waits for a reset, it resumes the turn once routing would use
// some agent. When the chat is idle, automatic and has autoReturn on, it switches back to an agent
// that has become available again and announces the switch.
void ChatController::_onStatusesChanged()
{
    // A controller that is gone or still loading reacts to no status change.
    if (!alive() || state().isLoading)
        return;
    const auto current = state();
    if (m_currentTurn && current.waitingUntil) {
        // The decision here leaves out the turn's tried keys, because the turn's tried set is
        // cleared before it resumes.
        const auto decision
            = _router().decide(current.activeProviderId, m_preferences.autoReturn, current.pinnedProviderId);
        const auto *use = std::get_if<UseProvider>(&decision);
        if (!use)
            return;
        const auto status = _statusOf(use->config->id);
        // An agent whose status is still being checked is not used yet; a later status change
        // calls this again.
        if (status && status->state == ProviderState::checking)
            return;
        auto turn = m_currentTurn;
        // The router may pick agents that were tried before the wait once more, because their
        // limits may have reset.
        turn->tried.clear();
        publish({.clearWaiting = true});
        m_services.streaming->add(m_sessionId);
        spawn(_resumeWaiting(turn, use->config->name));
        return;
    }
    // Switching back on its own happens only with no turn, no streaming, no pinned agent and
    // autoReturn on.
    if (m_currentTurn || current.isStreaming || current.pinnedProviderId || !m_preferences.autoReturn)
        return;
    const auto decision = _router().decide(current.activeProviderId, true);
    const auto *use = std::get_if<UseProvider>(&decision);
    if (!use || !use->returnedFrom)
        return;
    const auto status = _statusOf(use->config->id);
    if (status && status->state == ProviderState::checking)
        return;
    // The switch is stored and announced in the background; the visible state changes at once.
    publish({.activeProviderId = use->config->id, .activeProviderName = use->config->name});
    spawn(quietly(m_services.projects->setActiveProvider(m_sessionId, use->config->id)));
    spawn(_addNotice(QStringLiteral("%1 is available again. Switched back from %2.")
            .arg(use->config->name, use->returnedFrom->name)));
}

// Announces the resume, then routes quietly and with no limit notice, so no second availability
// notice appears.
QCoro::Task<> ChatController::_resumeWaiting(ChatTurnPtr turn, QString name)
{
    const Guard guard(this);
    co_await _addNotice(QStringLiteral("%1 is available again. Sending your message.").arg(name));
    if (!guard)
        co_return;
    co_await _route(turn, std::nullopt, true);
}

} // namespace varnel
