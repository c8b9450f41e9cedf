/*
 * Keeps the configuration every adapter works from; a null configuration throws
 * std::invalid_argument at construction.
 */
#include "runtime/cli_adapter.h"

#include <stdexcept>

namespace varnel {

CliAdapter::CliAdapter(ProviderConfigPtr config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    if (!m_config)
        throw std::invalid_argument("an adapter needs a configuration");
}

CliAdapter::~CliAdapter() = default;

} // namespace varnel
