/*
 * Creates a new plain text parser on each call; it takes no configuration.
 */
#include "adapters/generic_adapter.h"

#include "adapters/plain_text_parser.h"

namespace varnel {

std::shared_ptr<OutputParser> GenericAdapter::createParser() const
{
    return std::make_shared<PlainTextParser>();
}

} // namespace varnel
