#pragma once
// The engine of one open chat: loads it, runs its turns (the user's message, the agent attempts
// that answer it, the stored reply), routes past usage limits, queues a turn while every agent is
// limited, and carries out the user's chat commands. Publishes one ChatState, replaced whole; the
// streaming reply's text has its own change signal so only the live row redraws.

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_state.h"
#include "app/chat/chat_turn.h"
#include "app/chat/running_reply.h"
#include "app/chat/turn_kind.h"
#include "app/chat/usage_recorder.h"
#include "app/preferences.h"
#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "conversation/handoff_builder.h"
#include "models/chat_message.h"
#include "models/permission_mode.h"
#include "models/provider_config.h"
#include "models/provider_status.h"
#include "runtime/adapter_event.h"
#include "runtime/event_stream.h"
#include "runtime/provider_registry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace varnel {

class AgentSessionRepository;
class ChatModelRepository;
class ChatStatusBoard;
class CheckpointService;
class CliAdapter;
class CooldownRepository;
class GitHelper;
class ProjectRepository;
class ProviderRouter;
class SettingsRepository;
class StreamingSessions;
class TranscriptRepository;
class UsageRepository;
struct Skill;

// Everything a chat controller works with; the container family fills it from the other
// containers, tests with their own pieces. A coroutine of the controller holds the services it
// waits on in locals of its own: the controller may go while one of them still works for it.
struct ChatServices {
    using Clock = std::function<qint64()>;

    std::shared_ptr<TranscriptRepository> transcript;
    std::shared_ptr<ProjectRepository> projects;
    std::shared_ptr<ChatModelRepository> chatModels;
    std::shared_ptr<AgentSessionRepository> agentSessions;
    std::shared_ptr<UsageRepository> usage;
    std::shared_ptr<CooldownRepository> cooldowns;
    std::shared_ptr<SettingsRepository> settings;
    std::shared_ptr<CheckpointService> checkpoints;
    std::shared_ptr<GitHelper> git;
    std::function<std::unique_ptr<CliAdapter>(ProviderConfigPtr)> adapterFactory;
    std::function<QCoro::Task<QString>(QString)> readProjectInstructions;
    HandoffBuilder handoff {};
    // The current registry (a new one after the agent settings change).
    std::function<ProviderRegistry()> registry;
    // Finishes once the stored agent settings have been read (at once when unset), so a chat opened right
    // after start-up is not set up against the built-in agents alone.
    std::function<QCoro::Task<>()> agentSettingsReady;
    std::shared_ptr<ChatStatusBoard> statusBoard;
    std::shared_ptr<StreamingSessions> streaming;
    // Seconds since 1970.
    Clock clock;
    // The most of one reply that is stored (see RunningReply).
    qsizetype replyLimit = storedReplyLimit;
    // How often the text of a running reply is saved, so a crash loses at most that much of it.
    std::chrono::milliseconds replySaveInterval = std::chrono::seconds(3);
};

class ChatController : public StateHolder<ChatState>
{
    Q_OBJECT
    Q_PROPERTY(QString streamingText READ streamingText NOTIFY streamingTextChanged)
public:
    // The state build answers; call start() once the controller is owned by its container.
    ChatController(Ref ref, QString sessionId, ChatServices services);
    ~ChatController() override;

    // Registers the disposal with the container, listens to the status board and schedules the
    // initial load.
    void start();

    // The controller's container entry is current and it was not disposed.
    [[nodiscard]] bool alive() const;
    [[nodiscard]] const QString &sessionId() const { return m_sessionId; }
    // The live text of the reply being streamed (the row of streamingMessageId), as shown at the
    // last flush. A copy shares its blocks; read from it what is new instead of all of it.
    [[nodiscard]] const ReplyText &streamingReply() const { return m_reply.shown(); }
    // The same as one text: a copy of all of it once the reply is longer than one block.
    [[nodiscard]] QString streamingText() const { return m_reply.shown().toString(); }
    [[nodiscard]] const Preferences &preferences() const { return m_preferences; }

    QCoro::Task<> loadOlder();
    QCoro::Task<> sendMessage(QString text, TurnKind kind = TurnKind::normal, std::optional<QString> request = {});
    QCoro::Task<> stopStreaming();
    QCoro::Task<> compact();
    QCoro::Task<> sendPlan(QString task);
    [[nodiscard]] static QString planRequest(const QString &task);
    QCoro::Task<> runSkill(Skill skill, QString arguments);
    QCoro::Task<> selectProvider(std::optional<QString> agentId);
    // Absent when accepted; else the error to show.
    QCoro::Task<std::optional<QString>> setModel(QString agentId, QString model);
    [[nodiscard]] std::optional<QString> modelFor(const QString &agentId) const;
    QCoro::Task<> restoreCheckpoint(ChatMessage message);
    ChatState dismissError();

Q_SIGNALS:
    void streamingTextChanged();

private:
    using Patch = ChatState::Patch;

    [[nodiscard]] bool _isCurrent(const ChatTurnPtr &turn) const;
    void publish(const Patch &patch);
    void _dispose();

    QCoro::Task<> _loadInitial();
    QCoro::Task<> _loadCheckpoints();
    QCoro::Task<> _loadPreferences();
    QCoro::Task<> _addNotice(QString text, std::optional<QString> id = {});
    [[nodiscard]] std::optional<QString> _lastAssistantProviderId() const;
    [[nodiscard]] ProviderRegistry _registry() const;
    [[nodiscard]] ProviderConfigPtr _configFor(const std::optional<QString> &agentId) const;
    [[nodiscard]] ProviderRouter _router() const;
    [[nodiscard]] static ProviderRouter _routerOver(
        const ChatServices &services, const QMap<QString, QString> &chatModels);
    [[nodiscard]] ProviderConfigPtr _defaultProvider() const;
    [[nodiscard]] std::optional<ProviderStatus> _statusOf(const QString &agentId) const;
    void _showSaveFailure(const QString &error);
    void _cancelSubscription();
    void _takeKeepAlive();

    // Sending a turn.
    QCoro::Task<> _saveCheckpoint(QString messageId);
    QCoro::Task<> _startAttempt(ChatTurnPtr turn, ProviderConfigPtr config, std::optional<QString> model);
    QCoro::Task<std::optional<QString>> _instructionsBlock();
    [[nodiscard]] PermissionMode _permissionFor(const ChatTurn &turn, const ProviderConfig &config) const;
    std::shared_ptr<CliAdapter> _adapterFor(const ProviderConfigPtr &config);
    QCoro::Task<QString> _buildHandoffPrompt(ChatTurnPtr turn, ProviderConfigPtr config);

    // Attempt events and endings.
    void _handleEvent(
        const AdapterEvent &event, const ChatTurnPtr &turn, const ProviderConfigPtr &config, const QString &rowId);
    void _finishAttempt(const QString &rowId, std::optional<QString> errorMessage = {}, bool stopped = false);
    void _settleAssistant(const QString &rowId, const std::optional<QString> &kept);
    void _endTurn(std::optional<QString> errorMessage = {});
    QCoro::Task<> _abandonAttempt(QString rowId);
    QCoro::Task<> _retryFresh(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId);
    QCoro::Task<> _handleSignInNeeded(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId);
    void _rememberSession(const ProviderConfig &config, const std::optional<QString> &agentSessionId);
    void _recordUsage(const ProviderConfigPtr &config, const ChatTurn &turn, const UsageEvent &usage);

    // Limits, fallback and queueing.
    QCoro::Task<> _route(ChatTurnPtr turn, std::optional<QString> limitNotice = {}, bool quiet = false);
    QCoro::Task<> _handleLimit(ChatTurnPtr turn, ProviderConfigPtr config, QString rowId, QString message);
    // Over services taken before the agent's kill was waited for: a limit is a fact about the
    // agent, recorded even when the chat goes away meanwhile.
    static void _recordLimit(const ChatServices &services, const QMap<QString, QString> &chatModels,
        const ProviderConfig &config, const std::optional<QString> &model, qint64 resetAt, const QString &text);
    void _wait(const ChatTurnPtr &turn, qint64 resetAt, const QString &name);
    void _onStatusesChanged();
    QCoro::Task<> _resumeWaiting(ChatTurnPtr turn, QString name);

    // Commands.
    QCoro::Task<> _saveCompaction(QString rowId, QString summary);

    Ref m_ref;
    const QString m_sessionId;
    ChatServices m_services;
    bool m_disposed = false;
    bool m_started = false;
    // The user picked the agent (or Auto) while the chat was loading: what the load read of the
    // stored chat is older than the pick and must not undo it.
    bool m_agentPickedWhileLoading = false;

    std::map<QString, std::shared_ptr<CliAdapter>> m_adapters;
    std::map<QString, ProviderConfigPtr> m_adapterConfigs;
    // Absent value: no block was delivered; no entry: the agent was never told.
    std::map<QString, std::optional<QString>> m_instructionsSent;
    std::shared_ptr<CliAdapter> m_activeAdapter;
    std::optional<EventStream::Subscription> m_subscription;
    // The text of the running attempt's reply: shown, saved while it streams, stored at its end.
    RunningReply m_reply;
    // The failed write of a reply the user was told of in this turn; the turn's own error, should
    // it end with one, must not hide it.
    std::optional<QString> m_replySaveError;
    KeepAliveLink m_keepAliveLink;
    ChatTurnPtr m_currentTurn;
    Preferences m_preferences {};
    // The usage the attempts report, recorded one report after another.
    UsageRecorder m_usage;
};

// The services of the application's containers, all but the status board.
[[nodiscard]] ChatServices chatServices(const Ref &ref);

// One controller per chat id, disposed once nothing watches it and no turn keeps it.
extern const Family<ChatController, QString> chatControllerProvider;

} // namespace varnel
