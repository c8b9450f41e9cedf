/*
 * Runs the controller for one chat session. It loads the chat, its project, the latest transcript
 * page, the chat's models and the preferences, picks the active agent from the registry, and
 * exposes all of it as ChatState through publish. start must be called once: it hooks disposal and
 * the status board and schedules _loadInitial. Every coroutine holds a Guard and checks it after
 * each wait, returning once the controller has gone. _dispose cancels the current turn, the
 * subscription and every adapter, and keeps a streaming row as interrupted.
 */
#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_status_board.h"
#include "app/chat/streaming_sessions.h"
#include "conversation/checkpoint_service.h"
#include "conversation/provider_router.h"
#include "data/chat_model_repository.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "runtime/cli_adapter.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/random_id.h"
#include "support/spawn.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>

namespace varnel {

ChatController::ChatController(Ref ref, QString sessionId, ChatServices services)
    : StateHolder<ChatState>(ChatState {})
    , m_ref(std::move(ref))
    , m_sessionId(std::move(sessionId))
    , m_services(std::move(services))
    , m_reply({.transcript = m_services.transcript,
          .limit = m_services.replyLimit,
          .saveInterval = m_services.replySaveInterval})
    , m_usage({.sessionId = m_sessionId,
          .settings = m_services.settings,
          .usage = m_services.usage,
          .statusBoard = m_services.statusBoard,
          .chatAlive = [this] { return alive(); },
          .notice =
              [this](QString text) {
                  return _addNotice(std::move(text));
              }})
{
    // Without an injected clock, wall-clock seconds are used, and this clock is also what the
    // router receives.
    if (!m_services.clock)
        m_services.clock = [] {
            return QDateTime::currentSecsSinceEpoch();
        };
    connect(&m_reply, &RunningReply::shownChanged, this, &ChatController::streamingTextChanged);
    connect(&m_reply, &RunningReply::saveFailed, this, [this](const QString &error) {
        if (alive())
            _showSaveFailure(error);
    });
    // A long reply settles as its head and is held whole again once it is stored.
    connect(&m_reply, &RunningReply::settledInFull, this, [this](const QString &rowId, const QString &content) {
        if (!alive())
            return;
        // Every message with that row id is replaced. State is published only if one matched, so a
        // row no longer shown changes nothing.
        auto messages = state().messages;
        bool found = false;
        for (auto &message : messages) {
            if (message.id == rowId) {
                message = message.copyWith({.content = content});
                found = true;
            }
        }
        if (found)
            publish({.messages = messages});
    });
    // This agent comes from the registry as it is at construction; _loadInitial may replace it
    // with the chat's own agent.
    const auto fallback = _defaultProvider();
    ChatState initial;
    initial.sessionId = m_sessionId;
    if (fallback) {
        initial.activeProviderId = fallback->id;
        initial.activeProviderName = fallback->name;
    }
    // isLoading stays true until _loadInitial publishes its patch or its failure.
    initial.isLoading = true;
    setState(std::move(initial));
}

ChatController::~ChatController()
{
    _dispose();
}

void ChatController::start()
{
    // A second call does nothing, so the dispose hook and the board connection are each made once.
    if (m_started)
        return;
    m_started = true;
    // The QPointer makes the hook do nothing if the controller was destroyed before the ref is
    // disposed.
    m_ref.onDispose([controller = QPointer<ChatController>(this)] {
        if (controller)
            controller->_dispose();
    });
    if (m_services.statusBoard) {
        connect(m_services.statusBoard.get(), &StateNotifier::stateChanged, this, [this] {
            // After the change is complete, so the board's whole new state is seen.
            QMetaObject::invokeMethod(this, [this] { _onStatusesChanged(); }, Qt::QueuedConnection);
        });
    }
    // Queued, so loading begins after the current event handling rather than inside start.
    QMetaObject::invokeMethod(this, [this] { spawn(_loadInitial()); }, Qt::QueuedConnection);
}

bool ChatController::alive() const
{
    return !m_disposed && m_ref.alive();
}

bool ChatController::_isCurrent(const ChatTurnPtr &turn) const
{
    // A turn counts only while it is still m_currentTurn and has not been cancelled.
    return alive() && turn && turn == m_currentTurn && !turn->cancelled;
}

void ChatController::publish(const Patch &patch)
{
    setState(state().copyWith(patch));
}

void ChatController::_dispose()
{
    // Runs once, from the ref's dispose hook or from the destructor, whichever comes first.
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_currentTurn)
        m_currentTurn->cancelled = true;
    m_reply.stopFlushing();
    _cancelSubscription();
    // A reply that is still streaming is kept as interrupted rather than lost.
    if (const auto rowId = state().streamingMessageId)
        m_reply.keepInterrupted(*rowId);
    for (const auto &[id, adapter] : m_adapters) {
        // Each kills its running process; nothing here waits for that.
        spawn(cancelHolding(adapter));
    }
    if (m_services.statusBoard)
        disconnect(m_services.statusBoard.get(), nullptr, this, nullptr);
    // Gives up the keep-alive link taken by _takeKeepAlive.
    m_keepAliveLink.release();
}

QCoro::Task<> ChatController::_loadPreferences()
{
    const Guard guard(this);
    auto loaded = co_await Preferences::load(m_services.settings);
    if (!guard)
        co_return;
    // Assigned only after the guard check, so a controller that is gone is never written.
    m_preferences = loaded;
}

QCoro::Task<> ChatController::_loadInitial()
{
    const Guard guard(this);
    // Local copies are used across the waits, so members of this object are read only after a
    // guard check.
    const auto projects = m_services.projects;
    const auto transcript = m_services.transcript;
    const auto chatModels = m_services.chatModels;
    const auto agentSettingsReady = m_services.agentSettingsReady;
    try {
        const auto chat = co_await projects->getSession(m_sessionId);
        if (!guard)
            co_return;
        std::optional<Project> project;
        if (chat) {
            project = co_await projects->getProject(chat->projectId);
            if (!guard)
                co_return;
        }
        auto page = co_await transcript->loadLatest(m_sessionId);
        if (!guard)
            co_return;
        auto models = co_await chatModels->load(m_sessionId);
        if (!guard)
            co_return;
        co_await _loadPreferences();
        if (!guard)
            co_return;
        // When a waiter is given, loading waits for the stored agents, so the registry used below
        // already holds the user's agents.
        if (agentSettingsReady) {
            co_await agentSettingsReady();
            if (!guard)
                co_return;
        }

        Patch patch;
        // An agent the user picked during the load wins. Otherwise the pinned agent is shown, then
        // the chat's active one, then the current default. For example, if the pinned id is gone
        // from the registry but the active one is present, the active agent is shown and
        // pinnedProviderId stays unset.
        if (chat && !m_agentPickedWhileLoading) {
            const auto pinned = _configFor(chat->pinnedProviderId);
            const auto active = _configFor(chat->activeProviderId);
            const auto shown = pinned ? pinned : active;
            // A chat that never had an agent takes the default of the agents as they are now: the one picked
            // at construction may predate the user's stored agents.
            const auto chosen = shown ? shown : _defaultProvider();
            if (chosen) {
                patch.activeProviderId = chosen->id;
                patch.activeProviderName = chosen->name;
            }
            if (pinned)
                patch.pinnedProviderId = pinned->id;
        }
        // A full page means older rows may remain. If exactly pageSize rows exist, the next
        // loadOlder gets an empty page and clears hasMoreOlder.
        const bool fullPage = page.size() == TranscriptRepository::pageSize;
        for (auto &message : page) {
            // A reply cut off when the application last stopped; the stored row stays as it is.
            if (message.role == MessageRole::assistant && message.content.isEmpty())
                message = message.copyWith({.content = placeholderInterrupted});
        }
        patch.chatModels = models;
        if (project) {
            patch.projectName = project->name;
            patch.workingDir = project->folderPath;
        }
        patch.messages = page;
        patch.hasMoreOlder = fullPage;
        patch.isLoading = false;
        // A missing chat still publishes the transcript and models that were read, together with
        // this error.
        if (!chat)
            patch.errorMessage = QStringLiteral("This chat no longer exists.");
        publish(patch);
        // Restore points load separately, after this patch has set the working folder they need.
        spawn(_loadCheckpoints());
    } catch (...) {
        // Any failing read ends loading and shows the error; nothing is published if the
        // controller is gone.
        if (guard)
            publish({.isLoading = false,
                .errorMessage = QStringLiteral("Could not load chat: ") + errorText(std::current_exception())});
    }
}

QCoro::Task<> ChatController::_loadCheckpoints()
{
    const Guard guard(this);
    const auto checkpoints = m_services.checkpoints;
    const auto folder = state().workingDir;
    // With no folder, or a folder missing on disk, the checkpoint state is left untouched.
    if (!folder || !QDir(*folder).exists())
        co_return;
    try {
        const bool isRepo = co_await checkpoints->isRepo(*folder);
        if (!guard)
            co_return;
        QSet<QString> ids;
        // Outside a git repository, an empty set of ids is published.
        if (isRepo) {
            ids = co_await checkpoints->list(*folder, m_sessionId);
            if (!guard)
                co_return;
        }
        publish({.checkpointIds = ids, .isGitRepo = isRepo});
    } catch (...) {
        // The restore points stay as they were shown.
    }
}

QCoro::Task<> ChatController::loadOlder()
{
    const Guard guard(this);
    const auto transcript = m_services.transcript;
    const auto &current = state();
    // Skipped while any load is running, when nothing older remains, or when there is no message
    // to page from.
    if (current.isLoading || current.isLoadingOlder || !current.hasMoreOlder || current.messages.isEmpty())
        co_return;
    publish({.isLoadingOlder = true});
    try {
        auto page = co_await transcript->loadBefore(m_sessionId, state().messages.first().seq);
        if (!guard)
            co_return;
        const bool fullPage = page.size() == TranscriptRepository::pageSize;
        // The older rows go before the ones already shown.
        page.append(state().messages);
        publish({.messages = page, .hasMoreOlder = fullPage, .isLoadingOlder = false});
    } catch (...) {
        if (guard)
            publish({.isLoadingOlder = false,
                .errorMessage
                = QStringLiteral("Could not load older messages: ") + errorText(std::current_exception())});
    }
}

QCoro::Task<> ChatController::_addNotice(QString text, std::optional<QString> id)
{
    const Guard guard(this);
    try {
        // The notice is stored as a handoff row with a fresh id unless one is given. Only the row
        // the transcript returns is appended.
        NewMessage notice {
            .content = text, .id = id.value_or(newRandomId()), .role = MessageRole::handoff, .sessionId = m_sessionId};
        const auto transcript = m_services.transcript;
        const auto stored = co_await transcript->insertMessage(notice);
        if (!guard)
            co_return;
        auto messages = state().messages;
        messages.append(stored);
        publish({.messages = messages});
    } catch (...) {
        // A notice that cannot be stored is dropped.
    }
}

std::optional<QString> ChatController::_lastAssistantProviderId() const
{
    const auto &messages = state().messages;
    // Searches from the newest message backwards, skipping assistant rows that have no agent or
    // that hold a placeholder.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role == MessageRole::assistant && it->providerId && !isPlaceholder(it->content))
            return it->providerId;
    }
    return std::nullopt;
}

ProviderRegistry ChatController::_registry() const
{
    // Without a registry source, the registry is empty, so every lookup finds nothing.
    return m_services.registry ? m_services.registry() : ProviderRegistry {};
}

ProviderConfigPtr ChatController::_configFor(const std::optional<QString> &agentId) const
{
    if (!agentId)
        return nullptr;
    return _registry().byId(*agentId);
}

ProviderConfigPtr ChatController::_defaultProvider() const
{
    // Returns the first enabled agent in registry order. If none is enabled it returns the first
    // agent, and null if the registry is empty.
    const auto registry = _registry();
    for (const auto &config : registry.configs()) {
        if (config->enabled)
            return config;
    }
    return registry.configs().isEmpty() ? nullptr : registry.configs().first();
}

std::optional<ProviderStatus> ChatController::_statusOf(const QString &agentId) const
{
    if (!m_services.statusBoard)
        return std::nullopt;
    const auto statuses = m_services.statusBoard->statuses();
    const auto it = statuses.constFind(agentId);
    if (it == statuses.constEnd())
        return std::nullopt;
    return *it;
}

ProviderRouter ChatController::_router() const
{
    return _routerOver(m_services, state().chatModels);
}

// Static, reading only the given services, so a router can be built without a controller.
ProviderRouter ChatController::_routerOver(const ChatServices &services, const QMap<QString, QString> &chatModels)
{
    QHash<QString, ProviderStatus> statuses;
    QHash<QString, qint64> modelLimits;
    if (services.statusBoard) {
        statuses = services.statusBoard->statuses();
        modelLimits = services.statusBoard->modelLimits();
    }
    QHash<QString, QString> models;
    // The chat's model choices are copied from the QMap into the QHash that the router takes.
    for (auto it = chatModels.cbegin(); it != chatModels.cend(); ++it)
        models.insert(it.key(), it.value());
    const auto registry = services.registry ? services.registry() : ProviderRegistry {};
    return ProviderRouter(registry.configs(), statuses, modelLimits, models, services.clock);
}

void ChatController::_showSaveFailure(const QString &error)
{
    // The reply stays on screen; the user must know it is not kept.
    const QString text = QStringLiteral("Could not save the reply: ") + error;
    m_replySaveError = text;
    const auto &shown = state().errorMessage;
    // The same failure is not shown twice. A different error already shown is kept, and this one
    // is added on a new line: for example, A becomes A, a newline, then "Could not save the reply:
    // B".
    if (shown && shown->contains(text))
        return;
    publish({.errorMessage = shown && !shown->isEmpty() ? *shown + QLatin1Char('\n') + text : text});
}

void ChatController::_cancelSubscription()
{
    // Does nothing when no subscription is held.
    if (m_subscription) {
        m_subscription->cancel();
        m_subscription.reset();
    }
}

void ChatController::_takeKeepAlive()
{
    // The keep-alive is taken only once; later calls leave the held link in place.
    if (!m_keepAliveLink.isHeld())
        m_keepAliveLink = m_ref.keepAlive();
}

} // namespace varnel
