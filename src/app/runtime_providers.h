#pragma once
// The agent probes over the registry: the status checker, the model catalog and each agent's
// model list.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"

#include <QString>
#include <QStringList>

namespace varnel {

class ModelCatalog;
class StatusChecker;

// Checks with the command runner, the stored cooldowns, the system clock, 10 s for the version
// and 15 s for the sign-in probe.
extern const Provider<StatusChecker> statusCheckerProvider;
// Lists models with the command runner, 20 s per listing.
extern const Provider<ModelCatalog> modelCatalogProvider;
// The agent's model names, when the registry has the agent and its models can be chosen; made
// again only when that agent's configuration changes.
extern const Family<AsyncValue<QStringList>, QString> agentModelsProvider;

} // namespace varnel
