#pragma once
// The model names offered for one agent: the ones its CLI lists itself, then the configuration's
// own suggestions.

#include "models/provider_config.h"
#include "runtime/command_runner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace varnel {

class ModelCatalog
{
public:
    explicit ModelCatalog(CommandRunner runner, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // The models the agent's list command prints (when it has one and it succeeds), then the
    // configuration's suggestions, each name once at its first position. Never fails.
    [[nodiscard]] QCoro::Task<QStringList> list(ProviderConfigPtr config) const;

private:
    CommandRunner m_runner;
    std::chrono::milliseconds m_timeout;
};

// The model names in a list command's JSON output: an array, or an object's "models" array. Each
// element is a name, or an object naming one under "id", "slug", "modelId" or "name" (the first
// non-blank, trimmed) unless its "visibility" is "hide". Anything else reads as no models.
[[nodiscard]] QStringList parseModelList(const QString &output);

} // namespace varnel
