/*
 * Builds the database container's single database and one repository provider per repository type
 * over it. openDatabase makes the database and arranges its close when the container disposes the
 * build. Each repository provider watches databaseProvider and wraps a repository made over that
 * instance by repositoryOver, so each repository holds the database it was made over.
 */
#include "app/data_providers.h"

#include "data/agent_session_repository.h"
#include "data/app_database.h"
#include "data/chat_model_repository.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "data/usage_repository.h"

namespace varnel {

std::shared_ptr<AppDatabase> openDatabase(const Ref &ref, std::function<QString()> supportFolder)
{
    // An empty supportFolder falls back to AppDatabase's default constructor, which is what the
    // default factory below uses.
    auto database
        = supportFolder ? std::make_shared<AppDatabase>(std::move(supportFolder)) : std::make_shared<AppDatabase>();
    // Weak, so the dispose callback alone does not keep the database object alive; if every holder
    // has already let it go, there is nothing left to close.
    std::weak_ptr<AppDatabase> weak = database;
    ref.onDispose([weak] {
        // Holders of a repository keep the database object, but it is closed for everyone. Nothing
        // waits for the close: the scope goes away, often with the event loop already ended.
        if (const auto database = weak.lock())
            database->closeWithoutWaiting();
    });
    return database;
}

const Provider<AppDatabase> databaseProvider {"databaseProvider", [](const Ref &ref) {
                                                  return openDatabase(ref);
                                              }};

namespace {

template<typename Repository>
Provider<Repository> repositoryProvider(const char *name)
{
    return {name, [](const Ref &ref) {
                // The repository is built over the instance that the database provider gives this
                // container.
                return repositoryOver<Repository>(ref.watch(databaseProvider));
            }};
}

} // namespace

const Provider<SettingsRepository> settingsRepositoryProvider
    = repositoryProvider<SettingsRepository>("settingsRepositoryProvider");
const Provider<ProjectRepository> projectRepositoryProvider
    = repositoryProvider<ProjectRepository>("projectRepositoryProvider");
const Provider<TranscriptRepository> transcriptRepositoryProvider
    = repositoryProvider<TranscriptRepository>("transcriptRepositoryProvider");
const Provider<AgentSessionRepository> agentSessionRepositoryProvider
    = repositoryProvider<AgentSessionRepository>("agentSessionRepositoryProvider");
const Provider<ChatModelRepository> chatModelRepositoryProvider
    = repositoryProvider<ChatModelRepository>("chatModelRepositoryProvider");
const Provider<CooldownRepository> cooldownRepositoryProvider
    = repositoryProvider<CooldownRepository>("cooldownRepositoryProvider");
const Provider<UsageRepository> usageRepositoryProvider
    = repositoryProvider<UsageRepository>("usageRepositoryProvider");

} // namespace varnel
