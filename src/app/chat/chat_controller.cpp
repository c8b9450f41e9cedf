#include "app/chat/chat_controller.h"

#include "app/chat/chat_controller_support.h"
#include "app/chat/chat_status_board.h"
#include "app/chat/streaming_sessions.h"
#include "conversation/checkpoint_service.h"
#include "conversation/provider_router.h"
#include "data/chat_model_repository.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "platform/text_growth.h"
#include "runtime/cli_adapter.h"
#include "support/error_text.h"
#include "support/random_id.h"
#include "support/spawn.h"

#include <QDir>
#include <QMetaObject>
#include <QTimer>

namespace varnel {

namespace {

constexpr int flushIntervalMs = 60;

} // namespace

ChatController::ChatController(Ref ref, QString sessionId, ChatServices services)
    : StateHolder<ChatState>(ChatState {})
    , m_ref(std::move(ref))
    , m_sessionId(std::move(sessionId))
    , m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = [] {
            return QDateTime::currentSecsSinceEpoch();
        };
    const auto fallback = _defaultProvider();
    ChatState initial;
    initial.sessionId = m_sessionId;
    if (fallback) {
        initial.activeProviderId = fallback->id;
        initial.activeProviderName = fallback->name;
    }
    initial.isLoading = true;
    setState(std::move(initial));
}

ChatController::~ChatController()
{
    _dispose();
}

void ChatController::start()
{
    if (m_started)
        return;
    m_started = true;
    std::weak_ptr<ChatController> weak = weak_from_this();
    m_ref.onDispose([weak] {
        if (const auto self = weak.lock())
            self->_dispose();
    });
    if (m_services.statusBoard) {
        connect(m_services.statusBoard.get(), &StateNotifier::stateChanged, this, [this] {
            // After the change is complete, so the board's whole new state is seen.
            QMetaObject::invokeMethod(this, [this] { _onStatusesChanged(); }, Qt::QueuedConnection);
        });
    }
    QMetaObject::invokeMethod(this, [this] { spawn(_loadInitial()); }, Qt::QueuedConnection);
}

bool ChatController::alive() const
{
    return !m_disposed && m_ref.alive();
}

bool ChatController::_isCurrent(const ChatTurnPtr &turn) const
{
    return alive() && turn && turn == m_currentTurn && !turn->cancelled;
}

void ChatController::publish(const Patch &patch)
{
    setState(state().copyWith(patch));
}

void ChatController::setStreamingText(const QString &text)
{
    if (m_streamingText == text)
        return;
    m_streamingText = text;
    Q_EMIT streamingTextChanged();
}

void ChatController::_dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_currentTurn)
        m_currentTurn->cancelled = true;
    _stopFlushTimer();
    _cancelSubscription();
    if (const auto rowId = state().streamingMessageId; rowId && !_replyIsEmpty()) {
        // What the user saw of the reply is kept, marked as cut off.
        auto save = [](std::shared_ptr<TranscriptRepository> transcript, QString id, QString content) -> QCoro::Task<> {
            try {
                co_await transcript->updateContent(id, content);
            } catch (...) { }
        };
        spawn(save(m_services.transcript, *rowId, runningReply(_replyText(), m_services.replyLimit)));
    }
    for (const auto &[id, adapter] : m_adapters) {
        // Each kills its running process; nothing here waits for that.
        spawn(cancelHolding(adapter));
    }
    if (m_services.statusBoard)
        disconnect(m_services.statusBoard.get(), nullptr, this, nullptr);
    m_keepAliveLink.release();
}

QCoro::Task<> ChatController::_loadPreferences()
{
    auto self = shared_from_this();
    auto loaded = co_await Preferences::load(m_services.settings);
    m_preferences = loaded;
}

QCoro::Task<> ChatController::_loadInitial()
{
    auto self = shared_from_this();
    try {
        const auto chat = co_await m_services.projects->getSession(m_sessionId);
        std::optional<Project> project;
        if (chat) {
            project = co_await m_services.projects->getProject(chat->projectId);
        }
        auto page = co_await m_services.transcript->loadLatest(m_sessionId);
        auto models = co_await m_services.chatModels->load(m_sessionId);
        co_await _loadPreferences();
        if (m_services.agentSettingsReady) {
            co_await m_services.agentSettingsReady();
        }
        if (!alive())
            co_return;

        Patch patch;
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
        if (!chat)
            patch.errorMessage = QStringLiteral("This chat no longer exists.");
        publish(patch);
        spawn(_loadCheckpoints());
    } catch (...) {
        if (alive())
            publish({.isLoading = false,
                .errorMessage = QStringLiteral("Could not load chat: ") + errorText(std::current_exception())});
    }
}

QCoro::Task<> ChatController::_loadCheckpoints()
{
    auto self = shared_from_this();
    const auto folder = state().workingDir;
    if (!folder || !QDir(*folder).exists())
        co_return;
    try {
        const bool isRepo = co_await m_services.checkpoints->isRepo(*folder);
        QSet<QString> ids;
        if (isRepo) {
            ids = co_await m_services.checkpoints->list(*folder, m_sessionId);
        }
        if (alive())
            publish({.checkpointIds = ids, .isGitRepo = isRepo});
    } catch (...) {
        // The restore points stay as they were shown.
    }
}

QCoro::Task<> ChatController::loadOlder()
{
    auto self = shared_from_this();
    const auto &current = state();
    if (current.isLoading || current.isLoadingOlder || !current.hasMoreOlder || current.messages.isEmpty())
        co_return;
    publish({.isLoadingOlder = true});
    try {
        auto page = co_await m_services.transcript->loadBefore(m_sessionId, state().messages.first().seq);
        if (!alive())
            co_return;
        const bool fullPage = page.size() == TranscriptRepository::pageSize;
        page.append(state().messages);
        publish({.messages = page, .hasMoreOlder = fullPage, .isLoadingOlder = false});
    } catch (...) {
        if (alive())
            publish({.isLoadingOlder = false,
                .errorMessage
                = QStringLiteral("Could not load older messages: ") + errorText(std::current_exception())});
    }
}

QCoro::Task<> ChatController::_addNotice(QString text, std::optional<QString> id)
{
    auto self = shared_from_this();
    try {
        NewMessage notice {
            .content = text, .id = id.value_or(newRandomId()), .role = MessageRole::handoff, .sessionId = m_sessionId};
        const auto stored = co_await m_services.transcript->insertMessage(notice);
        if (!alive())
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
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role == MessageRole::assistant && it->providerId && !isPlaceholder(it->content))
            return it->providerId;
    }
    return std::nullopt;
}

ProviderRegistry ChatController::_registry() const
{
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
    QHash<QString, ProviderStatus> statuses;
    QHash<QString, qint64> modelLimits;
    if (m_services.statusBoard) {
        statuses = m_services.statusBoard->statuses();
        modelLimits = m_services.statusBoard->modelLimits();
    }
    QHash<QString, QString> chatModels;
    const auto &models = state().chatModels;
    for (auto it = models.cbegin(); it != models.cend(); ++it)
        chatModels.insert(it.key(), it.value());
    return ProviderRouter(_registry().configs(), statuses, modelLimits, chatModels, m_services.clock);
}

void ChatController::_startFlushTimer()
{
    _stopFlushTimer();
    m_flushTimer = std::make_unique<QTimer>();
    m_flushTimer->setInterval(flushIntervalMs);
    connect(m_flushTimer.get(), &QTimer::timeout, this, [this] {
        _flushText();
        // Also while the agent is quiet (a long tool run): what it wrote before is saved.
        _saveRunningReplyIfDue();
    });
    m_flushTimer->start();
}

QString ChatController::_replyText() const
{
    if (m_pendingText.isEmpty())
        return m_streamingText;
    return m_streamingText + m_pendingText.join(QString());
}

void ChatController::_flushText()
{
    if (m_pendingText.isEmpty())
        return;
    appendPieces(m_streamingText, m_pendingText, &m_preparedReply);
    m_pendingText.clear();
    Q_EMIT streamingTextChanged();
}

void ChatController::_saveRunningReplyIfDue()
{
    const auto rowId = state().streamingMessageId;
    if (!rowId || m_replySaving || m_sinceReplySave.elapsed() < m_services.replySaveInterval.count())
        return;
    // Past the limit the stored head no longer changes: once saved, it stays as it is.
    if (m_savedReplyLength && *m_savedReplyLength > m_services.replyLimit)
        return;
    _flushText();
    const qsizetype shown = m_streamingText.size();
    if (m_savedReplyLength && *m_savedReplyLength == shown)
        return;
    m_replySaving = true;
    m_sinceReplySave.restart();
    if (m_savedReplyLength && *m_savedReplyLength < shown && shown <= m_services.replyLimit) {
        // The common case: what arrived since the last save goes to the end of the row, copied
        // once from the shown text. The pieces themselves are let go at each flush: held until a
        // save, a fast reply's pieces would take fresh memory the whole time between two saves.
        const QString storedEnd = *m_savedReplyLength > 0 ? runningReplyEnd() : QString();
        spawn(_saveRunningReply(
            *rowId, storedEnd, {m_streamingText.sliced(*m_savedReplyLength), runningReplyEnd()}, shown));
    } else {
        // The row's content is not known (a save failed) or the reply reaches the limit: written whole.
        spawn(_saveRunningReply(*rowId, std::nullopt, {runningReply(m_streamingText, m_services.replyLimit)},
            shown > m_services.replyLimit ? m_services.replyLimit + 1 : shown));
    }
}

QCoro::Task<> ChatController::_saveRunningReply(
    QString rowId, std::optional<QString> storedEnd, QStringList pieces, qsizetype savedLength)
{
    auto self = shared_from_this();
    bool written = false;
    try {
        if (storedEnd) {
            written = co_await m_services.transcript->replaceContentTail(rowId, *storedEnd, pieces);
        } else {
            co_await m_services.transcript->updateContent(rowId, pieces.join(QString()));
            written = true;
        }
    } catch (...) {
        const QString error = errorText(std::current_exception());
        if (alive() && !m_replySaveFailed && state().streamingMessageId == rowId) {
            m_replySaveFailed = true;
            _showSaveFailure(error);
        }
    }
    if (state().streamingMessageId == rowId) {
        // A row that was not written as asked is written whole the next time.
        m_savedReplyLength = written ? std::optional<qsizetype>(savedLength) : std::nullopt;
    }
    m_replySaving = false;
}

QCoro::Task<> ChatController::_storeReply(QString rowId, QString content)
{
    auto self = shared_from_this();
    try {
        co_await m_services.transcript->updateContent(rowId, content);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        if (alive())
            _showSaveFailure(error);
    }
}

void ChatController::_showSaveFailure(const QString &error)
{
    // The reply stays on screen; the user must know it is not kept.
    const QString text = QStringLiteral("Could not save the reply: ") + error;
    m_replySaveError = text;
    const auto &shown = state().errorMessage;
    if (shown && shown->contains(text))
        return;
    publish({.errorMessage = shown && !shown->isEmpty() ? *shown + QLatin1Char('\n') + text : text});
}

void ChatController::_stopFlushTimer()
{
    if (m_flushTimer) {
        m_flushTimer->stop();
        m_flushTimer.reset();
    }
}

void ChatController::_cancelSubscription()
{
    if (m_subscription) {
        m_subscription->cancel();
        m_subscription.reset();
    }
}

void ChatController::_takeKeepAlive()
{
    if (!m_keepAliveLink.isHeld())
        m_keepAliveLink = m_ref.keepAlive();
}

} // namespace varnel
