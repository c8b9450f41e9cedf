#include "adapters/generic_adapter.h"

namespace varnel {

std::shared_ptr<OutputParser> GenericAdapter::createParser() const
{
    // The output parsers are not part of this build yet.
    return nullptr;
}

} // namespace varnel
