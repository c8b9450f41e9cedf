/*
 * Creates a new JSON-line parser on each call, built from the configured limit patterns.
 */
#include "adapters/codex_adapter.h"

#include "adapters/codex_json_parser.h"

namespace varnel {

std::shared_ptr<OutputParser> CodexAdapter::createParser() const
{
    return std::make_shared<CodexJsonParser>(config().limitPatterns);
}

} // namespace varnel
