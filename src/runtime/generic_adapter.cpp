/*
 * Gives every run of this adapter its own new PlainTextParser.
 */
#include "runtime/generic_adapter.h"

#include "runtime/plain_text_parser.h"

namespace varnel {

std::shared_ptr<OutputParser> GenericAdapter::createParser() const
{
    return std::make_shared<PlainTextParser>();
}

} // namespace varnel
