/*
 * Builds the chat controller's service bundle from the scope's providers and defines the per-chat
 * controller family. Each repository and helper is read once when the bundle is made. The provider
 * registry is read again on each call and becomes an empty registry once the scope is no longer
 * alive. agentSettingsReady hands out a task that waits, within a time limit, for the agent
 * settings to load. makeChatController adds a status board over the provider statuses, then builds
 * and starts the controller.
 */
#include "app/chat/chat_controller.h"

#include "app/agent_settings_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/provider_statuses_board.h"
#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "data/agent_session_repository.h"
#include "data/app_database.h"
#include "data/chat_model_repository.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "data/usage_repository.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>

namespace varnel {

namespace {
// The stored agents are one small settings read; the bound only keeps a broken scope from holding a chat
// in its loading state for ever (it then opens with the agents the registry has).
constexpr std::chrono::milliseconds agentSettingsWait = std::chrono::seconds(10);

// Waits on stateChanged, with the time left as the timeout, and checks isLoaded again after each
// signal or timeout. Example: after 4 s it waits at most 6 s more. A null controller returns at
// once.
QCoro::Task<> untilAgentSettingsLoaded(std::shared_ptr<AgentSettingsController> settings)
{
    QElapsedTimer waited;
    waited.start();
    while (settings && !settings->isLoaded()) {
        const auto left = agentSettingsWait - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            co_return;
        co_await qCoro(settings.get(), &StateNotifier::stateChanged, left);
    }
}
} // namespace

ChatServices chatServices(const Ref &ref)
{
    ChatServices services;
    services.transcript = ref.read(transcriptRepositoryProvider);
    services.projects = ref.read(projectRepositoryProvider);
    services.chatModels = ref.read(chatModelRepositoryProvider);
    services.agentSessions = ref.read(agentSessionRepositoryProvider);
    services.usage = ref.read(usageRepositoryProvider);
    services.cooldowns = ref.read(cooldownRepositoryProvider);
    services.settings = ref.read(settingsRepositoryProvider);
    services.checkpoints = ref.read(checkpointServiceProvider);
    services.git = ref.read(gitHelperProvider);
    services.adapterFactory = *ref.read(cliAdapterFactoryProvider);
    services.readProjectInstructions = *ref.read(projectInstructionsReaderProvider);
    services.handoff = *ref.read(handoffBuilderProvider);
    // Captures ref by value, so each call reads the current registry instead of a copy taken at
    // construction.
    services.registry = [ref] {
        const auto registry = ref.alive() ? ref.read(providerRegistryProvider) : nullptr;
        return registry ? *registry : ProviderRegistry {};
    };
    services.streaming = ref.read(streamingSessionsProvider);
    services.agentSettingsReady = [settings = ref.read(agentSettingsProvider)] {
        return untilAgentSettingsLoaded(settings);
    };
    return services;
}

namespace {

std::shared_ptr<ChatController> makeChatController(const Ref &ref, const QString &chatId)
{
    auto services = chatServices(ref);
    // Only this factory sets statusBoard; bundles from chatServices alone leave it empty, which is
    // why _recordLimit tests it before use.
    services.statusBoard = std::make_shared<ProviderStatusesBoard>(ref.read(providerStatusesProvider));
    auto controller = std::make_shared<ChatController>(ref, chatId, std::move(services));
    controller->start();
    return controller;
}

} // namespace

// Holds one controller per chat id and disposes of it once nothing watches it.
const Family<ChatController, QString> chatControllerProvider {
    "chatControllerProvider", makeChatController, Disposal::whenUnwatched};

} // namespace varnel
