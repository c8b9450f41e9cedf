/*
 * Builds the adapters that run an agent CLI as a child process. The constructor keeps the idle
 * limit for every later run, and createAdapter maps the configuration's output format to one
 * adapter kind.
 */
#include "runtime/process_cli_adapter.h"

#include "runtime/claude_adapter.h"
#include "runtime/codex_adapter.h"
#include "runtime/generic_adapter.h"

namespace varnel {

ProcessCliAdapter::ProcessCliAdapter(ProviderConfigPtr config, std::chrono::milliseconds idleTimeout, QObject *parent)
    : CliAdapter(std::move(config), parent)
    , m_idleTimeout(idleTimeout)
{ }

ProcessCliAdapter::~ProcessCliAdapter() = default;

std::unique_ptr<CliAdapter> createAdapter(ProviderConfigPtr config)
{
    switch (config->outputFormat) {
    case OutputFormat::streamJson:
        return std::make_unique<ClaudeAdapter>(std::move(config));
    case OutputFormat::codexJson:
        return std::make_unique<CodexAdapter>(std::move(config));
    case OutputFormat::plain:
        break;
    }
    // The plain format, and any format value the switch does not name, falls through to the
    // generic adapter.
    return std::make_unique<GenericAdapter>(std::move(config));
}

} // namespace varnel
