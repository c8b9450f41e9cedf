/*
 * Defines the service providers declared in the header. No builder uses its Ref, so no service
 * depends on another container. Each one either wraps a free function in the std::function type
 * the header names or builds a service with fixed limits. Only envVarSetProvider is asynchronous:
 * it is an asyncFamily whose value for each variable name comes from the task
 * ShellEnvironment::isSet returns.
 */
#include "app/service_providers.h"

#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "conversation/handoff_builder.h"
#include "conversation/instructions.h"
#include "runtime/api_key_login.h"
#include "runtime/process_cli_adapter.h"
#include "runtime/shell_environment.h"

namespace varnel {

const Provider<AdapterFactory> cliAdapterFactoryProvider {"cliAdapterFactoryProvider", [](const Ref &) {
                                                              // The factory is createAdapter itself, so each call
                                                              // makes a new adapter for the configuration it is
                                                              // given.
                                                              return std::make_shared<AdapterFactory>(createAdapter);
                                                          }};

const Provider<ProjectInstructionsReader> projectInstructionsReaderProvider {
    "projectInstructionsReaderProvider", [](const Ref &) {
        // The reader is the static Instructions::readProject, stored as a function pointer, so it
        // holds no state between reads.
        return std::make_shared<ProjectInstructionsReader>(&Instructions::readProject);
    }};

const Provider<HandoffBuilder> handoffBuilderProvider {"handoffBuilderProvider", [](const Ref &) {
                                                           return std::make_shared<HandoffBuilder>(
                                                               HandoffBuilder {6000, 24000, 4000, 4000});
                                                       }};

const Provider<GitHelper> gitHelperProvider {"gitHelperProvider", [](const Ref &) {
                                                 // The git helper and the checkpoint service below
                                                 // both get runCommandLeniently as their command
                                                 // runner.
                                                 return std::make_shared<GitHelper>(runCommandLeniently);
                                             }};

const Provider<CheckpointService> checkpointServiceProvider {"checkpointServiceProvider", [](const Ref &) {
                                                                 return std::make_shared<CheckpointService>(
                                                                     runCommandLeniently, 50, std::chrono::seconds(30));
                                                             }};

// Each variable name gets its own entry and its own check, with asyncFamily's default
// Disposal::never; a failed check leaves that entry in the error state with the error's text.
const Family<AsyncValue<bool>, QString> envVarSetProvider = asyncFamily<bool, QString>(
    "envVarSetProvider", [](const Ref &, const QString &name) { return ShellEnvironment::isSet(name); });

const Provider<ApiKeySaver> apiKeySaverProvider {
    "apiKeySaverProvider", [](const Ref &) {
        // The lambda moves its by-value config and key straight into saveApiKeyWithCli and returns
        // that call's task.
        return std::make_shared<ApiKeySaver>(
            [](ProviderConfig config, QString key) { return saveApiKeyWithCli(std::move(config), std::move(key)); });
    }};

} // namespace varnel
