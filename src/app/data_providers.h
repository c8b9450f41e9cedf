#pragma once
// The database and the repositories over it. The database container owns the one connection and
// closes it when it is disposed; every repository shares that database and keeps it alive.

#include "app/scope/app_scope.h"

#include <QString>

#include <functional>
#include <memory>

namespace varnel {

class AgentSessionRepository;
class AppDatabase;
class ChatModelRepository;
class CooldownRepository;
class ProjectRepository;
class SettingsRepository;
class TranscriptRepository;
class UsageRepository;

extern const Provider<AppDatabase> databaseProvider;
extern const Provider<SettingsRepository> settingsRepositoryProvider;
extern const Provider<ProjectRepository> projectRepositoryProvider;
extern const Provider<TranscriptRepository> transcriptRepositoryProvider;
extern const Provider<AgentSessionRepository> agentSessionRepositoryProvider;
extern const Provider<ChatModelRepository> chatModelRepositoryProvider;
extern const Provider<CooldownRepository> cooldownRepositoryProvider;
extern const Provider<UsageRepository> usageRepositoryProvider;

// The database container's instance over the given support folder: closed, after the statements
// already issued, when the container goes. For the default factory and for tests' overrides.
[[nodiscard]] std::shared_ptr<AppDatabase> openDatabase(const Ref &ref, std::function<QString()> supportFolder = {});

// A repository made over the watched database, holding the database for as long as it lives.
template<typename Repository>
std::shared_ptr<Repository> repositoryOver(std::shared_ptr<AppDatabase> database)
{
    auto *repository = new Repository(*database);
    return std::shared_ptr<Repository>(repository, [database](Repository *doomed) { delete doomed; });
}

} // namespace varnel
