/*
 * Creates a new CodexJsonParser on each call, given the configuration's limit patterns.
 */
#include "runtime/codex_adapter.h"

#include "runtime/codex_json_parser.h"

namespace varnel {

std::shared_ptr<OutputParser> CodexAdapter::createParser() const
{
    return std::make_shared<CodexJsonParser>(config().limitPatterns);
}

} // namespace varnel
