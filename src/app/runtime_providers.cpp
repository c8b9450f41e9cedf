/*
 * Builds the containers that probe agents: a status checker that reads stored limit reset times
 * through the cooldown repository, a model catalog, and a family that lists the models of one
 * agent. The family watches the registry only through that agent's configuration in stored form,
 * so edits to other agents leave its list alone, and it reads the catalog without watching it, so
 * a new catalog does not make the list again.
 */
#include "app/runtime_providers.h"

#include "app/agent_settings_controller.h"
#include "app/data_providers.h"
#include "data/cooldown_repository.h"
#include "runtime/command_runner.h"
#include "runtime/model_catalog.h"
#include "runtime/provider_registry.h"
#include "runtime/status_checker.h"

namespace varnel {

namespace {

QCoro::Task<std::optional<qint64>> storedReset(std::shared_ptr<CooldownRepository> cooldowns, QString key)
{
    co_return co_await cooldowns->getResetAt(std::move(key));
}

QCoro::Task<QStringList> modelsOf(std::shared_ptr<ModelCatalog> catalog, ProviderConfigPtr config)
{
    // An agent the registry lacks, or one whose configuration has no model arguments, gets an
    // empty list without running any command.
    if (!config || config->modelArgs.isEmpty())
        co_return QStringList();
    co_return co_await catalog->list(std::move(config));
}

// The configuration's stored form: configurations have no equality of their own.
std::string configText(const ProviderRegistry &registry, const QString &agentId)
{
    const auto config = registry.byId(agentId);
    // A missing agent maps to an empty string, so removing it, or adding it back, counts as a
    // change and makes the list again.
    return config ? config->toJson().dump() : std::string();
}

} // namespace

const Provider<StatusChecker> statusCheckerProvider {
    "statusCheckerProvider", [](const Ref &ref) {
        auto cooldowns = ref.watch(cooldownRepositoryProvider);
        return std::make_shared<StatusChecker>(
            runCommand, [cooldowns](QString key) { return storedReset(cooldowns, std::move(key)); },
            StatusChecker::systemClock(), std::chrono::seconds(10), std::chrono::seconds(15));
    }};

const Provider<ModelCatalog> modelCatalogProvider {"modelCatalogProvider", [](const Ref &) {
                                                       return std::make_shared<ModelCatalog>(
                                                           runCommand, std::chrono::seconds(20));
                                                   }};

const Family<AsyncValue<QStringList>, QString> agentModelsProvider {
    "agentModelsProvider", [](const Ref &ref, const QString &agentId) {
        // After each registry change the dumped text of this agent's configuration is compared
        // with the previous one; equal text means no rebuild.
        const auto registry = ref.watch(providerRegistryProvider,
            [agentId](const ProviderRegistry &registry) { return configText(registry, agentId); });
        auto models = std::make_shared<AsyncValue<QStringList>>();
        AsyncValue<QStringList>::fill(ref, models, modelsOf(ref.read(modelCatalogProvider), registry->byId(agentId)));
        return models;
    }};

} // namespace varnel
