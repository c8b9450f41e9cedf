/*
 * Creates a new ClaudeStreamParser on each call, given the configuration's limit patterns.
 */
#include "runtime/claude_adapter.h"

#include "runtime/claude_stream_parser.h"

namespace varnel {

std::shared_ptr<OutputParser> ClaudeAdapter::createParser() const
{
    return std::make_shared<ClaudeStreamParser>(config().limitPatterns);
}

} // namespace varnel
