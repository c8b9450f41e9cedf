#pragma once
// The stateless services the controllers share: each made once with the command runner and the
// limits it works within.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "models/provider_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class CheckpointService;
class CliAdapter;
class GitHelper;
class HandoffBuilder;

// Reads a project's instructions file (empty when there is none).
using ProjectInstructionsReader = std::function<QCoro::Task<QString>(QString folder)>;

// Hands an API key to an agent's CLI: no text on success, the error text otherwise.
using ApiKeySaver = std::function<QCoro::Task<std::optional<QString>>(ProviderConfig, QString)>;

// Makes the adapter that runs one agent configuration.
using AdapterFactory = std::function<std::unique_ptr<CliAdapter>(ProviderConfigPtr)>;

extern const Provider<AdapterFactory> cliAdapterFactoryProvider;
extern const Provider<ProjectInstructionsReader> projectInstructionsReaderProvider;
// At most 6000 characters of summary, 24000 in all, 4000 per message and 4000 of the unfinished reply.
extern const Provider<HandoffBuilder> handoffBuilderProvider;
extern const Provider<GitHelper> gitHelperProvider;
// Whether the environment variable of that name is set to something that is not blank.
extern const Family<AsyncValue<bool>, QString> envVarSetProvider;
// The agent's own login on standard input, 30 seconds at most (saveApiKeyWithCli).
extern const Provider<ApiKeySaver> apiKeySaverProvider;
// Keeps 50 restore points per chat; 30 seconds per git command.
extern const Provider<CheckpointService> checkpointServiceProvider;

} // namespace varnel
